/*
 * Keeps one node selected in the tree, the memo and the listing: each widget's signal handler
 * turns its new position into a node and moves the other two. TRaise holds FMoving while that
 * happens, so the signals those moves raise return at once. Shown() stores the source and its node
 * spans and links all three widgets. An edit in the memo unlinks the memo, and a model reset
 * unlinks the tree or the listing, until the next Shown().
 */
#include "app/node_selection.h"

#include "app/expr_show.h"
#include "front/node_spans.h"

namespace expr {

namespace {

// Sets `flag` for the lifetime of the object.
class TRaise {
 public:
  explicit TRaise(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TRaise() { FFlag = false; }
  TRaise(const TRaise&) = delete;
  TRaise& operator=(const TRaise&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

TNodeSelection::TNodeSelection(TMemo* memo, TTreeView* tree, TListing* listing, QObject* parent)
    : QObject(parent), FMemo(memo), FTree(tree), FListing(listing) {
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TreeMoved(current); });
  connect(FMemo, &QPlainTextEdit::cursorPositionChanged, this, [this] { MemoMoved(); });
  connect(FListing, &TListing::CurrentLineChanged, this, [this](int line) { ListingMoved(line); });
  // Any change to the memo's document unlinks the memo, including one the user types.
  connect(FMemo->document(), &QTextDocument::contentsChange, this, [this] { FMemoInStep = false; });
  const QAbstractItemModel* model = FTree->model();
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { TreeChanged(); });
  const QAbstractItemModel* lines = FListing->model();
  connect(lines, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { FListingInStep = false; });
}

void TNodeSelection::TreeChanged() {
  FTreeInStep = false;
}

void TNodeSelection::Shown(std::string_view source, const TExprNodes& nodes) {
  FSource.assign(source);
  FSpans = NodeSpans(source, nodes);
  // Dropping the map makes the next Map() build it from the new source.
  FMap.reset();
  FTreeInStep = FMemoInStep = FListingInStep = true;
}

const TSourceMap& TNodeSelection::Map() {
  if (!FMap) FMap.emplace(FSource);
  return *FMap;
}

int32_t TNodeSelection::ItemOf(int32_t node) const {
  return FTree->Model()->ItemOfNode(node);
}

// Starts at item 0 and steps into the first child whose node's span holds `bytes`, until no child
// does. A selection inside a call's argument goes root, call, argument; the result is -1 when the
// tree has no items.
int32_t TNodeSelection::InnermostItem(TTextSpan bytes) const {
  // The top item stands for the whole text, whatever its nodes cover.
  const TNodeTreeModel& model = *FTree->Model();
  int32_t item = model.ItemCount() > 0 ? 0 : -1;
  for (bool deeper = item >= 0; deeper;) {
    deeper = false;
    for (int32_t k = 0; k < model.ChildCount(item); ++k) {
      const int32_t child = model.Child(item, k);
      const int32_t node = model.NodeOf(child);
      // A negative or spanless node becomes a huge index here and is passed over.
      if (static_cast<size_t>(node) < FSpans.size() &&
          FSpans[static_cast<size_t>(node)].Holds(bytes)) {
        item = child;
        deeper = true;
        break;
      }
    }
  }
  return item;
}

void TNodeSelection::TreeMoved(const QModelIndex& current) {
  if (FMoving || !FTreeInStep || !current.isValid()) return;
  const int32_t node = TTreeView::NodeIndex(current);
  if (node < 0 || static_cast<size_t>(node) >= FSpans.size()) return;
  TRaise moving(FMoving);
  if (FMemoInStep) FMemo->SelectChars(Map().CharSpan(FSpans[static_cast<size_t>(node)]));
  if (FListingInStep) FListing->SelectLine(node);
}

void TNodeSelection::MemoMoved() {
  if (FMoving || !FMemoInStep || !FTreeInStep) return;
  // The memo's character selection is turned into source bytes, since node spans count bytes.
  const int32_t item = InnermostItem(Map().ByteSpan(FMemo->SelectedChars()));
  TRaise moving(FMoving);
  FTree->SelectItem(item);
  if (FListingInStep && item >= 0) FListing->SelectLine(FTree->Model()->NodeOf(item));
}

void TNodeSelection::ListingMoved(int line) {
  // The listing's line number is the node index.
  if (FMoving || !FListingInStep || line < 0) return;
  const auto node = static_cast<size_t>(line);
  if (node >= FSpans.size()) return;
  TRaise moving(FMoving);
  if (FTreeInStep) FTree->SelectItem(ItemOf(line));
  if (FMemoInStep) FMemo->SelectChars(Map().CharSpan(FSpans[node]));
}

void TNodeSelection::SelectNodeAt(std::string_view source, const TExprNodes& nodes,
                                  TTextSpan bytes) {
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  const int32_t node = InnermostNode(nodes, spans, bytes);
  if (node < 0) return;
  const auto at = static_cast<size_t>(node);
  // Only a source equal to the shown one may move the tree and listing. Any other source gets a
  // one-off map, and only the memo moves.
  const bool shown = FMemoInStep && source == FSource;
  TRaise moving(FMoving);
  if (!shown) {
    FMemo->SelectChars(TSourceMap(source).CharSpan(spans[at]));
    return;
  }
  FMemo->SelectChars(Map().CharSpan(spans[at]));
  if (FTreeInStep) FTree->SelectItem(ItemOf(node));
  if (FListingInStep) FListing->SelectLine(node);
}

}  // namespace expr
