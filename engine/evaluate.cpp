// Node evaluation: Calc, the variables, and the recursive walk CalcNode with
// its unary and binary operators.
//
// CalcNode recurses once per tree level, and a chain such as «1+1-1+1-…» makes
// a tree as deep as its text is long. Such chains always grow through an
// operator's first child, so the first child is evaluated in the frame of the
// walk itself (TExprEval::Node), which is kept small: children are followed
// through Left/Right directly and one Variant serves every operator. Every
// level checks the stack first; when it runs low, the walk goes on on a fresh
// stack segment (base/deep_stack.h), so a tree of any depth evaluates.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/cp936.h"
#include "base/deep_stack.h"
#include "base/textconv.h"
#include "engine/calc_program.h"
#include "engine/engine_state.h"
#include "engine/expr_parser.h"
#include "engine/operations.h"

namespace expr {

namespace {

const TArgList kNoArgs{};

// A stack segment holds at least this many levels of a tree: no level takes
// more than 16 KB of stack, whatever the functions it calls do.
constexpr size_t kMinLevelsPerSegment = kStackSegment / (size_t{16} << 10);

// An operator of two operands on values already computed (CalcBinary).
void Binary(TExprOperType op, const Variant& left, const Variant& right, Variant& result) {
  if (ComputeBinary(op, left, right, result)) return;
  if (op == otXor) {
    // Logical exclusive or: exactly one operand differs from 0.
    const bool a = DiffersFromZero(left);
    const bool b = DiffersFromZero(right);
    result.SetByte(a != b ? 1 : 0);
  }
  // otFix and the rest compute nothing
}

}  // namespace

struct TExprEval {
  static void Node(TEngineState& state, const TExprNodes& nodes, int32_t index, Variant& result);
  // Node's one level, inlined into its loop.
  [[gnu::always_inline]] static inline bool Level(TEngineState& state, const TExprNodes& nodes,
                                                 int32_t index, Variant& result);
  [[gnu::noinline]] static void Deeper(TEngineState& state, const TExprNodes& nodes, int32_t index,
                                       Variant& result);
  [[gnu::noinline]] static void Walk(TEngineState& state, int32_t start, bool walkOnly,
                                     Variant& result);

  // Helpers out of Node's frame.
  [[gnu::noinline]] static void Data(TEngineState& state, const TExprNodes& nodes, int32_t index,
                                     const TExprNode& node, Variant& result);
  static void Literal(const TEngineState& state, const TExprNode& node, Variant& result);
  static void Remember(TEngineState& state, int32_t index, const TExprNode& node, int32_t slot,
                       const Variant& value);

  // The remembered value of data node `index`, when its entry still holds:
  // same type, position and length, and the same bytes there in the text.
  static bool Remembered(const TEngineState& state, int32_t index, const TExprNode& node,
                         Variant& result) noexcept {
    if (state.MemoOff || static_cast<size_t>(index) >= state.Memo.size()) return false;
    const TCalcMemo& memo = state.Memo[static_cast<size_t>(index)];
    if (memo.DataType == dtNone || memo.DataType != node.DataType || memo.Pos != node.Pos ||
        memo.Len != node.Len)
      return false;
    const size_t start = static_cast<size_t>(memo.Pos) - 1;
    if (start + memo.Len > state.Text.size()) return false;
    const char* source = state.Text.data() + start;
    for (size_t i = 0; i < memo.Len; ++i)
      if (source[i] != memo.Spelling[i]) return false;
    if (memo.DataType != dtVar) {
      result = memo.Value;
      return true;
    }
    if (memo.VarSlot >= state.Vars.ValueCount()) return false;
    result = state.Vars.ValueAt(memo.VarSlot);
    return true;
  }

