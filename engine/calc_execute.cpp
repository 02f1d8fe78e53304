// The interpreter of TCalcProgram's general program over Variants.
#include <cmath>
#include <cstddef>

#include "engine/calc_program.h"
#include "engine/expr_parser.h"

namespace expr {

namespace {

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
          if (!HoldsAsInt64(*--top)) pc = static_cast<size_t>(step.A);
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
#define EXPR_COMPARISON_STEP(oper, name, holds, rule)        \
  case k##name: {                                            \
    --top;                                                   \
    top[-1].SetByte(Compare(oper, top[-1], top[0]) ? 1 : 0); \
    break;                                                   \
  }
          EXPR_COMPARISONS(EXPR_COMPARISON_STEP)
#undef EXPR_COMPARISON_STEP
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
