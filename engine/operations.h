// The comparison operators, described once. Every executor (the walk, the
// compiled program, its double lane, the column plan) derives its step codes,
// its case lists and its code for a comparison from EXPR_COMPARISONS, so that
// adding, removing or reordering one is a change here alone.
#pragma once

#include "base/variant.h"
#include "engine/expr_oper.h"

namespace expr {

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

// `case otGreat: case otLess: …`, for a switch over operators.
#define EXPR_COMPARISON_CASE(oper, name, holds, rule) case oper:
#define EXPR_COMPARISON_CASES EXPR_COMPARISONS(EXPR_COMPARISON_CASE)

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
