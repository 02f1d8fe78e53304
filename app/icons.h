// TImageList: the window's image list, 100 pictures of 16 x 16 pixels with
// transparency, drawn in code when the list is created.
//
// The pixels are device pixels: each picture is drawn at the device pixel
// ratio of the screens (2 on a screen scaled by two), so that it stays crisp
// rather than being blown up from 16 x 16. The icons hold the picture drawn
// at the ratios 1 and 2 and at each screen's; Qt picks the one it needs.
//
// The tree view uses three of them: kDrop (a blue drop) for plain nodes,
// kRing (a red and white ring) for operator nodes and kHouse (a house with a
// red roof) for the top item. The others are simple coloured shapes that
// nothing shows. Needs a running QGuiApplication.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <vector>

namespace expr {

class TImageList : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCount = 100;
  static constexpr int kSize = 16;
  static constexpr int kDrop = 20;
  static constexpr int kRing = 29;
  static constexpr int kHouse = 39;

  explicit TImageList(QObject* parent = nullptr);

  int Count() const noexcept { return static_cast<int>(FPictures.size()); }
  // A null picture or icon for an index outside 0..Count() - 1. The picture
  // is 16 x 16 device-independent pixels at the screens' device pixel ratio.
  QPixmap Picture(int index) const;
  QIcon Icon(int index) const;

  // Picture `index` drawn at `ratio` device pixels per pixel.
  static QPixmap DrawPicture(int index, qreal ratio);

 private:
  std::vector<QPixmap> FPictures;
  std::vector<QIcon> FIcons;  // one per picture, shared by every item that shows it
};

}  // namespace expr
