// TNodeSelection: one node selected in three places at once, its item in the
// tree view, its text in the memo and its line in the listing, from whichever
// of them the user moves in. The focus stays where it is.
//
// A node's text is the part of the source it stands for (NodeSpans); from
// the memo, the cursor or selection picks the innermost item whose text holds
// it. The three places are linked only while they show the same rendering:
// from Shown() until the user edits the memo (it drops out) or the tree is
// filled anew (all links wait for the next Shown()). The listing is read only.
#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/listing.h"
#include "app/memo.h"
#include "front/source_map.h"
#include "engine/expr_node.h"

namespace expr {

class TTreeView;

class TNodeSelection : public QObject {
  Q_OBJECT

 public:
  TNodeSelection(TMemo* memo, TTreeView* tree, TListing* listing, QObject* parent = nullptr);

  // The tree and the listing now show `nodes`, parsed from `source`, which
  // is the memo's text as the engine has it.
  void Shown(std::string_view source, const TExprNodes& nodes);

  // Selects the text of the innermost node of `nodes` (parsed from
  // `source`, the memo's text as the engine has it) that holds `bytes`, and
  // when the tree and the listing show that text, the node's item and line.
  void SelectNodeAt(std::string_view source, const TExprNodes& nodes, TTextSpan bytes);

 private:
  void TreeMoved(const QModelIndex& current);
  void MemoMoved();
  void ListingMoved(int line);
  void TreeChanged();

  const TSourceMap& Map();
  // The tree's item (TNodeTreeModel's numbering) of `node`; -1 for none.
  int32_t ItemOf(int32_t node) const;
  int32_t InnermostItem(TTextSpan bytes) const;

  TMemo* FMemo;
  TTreeView* FTree;
  TListing* FListing;

  std::string FSource;
  std::vector<TTextSpan> FSpans;   // by node index
  std::optional<TSourceMap> FMap;  // of FSource, made when first needed
  bool FTreeInStep = false;
  bool FMemoInStep = false;
  bool FListingInStep = false;
  bool FMoving = false;  // set while this object moves a selection itself
};

}  // namespace expr
