#include "engine/calc_program.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "base/cp936.h"
#include "engine/expr_parser.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace expr {

namespace {

// Deeper parts of a tree go to the walk whole; it keeps the building
// recursion shallow.
constexpr int32_t kMaxNesting = 200;

bool IsIntKind(VarKind kind) noexcept {
  return kind >= VarKind::Byte && kind <= VarKind::Int64;
}

// Both operands as doubles when one is a Double and the other a Double or an
// integer: the value type then computes in doubles, taking the integer's
// value as a double.
bool Reals(const Variant& a, const Variant& b, double& x, double& y) noexcept {
  const VarKind ka = a.Kind(), kb = b.Kind();
  if (ka == VarKind::Double) {
    x = a.DoubleValue();
    if (kb == VarKind::Double) {
      y = b.DoubleValue();
      return true;
    }
    if (!IsIntKind(kb)) return false;
    y = static_cast<double>(b.IntValue());
    return true;
  }
  if (kb != VarKind::Double || !IsIntKind(ka)) return false;
  x = static_cast<double>(a.IntValue());
  y = b.DoubleValue();
  return true;
}

}  // namespace

bool TCalcProgram::Build(TExprParser& engine, int32_t start) {
  const TExprNodes& nodes = engine.FNodes;
  FSteps.clear();
  FConsts.clear();
  FVisited.assign(nodes.size(), false);
  FMaxVarSlot = -1;
  FHeight = 0;
  FMaxHeight = 0;
  FReads = 0;
  FConstant = false;
  if (!Emit(engine, start, 0)) return false;
  FStack.resize(static_cast<size_t>(FMaxHeight));
  if (!BuildLane(engine)) FLane.clear();
  if (FSteps.size() == 1 && FSteps[0].Code == kConst) {
    const Variant& value = FConsts[static_cast<size_t>(FSteps[0].A)];
    FConstant = value.Kind() < VarKind::String;
    if (FConstant) FConstValue = value;
  }
  return true;
}

void TCalcProgram::Push(TCode code, int32_t a, int32_t b) {
  FSteps.push_back({code, a, b});
  switch (code) {
    case kConst:
    case kVar:
    case kNode:
    case kEmpty:
      if (++FHeight > FMaxHeight) FMaxHeight = FHeight;
      return;
    case kJump:
    case kPlus:
    case kMinus:
    case kNot:
    case kInt:
      return;
    default:
      --FHeight;  // two operands become one; kPop and kBranch drop one
      return;
  }
}

void TCalcProgram::EmitNode(int32_t index) {
  ++FReads;
  Push(kNode, index);
}

// Emits the steps that leave node `index`'s value on the stack, as the walk
// computes it, a part of constants alone folded into its value. False when
// the tree has a node reached twice.
bool TCalcProgram::Emit(TExprParser& engine, int32_t index, int32_t nesting) {
  const TExprNodes& nodes = engine.FNodes;
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) {
    Push(kEmpty);
    return true;
  }
  if (FVisited[static_cast<size_t>(index)]) return false;
  FVisited[static_cast<size_t>(index)] = true;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  const bool merged = node.Kind == nkOper && (node.Flags & nfMerged) != 0;
  const bool constant = merged && node.Value.Kind() < VarKind::String;
  if (node.Kind == nkData) {
    switch (node.DataType) {
      case dtInt:
      case dtInt64:
      case dtFloat:
        // A literal that raises (a real beyond the range of a double) raises
        // on every run, where it stands.
        try {
          engine.CalcNode(nodes, index, FConsts.emplace_back());
        } catch (const Exception&) {
          FConsts.pop_back();
          EmitNode(index);
          return true;
        }
        Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
        return true;
      case dtVar: {
        const std::string_view name = NodeSpelling(engine.FText, node);
        const NormalName key(name);
        int32_t slot = -1;
        if (!key.Empty() && engine.FVars.FindIndex(key.View(), slot)) {
          if (slot > FMaxVarSlot) FMaxVarSlot = slot;
          ++FReads;
          Push(kVar, slot, index);
          return true;
        }
        EmitNode(index);  // not a variable yet: looked up on every run
        return true;
      }
      default:
        EmitNode(index);
        return true;
    }
  }
  if (node.Kind != nkOper) {
    Push(kEmpty);
    return true;
  }
  if (merged) {
    if (constant) {
      FConsts.push_back(node.Value);
      Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
    } else {
      EmitNode(index);
    }
    return true;
  }
  if (nesting >= kMaxNesting) {
    EmitNode(index);
    return true;
  }
  const size_t begin = FSteps.size();
  const size_t reads = FReads;
  if (!EmitOper(engine, index, nesting)) return false;
  if (FReads == reads) Fold(engine, begin);
  return true;
}

