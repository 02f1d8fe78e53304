// Deep equality of two values, as the tests and the fuzz targets compare
// what the engine made: one rule for all of them.
//
// Two values are the same when their kinds are the same and
//   - Empty and Null: always;
//   - Double and Date: their bits are the same, except that every NaN is the
//     same as every other NaN (a NaN's sign and payload carry nothing the
//     value type reads); so -0 differs from +0, which print alike but divide
//     differently;
//   - String: byte for byte;
//   - Array: the same bounds and each element the same, by this rule;
//   - the integer kinds: the same number.
// Unlike ==, the rule is an equivalence (a NaN is the same as itself), and
// unlike the value type's comparison it never converts between kinds.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/variant.h"

namespace expr::test {

inline bool SameDouble(double x, double y) noexcept {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

inline bool SameValue(const Variant& a, const Variant& b) {
  if (a.Kind() != b.Kind()) return false;
  switch (a.Kind()) {
    case VarKind::Empty:
    case VarKind::Null:
      return true;
    case VarKind::Double:
    case VarKind::Date:
      return SameDouble(a.DoubleValue(), b.DoubleValue());
    case VarKind::String:
      return a.StringValue() == b.StringValue();
    case VarKind::Array: {
      if (a.ArrayLowBound() != b.ArrayLowBound() || a.ArrayHighBound() != b.ArrayHighBound())
        return false;
      for (int64_t i = a.ArrayLowBound(); i <= a.ArrayHighBound(); ++i) {
        const auto at = static_cast<int32_t>(i);
        if (!SameValue(a.ArrayElement(at), b.ArrayElement(at))) return false;
      }
      return true;
    }
    default:
      return a.IntValue() == b.IntValue();
  }
}

}  // namespace expr::test
