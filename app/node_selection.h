// TNodeSelection: one node selected in three places at once, its item in the
// tree view, its text in the memo and its line in the listing, from whichever
// of them the user moves in. The focus stays where it is.
//
// A node's text is the part of the source it stands for (NodeSpans); from
// the memo, the cursor or selection picks the innermost item whose text holds
// it. The three places are linked only while they show the same rendering:
// from Shown() until the user edits the memo or the listing (that place drops
// out) or the tree is filled anew (all links wait for the next Shown()).
#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/memo.h"
#include "front/source_map.h"
#include "engine/expr_node.h"

class QTreeWidgetItem;

namespace expr {

class TTreeView;

class TNodeSelection : public QObject {
  Q_OBJECT

 public:
  TNodeSelection(TMemo* memo, TTreeView* tree, TMemo* listing, QObject* parent = nullptr);

  // The tree and the listing now show `nodes`, parsed from `source`, which
  // is the memo's text as the engine has it.
  void Shown(std::string_view source, const TExprNodes& nodes);

  // Selects the text of the innermost node of `nodes` (parsed from
  // `source`, the memo's text as the engine has it) that holds `bytes`, and
  // when the tree and the listing show that text, the node's item and line.
  void SelectNodeAt(std::string_view source, const TExprNodes& nodes, TTextSpan bytes);

 private:
  void TreeMoved(QTreeWidgetItem* current);
  void MemoMoved();
  void ListingMoved();
  void TreeChanged();

  const TSourceMap& Map();
  QTreeWidgetItem* ItemOf(int32_t node);
  QTreeWidgetItem* InnermostItem(TTextSpan bytes) const;
  void SelectItem(QTreeWidgetItem* item);

  TMemo* FMemo;
  TTreeView* FTree;
  TMemo* FListing;

  std::string FSource;
  std::vector<TTextSpan> FSpans;         // by node index
  std::optional<TSourceMap> FMap;        // of FSource, made when first needed
  std::vector<QTreeWidgetItem*> FItems;  // by node index, made when first needed
  bool FTreeInStep = false;
  bool FMemoInStep = false;
  bool FListingInStep = false;
  bool FMoving = false;  // set while this object moves a selection itself
};

}  // namespace expr
