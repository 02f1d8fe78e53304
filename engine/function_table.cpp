// The function table, and whether a name may name a function.
#include "engine/function_table.h"

#include <string>
#include <vector>

#include "base/cp936.h"
#include "engine/word_table.h"

namespace expr {

// Raises for an empty key before looking at `taken`, so an empty name always gets that message.
// The message quotes `name` with blanks trimmed, not the normalised key.
void CheckFunctionName(std::string_view name, std::string_view key, uint8_t taken) {
  if (key.empty()) throw EExprFunctionError("A function needs a name");
  if (taken == wkNone) return;
  std::string message = "\"";
  message.append(TrimBlanks(name));
  // Any kind other than wkOper is reported as a built-in function.
  message += taken == wkOper ? "\" is an operator word" : "\" is a built-in function";
  message += " and cannot name another function";
  throw EExprFunctionError(std::move(message));
}

int32_t TFunctionTable::Add(std::string_view name, TFunctionEntry entry) {
  // Codes start at kFirstCallableCode and must stay below 0xFFFFFF, so the count is capped at that
  // difference.
  if (FEntries.size() >= static_cast<size_t>(0xFFFFFF - kFirstCallableCode))
    throw EExprFunctionError("Too many functions");
  entry.Name.assign(name);
  FEntries.push_back(std::move(entry));
  // The code is the base plus the new entry's index: the first entry gets kFirstCallableCode, the
  // third kFirstCallableCode + 2. Find subtracts the same base.
  return kFirstCallableCode + static_cast<int32_t>(FEntries.size()) - 1;
}

}  // namespace expr
