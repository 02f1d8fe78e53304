#include "engine/expr_library.h"

#include <algorithm>

#include "base/cp936.h"

namespace expr {

namespace {

// Made on first use and never destroyed, so that a library at namespace
// scope can still take itself off the list during static destruction.
std::vector<TExprLibrary*>& Registry() noexcept {
  static auto* const libraries = new std::vector<TExprLibrary*>();
  return *libraries;
}

}  // namespace

TExprLibrary::~TExprLibrary() {
  RemoveExprLibrary(*this);
}

bool TExprLibrary::IsPureFunction(int32_t) const {
  return false;
}

void TExprLibrary::AddFunction(std::string_view name, int32_t code) {
  const NormalName key(name);
  if (!key.Empty()) FIdens.SetValue(key.View(), code);
}

const std::vector<TExprLibrary*>& ExprLibraries() noexcept {
  return Registry();
}

void AddExprLibrary(TExprLibrary& library) {
  RemoveExprLibrary(library);
  Registry().push_back(&library);
}

bool RemoveExprLibrary(TExprLibrary& library) noexcept {
  std::vector<TExprLibrary*>& libraries = Registry();
  const auto found = std::find(libraries.begin(), libraries.end(), &library);
  if (found == libraries.end()) return false;
  libraries.erase(found);
  return true;
}

}  // namespace expr
