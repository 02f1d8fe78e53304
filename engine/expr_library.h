// Function libraries: functions supplied to every engine from outside it.
//
// ExprLibraries is the one process-wide list of libraries, in the order they
// were added. An engine looks a called name up among its own built-in names
// first and then in the libraries from the last added to the first, so a
// library never replaces a built-in function and the library added last wins.
// The list does not own the libraries: whoever adds one keeps it alive until
// it is removed; a library removes itself when it is destroyed. The list is
// not locked and belongs to one thread, like the engines that read it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/expr_parser.h"
#include "engine/word_table.h"

namespace expr {

class TExprLibrary {
 public:
  TExprLibrary() = default;
  virtual ~TExprLibrary();
  TExprLibrary(const TExprLibrary&) = delete;
  TExprLibrary& operator=(const TExprLibrary&) = delete;

  // Computes function `code` of this library for `engine`. The arguments are
  // unevaluated node indexes of engine.Nodes(); evaluate the ones needed with
  // engine.CalcNode. Leave `result` as it is to compute nothing.
  virtual void DoFunction(TExprParser& engine, int32_t code, const TArgList& args, int32_t count,
                          Variant& result) = 0;

  // Whether function `code` gives the same value for the same arguments and
  // has no effect, so that MergeConst may fold a call of it whose arguments
  // are constant. False unless a library overrides it.
  virtual bool IsPureFunction(int32_t code) const;

  // Registers `name` (normalised: trimmed and upper-cased) with this
  // library's own code, which is stored whole. An empty name is ignored.
  void AddFunction(std::string_view name, int32_t code);

  // Exact, already normalised keys.
  const TIdenHash& Idens() const noexcept { return FIdens; }

 protected:
  TIdenHash FIdens;
};

const std::vector<TExprLibrary*>& ExprLibraries() noexcept;

// Appends the library; one that is listed already moves to the end.
void AddExprLibrary(TExprLibrary& library);
// Takes the library off the list; false when it was not listed.
bool RemoveExprLibrary(TExprLibrary& library) noexcept;

}  // namespace expr