// Emit for an operator node that is neither merged nor too deep.
bool TCalcProgram::EmitOper(TExprParser& engine, int32_t index, int32_t nesting) {
  const TExprNodes& nodes = engine.FNodes;
  const auto isChild = [&nodes](int32_t i) {
    return i > 0 && static_cast<size_t>(i) < nodes.size();
  };
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  const int32_t first = node.Left;
  const int32_t second = isChild(first) ? nodes[static_cast<size_t>(first)].Right : -1;
  switch (node.Oper) {
    case otLeft: {
      if (!isChild(first)) {
        Push(kEmpty);
        return true;
      }
      for (int32_t child = first;;) {
        if (!Emit(engine, child, nesting + 1)) return false;
        child = nodes[static_cast<size_t>(child)].Right;
        if (!isChild(child)) return true;
        Push(kPop);
      }
    }
    case otAdd:
    case otSub:
    case otMul: {
      if (!isChild(first)) {
        Push(kEmpty);
        return true;
      }
      const TCode code = node.Oper == otAdd ? kAdd : node.Oper == otSub ? kSub : kMul;
      if (!Emit(engine, first, nesting + 1)) return false;
      for (int32_t child = second; isChild(child);
           child = nodes[static_cast<size_t>(child)].Right) {
        if (!Emit(engine, child, nesting + 1)) return false;
        Push(code, 0, index);
      }
      return true;
    }
    case otPlus:
    case otMinus:
    case otNot:
      if (!isChild(first)) {
        Push(kEmpty);
        return true;
      }
      if (!Emit(engine, first, nesting + 1)) return false;
      Push(node.Oper == otPlus ? kPlus : node.Oper == otMinus ? kMinus : kNot, 0, index);
      return true;
    case otDiv:
    case otMod:
    case otFloatDiv:
    case otGreat:
    case otLess:
    case otEqual:
    case otGE:
    case otLE:
    case otNE: {
      if (!isChild(second)) {
        Push(kEmpty);
        return true;
      }
      // The operators from otGreat to otNE and their steps are in the same order.
      const TCode code = node.Oper == otDiv   ? kDiv
                         : node.Oper == otMod ? kMod
                         : node.Oper == otFloatDiv
                             ? kFloatDiv
                             : static_cast<TCode>(kGreat + (node.Oper - otGreat));
      static_assert(kLess - kGreat == otLess - otGreat && kEqual - kGreat == otEqual - otGreat &&
                    kGE - kGreat == otGE - otGreat && kLE - kGreat == otLE - otGreat &&
                    kNE - kGreat == otNE - otGreat);
      if (!Emit(engine, first, nesting + 1) || !Emit(engine, second, nesting + 1))
        return false;
      Push(code, 0, index);
      return true;
    }
    case otIfThen: {
      if (!isChild(second)) {
        Push(kEmpty);
        return true;
      }
      if (!Emit(engine, first, nesting + 1)) return false;
      const TExprNode& arms = nodes[static_cast<size_t>(second)];
      int32_t thenNode = second;
      int32_t elseNode = -1;
      if (arms.Kind == nkOper && arms.Oper == otFix) {
        if (FVisited[static_cast<size_t>(second)]) return false;
        FVisited[static_cast<size_t>(second)] = true;
        thenNode = arms.Left;
        elseNode = isChild(thenNode) ? nodes[static_cast<size_t>(thenNode)].Right : -1;
      }
      const size_t branch = FSteps.size();
      Push(kBranch, 0, index);
      if (isChild(thenNode)) {
        if (!Emit(engine, thenNode, nesting + 1)) return false;
      } else {
        Push(kEmpty);
      }
      const size_t jump = FSteps.size();
      Push(kJump);
      --FHeight;  // the other branch pushes the same one value
      FSteps[branch].A = static_cast<int32_t>(FSteps.size());
      if (isChild(elseNode)) {
        if (!Emit(engine, elseNode, nesting + 1)) return false;
      } else {
        Push(kEmpty);
      }
      FSteps[jump].A = static_cast<int32_t>(FSteps.size());
      return true;
    }
    case otFunLeft:
      // A call of the engine's own int with one argument, on an engine whose
      // DoFunction is the built-in one: the name is resolved here, once; a
      // new word makes a new generation and so a new program.
      if (typeid(engine) == typeid(TExprParser) && isChild(first) && !isChild(second)) {
        int32_t code = 0;
        if (engine.FindIden(NodeSpelling(engine.FText, node), code) == wkFunc && code == bfInt) {
          if (!Emit(engine, first, nesting + 1)) return false;
          Push(kInt, 0, index);
          return true;
        }
      }
      EmitNode(index);
      return true;
    default:
      // Assignments, other calls, strings joined, the logical operators and
      // the rest: the walk evaluates them where they stand.
      EmitNode(index);
      return true;
  }
}

