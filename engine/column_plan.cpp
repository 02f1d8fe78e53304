// The column plan (engine/column_plan.h): the lane of the program made for
// columns, translated to steps over blocks of rows, and their loops.
#include "engine/column_plan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine_state.h"
#include "engine/function_table.h"
#include "engine/library_view.h"
#include "engine/tree_facts.h"

namespace expr {

bool TColumnPlan::Build(TEngineState& state, const std::vector<TSource>& sources) {
  FSources.clear();
  FSteps.clear();
  FArgs.clear();
  FFree.clear();
  FConstants.clear();
  FConstantBuffers.clear();
  FMaker.clear();
  FBufferCount = 0;
  FGivesDoubles = false;
  FVectorEntry = nullptr;
  FVectorCode.Reset(nullptr, 0);
  // An empty text: Calc gives Empty, which the exact path reads as 0.
  if (state.Nodes.size() < 2) return false;
  std::vector<std::string_view> keys;
  keys.reserve(sources.size());
  for (const TSource& source : sources) {
    keys.push_back(source.Key);
    FSources.push_back(source.Values);
  }
  if (!FProgram.BuildForColumns(state, StartNode(state.Nodes), keys, FLane)) return false;
  // A lane step makes at most one step of the plan: no copies as it grows.
  FSteps.reserve(FLane.Steps.size());
  std::vector<TRef> stack;
  if (FLane.Steps.empty() || FLane.Steps.back().Code != lEnd ||
      !Translate(0, FLane.Steps.size() - 1, stack) || stack.size() != 1)
    return false;
  FResult = stack.back();
  bool pending = false;
  Use(FResult, false, pending);
  FBuffers.assign(static_cast<size_t>(FBufferCount) * kBlock, 0.0);
  for (const auto& [buffer, value] : FConstants)
    std::fill_n(FBuffers.data() + static_cast<size_t>(buffer) * kBlock, kBlock, value);
  FGivesDoubles = !FLane.Integer && !FLane.Mixed;
  return true;
}

int32_t TColumnPlan::TakeBuffer() {
  if (FFree.empty()) return FBufferCount++;
  const int32_t buffer = FFree.back();
  FFree.pop_back();
  return buffer;
}

void TColumnPlan::Release(const TRef& ref) {
  if (ref.Index >= 0 && ref.Index != kNone && !ref.Constant) FFree.push_back(ref.Index);
}

// A constant's buffer, one per value (by its bits: 0 and -0 differ); false
// past kMaxConstants of them.
bool TColumnPlan::Constant(double value, TRef& ref) {
  const auto [found, added] = FConstantBuffers.try_emplace(std::bit_cast<uint64_t>(value), 0);
  if (added) {
    if (FConstants.size() >= kMaxConstants) return false;
    found->second = FBufferCount++;
    FConstants.emplace_back(found->second, value);
  }
  ref = {found->second, true, false, value};
  return true;
}

// The lane's variable in `slot`: a column (slot -1 - c) as the program made
// for columns reads it.
bool TColumnPlan::Variable(int32_t slot, TRef& ref) {
  if (slot >= 0 || static_cast<size_t>(-1 - slot) >= FSources.size()) return false;
  ref = {slot, false, false, 0};
  return true;
}

// The step about to be made uses `ref`: a step's values that may hold one
// that is not finite are checked by that step, unless this one passes it on
// (`pending`: then its own values may hold one).
void TColumnPlan::Use(const TRef& ref, bool passesOn, bool& pending) {
  if (!ref.Pending) return;
  if (passesOn)
    pending = true;
  else
    FSteps[FMaker[static_cast<size_t>(ref.Index)]].Check = true;
}

// Adds the step, its value on the stack. Its value goes to a buffer that
// none of its operands uses (the loops rely on it); the operands' buffers are
// free again once it has run.
void TColumnPlan::Emit(TStep step, std::vector<TRef>& stack) {
  bool pending = false;
  switch (step.Code) {
    case kSelect:  // a row takes one arm: its condition is a truth value
      Use(step.C, false, pending);
      Use(step.A, true, pending);
      Use(step.B, true, pending);
      break;
    case lTrunc:
    case lFits:
#define EXPR_PLAN_ONE(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, case l##name:)
      EXPR_ONE_OPERAND(EXPR_PLAN_ONE)
#undef EXPR_PLAN_ONE
      Use(step.A, true, pending);
      break;
#define EXPR_PLAN_COMPARISON(oper, name, holds, rule) case l##name:
      EXPR_COMPARISONS(EXPR_PLAN_COMPARISON)
#undef EXPR_PLAN_COMPARISON
      Use(step.A, false, pending);
      Use(step.B, false, pending);
      break;
    default:  // arithmetic: its own values are checked where they are used
      Use(step.A, true, pending);
      Use(step.B, step.Code != lFloatDiv, pending);
      pending = true;
      break;
  }
  if (step.Fits) pending = false;  // outside 32 bits gives the block up
  step.Target = TakeBuffer();
  Release(step.A);
  Release(step.B);
  Release(step.C);
  Place(step, pending, stack);
}

// Adds a step whose target is taken, its value on the stack.
void TColumnPlan::Place(const TStep& step, bool pending, std::vector<TRef>& stack) {
  if (FMaker.size() <= static_cast<size_t>(step.Target))
    FMaker.resize(static_cast<size_t>(step.Target) + 1);
  FMaker[static_cast<size_t>(step.Target)] = FSteps.size();
  FSteps.push_back(step);
  stack.push_back({step.Target, false, pending, 0});
}

// The lane's steps begin .. end - 1, over the operands on `stack`. A
// conditional in the lane is its condition, lBranch to the else arm, the
// then arm, lJump past the else arm, the else arm.
bool TColumnPlan::Translate(size_t begin, size_t end, std::vector<TRef>& stack) {
  const std::span<const TLaneStep> lane = FLane.Steps;
  const auto pop = [&stack](TRef& ref) {
    if (stack.empty()) return false;
    ref = stack.back();
    stack.pop_back();
    return true;
  };
  for (size_t i = begin; i < end; ++i) {
    const TLaneStep& step = lane[i];
    TStep next{};
    switch (step.Code) {
      case lVar: {
        TRef ref;
        if (!Variable(step.A, ref)) return false;
        stack.push_back(ref);
        continue;
      }
      case lConst:
        if (!Constant(step.K, stack.emplace_back())) return false;
        continue;
      case lPop: {
        TRef ref;
        if (!pop(ref)) return false;
        bool pending = false;
        Use(ref, false, pending);
        Release(ref);
        continue;
      }
      case lBranch: {
        TRef condition;
        if (!pop(condition)) return false;
        const auto otherwise = static_cast<size_t>(step.A);
        if (otherwise <= i + 1 || otherwise > end || lane[otherwise - 1].Code != lJump)
          return false;
        const auto join = static_cast<size_t>(lane[otherwise - 1].A);
        if (join < otherwise || join > end) return false;
        const size_t height = stack.size();
        if (condition.Constant) {  // the lane takes one arm alone, always
          const bool then = condition.K != 0;
          if (!Translate(then ? i + 1 : otherwise, then ? otherwise - 1 : join, stack))
            return false;
        } else {
          next.Code = kSelect;
          next.C = condition;
          next.ThenBegin = static_cast<int32_t>(FSteps.size());
          if (!Translate(i + 1, otherwise - 1, stack) || !pop(next.A)) return false;
          next.ElseBegin = static_cast<int32_t>(FSteps.size());
          if (!Translate(otherwise, join, stack) || !pop(next.B)) return false;
          Emit(next, stack);
        }
        if (stack.size() != height + 1) return false;
        i = join - 1;
        continue;
      }
      case lFits: {
        // On the value of the step just made, or a step of its own.
        if (stack.empty()) return false;
        TRef& top = stack.back();
        if (!FSteps.empty() && top.Index == FSteps.back().Target && !top.Constant) {
          FSteps.back().Fits = true;
          top.Pending = false;
          continue;
        }
        next.Code = lFits;
        next.Fits = true;
        if (!pop(next.A)) return false;
        Emit(next, stack);
        continue;
      }
      case lCall: {
        const TCallee& callee = FLane.Callees[static_cast<size_t>(step.A)];
        const auto count = static_cast<size_t>(callee.Count);
        if (stack.size() < count) return false;
        next.Code = lCall;
        next.Callee = step.A;
        next.FirstArg = FArgs.size();
        bool pending = false;
        for (size_t k = stack.size() - count; k < stack.size(); ++k) {
          Use(stack[k], false, pending);  // a function may map any value to a finite one
          FArgs.push_back(stack[k]);
        }
        stack.resize(stack.size() - count);
        next.Target = TakeBuffer();
        for (size_t k = next.FirstArg; k < FArgs.size(); ++k)
          Release(FArgs[k]);
        Place(next, true, stack);
        continue;
      }
      case lTrunc:
#define EXPR_PLAN_ONE(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, case l##name:)
        EXPR_ONE_OPERAND(EXPR_PLAN_ONE)
#undef EXPR_PLAN_ONE
        next.Code = step.Code;
        if (!pop(next.A)) return false;
        Emit(next, stack);
        continue;
      default:
        break;
    }
    if (step.Code < lTwo || step.Code >= lCount) return false;  // lEnd, lJump
    const int form = (step.Code - lTwo) % kLaneForms;
    next.Code = static_cast<uint8_t>(step.Code - form);
    switch (form) {
      case fStack:
        if (!pop(next.B) || !pop(next.A)) return false;
        break;
      case fVar:
        if (!pop(next.A) || !Variable(step.A, next.B)) return false;
        break;
      case fConst:
        if (!pop(next.A)) return false;
        if (!Constant(step.K, next.B)) return false;
        break;
      case fVarVar:
        if (!Variable(step.A, next.A) || !Variable(step.B, next.B)) return false;
        break;
      default:  // fVarConst
        if (!Variable(step.A, next.A)) return false;
        if (!Constant(step.K, next.B)) return false;
        break;
    }
    Emit(next, stack);
  }
  return true;
}

namespace {

// out[i] = rule(x[i], y[i]); false when the rule is not defined for a row
// (tested first: a host that traps division by zero meets none), or, where
// `kChecked`, a result is not finite. Plain loops over arrays, checked with
// integer operations, so that they stay vector loops; where the rule is
// defined for any operands the first loop is no loop.
template <bool kChecked, class D, class F>
bool Arithmetic(const double* __restrict x, const double* __restrict y, double* __restrict out,
                size_t n, D defined, F rule) {
  bool all = true;
  for (size_t i = 0; i < n; ++i)
    all &= defined(x[i], y[i]);
  if (!all) return false;
  uint64_t flags = 0;
  for (size_t i = 0; i < n; ++i) {
    const double r = rule(x[i], y[i]);
    out[i] = r;
    if constexpr (kChecked) flags |= NotFiniteBit(r);
  }
  return (flags & kNotFinite) == 0;
}

template <class D, class F>
bool Arithmetic(bool checked, const double* x, const double* y, double* out, size_t n, D defined,
                F rule) {
  return checked ? Arithmetic<true>(x, y, out, n, defined, rule)
                 : Arithmetic<false>(x, y, out, n, defined, rule);
}

template <class F>
void Compare(const double* __restrict x, const double* __restrict y, double* __restrict out,
             size_t n, F holds) {
  for (size_t i = 0; i < n; ++i)
    out[i] = holds(x[i], y[i]) ? 1.0 : 0.0;
}

bool AllFinite(const double* values, size_t n) noexcept {
  uint64_t flags = 0;
  for (size_t i = 0; i < n; ++i)
    flags |= NotFiniteBit(values[i]);
  return (flags & kNotFinite) == 0;
}

// TCallee::Call's test that the function is the one found, once for a block:
// the view is entered for the whole of CalcColumns.
bool CalleeHolds(const TLaneDefs::TCallee& callee) noexcept {
  if (callee.Lasting != nullptr)
    return callee.Lasting->load(std::memory_order_acquire) == callee.Libraries;
  return callee.View == nullptr || callee.View->Generation() == callee.Libraries;
}

}  // namespace

bool TColumnPlan::RunVectors(size_t first, size_t count, double* out) {
  if (FVectorEntry == nullptr || count == 0 || count % kVectorWidth != 0 || count > kBlock)
    return false;
  for (const int32_t callee : FVectorCallees)
    if (!CalleeHolds(FLane.Callees[static_cast<size_t>(callee)])) return false;
  for (size_t slot = 0; slot < FVectorColumns.size(); ++slot)
    FVectorSources[slot] = FSources[FVectorColumns[slot]] + first;
  return FVectorEntry(FVectorSources.data(), FVectorConstants.data(), out + first,
                      count * sizeof(double)) != 0;
}

bool TColumnPlan::IsArithmetic(uint8_t code) noexcept {
  switch (code) {
#define EXPR_PLAN_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, operation) \
  EXPR_IF_IN_DOUBLES(doubles, case l##name:)
    EXPR_ARITHMETIC(EXPR_PLAN_ARITHMETIC)
#undef EXPR_PLAN_ARITHMETIC
    return true;
    default:
      return false;
  }
}

bool TColumnPlan::Run(size_t first, size_t count, double* out, bool direct) {
  // The last step may write the output itself. A block it gives up then
  // holds its values in the rows after one that raises; a zero divisor is
  // found before anything is written.
  const TStep* const last =
      direct && !FSteps.empty() && !FResult.Constant && FResult.Index == FSteps.back().Target
          ? &FSteps.back()
          : nullptr;
  for (const TStep& step : FSteps) {
    double* const target =
        &step == last ? out + first : FBuffers.data() + static_cast<size_t>(step.Target) * kBlock;
    const double* const a = Values(step.A, first);
    const double* const b = Values(step.B, first);
    bool good = true;
    switch (step.Code) {
      // Where the rule does not give the value type's answer for some
      // row, or a result is not finite, the block is given up.
#define EXPR_PLAN_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, operation) \
  EXPR_IF_IN_DOUBLES(                                                                        \
      doubles, case l##name                                                                  \
      : good = Arithmetic(                                                                   \
            step.Check, a, b, target, count,                                                 \
            []([[maybe_unused]] double x, [[maybe_unused]] double y) { return defined; },    \
            [](double x, double y) { return rule; });                                        \
      break;)
      EXPR_ARITHMETIC(EXPR_PLAN_ARITHMETIC)
#undef EXPR_PLAN_ARITHMETIC
#define EXPR_PLAN_COMPARISON(oper, name, holds, rule)                       \
  case l##name:                                                             \
    Compare(a, b, target, count, [](double x, double y) { return holds; }); \
    break;
      EXPR_COMPARISONS(EXPR_PLAN_COMPARISON)
#undef EXPR_PLAN_COMPARISON
#define EXPR_PLAN_ONE(oper, name, doubles, rule, operation) \
  EXPR_IF_IN_DOUBLES(                                       \
      doubles, case l##name                                 \
      : for (size_t i = 0; i < count; ++i) {                \
        const double x = a[i];                              \
        target[i] = rule;                                   \
      } break;)
      EXPR_ONE_OPERAND(EXPR_PLAN_ONE)
#undef EXPR_PLAN_ONE
      case lTrunc:
        for (size_t i = 0; i < count; ++i)
          target[i] = TruncToWhole(a[i]);
        break;
      case lFits:  // the check below
        for (size_t i = 0; i < count; ++i)
          target[i] = a[i];
        break;
      case kSelect: {
        const double* const c = Values(step.C, first);
        for (size_t i = 0; i < count; ++i)
          target[i] = c[i] != 0 ? a[i] : b[i];
        break;
      }
      case lCall: {
        const TCallee& callee = FLane.Callees[static_cast<size_t>(step.Callee)];
        if (!CalleeHolds(callee)) return false;
        const auto argCount = static_cast<size_t>(callee.Count);
        const double* args[kMaxDoubleArgs];
        for (size_t k = 0; k < argCount; ++k)
          args[k] = Values(FArgs[step.FirstArg + k], first);
        double (*const function)(void*, const double*) = callee.Direct;
        void* const context = callee.Context;
        try {
          if (argCount == 1) {  // the run of values passed as it stands
            for (size_t i = 0; i < count; ++i)
              target[i] = function(context, args[0] + i);
          } else {
            double x[kMaxDoubleArgs];
            for (size_t i = 0; i < count; ++i) {
              for (size_t k = 0; k < argCount; ++k)
                x[k] = args[k][i];
              target[i] = function(context, x);
            }
          }
        } catch (...) {
          return false;  // the exact path raises it at its row
        }
        break;
      }
      default:
        return false;
    }
    if (!good) return false;
    // Arithmetic checked its values itself.
    if (step.Check && !IsArithmetic(step.Code) && !AllFinite(target, count)) return false;
    if (step.Fits) {
      // Beyond 32 bits the value type gives an Int64; and an integer has no
      // -0 (-0 * 5 is one in doubles).
      bool fits = true;
      for (size_t i = 0; i < count; ++i) {
        fits &= target[i] >= -2147483648.0 && target[i] <= 2147483647.0;
        target[i] = WithoutNegativeZero(target[i]);
      }
      if (!fits) return false;
    }
  }
  if (last != nullptr) return true;
  const double* const result = Values(FResult, first);
  if (FResult.Index >= 0) {  // a buffer, which out never overlaps
    std::memcpy(out + first, result, count * sizeof(double));
  } else {  // a column, which out may overlap as row by row would read it
    for (size_t i = 0; i < count; ++i)
      out[first + i] = result[i];
  }
  return true;
}

}  // namespace expr
