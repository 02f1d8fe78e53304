#include "app/node_selection.h"

#include <QTreeWidgetItemIterator>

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

TNodeSelection::TNodeSelection(TMemo* memo, TTreeView* tree, TMemo* listing, QObject* parent)
    : QObject(parent), FMemo(memo), FTree(tree), FListing(listing) {
  connect(FTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { TreeMoved(current); });
  connect(FMemo, &QPlainTextEdit::cursorPositionChanged, this, [this] { MemoMoved(); });
  connect(FListing, &QPlainTextEdit::cursorPositionChanged, this, [this] { ListingMoved(); });
  connect(FMemo->document(), &QTextDocument::contentsChange, this, [this] { FMemoInStep = false; });
  connect(FListing->document(), &QTextDocument::contentsChange, this,
          [this] { FListingInStep = false; });
  const QAbstractItemModel* model = FTree->model();
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { TreeChanged(); });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { TreeChanged(); });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { TreeChanged(); });
}

void TNodeSelection::TreeChanged() {
  FTreeInStep = false;
  FItems.clear();
}

void TNodeSelection::Shown(std::string_view source, const TExprNodes& nodes) {
  FSource.assign(source);
  FSpans = NodeSpans(source, nodes);
  FMap.reset();
  FItems.clear();
  FTreeInStep = FMemoInStep = FListingInStep = true;
}

const TSourceMap& TNodeSelection::Map() {
  if (!FMap) FMap.emplace(FSource);
  return *FMap;
}

QTreeWidgetItem* TNodeSelection::ItemOf(int32_t node) {
  if (FItems.empty()) {
    FItems.assign(FSpans.size(), nullptr);
    for (QTreeWidgetItemIterator it(FTree); *it != nullptr; ++it) {
      const int32_t index = TTreeView::NodeIndex(*it);
      if (index >= 0 && static_cast<size_t>(index) < FItems.size() && FItems[index] == nullptr)
        FItems[index] = *it;
    }
  }
  return node >= 0 && static_cast<size_t>(node) < FItems.size() ? FItems[node] : nullptr;
}

QTreeWidgetItem* TNodeSelection::InnermostItem(TTextSpan bytes) const {
  // The top item stands for the whole text, whatever its nodes cover.
  QTreeWidgetItem* item = FTree->topLevelItem(0);
  for (bool deeper = item != nullptr; deeper;) {
    deeper = false;
    for (int k = 0; k < item->childCount(); ++k) {
      QTreeWidgetItem* child = item->child(k);
      const int32_t node = TTreeView::NodeIndex(child);
      if (node >= 0 && static_cast<size_t>(node) < FSpans.size() && FSpans[node].Holds(bytes)) {
        item = child;
        deeper = true;
        break;
      }
    }
  }
  return item;
}

void TNodeSelection::SelectItem(QTreeWidgetItem* item) {
  FTree->setCurrentItem(item);
  if (item == nullptr) FTree->clearSelection();
}

void TNodeSelection::TreeMoved(QTreeWidgetItem* current) {
  if (FMoving || !FTreeInStep || current == nullptr) return;
  const int32_t node = TTreeView::NodeIndex(current);
  if (node < 0 || static_cast<size_t>(node) >= FSpans.size()) return;
  TRaise moving(FMoving);
  if (FMemoInStep) FMemo->SelectChars(Map().CharSpan(FSpans[node]));
  if (FListingInStep) FListing->SelectLine(node);
}

void TNodeSelection::MemoMoved() {
  if (FMoving || !FMemoInStep || !FTreeInStep) return;
  const QTextCursor cursor = FMemo->textCursor();
  const TTextSpan chars = {cursor.selectionStart(), cursor.selectionEnd()};
  QTreeWidgetItem* item = InnermostItem(Map().ByteSpan(chars));
  TRaise moving(FMoving);
  SelectItem(item);
  const int32_t node = TTreeView::NodeIndex(item);
  if (FListingInStep && node >= 0) FListing->SelectLine(node);
}

void TNodeSelection::ListingMoved() {
  if (FMoving || !FListingInStep) return;
  const int node = FListing->textCursor().blockNumber();
  if (static_cast<size_t>(node) >= FSpans.size()) return;
  TRaise moving(FMoving);
  if (FTreeInStep) SelectItem(ItemOf(node));
  if (FMemoInStep) FMemo->SelectChars(Map().CharSpan(FSpans[node]));
}

void TNodeSelection::SelectNodeAt(std::string_view source, const TExprNodes& nodes,
                                  TTextSpan bytes) {
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  const int32_t node = InnermostNode(nodes, spans, bytes);
  if (node < 0) return;
  const bool shown = FMemoInStep && source == FSource;
  TRaise moving(FMoving);
  if (!shown) {
    FMemo->SelectChars(TSourceMap(source).CharSpan(spans[node]));
    return;
  }
  FMemo->SelectChars(Map().CharSpan(spans[node]));
  if (FTreeInStep) SelectItem(ItemOf(node));
  if (FListingInStep) FListing->SelectLine(node);
}

}  // namespace expr
