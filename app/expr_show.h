// The tree rendering of a node array.
//
// TTreeView is the window's tree view: a QTreeWidget that may have an image
// list, and whose items carry an image index and a selected-image index
// (kept in item data roles and shown as the item's icon). Its one column is
// as wide as its widest item, so the view scrolls sideways to any depth; a
// current item deep down is scrolled into view sideways too, and an item cut
// off by the view's edge shows its whole text as a tooltip.
//
// TExprShow lays a node array out in such a view: a node's items are its
// first child (Left) followed by that child's chain of next siblings (Right);
// the top item is node 0, titled "Expr". The array is only read; item texts
// are NodeText without links, decoded from code page 936.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <string_view>

#include "app/icons.h"
#include "front/node_text.h"
#include "engine/expr_node.h"

namespace expr {

// Decodes code page 936 text for display.
QString Cp936ToQString(std::string_view text);

// Draws the widget's selection in the same colours whether or not it has the
// focus, so that a selection made from another control stays plain to see.
void KeepSelectionVisible(QWidget* widget);

// `text` as a tooltip that shows it literally (never as markup), wrapping at
// blanks where it is too long for one line; past 10000 characters it ends
// in "…".
QString LiteralToolTip(const QString& text);

class TTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kImageIndexRole = Qt::UserRole;
  static constexpr int kSelectedIndexRole = Qt::UserRole + 1;
  // The type of the items that show a node (TNodeItem).
  static constexpr int kNodeItemType = QTreeWidgetItem::UserType + 1;

  explicit TTreeView(QWidget* parent = nullptr);

  const TImageList* Images() const noexcept { return FImages; }
  void SetImages(const TImageList* images) noexcept { FImages = images; }

  // -1 when the item has none.
  static int ImageIndex(const QTreeWidgetItem* item);
  static int SelectedIndex(const QTreeWidgetItem* item);
  void SetImageIndex(QTreeWidgetItem* item, int index) const;
  void SetSelectedIndex(QTreeWidgetItem* item, int index) const;

  // The node an item shows; -1 for no item or one that stands for no node.
  static int32_t NodeIndex(const QTreeWidgetItem* item);

  void ExpandRecursively(QTreeWidgetItem* item);
  // Widens the column to the widest item, indentation included, so that the
  // view scrolls sideways to it.
  void FitColumn();

  // Where an item's icon and text lie in the viewport, at their full width.
  QRect ItemContentRect(const QModelIndex& index) const;

  // As QTreeView's, and then sideways: the item's start and as much of its
  // text as fits, with one indentation step of its parent before it.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // A view emptied shows its next items from the top left.
  void reset() override;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void UpdateIcon(QTreeWidgetItem* item) const;

  const TImageList* FImages = nullptr;
  int FMinimumColumnWidth;
};

// An item that shows a node of the array: it keeps the node's index in a
// field of its own, which costs nothing like another data role would.
class TNodeItem : public QTreeWidgetItem {
 public:
  explicit TNodeItem(int32_t node) : QTreeWidgetItem(TTreeView::kNodeItemType), Node(node) {}
  const int32_t Node;
};

class TExprShow {
 public:
  // Items below this depth are not built: one item saying so stands in for
  // them, so that a deeply nested tree does not exhaust the stack in the view,
  // whose own item handling recurses.
  static constexpr int kMaxDepth = kMaxTreeDepth;
  static constexpr std::string_view kTooDeepText = expr::kTooDeepText;

  // Replaces the view's items with the tree of `nodes`, in one batch update.
  static void ShowTree(std::string_view source, TTreeView* view, const TExprNodes& nodes);
  // Adds the item of node `index` and the items below it as the last child of
  // `parent` (the view's top level when null). Returns the item, or null when
  // `index` is outside the array.
  static QTreeWidgetItem* AddTreeNode(std::string_view source, TTreeView* view, int32_t index,
                                      QTreeWidgetItem* parent, const TExprNodes& nodes);
};

}  // namespace expr
