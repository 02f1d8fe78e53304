// The lane: the part of a compiled program (engine/calc_program.h) that
// runs over plain doubles, as data. The program's interpreter
// (calc_lane.cpp) and the machine code made from it (native_code.cpp) both
// read these steps, and nothing else of the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "engine/operations.h"

namespace expr {

class TLibraryView;
class Variant;

struct TLaneDefs {
  // A pure function of a fixed count of doubles that a call resolved to
  // when the program was made: the engine's own, or a library's while the
  // list of libraries is the one it was found in (View non-null).
  struct TCallee {
    double (*Direct)(void* context, const double* x);
    void* Context;
    int32_t Count;
    TLibraryView* View;   // null: the engine's own function
    uint64_t Libraries;   // the list's generation it was found in
    // The maths library lives as long as the process: while the list is
    // the same, its function is called without entering the view.
    const std::atomic<uint64_t>* Lasting;
    // The value on x[0 .. Count - 1]; false, with nothing done, when the
    // list of libraries changed, the function raised or the value is not
    // finite (the walk then gives the value type's answer).
    bool Call(const double* x, double& value) const noexcept;
  };
  // TCallee::Call for the machine code: the value, or NaN where Call fails.
  static double CallFromCode(const TCallee* callee, const double* x) noexcept;
  // The same program over plain doubles, for a tree whose values are all
  // Doubles (variables), number literals and truth values: made where the
  // kinds of the literals and the operators allow it, run while every
  // variable it reads holds a Double. Each value has a kind known when the
  // lane is made (TLaneType): an Integer (a 32-bit integer, exact as a
  // double) stays one through +, - and * with another Integer or a truth
  // value while the result fits in 32 bits, which a step checks. The lane has
  // no side effect, so on anything the value type would treat otherwise (a
  // variable of another kind, a result that is not finite, a zero divisor,
  // an integer beyond 32 bits) it stops and the general program runs from
  // the start.
  static constexpr int kLaneForms = 5;  // of TLaneForm
  // clang-format off
  // The lane's operations of two operands, in order: the arithmetic it
  // computes in doubles (tAdd, …), then the comparisons (tGreat, …).
  enum TLaneTwo : uint8_t {
#define EXPR_LANE_TWO(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, t##name, )
    EXPR_ARITHMETIC(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
#define EXPR_LANE_TWO(oper, name, holds, rule) t##name,
    EXPR_COMPARISONS(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
    tCount
  };
  enum TLaneCode : uint8_t {
    lEnd,     // the value is on the stack
    lVar,     // push the Double in slot A
    lConst,   // push K
    lPop,     // drop the top value
    lBranch,  // pop a truth value; when 0, go to A
    lJump,    // go to A
    lTrunc,   // the built-in int
    lFits,    // the top value, an Integer, must fit in 32 bits (and 0 has no sign)
    lCall,    // Callees[A] on the top values
    // The operators of one operand computed in doubles (lPlus, …).
#define EXPR_LANE_ONE(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, l##name, )
    EXPR_ONE_OPERAND(EXPR_LANE_ONE)
#undef EXPR_LANE_ONE
    // Two operands: lTwo + kLaneForms * TLaneTwo + TLaneForm (lAdd, …).
    lTwo,
#define EXPR_LANE_TWO(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, l##name = lTwo + kLaneForms * t##name, )
    EXPR_ARITHMETIC(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
#define EXPR_LANE_TWO(oper, name, holds, rule) l##name = lTwo + kLaneForms * t##name,
    EXPR_COMPARISONS(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
    lCount = lTwo + kLaneForms * tCount,
  };
  // clang-format on
  enum TLaneForm : uint8_t {
    fStack,     // both operands are on the stack
    fVar,       // the first is on the stack, the second the Double in slot A
    fConst,     // the first is on the stack, the second is K
    fVarVar,    // the Doubles in slots A and B (the result is pushed)
    fVarConst,  // the Double in slot A and K (the result is pushed)
  };
  struct TLaneStep {
    uint8_t Code;  // TLaneCode + TLaneForm
    int32_t A;
    double K;
    int32_t B = 0;
    const Variant* VarA = nullptr;  // the variable in slot A, where the step reads one
    const Variant* VarB = nullptr;  // the variable in slot B, for fVarVar
  };
  // kMixed, only in a lane made for columns (TCalcProgram::BuildForColumns):
  // an Integer in some rows, a Double in others, where a conditional joins
  // the two. Its double is the value either way; it may not meet what tells
  // the kinds apart (a sign, arithmetic that keeps integers with anything
  // but a Double), and no lane that Calc runs has it.
  enum class TLaneType : uint8_t { kDouble, kInteger, kTruth, kMixed };
  // Whether the lane's operation is a comparison (its value a truth value).
  static constexpr bool LaneCompares(TLaneTwo two) noexcept {
    switch (two) {
#define EXPR_LANE_COMPARES(oper, name, holds, rule) case t##name:
      EXPR_COMPARISONS(EXPR_LANE_COMPARES)
#undef EXPR_LANE_COMPARES
      return true;
      default:
        return false;
    }
  }
};

// A lane as the machine code is made from it: its steps, the functions its
// calls reach, and the kind of its value.
struct TLaneView {
  std::span<const TLaneDefs::TLaneStep> Steps;
  std::span<const TLaneDefs::TCallee> Callees;
  bool Truth = false;    // the value is a truth value (Byte)
  bool Integer = false;  // the value is an Integer
  bool Mixed = false;    // the value is an Integer in some rows (kMixed)
};

}  // namespace expr
