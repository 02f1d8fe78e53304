// The tree builder and TExprParser::Parse.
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

#include "engine/expr_parser.h"
#include "engine/scanners.h"

namespace expr {

void TTreeBuilder::Begin(TExprNodes& nodes) {
  GrowNodes(nodes, 0);
  FNodes = &nodes;
  FN = 1;
  FPrevKind = nkNone;
  FPrevOper = otNop;
  FKeep = false;
  FDone = false;
  FEntry1Written = false;
  FOpers.clear();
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

void TTreeBuilder::PushOperand(TOperandEntry entry) {
  if (static_cast<size_t>(FHeight) == FOperands.size())
    FOperands.push_back(entry);
  else
    FOperands[static_cast<size_t>(FHeight)] = entry;
  if (FHeight == 0) FEntry1Written = true;
  ++FHeight;
}

void TTreeBuilder::SetTopOperand(TOperandEntry entry) {
  FOperands[static_cast<size_t>(FHeight) - 1] = entry;
  if (FHeight == 1) FEntry1Written = true;
}

void TTreeBuilder::Process(const TExprNode& t) {
  TExprNodes& nodes = *FNodes;
  // Nodes past n are never read before they are written, and Finish trims
  // the array to n, so the array only needs to grow once it is full.
  if (static_cast<size_t>(FN) >= nodes.size()) GrowNodes(nodes, FN);
  FPrevKind = nodes[FN - 1].Kind;
  FPrevOper = nodes[FN - 1].Oper;
  TExprNode& node = nodes[FN];
  // The copy of t, field by field: most tokens carry no text, and then
  // neither does the node they overwrite.
  node.Kind = t.Kind;
  node.Oper = t.Oper;
  node.DataType = t.DataType;
  node.Index = FN;
  node.Pos = t.Pos;
  node.Len = t.Len;
  if (!t.Text.empty() || !node.Text.empty()) node.Text = t.Text;
  node.Value = t.Value;
  node.Left = t.Left;
  node.Right = t.Right;
  node.Flags = t.Flags;
  node.Reserved = t.Reserved;
  FKeep = true;

  if (t.Kind == nkData) {
    PushOperand({FN, -1});
    return;
  }
  if (t.Kind == nkIden) {
    TExprNode& before = nodes[FN - 1];
    if (before.Oper == otPrefix) {  // «a::b»: the name grows over the "::" and this word
      before.Len = t.Pos + t.Len - before.Pos;
      FKeep = false;
    }
    return;
  }
  if (t.Kind != nkOper) {  // unrecognised text, comments
    FKeep = false;
    return;
  }

  // An identifier is decided by the operator after it.
  if (FPrevKind == nkIden) {
    if (t.Oper == otLeft || t.Oper == otVarLeft) {
      // The identifier's node stands for the bracket too; the bracket's copy
      // at n is abandoned.
      --FN;
      nodes[FN].Kind = nkOper;
      nodes[FN].Oper = t.Oper == otLeft ? otFunLeft : otGetArray;
    } else if (t.Oper == otPrefix) {
      nodes[FN - 1].Oper = otPrefix;
      FKeep = false;
    } else {
      nodes[FN - 1].Kind = nkData;
      nodes[FN - 1].DataType = dtVar;
      PushOperand({FN - 1, -1});
    }
  } else if ((FPrevKind == nkOper || FHeight == 0) && IsPrefixOper(FPrevOper, t.Oper)) {
    // A "+" or "-" that begins an operand is unary.
    if (t.Oper == otSub)
      nodes[FN].Oper = otMinus;
    else if (t.Oper == otAdd)
      nodes[FN].Oper = otPlus;
  }

  // A comma directly inside a conditional separates its branches like ":".
  if (t.Oper == otNext && !FOpers.empty() && FOpers.back().Oper == otIfThen) nodes[FN].Oper = otFix;

  // Two operators in a row where the second needs a left operand: the earlier
  // node takes over the later operator («a + * b» reads «a * b»). Only an
  // operator still waiting on the stack is taken over; one that is already
  // reduced is linked into the tree as an operand, and rewriting it would
  // leave links to abandoned nodes or make it its own descendant.
  while (nodes[FN - 1].Kind == nkOper && !CanFollowOper(nodes[FN - 1].Oper, nodes[FN].Oper) &&
         !FOpers.empty() && FOpers.back().Index == FN - 1) {
    --FN;
    nodes[FN].Oper = nodes[FN + 1].Oper;
    FOpers.pop_back();
  }

  if (!FKeep) return;
  const TExprOperType cur = nodes[FN].Oper;
  if (FOpers.empty()) {
    if (!IsCloseOper(cur)) PushOperator(cur, true);  // a stray closer is stored, not linked
  } else if (CompareOper(FOpers.back().Oper, cur) < 0) {
    PushOperator(cur, true);
  } else {
    Unwind(cur);
  }
}

// Links made here are provisional: every operator that ends up in the tree
// gets its final Left when it is reduced.
void TTreeBuilder::PushOperator(TExprOperType cur, bool dropIfNoOperand) {
  TExprNodes& nodes = *FNodes;
  if (!FOpers.empty()) nodes[FOpers.back().Index].Left = FN;
  FOpers.push_back({FN, cur});
  if (FHeight > 0) nodes[FN].Left = FOperands[static_cast<size_t>(FHeight) - 1].Index;
  if (dropIfNoOperand && FHeight == 0 && !IsPrefixOper(otNop, cur)) {  // «* 5»
    FOpers.pop_back();
    FKeep = false;
  }
}

// The last node of the sibling chain that starts at `first`. The walk starts at
// the chain's remembered last child when there is one, so appending to a long
// chain costs the same as to a short one; it still follows any sibling links
// beyond it, so the end found is the one a walk from `first` finds. The walk
// is bounded by the node count, so no link pattern can make it loop.
int32_t TTreeBuilder::ChainEnd(int32_t first, int32_t tail) const {
  const TExprNodes& nodes = *FNodes;
  int32_t last = !FChainWalk && tail >= 1 ? tail : first;
  const auto size = static_cast<int64_t>(nodes.size());
  for (int32_t steps = 0; steps < FN; ++steps) {
    const int32_t next = nodes[last].Right;
    if (next < 1 || next >= size) break;
    last = next;
  }
  return last;
}

void TTreeBuilder::Unwind(TExprOperType cur) {
  TExprNodes& nodes = *FNodes;
  int32_t comma = -1;            // the first comma reduced here: it ends an argument list
  TOperEntry before{-1, otNop};  // the operator reduced just before op
  while (!FOpers.empty() && CompareOper(FOpers.back().Oper, cur) >= 0) {
    const TOperEntry op = FOpers.back();
    FOpers.pop_back();
    const bool hasX = FHeight > 0;
    const TOperandEntry x =
        hasX ? FOperands[static_cast<size_t>(--FHeight)] : TOperandEntry{-1, -1};
    const bool hasY = FHeight > 0;
    const TOperandEntry y =
        hasY ? FOperands[static_cast<size_t>(FHeight) - 1] : TOperandEntry{-1, -1};
    TExprNode& opNode = nodes[op.Index];

    const bool closes =
        ((cur == otRight || cur == otEnd) && (op.Oper == otLeft || op.Oper == otFunLeft)) ||
        (cur == otVarRight && (op.Oper == otVarLeft || op.Oper == otGetArray));
    if (closes) {
      // At the end of the text this closes the innermost open bracket only;
      // operators waiting below it stay outside the tree.
      if (IsOpenOper(FPrevOper)) {  // «f()»
        if (hasX) PushOperand(x);
        opNode.Left = -1;
      } else {
        opNode.Left = x.Index;
      }
      if (comma >= 0) nodes[comma].Right = -1;
      PushOperand({op.Index, -1});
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
      opNode.Left = y.Index;
      nodes[y.Index].Right = x.Index;
      tail = x.Index;
      if (IsChainOper(op.Oper, nodes[y.Index].Oper)) {
        // «a + b + c»: op takes over y's operands and appends x to them.
        opNode.Left = nodes[y.Index].Left;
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
      if (!FOpers.empty()) nodes[FOpers.back().Index].Left = op.Index;
    }
    before = op;
  }

  if (comma >= 0) nodes[comma].Right = -1;
  if (!IsCloseOper(cur)) PushOperator(cur, false);
}

int32_t TTreeBuilder::Parse(const TExprParser& reader, std::string_view text, TExprNodes& nodes) {
  GrowNodes(nodes, 0);
  if (text.empty()) return 0;  // the array stays as grown: one all-zero root
  Begin(nodes);
  const int32_t length = TextLength(text);
  int32_t pos = 1;
  while (!FDone) {
    const int32_t start = pos;
    const int32_t count = pos <= length ? reader.ReadToken(text, pos, FSlots) : 0;
    if (count == 0) {
      // The reader returns nothing only once it has passed the end; the
      // position check keeps a reader that did not advance from looping.
      if (pos <= length && pos > start) continue;
      TakeEnd();
      break;
    }
    for (int32_t i = count - 1; i >= 0; --i)
      Take(FSlots[i]);
  }
  return Finish();
}

int32_t TExprParser::Parse() {
  return FBuilder.Parse(*this, FText, FNodes);
}

}  // namespace expr
