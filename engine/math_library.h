// The maths library: common mathematical and text functions for every engine,
// as one function library (TExprLibrary) built from callables. It is not on
// the list of libraries until someone adds it:
//
//   expr::AddExprLibrary(expr::MathLibrary());
//
// exprcalc and the work-bench add it at start. docs/language.md lists the
// functions with an example of each. All of them are pure (ffPure).
#pragma once

#include <memory>

#include "engine/expr_library.h"

namespace expr {

// The process's one maths library, made at the first call.
TExprLibrary& MathLibrary();

// Another maths library with the same functions, owned by the caller. A
// host whose threads may be stopped for good inside a call (an interpreter
// ending its daemon threads at exit) lists one that it never destroys: a
// library taken off the list waits for the calls running it, and the static
// MathLibrary() is taken off as the process exits.
std::unique_ptr<TExprLibrary> NewMathLibrary();

}  // namespace expr
