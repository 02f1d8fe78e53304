#include "app/expr_show.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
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

void ShowCutItemToolTip(QWidget* viewport, QHelpEvent* help, const QModelIndex& index,
                        const QRect& shown, bool cut) {
  if (cut) {
    QToolTip::showText(help->globalPos(), LiteralToolTip(index.data().toString()), viewport,
                       shown);
  } else {
    QToolTip::hideText();
    help->ignore();
  }
}

TNodeTreeModel::TNodeTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TNodeTreeModel::Show(std::string_view source, const TExprNodes& nodes) {
  beginResetModel();
  FSource.assign(source);
  FNodes = nodes;
  FNode.clear();
  FParent.clear();
  FDepth.clear();
  std::vector<int32_t> lastAt;  // the last item met at each depth up to the current one
  WalkTree(
      FNodes, 0, 0,
      [&](int32_t node, int depth) {
        const auto item = static_cast<int32_t>(FNode.size());
        FNode.push_back(node);
        FDepth.push_back(depth);
        lastAt.resize(static_cast<size_t>(depth));
        FParent.push_back(depth == 0 ? -1 : lastAt.back());
        lastAt.push_back(item);
      },
      [](int) {}, kAnyTreeDepth);
  // The display walk meets each item's children in order: count them, then
  // lay them out one parent after the other.
  const size_t count = FNode.size();
  FFirstChild.assign(count + 1, 0);
  for (size_t k = 1; k < count; ++k)
    ++FFirstChild[static_cast<size_t>(FParent[k]) + 1];
  for (size_t k = 1; k <= count; ++k)
    FFirstChild[k] += FFirstChild[k - 1];
  FChildren.assign(count > 0 ? count - 1 : 0, 0);
  FRow.assign(count, 0);
  std::vector<int32_t> filled(FFirstChild.begin(), FFirstChild.end() - (count > 0 ? 1 : 0));
  for (size_t k = 1; k < count; ++k) {
    const auto parent = static_cast<size_t>(FParent[k]);
    const int32_t at = filled[parent]++;
    FChildren[static_cast<size_t>(at)] = static_cast<int32_t>(k);
    FRow[k] = at - FFirstChild[parent];
  }
  FItemOfNode.assign(FNodes.size(), -1);
  for (size_t k = count; k-- > 0;)
    FItemOfNode[static_cast<size_t>(FNode[k])] = static_cast<int32_t>(k);
  endResetModel();
}

int32_t TNodeTreeModel::ChildCount(int32_t item) const noexcept {
  const auto k = static_cast<size_t>(item);
  return FFirstChild[k + 1] - FFirstChild[k];
}

int32_t TNodeTreeModel::Child(int32_t item, int32_t k) const noexcept {
  const int32_t at = FFirstChild[static_cast<size_t>(item)] + k;
  return FChildren[static_cast<size_t>(at)];
}

int32_t TNodeTreeModel::ItemOfNode(int32_t node) const noexcept {
  return node >= 0 && static_cast<size_t>(node) < FItemOfNode.size()
             ? FItemOfNode[static_cast<size_t>(node)]
             : -1;
}

int32_t TNodeTreeModel::AncestorAt(int32_t item, int32_t depth) const noexcept {
  while (item >= 0 && DepthOf(item) > depth)
    item = ParentOf(item);
  return item;
}

QModelIndex TNodeTreeModel::IndexOf(int32_t item) const {
  if (item < 0 || item >= ItemCount()) return {};
  return createIndex(FRow[static_cast<size_t>(item)], 0, static_cast<quintptr>(item));
}

int32_t TNodeTreeModel::ItemOf(const QModelIndex& index) noexcept {
  if (!index.isValid() || index.model() == nullptr) return -1;
  if (qobject_cast<const TNodeTreeModel*>(index.model()) == nullptr) return -1;
  return static_cast<int32_t>(index.internalId());
}

QString TNodeTreeModel::Text(int32_t item) const {
  if (item == 0) return QStringLiteral("Expr");
  return Cp936ToQString(NodeText(FSource, FNodes[static_cast<size_t>(NodeOf(item))], false));
}

int TNodeTreeModel::TextLength(int32_t item) const noexcept {
  if (item == 0) return 4;
  const TExprNode& node = FNodes[static_cast<size_t>(NodeOf(item))];
  if (node.Kind == nkData && node.DataType == dtString) return static_cast<int>(node.Text.size());
  return std::clamp(node.Len, 0, static_cast<int32_t>(FSource.size()));
}

int TNodeTreeModel::Image(int32_t item) const noexcept {
  if (item == 0) return TImageList::kHouse;
  return FNodes[static_cast<size_t>(NodeOf(item))].Kind == nkOper ? TImageList::kRing
                                                                  : TImageList::kDrop;
}