  // Node, with a data node answered from the caller's frame.
  static void Child(TEngineState& state, const TExprNodes& nodes, int32_t index, Variant& result) {
    const TExprNode& node = nodes[static_cast<size_t>(index)];
    if (node.Kind != nkData) {
      Node(state, nodes, index, result);
    } else if (!Remembered(state, index, node, result)) {
      result.Clear();
      Data(state, nodes, index, node, result);
    }
  }
  [[gnu::noinline]] static void Accumulate(TExprOperType op, Variant& acc, const Variant& value);
  [[gnu::noinline]] static void Logic(TEngineState& state, const TExprNodes& nodes,
                                      TExprOperType op, int32_t second, Variant& result);
  [[gnu::noinline]] static bool AssignNamed(TEngineState& state, const TExprNodes& nodes,
                                            int32_t target, int32_t source, Variant& result);
  [[gnu::noinline]] static void AssignSpelled(TEngineState& state, const TExprNodes& nodes,
                                              int32_t source, Variant& result);
  [[gnu::noinline]] static void GetVarByText(TEngineState& state, const TExprNode& node,
                                             Variant& result);
  [[gnu::noinline]] static void GetVarNamedBy(TEngineState& state, Variant& result);
  [[gnu::noinline]] static void Index(TEngineState& state, const TExprNodes& nodes,
                                      const TExprNode& node, Variant& result);
  [[gnu::noinline]] static void Brackets(TEngineState& state, const TExprNodes& nodes,
                                         int32_t index, Variant& result);
  [[gnu::noinline]] static void Call(TEngineState& state, const TExprNodes& nodes, int32_t index,
                                     Variant& result);
};

namespace {

// A decimal «ddd.ddd» of at most 15 digits, the common literal: the digits as
// an integer are exact in a double, and so is 10^k for k <= 15, so the one
// rounding of the division gives the correctly rounded value, the same that
// the general conversion gives. False for any other shape.
bool TrySimpleDecimal(std::string_view text, double& value) noexcept {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t size = text.size();
  if (size == 0 || size > 16) return false;
  const char* const begin = text.data();
  const char* const end = begin + size;
  const char* at = begin;
  int64_t digits = 0;
  while (at < end && static_cast<unsigned char>(*at - '0') <= 9)
    digits = digits * 10 + (*at++ - '0');
  size_t fraction = 0;  // digits after the point
  bool point = false;
  if (at < end) {
    if (*at != '.') return false;
    point = true;
    const char* const after = ++at;
    while (at < end && static_cast<unsigned char>(*at - '0') <= 9)
      digits = digits * 10 + (*at++ - '0');
    if (at < end) return false;
    fraction = static_cast<size_t>(end - after);
  }
  const size_t count = size - (point ? 1 : 0);
  if (count == 0 || count > 15) return false;
  value = static_cast<double>(digits) / kTens[fraction];
  return true;
}

// The key the variables keep a name under, for a name of at most
// kPlainName ASCII letters, digits and '_': what NormalName makes of it
// (nothing to trim, letters upper-cased), without its general work. False
// for any other name.
constexpr size_t kPlainName = 32;
bool PlainNameKey(std::string_view name, char (&key)[kPlainName]) noexcept {
  if (name.empty() || name.size() > kPlainName) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'a' && c <= 'z')
      key[i] = static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      key[i] = static_cast<char>(c);
    else
      return false;
  }
  return true;
}

// Whether a literal read as a real number has a value; a number beyond the
// range of a double raises as a result beyond it does.
bool RealLiteral(TRealText read) {
  if (read == TRealText::Overflow) throw EVariantError("Floating point overflow");
  return read == TRealText::Value;
}

}  // namespace

// A function-try-block, like Node's: an error raised here (a name called as a
// function) carries this node's place.
void TExprEval::Data(TEngineState& state, const TExprNodes& nodes, int32_t index,
                     const TExprNode& node, Variant& result) try {
  switch (node.DataType) {
    case dtVar: {
      // GetVar, remembering the slot of a variable found.
      const std::string_view name = NodeSpelling(state.Text, node);
      int32_t slot = -1;
      char plain[kPlainName];
      bool found = false;
      if (PlainNameKey(name, plain)) {
        found = state.Vars.FindIndex(std::string_view(plain, name.size()), slot);
      } else {
        const NormalName key(name);
        found = !key.Empty() && state.Vars.FindIndex(key.View(), slot);
      }
      if (found) {
        result = state.Vars.ValueAt(slot);
        if (!state.MemoOff) Remember(state, index, node, slot, result);
        return;
      }
      CallNode(state, state.Nodes, index, name, kNoArgs, 0, result);
      return;
    }
    case dtFunc:
      CallNode(state, nodes, index, NodeSpelling(state.Text, node), kNoArgs, 0, result);
      return;
    case dtInt:
    case dtInt64:
    case dtFloat:
      Literal(state, node, result);
      if (!state.MemoOff) Remember(state, index, node, -1, result);
      return;
    case dtString:
      result.SetString(node.Text);
      return;
    case dtDate:
    case dtTime:
    case dtDateTime:
      result.SetDate(node.Value.AsDouble());
      return;
    default:
      return;
  }
} catch (Exception& error) {
  error.SetPlace(node.Pos, node.Len);
  throw;
}

