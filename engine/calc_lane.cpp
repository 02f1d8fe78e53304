// The double lane of TCalcProgram: the general program translated to plain
// doubles where the kinds allow, and its interpreter.
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/calc_program.h"
#include "engine/expr_parser.h"

namespace expr {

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
}  // namespace expr
