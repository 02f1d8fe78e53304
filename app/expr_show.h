// The tree rendering of a node array.
//
// TNodeTreeModel presents a node array as a tree to Qt's item views: a
// node's items are its first child (Left) followed by that child's chain of
// next siblings (Right); the top item is node 0, titled "Expr". It keeps a
// copy of the array and of the source, and of the tree's shape only a few
// integers per item (one display walk, no Qt objects): texts and icons are
// made when the view asks for the rows it paints, so a tree of 250,000 nodes
// costs what is on screen. Item texts are NodeText without links, decoded
// from code page 936; items carry an image index and a selected-image index
// (data roles), shown as their icon.
//
// TTreeView is the window's tree view over such a model. Its one column is
// as wide as the widest row it shows, so the view scrolls sideways to any
// depth; a current item deep down is scrolled into view sideways too, and an
// item cut off by the view's edge shows its whole text as a tooltip. Qt lays
// out expanded rows recursively, one call per level, so the view keeps the
// expanded rows within kViewDepth levels of the item it shows at its top:
// reaching a node deeper down (Reveal, or expanding an item there) makes an
// ancestor of it the view's root, and Left on a top row, or Home, climbs
// back.
//
// TExprShow fills such a view.
#pragma once

#include <QAbstractItemModel>
#include <QHelpEvent>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/icons.h"
#include "engine/expr_node.h"
#include "front/node_text.h"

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

// The tooltip of an item view's ToolTip event: the item's whole text over
// `shown` (its visible part) when `cut`, else none, the event left to go on.
void ShowCutItemToolTip(QWidget* viewport, QHelpEvent* help, const QModelIndex& index,
                        const QRect& shown, bool cut);

class TNodeTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  static constexpr int kImageIndexRole = Qt::UserRole;
  static constexpr int kSelectedIndexRole = Qt::UserRole + 1;

  explicit TNodeTreeModel(QObject* parent = nullptr);

  void SetImages(const TImageList* images) noexcept { FImages = images; }

  // Replaces the tree with that of `nodes`, parsed from `source`, in one
  // reset. An empty array gives no item.
  void Show(std::string_view source, const TExprNodes& nodes);

  // Items are numbered in display order (0 is the top item, the one of node
  // 0); -1 stands for none.
  int32_t ItemCount() const noexcept { return static_cast<int32_t>(FNode.size()); }
  int32_t NodeOf(int32_t item) const noexcept { return FNode[static_cast<size_t>(item)]; }
  int32_t ParentOf(int32_t item) const noexcept { return FParent[static_cast<size_t>(item)]; }
  int32_t DepthOf(int32_t item) const noexcept { return FDepth[static_cast<size_t>(item)]; }
  int32_t ChildCount(int32_t item) const noexcept;
  int32_t Child(int32_t item, int32_t k) const noexcept;
  // The first item that shows node `node`; -1 when none does.
  int32_t ItemOfNode(int32_t node) const noexcept;
  // The ancestor of `item` at `depth` (the item itself at its own depth).
  int32_t AncestorAt(int32_t item, int32_t depth) const noexcept;
  QModelIndex IndexOf(int32_t item) const;
  static int32_t ItemOf(const QModelIndex& index) noexcept;

  QString Text(int32_t item) const;
  // About as many characters as Text has past its fixed part (bytes of the
  // node's source slice or string): to rank rows by width without texts.
  int TextLength(int32_t item) const noexcept;
  int Image(int32_t item) const noexcept;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::string FSource;
  TExprNodes FNodes;
  const TImageList* FImages = nullptr;
  // By item: its node, parent, depth and place among its parent's children.
  std::vector<int32_t> FNode;
  std::vector<int32_t> FParent;
  std::vector<int32_t> FDepth;
  std::vector<int32_t> FRow;
  // The children of item k are FChildren[FFirstChild[k] .. FFirstChild[k + 1]).
  std::vector<int32_t> FFirstChild;
  std::vector<int32_t> FChildren;
  std::vector<int32_t> FItemOfNode;  // by node
};

class TTreeView : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kImageIndexRole = TNodeTreeModel::kImageIndexRole;
  static constexpr int kSelectedIndexRole = TNodeTreeModel::kSelectedIndexRole;
  // Expanded rows lie at most this many levels below the view's root.
  static constexpr int kViewDepth = 2000;
  // A tree of at most this many items is shown fully expanded; a larger
  // one opens level by level as long as it shows at most this many rows.
  static constexpr int kExpandedRows = 5000;

  explicit TTreeView(QWidget* parent = nullptr);

  const TImageList* Images() const noexcept { return FImages; }
  void SetImages(const TImageList* images) noexcept;
  TNodeTreeModel* Model() const noexcept { return FModel; }

  // -1 when the index has none.
  static int ImageIndex(const QModelIndex& index);
  static int SelectedIndex(const QModelIndex& index);
  // The node an index shows; -1 for none.
  static int32_t NodeIndex(const QModelIndex& index);

  // Shows `nodes` (parsed from `source`) expanded as kExpandedRows allows.
  void Show(std::string_view source, const TExprNodes& nodes);
  // The item of the model at the view's top (its root's first row); -1 for
  // the whole tree.
  int32_t RootItem() const noexcept { return FRoot; }
  // Expands the path to `item` (re-rooting where it lies too deep) and makes
  // it the current, selected item; -1 clears the selection.
  void SelectItem(int32_t item);
  int32_t CurrentItem() const;

  // Widens the column to the widest row shown, indentation included, so that
  // the view scrolls sideways to it.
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
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Makes `item` (-1: none, the whole tree) the view's root, every row collapsed.
  void SetRoot(int32_t item);
  // Expands the rows that a new tree shows.
  void ExpandShown();
  // Expands the ancestors of `item` below the root, re-rooting first when
  // `item` lies outside the root or too deep below it.
  void Reveal(int32_t item);
  void Expanded(const QModelIndex& index);

  TNodeTreeModel* FModel;
  const TImageList* FImages = nullptr;
  int32_t FRoot = -1;
  int FMinimumColumnWidth;
  bool FFitPending = false;
};

class TExprShow {
 public:
  // Replaces the view's tree with that of `nodes`.
  static void ShowTree(std::string_view source, TTreeView* view, const TExprNodes& nodes);
};

}  // namespace expr
