// The functions from callables of one engine or library, by code
// (the callables themselves: engine/expr_library.h).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "base/variant.h"
#include "engine/expr_library.h"

namespace expr {
// Raises EExprFunctionError unless `name`, normalised to `key`, can name a
// function: not empty, and not a word of kind `taken` (wkOper, or for a
// library any built-in word; wkNone when the word is free).
void CheckFunctionName(std::string_view name, std::string_view key, uint8_t taken);

// The functions of one engine or library, by code. Entries are never moved
// or destroyed while the table lives, so a function may add functions while
// it runs; adding a name again makes a new entry.
class TFunctionTable {
 public:
  // Keeps the entry; returns its code (kFirstCallableCode on).
  int32_t Add(std::string_view name, TFunctionEntry entry);
  // The entry of a code, null for any code not made here.
  const TFunctionEntry* Find(int32_t code) const noexcept {
    const int64_t index = static_cast<int64_t>(code) - kFirstCallableCode;
    if (index < 0 || index >= static_cast<int64_t>(FEntries.size())) return nullptr;
    return &FEntries[static_cast<size_t>(index)];
  }

  // Checks the count, evaluates the arguments the form needs and computes
  // (functions.cpp, beside the rest of function dispatch).
  static void Call(const TFunctionEntry& entry, TFunctionArgs& args, Variant& result);

 private:
  std::deque<TFunctionEntry> FEntries;
};

}  // namespace expr
