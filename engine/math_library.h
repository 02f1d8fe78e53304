// The maths library: common mathematical and text functions for every engine,
// as one function library (TExprLibrary) built from callables. It is not on
// the list of libraries until someone adds it:
//
//   expr::AddExprLibrary(expr::MathLibrary());
//
// exprcalc and the work-bench add it at start. docs/language.md lists the
// functions with an example of each. All of them are pure (ffPure).
#pragma once

#include "engine/expr_library.h"

namespace expr {

// The process's one maths library, made at the first call.
TExprLibrary& MathLibrary();

}  // namespace expr
