#include "app/expr_show.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPalette>
#include <QScrollBar>
#include <QString>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "front/node_text.h"
#include "base/cp936.h"

namespace expr {

QString Cp936ToQString(std::string_view text) {
  // Node texts are almost always ASCII; skip the converter for them.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return QString::fromStdString(Cp936ToUtf8(text));
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void KeepSelectionVisible(QWidget* widget) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  widget->setPalette(colours);
}

QString LiteralToolTip(const QString& text) {
  // Past a screenful the rest could not be seen, and laying it out would
  // hold the window up for seconds.
  constexpr qsizetype kMaxChars = 10000;
  QString shown = text.left(kMaxChars).toHtmlEscaped();
  if (text.size() > kMaxChars) shown += QChar(0x2026);  // …
  return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(shown);
}

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(19);
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(TImageList::kSize, TImageList::kSize));
  setUniformRowHeights(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The stretched column fills the viewport and grows past it to the minimum
  // that FitColumn sets, which the header then scrolls through.
  header()->setStretchLastSection(true);
  FMinimumColumnWidth = header()->minimumSectionSize();
  KeepSelectionVisible(this);
}

int TTreeView::ImageIndex(const QTreeWidgetItem* item) {
  const QVariant index = item->data(0, kImageIndexRole);
  return index.isValid() ? index.toInt() : -1;
}

int TTreeView::SelectedIndex(const QTreeWidgetItem* item) {
  const QVariant index = item->data(0, kSelectedIndexRole);
  return index.isValid() ? index.toInt() : -1;
}

void TTreeView::SetImageIndex(QTreeWidgetItem* item, int index) const {
  item->setData(0, kImageIndexRole, index);
  UpdateIcon(item);
}

void TTreeView::SetSelectedIndex(QTreeWidgetItem* item, int index) const {
  item->setData(0, kSelectedIndexRole, index);
  UpdateIcon(item);
}

void TTreeView::UpdateIcon(QTreeWidgetItem* item) const {
  if (FImages == nullptr) return;
  const int image = ImageIndex(item);
  const int selected = SelectedIndex(item);
  if (selected < 0 || selected == image) {
    item->setIcon(0, FImages->Icon(image));
    return;
  }
  QIcon icon;
  icon.addPixmap(FImages->Picture(image), QIcon::Normal);
  icon.addPixmap(FImages->Picture(selected), QIcon::Selected);
  item->setIcon(0, icon);
}

int32_t TTreeView::NodeIndex(const QTreeWidgetItem* item) {
  if (item == nullptr || item->type() != kNodeItemType) return -1;
  return static_cast<const TNodeItem*>(item)->Node;
}

void TTreeView::ExpandRecursively(QTreeWidgetItem* item) {
  expandRecursively(indexFromItem(item));
}

void TTreeView::FitColumn() {
  // Asking the delegate for every item's width lays out every text, which
  // takes several times as long as building the items. Sums of character
  // advances rank the items as well at a fraction of the cost; the delegate
  // measures only the widest few, which decide the width.
  constexpr size_t kMeasured = 16;
  const QFontMetricsF metrics(font());
  std::array<qreal, 128> ascii;  // measured when first met: -1 until then
  ascii.fill(-1);
  QHash<QChar, qreal> others;
  struct Estimate {
    qreal Width;
    QTreeWidgetItem* Item;
    int Indent;
  };
  std::vector<Estimate> estimates;
  std::vector<std::pair<QTreeWidgetItem*, int>> stack;  // items still to visit, with their depth
  for (int k = topLevelItemCount() - 1; k >= 0; --k)
    stack.emplace_back(topLevelItem(k), 0);
  const int rootIndent = rootIsDecorated() ? indentation() : 0;
  while (!stack.empty()) {
    const auto [item, depth] = stack.back();
    stack.pop_back();
    qreal text = 0;
    for (const QChar c : item->text(0)) {
      if (c.unicode() < ascii.size()) {
        qreal& advance = ascii[c.unicode()];
        if (advance < 0) advance = metrics.horizontalAdvance(c);
        text += advance;
        continue;
      }
      auto advance = others.constFind(c);
      if (advance == others.cend()) advance = others.insert(c, metrics.horizontalAdvance(c));
      text += *advance;
    }
    const int indent = rootIndent + depth * indentation();
    estimates.push_back({indent + text, item, indent});
    // Collapsed items count too: expanding them then needs no new width.
    for (int k = item->childCount() - 1; k >= 0; --k)
      stack.emplace_back(item->child(k), depth + 1);
  }
  const size_t measured = std::min(kMeasured, estimates.size());
  std::partial_sort(estimates.begin(), estimates.begin() + static_cast<ptrdiff_t>(measured),
                    estimates.end(),
                    [](const Estimate& a, const Estimate& b) { return a.Width > b.Width; });
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int maximum = header()->maximumSectionSize();
  int widest = FMinimumColumnWidth;
  for (size_t k = 0; k < measured; ++k) {
    // An item past the widest column there can be needs no exact width.
    if (estimates[k].Width >= maximum) {
      widest = maximum;
      break;
    }
    const QModelIndex index = indexFromItem(estimates[k].Item);
    const int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
    widest = std::max(widest, estimates[k].Indent + width);
  }
  header()->setMinimumSectionSize(std::min(widest, maximum));
  updateGeometries();  // the scroll bar's range now, not at the next layout
}

