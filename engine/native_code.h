// TNativeCode: machine code for the compiled program's double lane
// (engine/calc_program.h), made with the program on x86-64 Linux; elsewhere
// the lane runs as it is.
//
// The code gives exactly what the lane gives, or gives up: it first checks
// that every variable the lane reads holds a Double (the unguarded entry
// skips that), then computes in the lane's order with the same double
// operations. The lane gives up on a result that is not finite or a zero
// divisor; the code need not test every result for that, since a value that
// is not finite stays so through +, -, *, a dividend, a sign and int. It
// tests where such a value could vanish: a divisor, an operand of a
// comparison, a value dropped, the result. The
// lane accepts a variable holding an infinity or a NaN where no arithmetic
// touches it; the code gives up only on the values arithmetic made, and on a
// divisor it made. Giving up is always exact: the lane then runs from the
// start, and after it the general program.
//
// Each program owns its code, a place in the pages that all programs of the
// process share (engine/code_pages.h), written before it first runs and
// given back with the program.
//
// This is the code for one row. CalcColumns has code of its own, made from
// the column plan's steps (engine/column_plan.h, vector_code.cpp): four rows
// at a time in AVX2 registers, in the same pages, made only where Enabled().
#pragma once

#include <cstddef>

namespace expr {

struct TLaneView;
class Variant;

// Writes the value to *result and returns 1; returns 0, *result untouched,
// where the lane must run (a result holding a String or an Array included).
using TNativeEntry = int (*)(Variant* result);

class TNativeCode {
 public:
  TNativeCode() = default;
  ~TNativeCode() { Clear(); }
  TNativeCode(const TNativeCode&) = delete;
  TNativeCode& operator=(const TNativeCode&) = delete;

  // Generates the code for a program's lane, dropping any code made before;
  // false, with no entry, where this machine or the lane does not allow it
  // (too many values at once, a CPU without SSE4.1 for int).
  bool Build(const TLaneView& lane);
  void Clear() noexcept;
  TNativeEntry Entry() const noexcept { return FEntry; }
  // The same code entered past its kind checks, for a caller that knows
  // every variable it reads still holds a Double: one whose checks passed,
  // with no variable changed in kind since (TExprParser's stamp).
  TNativeEntry Unguarded() const noexcept { return FUnguarded; }

  // Whether native code is made at all in this process: an x86-64 Linux
  // build, and no EXPR_NO_NATIVE=1 in the environment when first asked.
  static bool Enabled() noexcept;

 private:
  TNativeEntry FEntry = nullptr;
  TNativeEntry FUnguarded = nullptr;
  const void* FPages = nullptr;  // in the shared code pages (engine/code_pages.h)
  size_t FSize = 0;
};

}  // namespace expr
