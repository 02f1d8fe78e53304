// The double lane of TCalcProgram: the general program translated to plain
// doubles where the kinds allow, and its interpreter.
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/calc_program.h"
#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/expr_parser.h"
#include "engine/library_view.h"

namespace expr {

bool TCalcProgram::BuildLane(const TEngineState& state) {
  FLane.clear();
  const size_t count = FSteps.size();
  std::vector<int32_t> map(count + 1, 0);  // general step -> lane step
  std::vector<bool> target(count + 1, false);
  for (const TStep& step : FSteps)
    if (step.Code == kBranch || step.Code == kJump) target[static_cast<size_t>(step.A)] = true;
  std::vector<TLaneType> types;
  // By general step: the kind of value the jumps that land there bring
  // (kNone: no jump lands), so that each step checks its joins at once.
  constexpr int8_t kNone = -1;
  std::vector<int8_t> joins(count + 1, kNone);
  const auto isNumber = [](TLaneType type) { return type != TLaneType::kTruth; };
  // Integers and truth values keep an integer kind in arithmetic, as Byte
  // and Integer do in the value type.
  const auto isInteger = [](TLaneType type) { return type != TLaneType::kDouble; };
  // Values of two kinds that a conditional joins: one kind, or for columns
  // an Integer and a Double (or either joined so before) as kMixed; kNone
  // where the lane cannot hold them.
  const auto join = [this](int8_t x, int8_t y) -> int8_t {
    if (x == y) return x;
    const auto numeric = [](int8_t type) {
      return type == static_cast<int8_t>(TLaneType::kDouble) ||
             type == static_cast<int8_t>(TLaneType::kInteger) ||
             type == static_cast<int8_t>(TLaneType::kMixed);
    };
    if (FColumns == nullptr || !numeric(x) || !numeric(y)) return kNone;
    return static_cast<int8_t>(TLaneType::kMixed);
  };
  FLaneMixed = false;
  for (size_t pc = 0; pc <= count; ++pc) {
    map[pc] = static_cast<int32_t>(FLane.size());
    if (joins[pc] != kNone) {
      if (types.empty()) return false;
      const int8_t joined = join(joins[pc], static_cast<int8_t>(types.back()));
      if (joined == kNone) return false;
      types.back() = static_cast<TLaneType>(joined);
    }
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
      case kJump: {
        // Jumps that land on one step bring values of one kind (for
        // columns, an Integer and a Double make kMixed).
        int8_t& landing = joins[static_cast<size_t>(step.A)];
        const auto type = static_cast<int8_t>(types.back());
        landing = landing == kNone ? type : join(landing, type);
        if (landing == kNone) return false;
        types.pop_back();
        FLane.push_back({lJump, step.A, 0});
        break;
      }
        // A sign keeps a Double a Double and an Integer an Integer, unless
        // negating the lowest one leaves 32 bits.
#define EXPR_LANE_ONE(oper, name, doubles, rule, value)                          \
  EXPR_IF_IN_DOUBLES(doubles, case k##name                                       \
                     : if (types.back() == TLaneType::kTruth ||                  \
                           types.back() == TLaneType::kMixed) return false;      \
                     FLane.push_back({l##name, 0, 0});                           \
                     if (types.back() == TLaneType::kInteger)                    \
                         FLane.push_back({lFits, 0, 0});                         \
                     break;)
        EXPR_ONE_OPERAND(EXPR_LANE_ONE)
#undef EXPR_LANE_ONE
      case kInt:
        // Any lane value is its own AsDouble (a truth value is 1 or 0).
        types.back() = TLaneType::kDouble;
        FLane.push_back({lTrunc, 0, 0});
        break;
      case kCall:
        // The arguments' AsDouble, as for int; the value is a Double.
        types.resize(types.size() - static_cast<size_t>(FCallees[static_cast<size_t>(step.A)].Count));
        types.push_back(TLaneType::kDouble);
        FLane.push_back({lCall, step.A, 0});
        break;
      default: {
        bool keepsIntegers = false;
        const TLaneTwo two = LaneBinary(step.Code, keepsIntegers);
        if (two == tCount) return false;
        const int code = lTwo + kLaneForms * two;
        const TLaneType y = types.back();
        types.pop_back();
        const TLaneType x = types.back();
        types.pop_back();
        const bool compares = LaneCompares(two);
        if (compares && (!isNumber(x) || !isNumber(y))) return false;
        // Integer rows of a kMixed value would keep integer rules here.
        if (!compares && keepsIntegers &&
            ((x == TLaneType::kMixed && y != TLaneType::kDouble) ||
             (y == TLaneType::kMixed && x != TLaneType::kDouble)))
          return false;
        const bool integers = keepsIntegers && isInteger(x) && isInteger(y);
        types.push_back(compares    ? TLaneType::kTruth
                        : integers ? TLaneType::kInteger
                                   : TLaneType::kDouble);
        // The second operand pushed just before: taken by the step itself,
        // unless a jump lands on this step.
        TLaneStep& last = FLane.back();
        if (!target[pc] && pc > 0 && !FLane.empty() &&
            map[pc - 1] == static_cast<int32_t>(FLane.size()) - 1 &&
            (last.Code == lVar || last.Code == lConst)) {
          const bool var = last.Code == lVar;
          last.Code = static_cast<uint8_t>(code + (var ? int{fVar} : int{fConst}));
          // And the first operand, a variable pushed just before that.
          const size_t size = FLane.size();
          if (pc > 1 && !target[pc - 1] && size >= 2 &&
              map[pc - 2] == static_cast<int32_t>(size) - 2 && FLane[size - 2].Code == lVar) {
            const TLaneStep second = last;
            TLaneStep& first = FLane[size - 2];
            first.Code = static_cast<uint8_t>(code + (var ? int{fVarVar} : int{fVarConst}));
            first.B = second.A;
            first.K = second.K;
            FLane.pop_back();
          }
        } else {
          FLane.push_back({static_cast<uint8_t>(code), 0, 0});
        }
        if (integers) FLane.push_back({lFits, 0, 0});
        break;
      }
    }
  }
  if (types.size() != 1) return false;
  FLane.push_back({lEnd, 0, 0});
  for (TLaneStep& step : FLane)
    if (step.Code == lBranch || step.Code == lJump) step.A = map[static_cast<size_t>(step.A)];
  FLaneStack.resize(static_cast<size_t>(FMaxHeight));
  FLaneTruth = types.back() == TLaneType::kTruth;
  FLaneInteger = types.back() == TLaneType::kInteger;
  FLaneMixed = types.back() == TLaneType::kMixed;
  // The lane reads variables at their addresses, which never move (a
  // column's slot, below 0, has none: the column plan reads it).
  for (TLaneStep& step : FLane) {
    const int form = step.Code >= lTwo ? (step.Code - lTwo) % kLaneForms : -1;
    if ((step.Code == lVar || form == fVar || form == fVarVar || form == fVarConst) && step.A >= 0)
      step.VarA = &state.Vars.ValueAt(step.A);
    if (form == fVarVar && step.B >= 0) step.VarB = &state.Vars.ValueAt(step.B);
  }
  return true;
}

TCalcProgram::TLaneTwo TCalcProgram::LaneBinary(TCode code, bool& keepsIntegers) noexcept {
  switch (code) {
#define EXPR_LANE_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, case k##name : keepsIntegers = keepsInts; return t##name;)
    EXPR_ARITHMETIC(EXPR_LANE_ARITHMETIC)
#undef EXPR_LANE_ARITHMETIC
#define EXPR_LANE_COMPARISON(oper, name, holds, rule) \
  case k##name:                                       \
    return t##name;
    EXPR_COMPARISONS(EXPR_LANE_COMPARISON)
#undef EXPR_LANE_COMPARISON
    default:
      return tCount;
  }
}

bool TCalcProgram::RunLane(Variant& result) {
  const TLaneStep* const steps = FLane.data();
  double* top = FLaneStack.data();  // the next free slot
  const TLaneStep* step = steps;
  double y;
#ifdef EXPR_DISPATCH_GOTO
#define EXPR_LANE_FORMS(name) \
  &&name##_stack, &&name##_var, &&name##_const, &&name##_varvar, &&name##_varconst,
#define EXPR_LANE_ONE(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, &&name, )
#define EXPR_LANE_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, EXPR_LANE_FORMS(name))
#define EXPR_LANE_COMPARISON(oper, name, holds, rule) EXPR_LANE_FORMS(name)
  // clang-format off
  static const void* const kLabels[lCount] = {
      &&end, &&var, &&constant, &&pop, &&branch, &&jump, &&trunc, &&fits, &&call,
      EXPR_ONE_OPERAND(EXPR_LANE_ONE)
      EXPR_ARITHMETIC(EXPR_LANE_ARITHMETIC)
      EXPR_COMPARISONS(EXPR_LANE_COMPARISON)};
  // clang-format on
#undef EXPR_LANE_COMPARISON
#undef EXPR_LANE_ARITHMETIC
#undef EXPR_LANE_ONE
#undef EXPR_LANE_FORMS
#endif
  // The label table follows the codes: the steps without operators in this
  // order, then the operators' lists; a code of two operands is its
  // operation's first code plus its form.
  static_assert(lEnd == 0 && lVar == 1 && lConst == 2 && lPop == 3 && lBranch == 4 && lJump == 5 &&
                lTrunc == 6 && lFits == 7 && lCall == 8);
  static_assert(fStack == 0 && fVar == 1 && fConst == 2 && fVarVar == 3 && fVarConst == 4 &&
                kLaneForms == 5);
#define EXPR_LANE_NEXT() \
  ++step;                \
  EXPR_GO(step->Code)
  EXPR_DISPATCH(step->Code) {
    EXPR_CASE(lVar, var) {
      const Variant& value = *step->VarA;
      if (value.Kind() != VarKind::Double) return false;
      *top++ = value.DoubleValue();
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lConst, constant) {
      *top++ = step->K;
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lPop, pop) {
      --top;
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lBranch, branch) {
      if (*--top == 0) {
        step = steps + step->A;
        EXPR_GO(step->Code);
      }
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lJump, jump) {
      step = steps + step->A;
      EXPR_GO(step->Code);
    }
    EXPR_CASE(lTrunc, trunc) {
      top[-1] = TruncToWhole(top[-1]);
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lFits, fits) {
      // Beyond 32 bits the value type gives an Int64; and an integer has no
      // -0 (-0 * 5 is one in doubles).
      if (!(top[-1] >= -2147483648.0 && top[-1] <= 2147483647.0)) return false;
      top[-1] = WithoutNegativeZero(top[-1]);
      EXPR_LANE_NEXT();
    }
    EXPR_CASE(lCall, call) {
      // The arguments are the top values, in order.
      const TCallee& callee = FCallees[static_cast<size_t>(step->A)];
      double* const x = top - callee.Count;
      double value;
      if (!callee.Call(x, value)) return false;
      *x = value;
      top = x + 1;
      EXPR_LANE_NEXT();
    }
#define EXPR_LANE_ONE(oper, name, doubles, rule, value) \
  EXPR_IF_IN_DOUBLES(                                   \
      doubles, EXPR_CASE(l##name, name) {               \
        const double x = top[-1];                       \
        top[-1] = rule;                                 \
        EXPR_LANE_NEXT();                               \
      })
    EXPR_ONE_OPERAND(EXPR_LANE_ONE)
#undef EXPR_LANE_ONE
    // The second operand by form, then the operation on the top value.
#define EXPR_LANE_OPERANDS(code, name)                                                     \
  EXPR_CASE(int{code} + int{fStack}, name##_stack) {                                       \
    y = *--top;                                                                            \
    goto name;                                                                             \
  }                                                                                        \
  EXPR_CASE(int{code} + int{fVar}, name##_var) {                                           \
    const Variant& value = *step->VarA;                                                    \
    if (value.Kind() != VarKind::Double) return false;                                     \
    y = value.DoubleValue();                                                               \
    goto name;                                                                             \
  }                                                                                        \
  EXPR_CASE(int{code} + int{fConst}, name##_const) {                                       \
    y = step->K;                                                                           \
    goto name;                                                                             \
  }                                                                                        \
  EXPR_CASE(int{code} + int{fVarVar}, name##_varvar) {                                     \
    const Variant& first = *step->VarA;                                                    \
    const Variant& second = *step->VarB;                                                   \
    if (first.Kind() != VarKind::Double || second.Kind() != VarKind::Double) return false; \
    *top++ = first.DoubleValue();                                                          \
    y = second.DoubleValue();                                                              \
    goto name;                                                                             \
  }                                                                                        \
  EXPR_CASE(int{code} + int{fVarConst}, name##_varconst) {                                 \
    const Variant& first = *step->VarA;                                                    \
    if (first.Kind() != VarKind::Double) return false;                                     \
    *top++ = first.DoubleValue();                                                          \
    y = step->K;                                                                           \
    goto name;                                                                             \
  }
    // A result the value type would not give as it is (where the rule does
    // not hold, or beyond the range of a double) leaves the lane.
#define EXPR_LANE_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(                                                                    \
      doubles, EXPR_LANE_OPERANDS(l##name, name) name                                    \
      : {                                                                                \
        const double x = top[-1];                                                        \
        if (!(defined)) return false;                                                    \
        const double r = rule;                                                           \
        if (!IsFinite(r)) return false;                                                  \
        top[-1] = r;                                                                     \
        EXPR_LANE_NEXT();                                                                \
      })
#define EXPR_LANE_COMPARISON(oper, name, holds, rule)       \
  EXPR_LANE_OPERANDS(l##name, name)                         \
  name : {                                                  \
    top[-1] = CompareDoubles(oper, top[-1], y) ? 1.0 : 0.0; \
    EXPR_LANE_NEXT();                                       \
  }
    EXPR_ARITHMETIC(EXPR_LANE_ARITHMETIC)
    EXPR_COMPARISONS(EXPR_LANE_COMPARISON)
#undef EXPR_LANE_COMPARISON
#undef EXPR_LANE_ARITHMETIC
#undef EXPR_LANE_OPERANDS
    EXPR_CASE(lEnd, end) {
      if (FLaneTruth)
        result.SetByte(FLaneStack[0] != 0 ? 1 : 0);
      else if (FLaneInteger)
        result.SetInt(static_cast<int32_t>(FLaneStack[0]));
      else
        result.SetDouble(FLaneStack[0]);
      return true;
    }
#ifndef EXPR_DISPATCH_GOTO
    default:
      return false;
#endif
  }
#undef EXPR_LANE_NEXT
}

bool TLaneDefs::TCallee::Call(const double* x, double& value) const noexcept {
  if (Lasting != nullptr) {
    if (Lasting->load(std::memory_order_acquire) != Libraries) return false;
    try {
      value = Direct(Context, x);
    } catch (...) {
      return false;  // the walk raises it as a call raises
    }
    return IsFinite(value);
  }
  // A library's function is called with the view entered at the generation
  // it was found in, which keeps the library alive.
  if (View != nullptr) {
    try {
      View->Enter();
    } catch (...) {
      return false;
    }
    if (View->Generation() != Libraries) {
      View->Leave();
      return false;
    }
  }
  bool good = true;
  try {
    value = Direct(Context, x);
  } catch (...) {
    good = false;  // the walk raises it as a call raises
  }
  if (View != nullptr) View->Leave();
  return good && IsFinite(value);
}

double TLaneDefs::CallFromCode(const TCallee* callee, const double* x) noexcept {
  double value;
  return callee->Call(x, value) ? value : std::numeric_limits<double>::quiet_NaN();
}

bool RunCompiledLane(TCalcProgram& program, Variant& result) {
  return program.RunLane(result);
}
}  // namespace expr
