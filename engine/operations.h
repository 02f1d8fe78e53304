// The operators of the language, described once. Every executor (the walk,
// the compiled program, its double lane, the machine code made from the lane,
// the column plan) derives its step codes, its case lists and its code for an
// operator from the lists below, so that adding, removing or reordering one
// is a change here, plus whatever is genuinely new about it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/variant.h"
#include "engine/expr_oper.h"
#include "engine/tree_facts.h"

namespace expr {

// Three facts about doubles, each written here alone; the walk, the compiled
// program, its lane, the machine code and the column plan all use them.

// The built-in int: the whole part of x, rounded toward 0 (int(-2.5) is -2,
// int(-0.5) is -0; infinities and NaN stay as they are).
inline double TruncToWhole(double x) noexcept { return std::trunc(x); }
// The same rounding in machine code: the immediate of roundsd. Bits 0-1 pick
// the mode (3: toward 0), bit 2 clear takes the mode from here rather than
// from MXCSR, and bit 3 keeps an inexact result quiet, as std::trunc is.
constexpr int kRoundsdTowardZero = 0x0B;
static_assert((kRoundsdTowardZero & 0x3) == 3 && (kRoundsdTowardZero & 0x4) == 0 &&
              (kRoundsdTowardZero & 0x8) != 0);

// A double is finite when its magnitude is at most the largest double; a NaN
// compares unordered and so is not. IsFinite is that test, with a quiet
// comparison (no floating-point exception, even for a NaN), and it compiles
// to what the machine code does (andpd, ucomisd with the largest double;
// TNativeBuilder::RequireFinite). NotFiniteBit is the same rule for runs of
// values: the exponent bits are all ones exactly for the values that fail it,
// so the exponent plus 1 reaches bit 11 (kNotFinite) exactly then; OR-ed over
// a run and tested once, it tells whether any value failed, with integer
// operations alone, so that the loops using it stay vector loops. The
// assertion below holds the two forms together at the edges.
inline bool IsFinite(double x) noexcept {
  return std::islessequal(std::fabs(x), std::numeric_limits<double>::max());
}
constexpr uint64_t kNotFinite = 0x800;
constexpr uint64_t NotFiniteBit(double x) noexcept {
  return ((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF) + 1;
}
static_assert([] {
  using Limits = std::numeric_limits<double>;
  const double values[] = {0.0,           -0.0,           1.0,           -1.5,
                           Limits::max(), -Limits::max(), Limits::min(), Limits::denorm_min(),
                           -Limits::denorm_min(),         Limits::infinity(),
                           -Limits::infinity(),           Limits::quiet_NaN(),
                           -Limits::quiet_NaN()};
  for (const double x : values) {
    const bool finite = (x < 0 ? -x : x) <= Limits::max();  // false for a NaN
    if (((NotFiniteBit(x) & kNotFinite) == 0) != finite) return false;
  }
  return true;
}());

// An integer has no sign at 0, as a double has (-0 * 5 is -0): a double that
// stands for an integer gives up its -0 here. Adding +0 changes only a -0 (to
// +0, in the default rounding), and in a loop it stays a vector add.
constexpr double WithoutNegativeZero(double x) noexcept { return x + 0.0; }
static_assert(std::bit_cast<uint64_t>(WithoutNegativeZero(-0.0)) == 0 &&
              WithoutNegativeZero(-2.0) == -2.0);

// A column that says whether the lane and the column plan compute an
// operator in plain doubles: Yes, or No when the value type alone computes
// it. EXPR_IF_IN_DOUBLES(column, tokens...) keeps the tokens for Yes.
#define EXPR_IN_DOUBLES_Yes(...) __VA_ARGS__
#define EXPR_IN_DOUBLES_No(...)
#define EXPR_IF_IN_DOUBLES(doubles, ...) EXPR_IN_DOUBLES_##doubles(__VA_ARGS__)

// A column that says whether repeated use of an operator collects into one
// node of many operands (Chain) or makes a node of two (Pair).
#define EXPR_FORM_Chain(chain, pair) chain
#define EXPR_FORM_Pair(chain, pair) pair

// The arithmetic of two operands.
// X(operator, name of its steps, Chain or Pair, computed in doubles (Yes/No),
//   when the rule on doubles gives the value type's answer (besides a finite
//   result), the rule on doubles x and y, whether two integers give an
//   integer kind, the value type's operation).
// Two integers that keep an integer kind keep its overflow rules too, which
// doubles do not have: such a pair is left to the value type.
// clang-format off
#define EXPR_ARITHMETIC(X)                                               \
  X(otAdd,      Add,      Chain, Yes, true,   x + y, true,  VarAdd)      \
  X(otSub,      Sub,      Chain, Yes, true,   x - y, true,  VarSub)      \
  X(otMul,      Mul,      Chain, Yes, true,   x * y, true,  VarMul)      \
  X(otFloatDiv, FloatDiv, Pair,  Yes, y != 0, x / y, false, VarFloatDiv) \
  X(otDiv,      Div,      Pair,  No,  false,  0,     true,  VarIntDiv)   \
  X(otMod,      Mod,      Pair,  No,  false,  0,     true,  VarMod)
// clang-format on

// The comparisons.
// X(operator, name of its steps, whether it holds for doubles x and y, the
// value type's rule for every other pair of kinds). On doubles a NaN makes
// =, <, > and their negations false, and so >= and <= true: the value
// type's own order of doubles.
// clang-format off
#define EXPR_COMPARISONS(X)                  \
  X(otGreat, Great, y < x,     VarGreater)      \
  X(otLess,  Less,  x < y,     VarLess)         \
  X(otEqual, Equal, x == y,    VarEqual)        \
  X(otGE,    GE,    !(x < y),  VarGreaterEqual) \
  X(otLE,    LE,    !(y < x),  VarLessEqual)    \
  X(otNE,    NE,    !(x == y), VarNotEqual)
// clang-format on

// The operators of one operand.
// X(operator, name of its steps, computed in doubles (Yes/No), the rule on a
//   double x, the value type's operation).
// Prefix + negates only a value below 0: -0 and a NaN stay as they are.
// clang-format off
#define EXPR_ONE_OPERAND(X)                          \
  X(otPlus,   Plus,   Yes, x < 0 ? -x : x, ValuePlus)  \
  X(otMinus,  Minus,  Yes, -x,             VarNeg)     \
  X(otNot,    Not,    No,  0,              ValueNot)   \
  X(otIsNull, IsNull, No,  0,              ValueIsNull)
// clang-format on

// `case otAdd: case otSub: …`, for a switch over operators: the chains,
// the other arithmetic, the comparisons, the operators of one operand.
#define EXPR_CHAIN_ARITHMETIC_CASE(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_FORM_##form(case oper:, )
#define EXPR_CHAIN_ARITHMETIC_CASES EXPR_ARITHMETIC(EXPR_CHAIN_ARITHMETIC_CASE)
#define EXPR_PAIR_ARITHMETIC_CASE(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_FORM_##form(, case oper:)
#define EXPR_PAIR_ARITHMETIC_CASES EXPR_ARITHMETIC(EXPR_PAIR_ARITHMETIC_CASE)
#define EXPR_COMPARISON_CASE(oper, name, holds, rule) case oper:
#define EXPR_COMPARISON_CASES EXPR_COMPARISONS(EXPR_COMPARISON_CASE)
#define EXPR_ONE_OPERAND_CASE(oper, name, doubles, rule, value) case oper:
#define EXPR_ONE_OPERAND_CASES EXPR_ONE_OPERAND(EXPR_ONE_OPERAND_CASE)

// The operations of one operand that the value type has no function for.
// Prefix +: the operand, negated when it is below 0.
inline void ValuePlus(const Variant& x, Variant& result) {
  if (VarLess(x, Variant::FromInt(0)))
    VarNeg(x, result);
  else if (&result != &x)
    result = x;
}
// Byte 1 when the operand does not differ from 0, else Byte 0.
inline void ValueNot(const Variant& x, Variant& result) {
  result.SetByte(DiffersFromZero(x) ? 0 : 1);
}
// Byte 1 for Null and Empty, else Byte 0.
inline void ValueIsNull(const Variant& x, Variant& result) {
  result.SetByte(x.IsNull() || x.IsEmpty() ? 1 : 0);
}

// Repeated use collects into one node: the lists agree with the operator
// classes of the tree builder.
static_assert([] {
#define EXPR_CHAIN_AGREES(oper, name, form, doubles, defined, rule, keepsInts, value) \
  if (IsChainClassOper(oper) != EXPR_FORM_##form(true, false)) return false;
  EXPR_ARITHMETIC(EXPR_CHAIN_AGREES)
#undef EXPR_CHAIN_AGREES
  return true;
}());
static_assert([] {
#define EXPR_UNARY_AGREES(oper, name, doubles, rule, value) \
  if (!IsUnaryOper(oper)) return false;
  EXPR_ONE_OPERAND(EXPR_UNARY_AGREES)
#undef EXPR_UNARY_AGREES
  return true;
}());

// The operator `op` of two values by the value type's rules, the result in
// `result` (which may be either operand); false, with nothing done, for an
// operator of neither list.
inline bool ComputeBinary(TExprOperType op, const Variant& x, const Variant& y, Variant& result) {
  switch (op) {
#define EXPR_COMPUTE_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, value) \
  case oper:                                                                                \
    value(x, y, result);                                                                    \
    return true;
    EXPR_ARITHMETIC(EXPR_COMPUTE_ARITHMETIC)
#undef EXPR_COMPUTE_ARITHMETIC
#define EXPR_COMPUTE_COMPARISON(oper, name, holds, rule) \
  case oper:                                             \
    result.SetByte(rule(x, y) ? 1 : 0);                  \
    return true;
    EXPR_COMPARISONS(EXPR_COMPUTE_COMPARISON)
#undef EXPR_COMPUTE_COMPARISON
    default:
      return false;
  }
}

// The operator `op` of one value by the value type's rules; false, with
// nothing done, for an operator of no list.
inline bool ComputeUnary(TExprOperType op, const Variant& x, Variant& result) {
  switch (op) {
#define EXPR_COMPUTE_UNARY(oper, name, doubles, rule, value) \
  case oper:                                                 \
    value(x, result);                                        \
    return true;
    EXPR_ONE_OPERAND(EXPR_COMPUTE_UNARY)
#undef EXPR_COMPUTE_UNARY
    default:
      return false;
  }
}

// The comparison `op` of two doubles; false for an operator that is none.
constexpr bool CompareDoubles(TExprOperType op, double x, double y) noexcept {
  switch (op) {
#define EXPR_COMPARE_DOUBLES(oper, name, holds, rule) \
  case oper:                                          \
    return holds;
    EXPR_COMPARISONS(EXPR_COMPARE_DOUBLES)
#undef EXPR_COMPARE_DOUBLES
    default:
      return false;
  }
}

// The comparison `op` of two values by the value type's rules; false for an
// operator that is none.
inline bool CompareValues(TExprOperType op, const Variant& x, const Variant& y) {
  switch (op) {
#define EXPR_COMPARE_VALUES(oper, name, holds, rule) \
  case oper:                                         \
    return rule(x, y);
    EXPR_COMPARISONS(EXPR_COMPARE_VALUES)
#undef EXPR_COMPARE_VALUES
    default:
      return false;
  }
}

// Doubles compared in place, every other pair by the value type: the value
// type itself compares two Doubles so.
inline bool Compare(TExprOperType op, const Variant& x, const Variant& y) {
  if (x.Kind() == VarKind::Double && y.Kind() == VarKind::Double)
    return CompareDoubles(op, x.DoubleValue(), y.DoubleValue());
  return CompareValues(op, x, y);
}

}  // namespace expr
