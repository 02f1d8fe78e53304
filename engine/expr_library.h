// Function libraries: functions supplied to every engine from outside it.
//
// ExprLibraries is the one process-wide list of libraries, in the order they
// were added. An engine looks a called name up among its own names first
// (built-in functions and those added to the engine) and then in the
// libraries from the last added to the first, so a library never replaces a
// built-in function and the library added last wins.
//
// Threads: the list may be changed from any thread while engines on other
// threads evaluate; an engine sees a change at its next call of a function
// that is not its own. The list does not own the libraries: whoever adds one
// keeps it alive until it is removed, and a library removes itself when it is
// destroyed. Removing a library waits until calls of its functions that other
// threads have begun are over. TExprLibrary's destructor removes the library
// before its own members go; a derived library whose functions use members
// of its own calls RemoveExprLibrary(*this) in its destructor, before those
// members go. A library's functions are read by every thread, so it takes
// new functions only while it is off the list (adding one to a listed
// library raises EExprFunctionError).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp936.h"
#include "base/variant.h"
#include "engine/expr_parser.h"
#include "engine/function_table.h"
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
  // engine.CalcNode. Leave `result` as it is to compute nothing (the default
  // computes nothing: a library may hold only functions from callables).
  virtual void DoFunction(TExprParser& engine, int32_t code, const TArgList& args, int32_t count,
                          Variant& result);

  // Whether function `code` gives the same value for the same arguments and
  // has no effect, so that MergeConst may fold a call of it whose arguments
  // are constant. False unless a library overrides it. Not asked for a
  // function from a callable, which says so with ffPure.
  virtual bool IsPureFunction(int32_t code) const;

  // Registers `name` (normalised: trimmed and upper-cased) with this
  // library's own code, below kFirstCallableCode, which is stored whole. An
  // empty name is ignored.
  void AddFunction(std::string_view name, int32_t code);

  // A function from a callable (engine/function_table.h), for every engine.
  // The name is code-page-936 text, or UTF-8 for AddFunctionUtf8. A name
  // that every engine reads as an operator word or a built-in function
  // raises EExprFunctionError: no call could reach it.
  template <class F>
  void AddFunction(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntry(name, MakeFunctionEntry(count, std::move(function), flags));
  }
  template <class F>
  void AddFunctionUtf8(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntry(Utf8ToCp936(name), MakeFunctionEntry(count, std::move(function), flags));
  }

  // Exact, already normalised keys.
  const TIdenHash& Idens() const noexcept { return FIdens; }
  // The functions from callables, by code.
  const TFunctionTable& Functions() const noexcept { return FFunctions; }

 protected:
  TIdenHash FIdens;

 private:
  void AddFunctionEntry(std::string_view name, TFunctionEntry entry);
  void CheckUnlisted() const;

  TFunctionTable FFunctions;
};

// A copy of the list as it stands.
std::vector<TExprLibrary*> ExprLibraries();

// Appends the library; one that is listed already moves to the end.
void AddExprLibrary(TExprLibrary& library);
// Takes the library off the list; false when it was not listed.
bool RemoveExprLibrary(TExprLibrary& library) noexcept;

// The maths library (math_library.cpp): common mathematical and text
// functions for every engine, as one function library built from
// callables. It is not on the list of libraries until someone adds it:
//
//   expr::AddExprLibrary(expr::MathLibrary());
//
// exprcalc and the work-bench add it at start. docs/language.md lists the
// functions with an example of each. All of them are pure (ffPure).

// The process's one maths library, made at the first call.
TExprLibrary& MathLibrary();

// Another maths library with the same functions, owned by the caller. A
// host whose threads may be stopped for good inside a call (an interpreter
// ending its daemon threads at exit) lists one that it never destroys: a
// library taken off the list waits for the calls running it, and the static
// MathLibrary() is taken off as the process exits.
std::unique_ptr<TExprLibrary> NewMathLibrary();

}  // namespace expr