void TExprEval::Remember(TEngineState& state, int32_t index, const TExprNode& node, int32_t slot,
                         const Variant& value) {
  if (state.MemoOff || static_cast<size_t>(index) >= state.Memo.size()) return;
  if (node.Pos < 1 || node.Len < 1 || node.Len > TCalcMemo::kSpelling) return;
  const size_t start = static_cast<size_t>(node.Pos) - 1;
  if (start + static_cast<size_t>(node.Len) > state.Text.size()) return;
  TCalcMemo& memo = state.Memo[static_cast<size_t>(index)];
  memo.DataType = node.DataType;
  memo.Len = static_cast<uint8_t>(node.Len);
  memo.Pos = node.Pos;
  memo.VarSlot = slot;
  std::memcpy(memo.Spelling, state.Text.data() + start, static_cast<size_t>(node.Len));
  if (slot < 0) memo.Value = value;
}

// A number literal converted from its source text.
void TExprEval::Literal(const TEngineState& state, const TExprNode& node, Variant& result) {
  switch (node.DataType) {
    case dtInt: {
      const std::string_view text = NodeSpelling(state.Text, node);
      int32_t value32 = 0;
      int64_t value64 = 0;
      if (TryStrToInt32(text, value32))
        result.SetInt(value32);
      else if (TryStrToInt64(text, value64))
        result.SetInt64(value64);
      return;
    }
    case dtInt64: {
      // An integer beyond the 64-bit range reads as its Double value.
      const std::string_view text = NodeSpelling(state.Text, node);
      int64_t value = 0;
      double real = 0.0;
      if (TryStrToInt64(text, value))
        result.SetInt64(value);
      else if (RealLiteral(ReadIntegerAsReal(text, real)))
        result.SetDouble(real);
      else
        result.SetInt64(0);
      return;
    }
    case dtFloat: {
      const std::string_view text = NodeSpelling(state.Text, node);
      double value = 0.0;
      if (!TrySimpleDecimal(text, value) && !RealLiteral(ReadReal(text, value))) value = 0.0;
      result.SetDouble(value);
      return;
    }
    default:
      return;
  }
}

void TExprEval::Call(TEngineState& state, const TExprNodes& nodes, int32_t index, Variant& result) {
  TArgList args;
  int32_t count = 0;
  state.Engine.GetArgs(nodes, index, args, count);
  const std::string_view name = NodeSpelling(state.Text, nodes[static_cast<size_t>(index)]);
  CallNode(state, nodes, index, name, args, count, result);
}

// An assignment whose target spells the name (a variable, or a node with a
// Text such as a string literal); false, with nothing done, for any other
// target, whose value names the variable.
bool TExprEval::AssignNamed(TEngineState& state, const TExprNodes& nodes, int32_t target,
                            int32_t source, Variant& result) {
  const TExprNode& node = nodes[static_cast<size_t>(target)];
  std::string_view name = node.Text;
  if (node.Kind == nkData && node.DataType == dtVar)
    name = NodeSpelling(state.Text, node);
  else if (name.empty())
    return false;
  Node(state, nodes, source, result);
  state.Engine.SetVar(name, result);
  return true;
}

// The rest of an assignment whose target's value is in `result`.
void TExprEval::AssignSpelled(TEngineState& state, const TExprNodes& nodes, int32_t source,
                              Variant& result) {
  const std::string name = result.AsString();
  Node(state, nodes, source, result);
  state.Engine.SetVar(name, result);
}

void TExprEval::GetVarByText(TEngineState& state, const TExprNode& node, Variant& result) {
  state.Engine.GetVar(NodeSpelling(state.Text, node), result);
}

// The variable named by the text form of `result`.
void TExprEval::GetVarNamedBy(TEngineState& state, Variant& result) {
  const std::string name = result.AsString();
  result.Clear();
  state.Engine.GetVar(name, result);
}