QModelIndex TNodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  if (!parent.isValid()) return row == 0 ? IndexOf(0) : QModelIndex();
  const auto item = static_cast<int32_t>(parent.internalId());
  if (row >= ChildCount(item)) return {};
  return createIndex(row, 0, static_cast<quintptr>(Child(item, row)));
}

QModelIndex TNodeTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(ParentOf(static_cast<int32_t>(child.internalId())));
}

int TNodeTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return ItemCount() > 0 ? 1 : 0;
  if (parent.column() != 0) return 0;
  return ChildCount(static_cast<int32_t>(parent.internalId()));
}

int TNodeTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TNodeTreeModel::hasChildren(const QModelIndex& parent) const {
  return rowCount(parent) > 0;
}

QVariant TNodeTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto item = static_cast<int32_t>(index.internalId());
  switch (role) {
    case Qt::DisplayRole:
      return Text(item);
    case Qt::DecorationRole:
      return FImages != nullptr ? QVariant(FImages->Icon(Image(item))) : QVariant();
    case kImageIndexRole:
    case kSelectedIndexRole:  // always the same picture as the item's own
      return FImages != nullptr ? QVariant(Image(item)) : QVariant();
    default:
      return {};
  }
}

Qt::ItemFlags TNodeTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (ChildCount(static_cast<int32_t>(index.internalId())) == 0) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

TTreeView::TTreeView(QWidget* parent) : QTreeView(parent), FModel(new TNodeTreeModel(this)) {
  setModel(FModel);
  setHeaderHidden(true);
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
  connect(this, &QTreeView::expanded, this, &TTreeView::Expanded);
  connect(this, &QTreeView::collapsed, this, [this] { Expanded({}); });
}

void TTreeView::SetImages(const TImageList* images) noexcept {
  FImages = images;
  FModel->SetImages(images);
}

int TTreeView::ImageIndex(const QModelIndex& index) {
  const QVariant image = index.data(kImageIndexRole);
  return image.isValid() ? image.toInt() : -1;
}

int TTreeView::SelectedIndex(const QModelIndex& index) {
  const QVariant image = index.data(kSelectedIndexRole);
  return image.isValid() ? image.toInt() : -1;
}

int32_t TTreeView::NodeIndex(const QModelIndex& index) {
  const auto* model = qobject_cast<const TNodeTreeModel*>(index.model());
  const int32_t item = TNodeTreeModel::ItemOf(index);
  return model != nullptr && item >= 0 ? model->NodeOf(item) : -1;
}

void TTreeView::Show(std::string_view source, const TExprNodes& nodes) {
  FModel->Show(source, nodes);  // resets the view: nothing expanded, no root
  FRoot = -1;
  ExpandShown();
  FitColumn();
}

void TTreeView::SetRoot(int32_t item) {
  FRoot = item;
  setRootIndex(FModel->IndexOf(item));
  collapseAll();
  // Expansions that follow are stored, and laid out once.
  scheduleDelayedItemsLayout();
}

