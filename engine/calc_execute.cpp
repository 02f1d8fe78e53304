// The interpreter of TCalcProgram's general program over Variants.
#include <cstddef>

#include "engine/calc_program.h"
#include "engine/dispatch.h"
#include "engine/engine_state.h"
#include "engine/expr_parser.h"

namespace expr {

void TCalcProgram::Execute(TEngineState& state, size_t from, Variant& result) {
  const TStep* const steps = FSteps.data();
  const size_t count = FSteps.size();
  Variant* top = FStack.data();  // the next free slot
  size_t pc = from;              // the step after the one under way
  const TStep* step = nullptr;
#ifdef EXPR_DISPATCH_GOTO
#define EXPR_ARITHMETIC_LABEL(oper, name, form, doubles, defined, rule, keepsInts, value) &&name,
#define EXPR_COMPARISON_LABEL(oper, name, holds, rule) &&name,
#define EXPR_ONE_LABEL(oper, name, doubles, rule, value) &&name,
  // clang-format off
  static const void* const kLabels[kCodeCount] = {
      &&constant, &&var, &&node, &&empty, &&pop, &&branch, &&jump, &&trunc,
      EXPR_ARITHMETIC(EXPR_ARITHMETIC_LABEL)
      EXPR_COMPARISONS(EXPR_COMPARISON_LABEL)
      EXPR_ONE_OPERAND(EXPR_ONE_LABEL)
      &&call};
  // clang-format on
#undef EXPR_ONE_LABEL
#undef EXPR_COMPARISON_LABEL
#undef EXPR_ARITHMETIC_LABEL
#endif
  // The label table follows the codes: the steps without operators in this
  // order, then the operators' lists.
  static_assert(kConst == 0 && kVar == 1 && kNode == 2 && kEmpty == 3 && kPop == 4 &&
                kBranch == 5 && kJump == 6 && kInt == 7);
  // Runs the next step, or leaves when there is none.
#define EXPR_STEP_NEXT()      \
  if (pc == count) goto done; \
  step = &steps[pc++];        \
  EXPR_GO(step->Code)
  try {
    if (pc == count) goto done;
    step = &steps[pc++];
    EXPR_DISPATCH(step->Code) {
      EXPR_CASE(kConst, constant) {
        *top++ = FConsts[static_cast<size_t>(step->A)];
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kVar, var) {
        if (step->A < state.Vars.ValueCount()) {
          *top++ = state.Vars.ValueAt(step->A);
        } else {
          state.Engine.CalcNode(state.Nodes, step->B, *top++);
        }
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kNode, node) {
        state.Engine.CalcNode(state.Nodes, step->A, *top);
        ++top;
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kEmpty, empty) {
        (top++)->Clear();
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kPop, pop) {
        --top;
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kBranch, branch) {
        if (!HoldsAsInt64(*--top)) pc = static_cast<size_t>(step->A);
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kJump, jump) {
        pc = static_cast<size_t>(step->A);
        EXPR_STEP_NEXT();
      }
      EXPR_CASE(kInt, trunc) {
        Variant& value = top[-1];
        value.SetDouble(TruncToWhole(value.AsDouble()));
        EXPR_STEP_NEXT();
      }
      // A Double, or a Double and an integer, computed in place where the
      // value type would give the same Double; every other case by the value
      // type itself.
#define EXPR_ARITHMETIC_STEP(oper, name, form, doubles, defined, rule, keepsInts, operation) \
  EXPR_CASE(k##name, name) {                                                                 \
    Variant& a = top[-2];                                                                    \
    const Variant& b = top[-1];                                                              \
    --top;                                                                                   \
    EXPR_IF_IN_DOUBLES(                                                                      \
        doubles, double x; double y; if (RealOperands(a, b, x, y) && (defined)) {                   \
          const double r = rule;                                                             \
          if (IsFinite(r)) {                                                                 \
            a.SetDouble(r);                                                                  \
            EXPR_STEP_NEXT();                                                                \
          }                                                                                  \
        })                                                                                   \
    operation(a, b, a);                                                                      \
    EXPR_STEP_NEXT();                                                                        \
  }
      EXPR_ARITHMETIC(EXPR_ARITHMETIC_STEP)
#undef EXPR_ARITHMETIC_STEP
#define EXPR_COMPARISON_STEP(oper, name, holds, rule)        \
  EXPR_CASE(k##name, name) {                                 \
    --top;                                                   \
    top[-1].SetByte(Compare(oper, top[-1], top[0]) ? 1 : 0); \
    EXPR_STEP_NEXT();                                        \
  }
      EXPR_COMPARISONS(EXPR_COMPARISON_STEP)
#undef EXPR_COMPARISON_STEP
#define EXPR_ONE_STEP(oper, name, doubles, rule, operation) \
  EXPR_CASE(k##name, name) {                                \
    Variant& value = top[-1];                               \
    EXPR_IF_IN_DOUBLES(                                     \
        doubles, if (value.Kind() == VarKind::Double) {     \
          const double x = value.DoubleValue();             \
          value.SetDouble(rule);                            \
          EXPR_STEP_NEXT();                                 \
        }) {                                                \
      const Variant operand = std::move(value);             \
      operation(operand, value);                            \
    }                                                       \
    EXPR_STEP_NEXT();                                       \
  }
      EXPR_ONE_OPERAND(EXPR_ONE_STEP)
#undef EXPR_ONE_STEP
      EXPR_CASE(kCall, call) {
        const TCallee& callee = FCallees[static_cast<size_t>(step->A)];
        Variant* const args = top - callee.Count;
        top = args + 1;
        // Numbers whose AsDouble is exact and raises nothing: the function
        // directly. Anything else, a change of the libraries or a value the
        // walk would raise for: the walk evaluates the call again (its
        // arguments read only variables and constants, so they give the
        // same values again).
        double x[kMaxDoubleArgs];
        bool numbers = true;
        for (int32_t i = 0; i < callee.Count; ++i) {
          const VarKind kind = args[i].Kind();
          numbers = numbers && (kind == VarKind::Double || kind == VarKind::Integer ||
                                kind == VarKind::Byte);
          if (numbers) x[i] = args[i].AsDouble();
        }
        double value;
        if (numbers && callee.Call(x, value))
          args->SetDouble(value);
        else
          state.Engine.CalcNode(state.Nodes, step->B, *args);
        EXPR_STEP_NEXT();
      }
#ifndef EXPR_DISPATCH_GOTO
      case kCodeCount:
        goto done;
#endif
    }
  done:;
  } catch (Exception& error) {
    // The walk has set the place for its own steps (kNode, kVar); every
    // other step that raises names its node in B.
    const TStep& failed = steps[pc - 1];
    if (failed.Code != kNode && failed.Code != kVar && failed.Code != kCall) {
      const TExprNode& node = state.Nodes[static_cast<size_t>(failed.B)];
      error.SetPlace(node.Pos, node.Len);
    }
    throw;
  }
#undef EXPR_STEP_NEXT
  result = std::move(FStack[0]);
}

}  // namespace expr