// «name[i]» on a string gives its i-th byte (1-based); on an array each index
// selects within one dimension, an element that is an array taking the next.
// Anything outside the bounds gives Empty.
void TExprEval::Index(TEngineState& state, const TExprNodes& nodes, const TExprNode& node,
                      Variant& result) {
  Variant value;
  state.Engine.GetVar(NodeSpelling(state.Text, node), value);
  int32_t child = node.Left;
  if (!IsChild(nodes, child)) return;
  if (value.IsString()) {
    Node(state, nodes, child, result);
    const int32_t i = result.AsInt32();
    const std::string& text = value.StringValue();
    if (i >= 1 && static_cast<size_t>(i) <= text.size())
      result.SetString(std::string_view(text).substr(static_cast<size_t>(i) - 1, 1));
    else
      result.Clear();
    return;
  }
  if (!value.IsArray()) return;
  const Variant* element = &value;
  for (size_t used = 0; IsChild(nodes, child) && used < nodes.size(); ++used) {
    Node(state, nodes, child, result);
    const int32_t i = result.AsInt32();
    result.Clear();
    if (!element->IsArray() || i < element->ArrayLowBound() || i > element->ArrayHighBound())
      return;
    element = &element->ArrayElement(i);
    child = nodes[static_cast<size_t>(child)].Right;
  }
  result = *element;
}

void TExprEval::Accumulate(TExprOperType op, Variant& acc, const Variant& value) {
  switch (op) {
#define EXPR_ACCUMULATE(oper, name, form, doubles, defined, rule, keepsInts, operation) \
  EXPR_FORM_##form(case oper : operation(acc, value, acc); return;, )
    EXPR_ARITHMETIC(EXPR_ACCUMULATE)
#undef EXPR_ACCUMULATE
    case otStrAdd: {
      // Once the accumulator is a string, later terms are appended in place,
      // so a long chain of joins stays linear in its length.
      if (!acc.IsString()) acc = Variant::FromString(acc.AsString(""));
      if (value.IsString()) {
        acc.AppendString(value.StringValue());
      } else if (!value.IsNull()) {
        std::string text;
        value.AppendText(text);
        acc.AppendString(text);
      }
      return;
    }
    default:
      return;
  }
}

// «a and b and …», «a or b or …» with the first operand's value in `result`:
// each operand in turn, its truth taken as it comes ("differs from 0"), the
// result the truth value of them all.
void TExprEval::Logic(TEngineState& state, const TExprNodes& nodes, TExprOperType op,
                      int32_t second, Variant& result) {
  bool holds = DiffersFromZero(result);
  Variant value;
  for (int32_t child = second, left = static_cast<int32_t>(nodes.size());
       IsChild(nodes, child) && left > 0; --left) {
    Child(state, nodes, child, value);
    const bool truth = DiffersFromZero(value);
    holds = op == otAnd ? holds && truth : holds || truth;
    child = nodes[static_cast<size_t>(child)].Right;
  }
  result.SetByte(holds ? 1 : 0);
}

void TExprParser::CalcSlow(Variant& result) {
  TEngineState& state = *FState;
  result.Clear();
  if (state.Nodes.size() < 2) return;
  const int32_t start = StartNode(state.Nodes);
  const bool walk = FOptions.Tier == TCalcTier::Walk;
  if (!walk && state.Program->Run(state, start, state.Generation,
                                  FOptions.Tier == TCalcTier::Native, result, FFast))
    return;
  // A merged tree whose start is folded answers at once, as CalcNode would
  // (the program, made on the next Calc, holds the value as its constant).
  if (IsNodeIndex(state.Nodes, start)) {
    const TExprNode& node = state.Nodes[static_cast<size_t>(start)];
    if (node.Kind == nkOper && (node.Flags & nfMerged) != 0) {
      result = node.Value;
      return;
    }
  }
  TExprEval::Walk(state, start, walk, result);
}

void TExprParser::SetCalcOptions(const TCalcOptions& options) noexcept {
  FOptions = options;
  FState->NewGeneration();
}

bool TExprParser::RunsNativeCode() const noexcept {
  return FFast.Generation == FState->Generation && FFast.Native != nullptr;
}

