#include "engine/function_table.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/cp936.h"
#include "engine/word_table.h"

namespace expr {

namespace {

std::string Arguments(int32_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}  // namespace

void TFunctionTable::RaiseCount(const TFunctionEntry& entry, int32_t count) {
  std::string message = "Function \"" + entry.Name + "\" takes ";
  const TArgCount& allowed = entry.Count;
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
  if (std::isnan(value)) throw EVariantError("Invalid floating point operation");
  if (std::isinf(value)) throw EVariantError("Floating point overflow");
  result.SetDouble(value);
}

void detail::CheckFunctionEntry(const TFunctionEntry& entry, bool doubles, bool kernelFound) {
  const TArgCount& count = entry.Count;
  if (count.Min < 0 || count.Max < count.Min)
    throw EExprFunctionError("A function cannot take from " + std::to_string(count.Min) + " to " +
                             std::to_string(count.Max) + " arguments");
  if (!doubles) return;
  if (count.Min != count.Max || count.Min > kMaxDoubleArgs)
    throw EExprFunctionError("A function of doubles takes a fixed count of at most " +
                             std::to_string(kMaxDoubleArgs) + " arguments");
  if (!kernelFound)
    throw EExprFunctionError("The function does not take " + Arguments(count.Min) +
                             " of type double");
}

void CheckFunctionName(std::string_view name, std::string_view key, uint8_t taken) {
  if (key.empty()) throw EExprFunctionError("A function needs a name");
  if (taken == wkNone) return;
  std::string message = "\"";
  message.append(TrimBlanks(name));
  message += taken == wkOper ? "\" is an operator word" : "\" is a built-in function";
  message += " and cannot name another function";
  throw EExprFunctionError(std::move(message));
}

int32_t TFunctionTable::Add(std::string_view name, TFunctionEntry entry) {
  if (FEntries.size() >= static_cast<size_t>(0xFFFFFF - kFirstCallableCode))
    throw EExprFunctionError("Too many functions");
  entry.Name.assign(name);
  FEntries.push_back(std::move(entry));
  return kFirstCallableCode + static_cast<int32_t>(FEntries.size()) - 1;
}


}  // namespace expr