// The steps from `begin` on read constants alone (their parts folded
// already, so there are few of them): computed once here, by the same
// interpreter as every run. A part that raises stays, to raise on every run.
void TCalcProgram::Fold(TExprParser& engine, size_t begin) {
  if (FSteps.size() - begin < 2) return;
  FStack.resize(static_cast<size_t>(FMaxHeight));
  Variant value;
  try {
    Execute(engine, begin, value);
  } catch (const Exception&) {
    return;
  }
  if (value.Kind() >= VarKind::String) return;
  FSteps.resize(begin);
  --FHeight;
  FConsts.push_back(std::move(value));
  Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
}

bool TCalcProgram::BuildLane(const TExprParser& engine) {
  FLane.clear();
  const size_t count = FSteps.size();
  std::vector<int32_t> map(count + 1, 0);  // general step -> lane step
  std::vector<bool> target(count + 1, false);
  for (const TStep& step : FSteps)
    if (step.Code == kBranch || step.Code == kJump) target[static_cast<size_t>(step.A)] = true;
  std::vector<TLaneType> types;
  struct TJoin {
    int32_t At;
    TLaneType Type;
  };
  std::vector<TJoin> joins;  // the value a jump brings to a later step
  const auto isNumber = [](TLaneType type) { return type != TLaneType::kTruth; };
  for (size_t pc = 0; pc <= count; ++pc) {
    map[pc] = static_cast<int32_t>(FLane.size());
    for (const TJoin& join : joins)
      if (static_cast<size_t>(join.At) == pc && (types.empty() || types.back() != join.Type))
        return false;
    if (pc == count) break;
    const TStep& step = FSteps[pc];
    switch (step.Code) {
      case kConst: {
        const Variant& value = FConsts[static_cast<size_t>(step.A)];
        if (value.Kind() == VarKind::Double) {
          types.push_back(TLaneType::kDouble);
          FLane.push_back({lConst, 0, value.DoubleValue()});
        } else if (value.Kind() == VarKind::Integer) {
          // A 32-bit integer is exact as a double, in arithmetic with a
          // Double and in a comparison alike.
          types.push_back(TLaneType::kInteger);
          FLane.push_back({lConst, 0, static_cast<double>(value.IntValue())});
        } else if (value.Kind() == VarKind::Byte) {
          types.push_back(TLaneType::kTruth);
          FLane.push_back({lConst, 0, value.ByteValue() != 0 ? 1.0 : 0.0});
        } else {
          return false;
        }
        break;
      }
      case kVar:
        types.push_back(TLaneType::kDouble);
        FLane.push_back({lVar, step.A, 0});
        break;
      case kPop:
        types.pop_back();
        FLane.push_back({lPop, 0, 0});
        break;
      case kBranch:
        if (types.back() != TLaneType::kTruth) return false;
        types.pop_back();
        FLane.push_back({lBranch, step.A, 0});
        break;
      case kJump:
        joins.push_back({step.A, types.back()});
        types.pop_back();
        FLane.push_back({lJump, step.A, 0});
        break;
      case kPlus:
      case kMinus:
        if (types.back() != TLaneType::kDouble) return false;
        FLane.push_back({step.Code == kPlus ? lPlus : lMinus, 0, 0});
        break;
      case kInt:
        // Any lane value is its own AsDouble (a truth value is 1 or 0).
        types.back() = TLaneType::kDouble;
        FLane.push_back({lTrunc, 0, 0});
        break;
      default: {
        const TLaneCode code = LaneBinary(step.Code);
        if (code == lEnd) return false;
        const TLaneType y = types.back();
        types.pop_back();
        const TLaneType x = types.back();
        types.pop_back();
        if (!isNumber(x) || !isNumber(y)) return false;
        const bool arithmetic = code < lGreat;
        if (arithmetic && code != lDiv && x == TLaneType::kInteger && y == TLaneType::kInteger)
          return false;  // integer arithmetic keeps its own kinds
        types.push_back(arithmetic ? TLaneType::kDouble : TLaneType::kTruth);
        // The second operand pushed just before: taken by the step itself,
        // unless a jump lands on this step.
        TLaneStep& last = FLane.back();
        if (!target[pc] && pc > 0 && !FLane.empty() &&
            map[pc - 1] == static_cast<int32_t>(FLane.size()) - 1 &&
            (last.Code == lVar || last.Code == lConst)) {
          const bool var = last.Code == lVar;
          last.Code = static_cast<uint8_t>(int{code} + (var ? int{fVar} : int{fConst}));
          // And the first operand, a variable pushed just before that.
          const size_t size = FLane.size();
          if (pc > 1 && !target[pc - 1] && size >= 2 &&
              map[pc - 2] == static_cast<int32_t>(size) - 2 && FLane[size - 2].Code == lVar) {
            const TLaneStep second = last;
            TLaneStep& first = FLane[size - 2];
            first.Code = static_cast<uint8_t>(int{code} + (var ? int{fVarVar} : int{fVarConst}));
            first.B = second.A;
            first.K = second.K;
            FLane.pop_back();
          }
        } else {
          FLane.push_back({code, 0, 0});
        }
        break;
      }
    }
  }
  if (types.size() != 1 || types.back() == TLaneType::kInteger) return false;
  FLane.push_back({lEnd, 0, 0});
  for (TLaneStep& step : FLane)
    if (step.Code == lBranch || step.Code == lJump) step.A = map[static_cast<size_t>(step.A)];
  FLaneStack.resize(static_cast<size_t>(FMaxHeight));
  FLaneTruth = types.back() == TLaneType::kTruth;
  // The lane reads variables at their addresses, which never move.
  for (TLaneStep& step : FLane) {
    const int form = step.Code >= lAdd ? (step.Code - lAdd) % 5 : -1;
    if (step.Code == lVar || form == fVar || form == fVarVar || form == fVarConst)
      step.VarA = &engine.FVars.ValueAt(step.A);
    if (form == fVarVar) step.VarB = &engine.FVars.ValueAt(step.B);
  }
  return true;
}

