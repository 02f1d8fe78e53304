// The tree builder.
//
// Reading a token: literals go on the operand stack; an identifier waits for
// the next token to tell whether it is a call «f(», an index access «a[», a
// name glued with «::» or a variable; an operator is ranked against the
// operator waiting on top of the stack (CompareOper) and either pushed or
// allowed to reduce the waiting operators first. A reduced operator links its
// operands as its children and replaces them on the operand stack. Nothing is
// ever reported as an error: unusable text is skipped, an operator that needs
// a left operand replaces the operator just before it, a missing operand
// leaves a link at -1, unbalanced brackets are closed or ignored.
#include "engine/tree_builder.h"

#include <array>
#include <iterator>

#include "base/huge_pages.h"
#include "engine/char_classes.h"
#include "engine/scanners.h"

namespace expr {

namespace {

// CompareOper(top, cur) >= 0, that is: cur reduces top. A table for the
// operators the token reader gives; a hand-made token may carry any value.
constexpr std::array<std::array<bool, otEnd + 1>, otEnd + 1> MakeReduces() {
  std::array<std::array<bool, otEnd + 1>, otEnd + 1> table{};
  for (int top = 0; top <= otEnd; ++top)
    for (int cur = 0; cur <= otEnd; ++cur)
      table[top][cur] =
          CompareOper(static_cast<TExprOperType>(top), static_cast<TExprOperType>(cur)) >= 0;
  return table;
}

constexpr auto kReduces = MakeReduces();

inline bool Reduces(TExprOperType top, TExprOperType cur) noexcept {
  return top <= otEnd && cur <= otEnd ? kReduces[top][cur] : CompareOper(top, cur) >= 0;
}

int32_t CapacityOf(const TExprNodes& nodes) noexcept {
  constexpr size_t kMax = INT32_MAX;
  return static_cast<int32_t>(nodes.capacity() < kMax ? nodes.capacity() : kMax);
}

}  // namespace

void TTreeBuilder::Begin(TExprNodes& nodes) {
  if (nodes.empty()) GrowNodes(nodes, 0);  // the only case where it adds a node
  FNodes = &nodes;
  FTextLength = 0;
  FBase = nodes.data();
  FSize = static_cast<int32_t>(nodes.size());
  FCapacity = CapacityOf(nodes);
  FN = 1;
  FPrevKind = nkNone;
  FPrevOper = otNop;
  FKeep = false;
  FDone = false;
  FEntry1Written = false;
  FOperCount = 0;
  FHeight = 0;
  InitNode(FSlots[0]);
  InitNode(FSlots[1]);
  InitNode(nodes[0]);
}

void TTreeBuilder::Take(TExprNode& token) {
  Process(token);
  if (FKeep && !FDone) ++FN;
  if (token.Oper == otEnd) FDone = true;
  InitNode(token);
}

void TTreeBuilder::TakeEnd() {
  FDone = true;
  TExprNode& end = FSlots[0];
  InitNode(end);
  end.Kind = nkOper;
  end.Oper = otEnd;
  Take(end);
}

int32_t TTreeBuilder::Finish() {
  TExprNodes& nodes = *FNodes;
  if (FEntry1Written && FOperands[0].Index < FN) {
    nodes[0].Kind = nkOper;
    nodes[0].Oper = otLeft;
    nodes[0].Left = FOperands[0].Index;
  }
  nodes.resize(static_cast<size_t>(FN));
  return FN;
}

// Nodes past n are never read before they are written, and Finish trims the
// array to n, so the array only needs to grow once it is full, and only by the
// one node about to be written: the next parse after a new text then
// constructs no node that Finish destroys again. (n is at most the length.)
//
// The storage still grows geometrically, but never beyond what the rest of the
// text can need: every node stored from here on takes at least one byte from
// the token's position on, apart from the end marker. This keeps the peak of
// the last growth (old and new storage together) near twice the final array.
// A long text reserves that bound at its first growth instead (below).
constexpr int32_t kReserveWholeText = 256 * 1024;  // bytes of text
constexpr size_t kReserveAtMost = size_t{1} << 30;  // bytes of nodes

void TTreeBuilder::GrowArray(int32_t tokenPos) {
  TExprNodes& nodes = *FNodes;
  const size_t size = nodes.size();
  if (size == nodes.capacity()) {
    size_t capacity = size + (size > 20 ? size : 20);
    if (FTextLength > 0 && tokenPos >= 1 && tokenPos <= FTextLength) {
      const size_t bound = size + static_cast<size_t>(FTextLength - tokenPos) + 3;
      // A long text gets what it can need at once: the storage is reserved,
      // not touched, so only the nodes written take memory, and no node is
      // moved again. Beyond a gigabyte of nodes the reservation itself could
      // fail where the text needs far less: there growth stays geometric.
      const bool whole = FTextLength >= kReserveWholeText &&
                         bound <= kReserveAtMost / sizeof(TExprNode);
      if (bound < capacity || whole) capacity = bound;
    }
    // The new storage is advised before the nodes move in: all of it is
    // written in this parse, and on a new engine each page of it would
    // otherwise be a fault of its own.
    TExprNodes grown;
    grown.reserve(capacity);
    AdviseHugePages(grown.data(), grown.capacity() * sizeof(TExprNode));
    grown.insert(grown.end(), std::make_move_iterator(nodes.begin()),
                 std::make_move_iterator(nodes.end()));
    nodes.swap(grown);
  }
  nodes.emplace_back();
  FBase = nodes.data();
  FSize = static_cast<int32_t>(nodes.size());
  FCapacity = CapacityOf(nodes);
}

inline TExprNode& TTreeBuilder::NextNode(int32_t tokenPos) {
  if (FN >= FSize) {
    if (FSize < FCapacity) {  // what GrowArray does, without the call
      FNodes->emplace_back();
      ++FSize;
    } else {
      GrowArray(tokenPos);
    }
  }
  const TExprNode& prev = FBase[FN - 1];
  FPrevKind = prev.Kind;
  FPrevOper = prev.Oper;
  return FBase[FN];
}

inline void TTreeBuilder::PushOperand(TOperandEntry entry) {
  if (static_cast<size_t>(FHeight) == FOperands.size())
    FOperands.push_back(entry);
  else
    FOperands[static_cast<size_t>(FHeight)] = entry;
  if (FHeight == 0) FEntry1Written = true;
  ++FHeight;
}

inline void TTreeBuilder::SetTopOperand(TOperandEntry entry) {
  FOperands[static_cast<size_t>(FHeight) - 1] = entry;
  if (FHeight == 1) FEntry1Written = true;
}

inline void TTreeBuilder::PushOper(TOperEntry entry) {
  if (static_cast<size_t>(FOperCount) == FOpers.size())
    FOpers.push_back(entry);
  else
    FOpers[static_cast<size_t>(FOperCount)] = entry;
  ++FOperCount;
}

// Links made here are provisional: every operator that ends up in the tree
// gets its final Left when it is reduced.
inline void TTreeBuilder::PushOperator(TExprOperType cur, bool dropIfNoOperand) {
  TExprNode* const nodes = FBase;
  if (FOperCount > 0) nodes[FOpers[FOperCount - 1].Index].Left = FN;
  PushOper({FN, cur});
  if (FHeight > 0) nodes[FN].Left = FOperands[static_cast<size_t>(FHeight) - 1].Index;
  if (dropIfNoOperand && FHeight == 0 && !IsPrefixOper(otNop, cur)) {  // «* 5»
    --FOperCount;
    FKeep = false;
  }
}

[[gnu::always_inline]] inline void TTreeBuilder::Link(uint8_t kind, TExprOperType oper) {
  TExprNode* const nodes = FBase;
  int32_t n = FN;
  FKeep = true;

  if (kind == nkData) {
    PushOperand({n, -1});
    return;
  }
  if (kind == nkIden) {
    TExprNode& before = nodes[n - 1];
    if (before.Oper == otPrefix) {  // «a::b»: the name grows over the "::" and this word
      before.Len = nodes[n].Pos + nodes[n].Len - before.Pos;
      FKeep = false;
    }
    return;
  }
  if (kind != nkOper) {  // unrecognised text, comments
    FKeep = false;
    return;
  }

  // An identifier is decided by the operator after it.
  if (FPrevKind == nkIden) {
    if (oper == otLeft || oper == otVarLeft) {
      // The identifier's node stands for the bracket too; the bracket's copy
      // at n is abandoned.
      FN = --n;
      nodes[n].Kind = nkOper;
      nodes[n].Oper = oper == otLeft ? otFunLeft : otGetArray;
    } else if (oper == otPrefix) {
      nodes[n - 1].Oper = otPrefix;
      FKeep = false;
    } else {
      nodes[n - 1].Kind = nkData;
      nodes[n - 1].DataType = dtVar;
      PushOperand({n - 1, -1});
    }
  } else if ((FPrevKind == nkOper || FHeight == 0) && IsPrefixOper(FPrevOper, oper)) {
    // A "+" or "-" that begins an operand is unary.
    if (oper == otSub)
      nodes[n].Oper = otMinus;
    else if (oper == otAdd)
      nodes[n].Oper = otPlus;
  }

  // A comma directly inside a conditional separates its branches like ":".
  if (oper == otNext && FOperCount > 0 && FOpers[FOperCount - 1].Oper == otIfThen)
    nodes[n].Oper = otFix;

  // Two operators in a row where the second needs a left operand: the earlier
  // node takes over the later operator («a + * b» reads «a * b»). Only an
  // operator still waiting on the stack is taken over; one that is already
  // reduced is linked into the tree as an operand, and rewriting it would
  // leave links to abandoned nodes or make it its own descendant.
  while (nodes[n - 1].Kind == nkOper && !CanFollowOper(nodes[n - 1].Oper, nodes[n].Oper) &&
         FOperCount > 0 && FOpers[FOperCount - 1].Index == n - 1) {
    FN = --n;
    nodes[n].Oper = nodes[n + 1].Oper;
    --FOperCount;
  }

  if (!FKeep) return;
  const TExprOperType cur = nodes[n].Oper;
  if (FOperCount == 0) {
    if (!IsCloseOper(cur)) PushOperator(cur, true);  // a stray closer is stored, not linked
  } else if (!Reduces(FOpers[FOperCount - 1].Oper, cur)) {
    PushOperator(cur, true);
  } else {
    Unwind(cur);
  }
}

[[gnu::always_inline]] inline TExprNode& TTreeBuilder::StoreHead(uint8_t kind, TExprOperType oper,
                                                                 uint8_t dataType, int32_t pos,
                                                                 int32_t len) {
  TExprNode& node = NextNode(pos);
  node.Kind = kind;
  node.Oper = oper;
  node.DataType = dataType;
  node.Index = FN;
  node.Pos = pos;
  node.Len = len;
  return node;
}

void TTreeBuilder::Process(const TExprNode& t) {
  // The copy of t, field by field: most tokens carry no text, and then
  // neither does the node they overwrite.
  TExprNode& node = StoreHead(t.Kind, t.Oper, t.DataType, t.Pos, t.Len);
  if (!t.Text.empty() || !node.Text.empty()) node.Text = t.Text;
  node.Value = t.Value;
  node.Left = t.Left;
  node.Right = t.Right;
  node.Flags = t.Flags;
  node.Reserved = t.Reserved;
  Link(t.Kind, t.Oper);
}

// Always inline: it is the whole of the work for most tokens.
[[gnu::always_inline]] inline void TTreeBuilder::TakeFields(uint8_t kind, TExprOperType oper,
                                                            uint8_t dataType, int32_t pos,
                                                            int32_t len) {
  TExprNode& node = StoreHead(kind, oper, dataType, pos, len);
  if (!node.Text.empty()) node.Text.clear();
  if (!node.Value.IsNull()) node.Value.SetNull();
  node.Left = -1;
  node.Right = -1;
  node.Flags = 0;
  node.Reserved = 0;
  Link(kind, oper);
  if (FKeep) ++FN;
  if (oper == otEnd) FDone = true;
}

// The last node of the sibling chain that starts at `first`. The walk starts at
// the chain's remembered last child when there is one, so appending to a long
// chain costs the same as to a short one; it still follows any sibling links
// beyond it, so the end found is the one a walk from `first` finds. The walk
// is bounded by the node count, so no link pattern can make it loop.
int32_t TTreeBuilder::ChainEnd(int32_t first, int32_t tail) const {
  const TExprNode* const nodes = FBase;
  int32_t last = !FChainWalk && tail >= 1 ? tail : first;
  const int32_t size = FSize;
  for (int32_t steps = 0; steps < FN; ++steps) {
    const int32_t next = nodes[last].Right;
    if (next < 1 || next >= size) break;
    last = next;
  }
  return last;
}

// The open bracket `opNode` (node `index`), just taken off the operator
// stack, closes over the operand x taken off the operand stack.
inline void TTreeBuilder::Close(TExprNode& opNode, int32_t index, bool hasX, TOperandEntry x) {
  if (IsOpenOper(FPrevOper)) {  // «f()»
    if (hasX) PushOperand(x);
    opNode.Left = -1;
  } else {
    opNode.Left = x.Index;
  }
  PushOperand({index, -1});
}

void TTreeBuilder::Unwind(TExprOperType cur) {
  TExprNode* const nodes = FBase;
  if (cur == otRight &&
      (FOpers[FOperCount - 1].Oper == otLeft || FOpers[FOperCount - 1].Oper == otFunLeft)) {
    // The bracket to close is on top: what the loop below does, at once.
    const int32_t index = FOpers[--FOperCount].Index;
    const bool hasX = FHeight > 0;
    const TOperandEntry x =
        hasX ? FOperands[static_cast<size_t>(--FHeight)] : TOperandEntry{-1, -1};
    Close(nodes[index], index, hasX, x);
    return;
  }
  int32_t comma = -1;            // the first comma reduced here: it ends an argument list
  TOperEntry before{-1, otNop};  // the operator reduced just before op
  const bool closer = IsCloseOper(cur);
  while (FOperCount > 0 && Reduces(FOpers[FOperCount - 1].Oper, cur)) {
    const TOperEntry op = FOpers[--FOperCount];
    const bool hasX = FHeight > 0;
    const TOperandEntry x =
        hasX ? FOperands[static_cast<size_t>(--FHeight)] : TOperandEntry{-1, -1};
    const bool hasY = FHeight > 0;
    const TOperandEntry y =
        hasY ? FOperands[static_cast<size_t>(FHeight) - 1] : TOperandEntry{-1, -1};
    TExprNode& opNode = nodes[op.Index];

    // Only a closer after an opener can close; most reductions are neither.
    const bool closes =
        closer && IsOpenOper(op.Oper) &&
        (((cur == otRight || cur == otEnd) && (op.Oper == otLeft || op.Oper == otFunLeft)) ||
         (cur == otVarRight && (op.Oper == otVarLeft || op.Oper == otGetArray)));
    if (closes) {
      // At the end of the text this closes the innermost open bracket only;
      // operators waiting below it stay outside the tree.
      Close(opNode, op.Index, hasX, x);
      if (comma >= 0) nodes[comma].Right = -1;
      break;
    }

    int32_t tail = -1;
    if (op.Oper == otIfThen && (before.Oper == otFix || before.Oper == otNext)) {
      // «c ? a : b»: the otFix node already holds both branches.
      if (hasY) {
        opNode.Left = y.Index;
        nodes[y.Index].Right = before.Index;
      }
    } else if (IsPrefixOper(op.Oper, otNop)) {
      opNode.Left = x.Index;
      opNode.Right = -1;
      PushOperand({op.Index, -1});
    } else if (hasY) {
      TExprNode& yNode = nodes[y.Index];
      opNode.Left = y.Index;
      yNode.Right = x.Index;
      tail = x.Index;
      if (IsChainOper(op.Oper, yNode.Oper)) {
        // «a + b + c»: op takes over y's operands and appends x to them.
        opNode.Left = yNode.Left;
        if (opNode.Left >= 1)
          nodes[ChainEnd(opNode.Left, y.Tail)].Right = x.Index;
        else
          tail = -1;
      }
    }

    if (op.Oper == otNext) {
      // The comma is not an operand: y stays on top with x chained behind it,
      // so the items of a list form one sibling chain.
      if (comma < 0) comma = op.Index;
      opNode.Left = x.Index;
    } else if (FHeight > 0) {
      SetTopOperand({op.Index, tail});
      if (FOperCount > 0) nodes[FOpers[FOperCount - 1].Index].Left = op.Index;
    }
    before = op;
  }

  if (comma >= 0) nodes[comma].Right = -1;
  if (!closer) PushOperator(cur, false);
}

int32_t TTreeBuilder::Parse(const TTokenReader& reader, std::string_view text, TExprNodes& nodes) {
  if (nodes.empty()) GrowNodes(nodes, 0);  // the only case where it adds a node
  if (text.empty()) return 0;              // the array stays as grown: one all-zero root
  Begin(nodes);
  const int32_t length = TextLength(text);
  FTextLength = length;
  const auto* const bytes = reinterpret_cast<const uint8_t*>(text.data()) - 1;  // 1-based
  // The byte after `at`, 0 past the end, as the scanners read it.
  const auto next = [&](int32_t at) { return ByteAt(text, at + 1); };
  const bool fast = !FChainWalk;
  int32_t pos = 1;
  while (!FDone) {
    // The common tokens are read here and stored straight into the array.
    // Each is what ReadToken would put in slot 0 from this position with no
    // unrecognised bytes pending, and counts at once, since its last byte is
    // no blank; the slots stay untouched. The byte kinds are the reader's, so
    // a byte goes to a scanner here only when the reader would give it to the
    // same one; strings, comments, double-byte names and unrecognised bytes
    // are left to the reader.
    while (fast && pos <= length) {
      const int32_t start = pos;
      const uint8_t c = bytes[pos];
      const uint8_t kind = kByteKinds[c];
      if (kind == bkBlank) {
        ++pos;
        continue;
      }
      if (kind == bkIdent) {
        ScanIdent(text, pos);
        const std::string_view word(text.data() + start - 1, static_cast<size_t>(pos - start));
        TExprOperType op = otNop;
        if (reader.OperatorWord(word, op))
          TakeFields(nkOper, op, dtNone, start, pos - start);
        else
          TakeFields(nkIden, otNop, dtString, start, pos - start);
      } else if (kind == bkNumber) {
        bool isFloat = false;
        ScanNumber(text, pos, isFloat);
        TakeFields(nkData, otNop, NumberType(isFloat, pos - start), start, pos - start);
      } else if (kind == bkOper || kind == bkBracket ||
                 (c == '/' && next(pos) != '*' && next(pos) != '/')) {
        // '/' begins a comment only when '*' or '/' follows.
        ++pos;
        TakeFields(nkOper, SingleCharOpers[c], dtNone, start, 1);
      } else if (kind == bkTwoCharOper) {
        TExprOperType op = otNop;
        if (ScanTwoCharOper(text, pos, op)) {
          TakeFields(nkOper, op, dtNone, start, 2);
        } else if (kFallbackKinds[c] == bkOper) {
          ++pos;
          TakeFields(nkOper, SingleCharOpers[c], dtNone, start, 1);
        } else {
          break;
        }
      } else {
        break;
      }
      if (FDone) return Finish();
    }

    const int32_t start = pos;
    const int32_t count = pos <= length ? reader.Read(text, pos, FSlots) : 0;
    if (count == 0) {
      // The reader returns nothing only once it has passed the end; the
      // position check keeps a reader that did not advance from looping.
      if (pos <= length && pos > start) continue;
      // TakeEnd without the slot: the same node, processed but not counted.
      TakeFields(nkOper, otEnd, dtNone, 0, 0);
      if (FKeep) --FN;
      break;
    }
    for (int32_t i = count - 1; i >= 0; --i)
      Take(FSlots[i]);
  }
  return Finish();
}

}  // namespace expr
