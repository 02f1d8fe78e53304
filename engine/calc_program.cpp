// TCalcProgram's validity: a program holds for one generation of the engine
// and one start node; Run makes it on the second Calc of a tree and chooses
// the executor.
#include "engine/calc_program.h"

#include "engine/engine_state.h"
#include "engine/expr_parser.h"

namespace expr {

void TProgramDeleter::operator()(TCalcProgram* program) const noexcept {
  delete program;
}

std::unique_ptr<TCalcProgram, TProgramDeleter> NewProgram() {
  return std::unique_ptr<TCalcProgram, TProgramDeleter>(new TCalcProgram);
}

bool TCalcProgram::Run(TEngineState& state, int32_t start, uint64_t generation, bool native,
                       Variant& result, TFastCalc& fast) {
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
      // Nothing of the program made before stays published (its code goes).
      fast = {};
      if (!Build(state, start)) {
        FState = TState::kFailed;
        return false;
      }
      FState = TState::kReady;
      FNative.Clear();
      if (!FConstant && !FLane.empty() && native)
        FNative.Build({FLane, FCallees, FLaneTruth, FLaneInteger});
      if (FConstant || !FLane.empty()) {
        // Machine code waits for a run whose kind checks pass (below).
        fast = {FNative.Entry() != nullptr ? 0 : state.Stamp, generation, FNative.Unguarded(),
                FConstant ? nullptr : this, FConstValue};
      }
      break;
    case TState::kReady:
      // The constant and the run in doubles (which checks each variable's
      // kind itself) hold whatever the variables came to hold: published
      // again for the stamp of now. Machine code waits for its checks.
      if (FNative.Entry() == nullptr && (FConstant || !FLane.empty()))
        fast.Stamp = state.Stamp;
      break;
    case TState::kFailed:
    case TState::kNone:
      return false;
  }
  if (FConstant) {
    result = FConstValue;
    return true;
  }
  if (FNative.Entry() != nullptr && FNative.Entry()(&result) != 0) {
    fast.Stamp = state.Stamp;  // the code calls nothing: the kinds still hold
    return true;
  }
  if (!FLane.empty() && RunLane(result)) return true;
  FRunning = true;
  try {
    Execute(state, 0, result);
  } catch (...) {
    FRunning = false;
    throw;
  }
  FRunning = false;
  return true;
}
}  // namespace expr