TCalcProgram::TLaneCode TCalcProgram::LaneBinary(TCode code) noexcept {
  switch (code) {
    case kAdd:
      return lAdd;
    case kSub:
      return lSub;
    case kMul:
      return lMul;
    case kFloatDiv:
      return lDiv;
    case kGreat:
    case kLess:
    case kEqual:
    case kGE:
    case kLE:
    case kNE:
      static_assert(lLess == lGreat + 5 * (kLess - kGreat) && lEqual == lGreat + 5 * (kEqual - kGreat) &&
                    lGE == lGreat + 5 * (kGE - kGreat) && lLE == lGreat + 5 * (kLE - kGreat) &&
                    lNE == lGreat + 5 * (kNE - kGreat));
      return static_cast<TLaneCode>(lGreat + 5 * (code - kGreat));
    default:
      return lEnd;
  }
}

// Each step jumps straight to the next one's code (a computed goto): the
// steps are few and small, and one shared dispatch would cost as much as the
// arithmetic.
bool TCalcProgram::RunLane(Variant& result) {
  static constexpr double kMax = std::numeric_limits<double>::max();
#define EXPR_LANE_TWO(code, name) \
  &&name##_stack, &&name##_var, &&name##_const, &&name##_varvar, &&name##_varconst
  static const void* const kCode[lCount] = {&&end,
                                            &&var,
                                            &&constant,
                                            &&pop,
                                            &&branch,
                                            &&jump,
                                            &&plus,
                                            &&minus,
                                            &&trunc,
                                            EXPR_LANE_TWO(lAdd, add),
                                            EXPR_LANE_TWO(lSub, sub),
                                            EXPR_LANE_TWO(lMul, mul),
                                            EXPR_LANE_TWO(lDiv, div),
                                            EXPR_LANE_TWO(lGreat, great),
                                            EXPR_LANE_TWO(lLess, less),
                                            EXPR_LANE_TWO(lEqual, equal),
                                            EXPR_LANE_TWO(lGE, ge),
                                            EXPR_LANE_TWO(lLE, le),
                                            EXPR_LANE_TWO(lNE, ne)};
#undef EXPR_LANE_TWO
  // The labels above follow the codes' order.
  static_assert(lEnd == 0 && lVar == 1 && lConst == 2 && lPop == 3 && lBranch == 4 &&
                lJump == 5 && lPlus == 6 && lMinus == 7 && lTrunc == 8 && lAdd == 9 &&
                lSub == lAdd + 5 && lNE == lLE + 5 && lCount == lNE + 5);
  static_assert(fStack == 0 && fVar == 1 && fConst == 2 && fVarVar == 3 && fVarConst == 4);
  const TLaneStep* const steps = FLane.data();
  double* top = FLaneStack.data();  // the next free slot
  const TLaneStep* step = steps;
  double y;
#define EXPR_LANE_NEXT() goto* kCode[(++step)->Code]
  goto* kCode[step->Code];
var : {
  const Variant& value = *step->VarA;
  if (value.Kind() != VarKind::Double) return false;
  *top++ = value.DoubleValue();
  EXPR_LANE_NEXT();
}
constant:
  *top++ = step->K;
  EXPR_LANE_NEXT();
pop:
  --top;
  EXPR_LANE_NEXT();
branch:
  if (*--top == 0) {
    step = steps + step->A;
    goto* kCode[step->Code];
  }
  EXPR_LANE_NEXT();
jump:
  step = steps + step->A;
  goto* kCode[step->Code];
plus:
  // Only a value below 0 is negated: -0 and a NaN stay as they are.
  if (top[-1] < 0) top[-1] = -top[-1];
  EXPR_LANE_NEXT();
minus:
  top[-1] = -top[-1];
  EXPR_LANE_NEXT();
trunc:
  top[-1] = std::trunc(top[-1]);
  EXPR_LANE_NEXT();
  // The second operand by form, then the operation on the top value.
#define EXPR_LANE_OPERANDS(name)                                                           \
  name##_stack : y = *--top;                                                               \
  goto name;                                                                               \
  name##_var : {                                                                           \
    const Variant& value = *step->VarA;                                                    \
    if (value.Kind() != VarKind::Double) return false;                                     \
    y = value.DoubleValue();                                                               \
    goto name;                                                                             \
  }                                                                                        \
  name##_const : y = step->K;                                                              \
  goto name;                                                                               \
  name##_varvar : {                                                                        \
    const Variant& first = *step->VarA;                                                    \
    const Variant& second = *step->VarB;                                                   \
    if (first.Kind() != VarKind::Double || second.Kind() != VarKind::Double) return false; \
    *top++ = first.DoubleValue();                                                          \
    y = second.DoubleValue();                                                              \
    goto name;                                                                             \
  }                                                                                        \
  name##_varconst : {                                                                      \
    const Variant& first = *step->VarA;                                                    \
    if (first.Kind() != VarKind::Double) return false;                                     \
    *top++ = first.DoubleValue();                                                          \
    y = step->K;                                                                           \
    goto name;                                                                             \
  }