// Calc by the walk, CalcNode's work without its call.
void TExprEval::Walk(TEngineState& state, int32_t start, bool walkOnly, Variant& result) {
  const bool memoOff = state.MemoOff;
  state.MemoOff = !walkOnly && state.Program->FirstSight();
  const TEvaluating evaluating(state.Evaluating);
  try {
    if (!state.MemoOff && state.Memo.size() < state.Nodes.size())
      state.Memo.resize(state.Nodes.size());
    Node(state, state.Nodes, start, result);
  } catch (...) {
    state.MemoOff = memoOff;
    throw;
  }
  state.MemoOff = memoOff;
}

void TExprParser::GetVar(std::string_view name, Variant& value) {
  const NormalName key(name);
  if (!key.Empty() && FState->Vars.TryGetValue(key.View(), value)) return;
  CallFunction(FState->Nodes, name, kNoArgs, 0, value);
}

void TExprParser::SetVar(std::string_view name, const Variant& value) {
  const NormalName key(name);
  if (key.Empty()) return;
  Variant& stored = FState->Vars.ValueAt(FState->Vars.AddKey(key.View()));
  if (value.Kind() != VarKind::Double) ++FStamp;
  stored = value;
}

void TExprParser::CalcNode(const TExprNodes& nodes, int32_t index, Variant& result) {
  WalkNode(*FState, nodes, index, result);
}

void WalkNode(TEngineState& state, const TExprNodes& nodes, int32_t index, Variant& result) {
  const TEvaluating evaluating(state.Evaluating);
  if (!state.MemoOff && state.Memo.size() < nodes.size()) state.Memo.resize(nodes.size());
  TExprEval::Node(state, nodes, index, result);
}

// The body is a function-try-block: an error raised while this node is
// evaluated leaves with this node's place unless a node below set its own
// first. Nothing of it runs unless an error is raised.
// One node's work, but for a conditional's arm: true when `index` is a
// conditional whose condition is now in `result`, for Node to take its arm.
bool TExprEval::Level(TEngineState& state, const TExprNodes& nodes, int32_t index,
                      Variant& result) {
  if (StackIsLow()) [[unlikely]] {
    Deeper(state, nodes, index, result);
    return false;
  }
  result.Clear();
  if (!IsNodeIndex(nodes, index)) return false;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  if (node.Kind == nkData) {
    if (!Remembered(state, index, node, result)) Data(state, nodes, index, node, result);
    return false;
  }
  if (node.Kind != nkOper) return false;
  if (node.Flags & nfMerged) {
    result = node.Value;
    return false;
  }
  if (node.Oper == otLeft && IsChild(nodes, node.Left) &&
      !IsChild(nodes, nodes[static_cast<size_t>(node.Left)].Right)) {
    Brackets(state, nodes, index, result);
    return false;
  }
  const TExprOperType op = node.Oper;
  const int32_t first = node.Left;
  const int32_t second = SecondChild(nodes, node);
  Variant value;  // the one scratch value of this level
  switch (op) {
    case otLeft:
      // A sequence: every child in order, the last one's value. The bound
      // only stops a sibling chain that loops.
      for (int32_t child = first, left = static_cast<int32_t>(nodes.size());
           IsChild(nodes, child) && left > 0; --left) {
        Child(state, nodes, child, result);
        child = nodes[static_cast<size_t>(child)].Right;
      }
      break;
      EXPR_CHAIN_ARITHMETIC_CASES
    case otStrAdd:
      // Every child takes part, however many there are.
      if (!IsChild(nodes, first)) break;
      Child(state, nodes, first, result);
      for (int32_t child = second, left = static_cast<int32_t>(nodes.size());
           IsChild(nodes, child) && left > 0; --left) {
        Child(state, nodes, child, value);
        Accumulate(op, result, value);
        child = nodes[static_cast<size_t>(child)].Right;
      }
      break;
    case otAnd:
    case otOr:
      // A single operand gives its own value.
      if (!IsChild(nodes, first)) break;
      Child(state, nodes, first, result);
      if (IsChild(nodes, second)) Logic(state, nodes, op, second, result);
      break;
      EXPR_ONE_OPERAND_CASES
      if (!IsChild(nodes, first)) break;
      Child(state, nodes, first, value);
      ComputeUnary(op, value, result);
      break;
      EXPR_PAIR_ARITHMETIC_CASES
      EXPR_COMPARISON_CASES
    case otFix:
    case otXor:
      if (!IsChild(nodes, second)) break;
      Child(state, nodes, first, result);
      Child(state, nodes, second, value);
      if (op == otFix)
        result.Clear();  // an arm has no value of its own
      else
        Binary(op, result, value, result);
      break;
    case otAssign:
      if (!IsChild(nodes, second) || AssignNamed(state, nodes, first, second, result)) break;
      Child(state, nodes, first, result);
      AssignSpelled(state, nodes, second, result);
      break;
    case otIfThen:
      if (!IsChild(nodes, second)) break;
      Child(state, nodes, first, result);
      return true;
    case otVarLeft:
      // «[abc]» reads abc; «[expr]» reads the variable its value names.
      if (!IsChild(nodes, first)) break;
      if (nodes[static_cast<size_t>(first)].DataType == dtVar) {
        GetVarByText(state, nodes[static_cast<size_t>(first)], result);
      } else {
        Child(state, nodes, first, result);
        GetVarNamedBy(state, result);
      }
      break;
    case otGetArray:
      Index(state, nodes, node, result);
      break;
    case otFunLeft:
      Call(state, nodes, index, result);
      break;
    default:
      break;
  }
  return false;
}