void TTreeView::ExpandShown() {
  const int32_t count = FModel->ItemCount();
  if (count == 0) return;
  std::vector<int32_t> atDepth;  // items by depth
  for (int32_t k = 0; k < count; ++k) {
    const auto depth = static_cast<size_t>(FModel->DepthOf(k));
    if (depth >= atDepth.size()) atDepth.resize(depth + 1, 0);
    ++atDepth[depth];
  }
  const auto deepest = static_cast<int32_t>(atDepth.size()) - 1;
  // Items above depth `open` are expanded: all of a small tree, otherwise the
  // top item and as many levels more as kExpandedRows rows allow.
  int32_t open = 1;
  if (count <= kExpandedRows && deepest <= kViewDepth) {
    open = deepest;
  } else {
    int64_t rows = atDepth[0] + (deepest >= 1 ? atDepth[1] : 0);
    while (open < deepest && open < kViewDepth &&
           rows + atDepth[static_cast<size_t>(open) + 1] <= kExpandedRows) {
      ++open;
      rows += atDepth[static_cast<size_t>(open)];
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    if (FModel->DepthOf(k) < open && FModel->ChildCount(k) > 0) expand(FModel->IndexOf(k));
  }
}

void TTreeView::Reveal(int32_t item) {
  const int32_t depth = FModel->DepthOf(item);
  const int32_t rootDepth = FRoot < 0 ? -1 : FModel->DepthOf(FRoot);
  const bool inside =
      FRoot < 0 || (depth > rootDepth && FModel->AncestorAt(item, rootDepth) == FRoot);
  if (!inside || depth - rootDepth - 1 > kViewDepth) {
    const int32_t newRootDepth = depth - kViewDepth / 2;
    if (newRootDepth < 0) {
      SetRoot(-1);
      ExpandShown();
    } else {
      SetRoot(FModel->AncestorAt(item, newRootDepth));
    }
  }
  // Deepest first: each one is stored until the topmost lays them all out.
  for (int32_t up = FModel->ParentOf(item); up >= 0 && up != FRoot; up = FModel->ParentOf(up))
    expand(FModel->IndexOf(up));
}

void TTreeView::SelectItem(int32_t item) {
  if (item < 0 || item >= FModel->ItemCount()) {
    setCurrentIndex({});
    clearSelection();
    return;
  }
  Reveal(item);
  setCurrentIndex(FModel->IndexOf(item));
}

int32_t TTreeView::CurrentItem() const {
  return TNodeTreeModel::ItemOf(currentIndex());
}

void TTreeView::Expanded(const QModelIndex& index) {
  const int32_t item = TNodeTreeModel::ItemOf(index);
  if (item >= 0) {
    const int32_t rootDepth = FRoot < 0 ? -1 : FModel->DepthOf(FRoot);
    if (FModel->DepthOf(item) - rootDepth >= kViewDepth) {
      // Its children would lie past the depth the view lays out: a later
      // ancestor becomes the root, once Qt has finished expanding.
      QTimer::singleShot(
          0, this, [this, item, model = FModel->ItemCount(), node = NodeIndex(index)] {
            if (FModel->ItemCount() != model || FModel->NodeOf(item) != node) return;
            SetRoot(FModel->AncestorAt(item, FModel->DepthOf(item) - kViewDepth / 2));
            Reveal(item);
            expand(FModel->IndexOf(item));
            setCurrentIndex(FModel->IndexOf(item));
          });
    }
  }
  if (FFitPending) return;
  FFitPending = true;
  QTimer::singleShot(0, this, [this] {
    FFitPending = false;
    FitColumn();
  });
}

void TTreeView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  const int32_t item = TNodeTreeModel::ItemOf(current);
  if (FRoot >= 0 && event->modifiers() == Qt::NoModifier) {
    // Climbing out of a view rooted deep down: Home to the top item, Left
    // from a collapsed top row to the item above it.
    if (event->key() == Qt::Key_Home) {
      SelectItem(0);
      return;
    }
    if (event->key() == Qt::Key_Left && item >= 0 && FModel->ParentOf(item) == FRoot &&
        !isExpanded(current)) {
      SelectItem(FRoot);
      return;
    }
  }
  if (event->key() == Qt::Key_Asterisk && item >= 0) {
    // Expands below the current item, as deep as the view lays out.
    const int32_t rootDepth = FRoot < 0 ? -1 : FModel->DepthOf(FRoot);
    const int levels = kViewDepth - (FModel->DepthOf(item) - rootDepth);
    if (levels > 0) expandRecursively(current, levels);
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TTreeView::FitColumn() {
  // Asking the delegate for every row's width lays out every text; a
  // row's width is estimated from its indentation and the length of its
  // node's text (of which only the source slice or the string varies), and
  // the delegate measures only the widest few, which decide the width.
  constexpr size_t kMeasured = 16;
  constexpr int kFixedChars = 32;  // "Oper: [123456] otFunLeft," and the like
  const qreal advance = QFontMetricsF(font()).averageCharWidth();
  struct Estimate {
    qreal Width;
    int32_t Item;
    int Indent;
  };
  std::vector<Estimate> estimates;
  std::vector<std::pair<int32_t, int>> stack;  // rows still to visit, with their level
  if (FRoot < 0) {
    if (FModel->ItemCount() > 0) stack.emplace_back(0, 0);
  } else {
    for (int32_t k = FModel->ChildCount(FRoot); k-- > 0;)
      stack.emplace_back(FModel->Child(FRoot, k), 0);
  }
  while (!stack.empty()) {
    const auto [item, level] = stack.back();
    stack.pop_back();
    const int indent = level * indentation();
    estimates.push_back(
        {indent + (kFixedChars + FModel->TextLength(item)) * advance, item, indent});
    const int32_t children = FModel->ChildCount(item);
    if (children == 0 || !isExpanded(FModel->IndexOf(item))) continue;
    for (int32_t k = children; k-- > 0;)
      stack.emplace_back(FModel->Child(item, k), level + 1);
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
    // A row past the widest column there can be needs no exact width.
    if (estimates[k].Width >= maximum) {
      widest = maximum;
      break;
    }
    const QModelIndex index = FModel->IndexOf(estimates[k].Item);
    const int width = itemDelegateForIndex(index)->sizeHint(option, index).width();
    widest = std::max(widest, std::min(maximum, estimates[k].Indent + width));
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
  QTreeView::scrollTo(index, hint);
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
  QTreeView::reset();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

bool TTreeView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QRect item = ItemContentRect(index);
  const QRect shown = item.intersected(visualRect(index)).intersected(viewport()->rect());
  ShowCutItemToolTip(viewport(), help, index, shown,
                     item.isValid() && shown.width() < item.width());
  return true;
}

void TExprShow::ShowTree(std::string_view source, TTreeView* view, const TExprNodes& nodes) {
  view->Show(source, nodes);
}

}  // namespace expr
