// The one deep equality of values the tests and the fuzz targets compare by:
// kinds must match, every NaN is the same as every other, -0 is not +0,
// arrays compare bound by bound and element by element.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/variant.h"
#include "tests/support/same_value.h"

namespace expr {
namespace {

// Moves the element list into the brace-initialised array payload, so rows can write arrays, and
// arrays inside arrays, inline with their low bound.
Variant ArrayOf(int32_t lowBound, std::vector<Variant> items) {
  return Variant::FromArray({lowBound, std::move(items)});
}

TEST(SameValue, OneRuleForKindsNaNSignedZerosAndArrays) {
  using Limits = std::numeric_limits<double>;
  const double nan = Limits::quiet_NaN();
  // A NaN of another payload and sign: the same by the rule.
  const double otherNan = std::bit_cast<double>(std::bit_cast<uint64_t>(-nan) | 1);
  // Each row holds a label for failure messages, the two values and the expected answer. Rows such
  // as "Empty, Null", "Integer 1, Int64 1" and "Byte 1, Integer 1" are false, which shows the kind
  // decides before the value and no numeric widening happens.
  const struct {
    const char* What;
    Variant A;
    Variant B;
    // The expected result for A against B; the loop also uses it for B against A.
    bool Same;
  } cases[] = {
      {"Empty, Empty", Variant(), Variant(), true},
      {"Null, Null", Variant::MakeNull(), Variant::MakeNull(), true},
      {"Empty, Null", Variant(), Variant::MakeNull(), false},
      {"Integer 1, Integer 1", Variant::FromInt(1), Variant::FromInt(1), true},
      {"Integer 1, Integer 2", Variant::FromInt(1), Variant::FromInt(2), false},
      {"Integer 1, Int64 1", Variant::FromInt(1), Variant::FromInt64(1), false},
      {"Byte 1, Integer 1", Variant::FromByte(1), Variant::FromInt(1), false},
      {"Integer 1, Double 1", Variant::FromInt(1), Variant::FromDouble(1.0), false},
      {"Double 1.5, Double 1.5", Variant::FromDouble(1.5), Variant::FromDouble(1.5), true},
      {"Double NaN, Double NaN", Variant::FromDouble(nan), Variant::FromDouble(nan), true},
      {"Double NaN, another NaN", Variant::FromDouble(nan), Variant::FromDouble(otherNan), true},
      {"Double NaN, Double 0", Variant::FromDouble(nan), Variant::FromDouble(0.0), false},
      {"Double 0, Double NaN", Variant::FromDouble(0.0), Variant::FromDouble(nan), false},
      {"Double -0, Double 0", Variant::FromDouble(-0.0), Variant::FromDouble(0.0), false},
      {"Double -0, Double -0", Variant::FromDouble(-0.0), Variant::FromDouble(-0.0), true},
      {"Double inf, Double inf", Variant::FromDouble(Limits::infinity()),
       Variant::FromDouble(Limits::infinity()), true},
      {"Double inf, Double -inf", Variant::FromDouble(Limits::infinity()),
       Variant::FromDouble(-Limits::infinity()), false},
      {"Double NaN, Date NaN", Variant::FromDouble(nan), Variant::FromDate(nan), false},
      {"Date NaN, Date NaN", Variant::FromDate(nan), Variant::FromDate(otherNan), true},
      {"Date -0, Date 0", Variant::FromDate(-0.0), Variant::FromDate(0.0), false},
      {"String ab, String ab", Variant::FromString("ab"), Variant::FromString("ab"), true},
      {"String ab, String abc", Variant::FromString("ab"), Variant::FromString("abc"), false},
      {"String 1, Integer 1", Variant::FromString("1"), Variant::FromInt(1), false},
      {"arrays alike, NaN inside", ArrayOf(1, {Variant::FromDouble(nan), Variant::FromString("x")}),
       ArrayOf(1, {Variant::FromDouble(otherNan), Variant::FromString("x")}), true},
      {"arrays, -0 and 0 inside", ArrayOf(0, {Variant::FromDouble(-0.0)}),
       ArrayOf(0, {Variant::FromDouble(0.0)}), false},
      {"arrays, other low bound", ArrayOf(0, {Variant::FromInt(1)}),
       ArrayOf(1, {Variant::FromInt(1)}), false},
      {"arrays, other length", ArrayOf(0, {Variant::FromInt(1)}),
       ArrayOf(0, {Variant::FromInt(1), Variant::FromInt(1)}), false},
      {"arrays, other kind inside", ArrayOf(0, {Variant::FromInt(1)}),
       ArrayOf(0, {Variant::FromDouble(1.0)}), false},
      {"arrays within arrays", ArrayOf(0, {ArrayOf(2, {Variant::FromDouble(nan)})}),
       ArrayOf(0, {ArrayOf(2, {Variant::FromDouble(nan)})}), true},
      {"empty arrays", ArrayOf(0, {}), ArrayOf(0, {}), true},
  };
  // Every row is checked three ways: as written, swapped and A against itself, so the table's 32
  // rows give 96 checks.
  for (const auto& row : cases) {
    EXPECT_EQ(test::SameValue(row.A, row.B), row.Same) << row.What;
    // Swapping catches a rule that looks at only one side's kind or NaN-ness. That is why pairs
    // like "Double NaN, Double 0" and "Double 0, Double NaN" should agree.
    EXPECT_EQ(test::SameValue(row.B, row.A), row.Same) << row.What << ", the other way round";
    // Reflexivity is checked even on false rows. For a NaN value this is where a plain == on
    // doubles would give false.
    EXPECT_TRUE(test::SameValue(row.A, row.A)) << row.What << ", with itself";
  }
}

}  // namespace
}  // namespace expr