void TExprEval::Node(TEngineState& state, const TExprNodes& nodes, int32_t index,
                     Variant& result) {
  // A conditional's arm is its last work: the walk goes on with it in this
  // frame, so conditionals nested in their arms take no stack. `placed`: the
  // innermost conditional left so that has a place in the text, which an
  // error without a place of its own takes, as it would from its frame.
  int32_t placed = -1;
  size_t arms = 0;  // a tree has fewer conditionals than nodes; a cycle of links has more
  try {
    while (Level(state, nodes, index, result)) {
      if (++arms > nodes.size()) throw Exception("The node links form a cycle: the tree has no end");
      const TExprNode& conditional = nodes[static_cast<size_t>(index)];
      if (conditional.Pos >= 1) placed = index;
      const int32_t second = SecondChild(nodes, conditional);
      const bool holds = HoldsAsInt64(result);
      result.Clear();
      const TArms branches = ConditionalArms(nodes, second);
      index = holds ? branches.Then : branches.Else;
      if (!IsChild(nodes, index)) return;
    }
  } catch (Exception& error) {
    if (IsNodeIndex(nodes, index))
      error.SetPlace(nodes[static_cast<size_t>(index)].Pos, nodes[static_cast<size_t>(index)].Len);
    if (placed >= 0)
      error.SetPlace(nodes[static_cast<size_t>(placed)].Pos, nodes[static_cast<size_t>(placed)].Len);
    throw;
  }
}

// Node on a fresh stack segment. A tree needs one segment for many levels;
// a walk that asks for more segments than the node array has levels for goes
// round a cycle of links, which a tree never has.
void TExprEval::Deeper(TEngineState& state, const TExprNodes& nodes, int32_t index,
                       Variant& result) {
  if (static_cast<size_t>(state.Segments) > nodes.size() / kMinLevelsPerSegment)
    throw Exception("The node links form a cycle: the tree has no end");
  struct TCount {
    int32_t& Segments;
    explicit TCount(int32_t& segments) : Segments(++segments) {}
    ~TCount() { --Segments; }
  } count(state.Segments);
  RunOnFreshStack([&] { Node(state, nodes, index, result); });
}

// A bracket around a single expression «(x)» has x's value: a run of them is
// passed through at once. The bound stops a run of links that loops.
void TExprEval::Brackets(TEngineState& state, const TExprNodes& nodes, int32_t index,
                         Variant& result) {
  const TExprNode* const base = nodes.data();
  size_t left = nodes.size();
  for (const TExprNode* at = base + index;
       at->Kind == nkOper && at->Oper == otLeft && (at->Flags & nfMerged) == 0 &&
       IsChild(nodes, at->Left) && !IsChild(nodes, base[at->Left].Right) && left-- > 0;
       at = base + index)
    index = at->Left;
  Node(state, nodes, index, result);
}

void TExprParser::CalcUnary(TExprOperType op, const Variant& operand, Variant& result) {
  ComputeUnary(op, operand, result);
}

void TExprParser::CalcBinary(TExprOperType op, const Variant& left, const Variant& right,
                             Variant& result) {
  Binary(op, left, right, result);
}

}  // namespace expr