#define EXPR_LANE_ARITHMETIC(name, op)         \
  EXPR_LANE_OPERANDS(name)                     \
  name : {                                     \
    const double r = top[-1] op y;             \
    if (!(std::fabs(r) <= kMax)) return false; \
    top[-1] = r;                               \
    EXPR_LANE_NEXT();                          \
  }
#define EXPR_LANE_COMPARE(name, holds) \
  EXPR_LANE_OPERANDS(name)             \
  name : {                             \
    const double x = top[-1];          \
    top[-1] = (holds) ? 1.0 : 0.0;     \
    EXPR_LANE_NEXT();                  \
  }
  EXPR_LANE_ARITHMETIC(add, +)
  EXPR_LANE_ARITHMETIC(sub, -)
  EXPR_LANE_ARITHMETIC(mul, *)
  EXPR_LANE_OPERANDS(div)
div : {
  if (y == 0) return false;
  const double r = top[-1] / y;
  if (!(std::fabs(r) <= kMax)) return false;
  top[-1] = r;
  EXPR_LANE_NEXT();
}
  EXPR_LANE_COMPARE(great, y < x)
  EXPR_LANE_COMPARE(less, x < y)
  EXPR_LANE_COMPARE(equal, x == y)
  EXPR_LANE_COMPARE(ge, !(x < y))
  EXPR_LANE_COMPARE(le, !(y < x))
  EXPR_LANE_COMPARE(ne, !(x == y))
