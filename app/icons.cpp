/*
 * Draws the tree view's small icons with QPainter into transparent pixmaps and keeps them as
 * QIcons that hold one pixmap per device pixel ratio. The TImageList constructor draws every index
 * once at each ratio through DrawPicture, which picks the drop, the ring or the house, and a
 * generic shape for any other index. Picture and Icon then return the stored picture by index, or
 * an empty one when the index is out of range.
 */
#include "app/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtMath>
#include <algorithm>

namespace expr {

namespace {

void DrawDrop(QPainter& p) {
  QPainterPath drop;
  drop.moveTo(8, 1);
  drop.cubicTo(9, 5, 13, 8, 13, 10.5);
  drop.cubicTo(13, 13.5, 10.8, 15, 8, 15);
  drop.cubicTo(5.2, 15, 3, 13.5, 3, 10.5);
  drop.cubicTo(3, 8, 7, 5, 8, 1);
  QLinearGradient fill(4, 4, 12, 15);
  fill.setColorAt(0, QColor(120, 180, 255));
  fill.setColorAt(1, QColor(0, 60, 200));
  p.setPen(QPen(QColor(0, 40, 140), 1));
  p.setBrush(fill);
  p.drawPath(drop);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QRectF(5, 9, 2, 3));
}

void DrawRing(QPainter& p) {
  // Alternating red and white segments, like a life ring.
  const QRectF outer(1.5, 1.5, 13, 13);
  for (int k = 0; k < 8; ++k) {
    p.setPen(Qt::NoPen);
    p.setBrush(k % 2 == 0 ? QColor(220, 20, 20) : QColor(255, 255, 255));
    // drawPie takes angles in sixteenths of a degree, so segment k starts at k times 45 degrees
    // and the eight segments cover the whole circle.
    p.drawPie(outer, k * 45 * 16, 45 * 16);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 0, 0), 1));
  p.drawEllipse(outer);
  // Punch the hole so that the background shows through.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setBrush(Qt::black);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(5, 5, 6, 6));
  // Restores normal blending so that the inner outline is drawn over the ring.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 0, 0), 1));
  p.drawEllipse(QRectF(5, 5, 6, 6));
}

void DrawHouse(QPainter& p) {
  p.setPen(QPen(QColor(90, 70, 40), 1));
  p.setBrush(QColor(245, 235, 200));
  p.drawRect(QRectF(3.5, 7.5, 9, 7));
  p.setBrush(QColor(120, 80, 40));
  p.drawRect(QRectF(7, 10.5, 2.5, 4));
  QPainterPath roof;
  roof.moveTo(0.5, 8.5);
  roof.lineTo(8, 1.5);
  roof.lineTo(15.5, 8.5);
  roof.closeSubpath();
  p.setPen(QPen(QColor(130, 0, 0), 1));
  p.setBrush(QColor(220, 30, 30));
  p.drawPath(roof);
}

// The unused pictures: a shape and a colour that change with the index.
void DrawShape(QPainter& p, int index) {
  // The hue steps 37 degrees per index and wraps at 360, so index 5 gets hue 185 and neighbouring
  // indices differ in colour.
  const QColor colour = QColor::fromHsv((index * 37) % 360, 170, 220);
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(colour);
  const QRectF box(2.5, 2.5, 11, 11);
  // Four shapes repeat with the index, so index 4 is a square again but in another hue.
  switch (index % 4) {
    case 0:
      p.drawRect(box);
      break;
    case 1:
      p.drawEllipse(box);
      break;
    case 2: {
      const QPointF tri[] = {{8, 2}, {14, 14}, {2, 14}};
      p.drawPolygon(tri, 3);
      break;
    }
    default: {
      const QPointF diamond[] = {{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}};
      p.drawPolygon(diamond, 4);
      break;
    }
  }
}

}  // namespace

QPixmap TImageList::DrawPicture(int index, qreal ratio) {
  // The side in device pixels is rounded up, so at a fractional ratio the pixmap still covers
  // kSize logical units.
  const int side = qCeil(kSize * ratio);
  QPixmap pixmap(side, side);
  pixmap.setDevicePixelRatio(ratio);
  // Painting starts from full transparency, so only the drawn shape shows.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case TImageList::kDrop:
      DrawDrop(p);
      break;
    case TImageList::kRing:
      DrawRing(p);
      break;
    case TImageList::kHouse:
      DrawHouse(p);
      break;
    default:
      DrawShape(p, index);
      break;
  }
  return pixmap;
}

TImageList::TImageList(QObject* parent) : QObject(parent) {
  // The ratio the window is shown at, and those an icon may be asked for.
  const qreal shown = qApp->devicePixelRatio();
  // Ratios 1 and 2 are always drawn alongside each screen's ratio; sorting and removing duplicates
  // draws each ratio once.
  std::vector<qreal> ratios = {1.0, 2.0};
  for (const QScreen* screen : QGuiApplication::screens())
    ratios.push_back(screen->devicePixelRatio());
  std::sort(ratios.begin(), ratios.end());
  ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());

  FPictures.reserve(kCount);
  FIcons.reserve(kCount);
  for (int k = 0; k < kCount; ++k) {
    QIcon icon;
    for (const qreal ratio : ratios)
      icon.addPixmap(DrawPicture(k, ratio));
    // The stored picture is the icon's pixmap at the application's own ratio.
    FPictures.push_back(icon.pixmap(QSize(kSize, kSize), shown));
    FIcons.push_back(icon);
  }
}

QPixmap TImageList::Picture(int index) const {
  return index >= 0 && index < Count() ? FPictures[index] : QPixmap();
}

QIcon TImageList::Icon(int index) const {
  return index >= 0 && index < Count() ? FIcons[index] : QIcon();
}

}  // namespace expr
