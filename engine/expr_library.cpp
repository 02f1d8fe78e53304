// Functions from callables (engine/expr_library.h): what a callable's result
// becomes and what a registration or a call with the wrong count raises.
#include "engine/expr_library.h"

#include <climits>
#include <cmath>
#include <string>

namespace expr {

namespace {

// Gives the count with its noun, singular only for one: 1 gives "1 argument", 0 gives "0
// arguments".
std::string Arguments(int32_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}  // namespace

void TFunctionEntry::RaiseCount(int32_t count) const {
  std::string message = "Function \"" + Name + "\" takes ";
  const TArgCount& allowed = Count;
  // The wording follows the range's shape: {2,2} reads "2 arguments", {0,0} "no arguments",
  // AtLeast(1) "at least 1 argument" and {1,3} "1 to 3 arguments". So {1,3} called with 5 gives
  // "Function "f" takes 1 to 3 arguments, not 5".
  if (allowed.Min == allowed.Max)
    message += allowed.Min == 0 ? "no arguments" : Arguments(allowed.Min);
  else if (allowed.Max == INT32_MAX)
    message += "at least " + Arguments(allowed.Min);
  else
    message += std::to_string(allowed.Min) + " to " + Arguments(allowed.Max);
  message += ", not " + std::to_string(count);
  throw EExprArgCountError(std::move(message));
}

void SetFiniteDouble(double value, Variant& result) {
  // NaN is tested before infinity, and either error leaves `result` unchanged.
  if (std::isnan(value)) throw EVariantError("Invalid floating point operation");
  if (std::isinf(value)) throw EVariantError("Floating point overflow");
  result.SetDouble(value);
}

void detail::CheckFunctionEntry(const TFunctionEntry& entry, bool doubles, bool kernelFound) {
  const TArgCount& count = entry.Count;
  // Applies to every form: an empty range such as {3,1} could meet no call.
  if (count.Min < 0 || count.Max < count.Min)
    throw EExprFunctionError("A function cannot take from " + std::to_string(count.Min) + " to " +
                             std::to_string(count.Max) + " arguments");
  if (!doubles) return;
  // A range, or more than kMaxDoubleArgs arguments, raises here before the callable's fit is
  // judged.
  if (count.Min != count.Max || count.Min > kMaxDoubleArgs)
    throw EExprFunctionError("A function of doubles takes a fixed count of at most " +
                             std::to_string(kMaxDoubleArgs) + " arguments");
  // False when no kernel matched the declared count.
  if (!kernelFound)
    throw EExprFunctionError("The function does not take " + Arguments(count.Min) +
                             " of type double");
}

}  // namespace expr