#undef EXPR_LANE_COMPARE
#undef EXPR_LANE_ARITHMETIC
#undef EXPR_LANE_OPERANDS
#undef EXPR_LANE_NEXT
end:
  if (FLaneTruth)
    result.SetByte(FLaneStack[0] != 0 ? 1 : 0);
  else
    result.SetDouble(FLaneStack[0]);
  return true;
}

bool RunCompiledLane(TCalcProgram& program, Variant& result) {
  return program.RunLane(result);
}

bool TCalcProgram::Run(TExprParser& engine, int32_t start, uint64_t generation,
                       Variant& result) {
  if (FRunning) return false;
  if (generation != FGeneration || start != FStart) {
    // A new tree: seen once, made on its second Calc.
    FGeneration = generation;
    FStart = start;
    FState = TState::kSeen;
    return false;
  }
  switch (FState) {
    case TState::kSeen:
      if (!Build(engine, start)) {
        FState = TState::kFailed;
        return false;
      }
      FState = TState::kReady;
      if (FConstant || !FLane.empty()) {
        engine.FFast.Generation = generation;
        engine.FFast.Lane = FConstant ? nullptr : this;
        engine.FFast.Constant = FConstValue;
      }
      break;
    case TState::kReady:
      break;
    case TState::kFailed:
    case TState::kNone:
      return false;
  }
  if (FConstant) {
    result = FConstValue;
    return true;
  }
  if (!FLane.empty() && RunLane(result)) return true;
  FRunning = true;
  try {
    Execute(engine, 0, result);
  } catch (...) {
    FRunning = false;
    throw;
  }
  FRunning = false;
  return true;
}