QRect TTreeView::ItemContentRect(const QModelIndex& index) const {
  const QRect cell = visualRect(index);
  if (!cell.isValid()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
  return {cell.x(), cell.y(), width, cell.height()};
}

void TTreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // QTreeView brings a column wider than the viewport back to its start,
  // which hides every deep item; keep the offset and decide it here.
  QScrollBar* bar = horizontalScrollBar();
  const int offset = bar->value();
  QTreeWidget::scrollTo(index, hint);
  bar->setValue(offset);
  const QRect item = ItemContentRect(index);
  if (!item.isValid()) return;
  const int left = item.left() + offset - indentation();
  const int right = item.left() + offset + item.width();
  const int width = viewport()->width();
  if (right - left > width || left < offset) {
    bar->setValue(left);
  } else if (right > offset + width) {
    bar->setValue(right - width);
  }
}

void TTreeView::reset() {
  QTreeWidget::reset();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

bool TTreeView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QRect item = ItemContentRect(index);
  const QRect shown = item.intersected(visualRect(index)).intersected(viewport()->rect());
  if (item.isValid() && shown.width() < item.width()) {
    QToolTip::showText(help->globalPos(), LiteralToolTip(index.data().toString()), viewport(),
                       shown);
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

void TExprShow::ShowTree(std::string_view source, TTreeView* view, const TExprNodes& nodes) {
  view->setUpdatesEnabled(false);
  struct EndUpdate {
    TTreeView* View;
    ~EndUpdate() { View->setUpdatesEnabled(true); }
  } endUpdate{view};

  view->clear();
  QTreeWidgetItem* top = AddTreeNode(source, view, 0, nullptr, nodes);
  if (top != nullptr) {
    top->setText(0, QStringLiteral("Expr"));
    if (view->Images() != nullptr) {
      view->SetImageIndex(top, TImageList::kHouse);
      view->SetSelectedIndex(top, TTreeView::ImageIndex(top));
    }
    view->ExpandRecursively(top);
  }
  view->FitColumn();
}

QTreeWidgetItem* TExprShow::AddTreeNode(std::string_view source, TTreeView* view, int32_t index,
                                        QTreeWidgetItem* parent, const TExprNodes& nodes) {
  int depth = 0;
  for (const QTreeWidgetItem* up = parent; up != nullptr; up = up->parent())
    ++depth;
  // The last item built at each depth from `depth` on: the parent of the next
  // item one level further down.
  std::vector<QTreeWidgetItem*> lastAt;
  auto parentAt = [&](int at) { return at == depth ? parent : lastAt[at - depth - 1]; };

  QTreeWidgetItem* top = nullptr;
  // A top-level item joins the view once its subtree is built (or the build
  // fails), so that the view's model sees one insertion, not one per item.
  struct AddTop {
    TTreeView* View;
    QTreeWidgetItem*& Item;
    ~AddTop() {
      if (View != nullptr && Item != nullptr) View->addTopLevelItem(Item);
    }
  } addTop{parent == nullptr ? view : nullptr, top};

  WalkTree(
      nodes, index, depth,
      [&](int32_t shown, int at) {
        auto* item = new TNodeItem(shown);
        item->setText(0, Cp936ToQString(NodeText(source, nodes[shown], false)));
        if (at == depth) {
          top = item;
          if (parent != nullptr) parent->addChild(item);
        } else {
          parentAt(at)->addChild(item);
        }
        lastAt.resize(static_cast<size_t>(at - depth));
        lastAt.push_back(item);
        if (view->Images() != nullptr) {
          view->SetImageIndex(item,
                              nodes[shown].Kind == nkOper ? TImageList::kRing : TImageList::kDrop);
          view->SetSelectedIndex(item, TTreeView::ImageIndex(item));
        }
      },
      [&](int at) {
        parentAt(at)->addChild(new QTreeWidgetItem(
            QStringList(QString::fromLatin1(kTooDeepText.data(), kTooDeepText.size()))));
      });
  return top;
}

}  // namespace expr