void TCalcProgram::Execute(TExprParser& engine, size_t from, Variant& result) {
  const TStep* const steps = FSteps.data();
  const size_t count = FSteps.size();
  Variant* top = FStack.data();  // the next free slot
  size_t pc = from;              // the step after the one under way
  try {
    while (pc < count) {
      const TStep& step = steps[pc++];
      switch (step.Code) {
        case kConst:
          *top++ = FConsts[static_cast<size_t>(step.A)];
          break;
        case kVar:
          if (step.A < engine.FVars.ValueCount()) {
            *top++ = engine.FVars.ValueAt(step.A);
          } else {
            engine.CalcNode(engine.FNodes, step.B, *top++);
          }
          break;
        case kNode:
          engine.CalcNode(engine.FNodes, step.A, *top);
          ++top;
          break;
        case kEmpty:
          (top++)->Clear();
          break;
        case kPop:
          --top;
          break;
        case kBranch: {
          const Variant& condition = *--top;
          const bool holds =
              IsIntKind(condition.Kind()) ? condition.IntValue() != 0 : condition.AsInt64() != 0;
          if (!holds) pc = static_cast<size_t>(step.A);
          break;
        }
        case kJump:
          pc = static_cast<size_t>(step.A);
          break;
        case kAdd:
        case kSub:
        case kMul: {
          Variant& a = top[-2];
          const Variant& b = top[-1];
          --top;
          double x, y;
          if (Reals(a, b, x, y)) {
            const double r = step.Code == kAdd ? x + y : step.Code == kSub ? x - y : x * y;
            if (std::isfinite(r)) {
              a.SetDouble(r);
              break;
            }
          }
          if (step.Code == kAdd)
            VarAdd(a, b, a);
          else if (step.Code == kSub)
            VarSub(a, b, a);
          else
            VarMul(a, b, a);
          break;
        }
        case kFloatDiv: {
          Variant& a = top[-2];
          const Variant& b = top[-1];
          --top;
          double x, y;
          if (Reals(a, b, x, y) && y != 0) {
            const double r = x / y;
            if (std::isfinite(r)) {
              a.SetDouble(r);
              break;
            }
          }
          VarFloatDiv(a, b, a);
          break;
        }
        case kDiv:
        case kMod: {
          Variant& a = top[-2];
          const Variant& b = top[-1];
          --top;
          if (step.Code == kDiv)
            VarIntDiv(a, b, a);
          else
            VarMod(a, b, a);
          break;
        }
        case kGreat:
        case kLess:
        case kEqual:
        case kGE:
        case kLE:
        case kNE: {
          Variant& a = top[-2];
          const Variant& b = top[-1];
          --top;
          bool holds;
          if (a.Kind() == VarKind::Double && b.Kind() == VarKind::Double) {
            const double x = a.DoubleValue(), y = b.DoubleValue();
            switch (step.Code) {
              case kGreat:
                holds = y < x;
                break;
              case kLess:
                holds = x < y;
                break;
              case kEqual:
                holds = x == y;
                break;
              case kGE:
                holds = !(x < y);
                break;
              case kLE:
                holds = !(y < x);
                break;
              default:
                holds = !(x == y);
                break;
            }
          } else {
            switch (step.Code) {
              case kGreat:
                holds = VarGreater(a, b);
                break;
              case kLess:
                holds = VarLess(a, b);
                break;
              case kEqual:
                holds = VarEqual(a, b);
                break;
              case kGE:
                holds = VarGreaterEqual(a, b);
                break;
              case kLE:
                holds = VarLessEqual(a, b);
                break;
              default:
                holds = VarNotEqual(a, b);
                break;
            }
          }
          a.SetByte(holds ? 1 : 0);
          break;
        }
        case kInt: {
          Variant& value = top[-1];
          value.SetDouble(std::trunc(value.AsDouble()));
          break;
        }
        case kPlus:
        case kMinus:
        case kNot: {
          Variant& value = top[-1];
          if (step.Code == kMinus && value.Kind() == VarKind::Double) {
            value.SetDouble(-value.DoubleValue());
            break;
          }
          const Variant operand = std::move(value);
          engine.CalcUnary(step.Code == kPlus    ? otPlus
                           : step.Code == kMinus ? otMinus
                                                 : otNot,
                           operand, value);
          break;
        }
      }
    }
  } catch (Exception& error) {
    // The walk has set the place for its own steps (kNode, kVar); every
    // other step that raises names its node in B.
    const TStep& step = steps[pc - 1];
    if (step.Code != kNode && step.Code != kVar) {
      const TExprNode& node = engine.FNodes[static_cast<size_t>(step.B)];
      error.SetPlace(node.Pos, node.Len);
    }
    throw;
  }
  result = std::move(FStack[0]);
}

}  // namespace expr
