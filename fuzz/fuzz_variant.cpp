// Fuzz target: the value type. The input is a little program over eight value
// registers: make values of every kind (boundary numbers, special doubles,
// numeric-looking and arbitrary strings, arrays with extreme bounds), then
// apply arithmetic, comparisons, conversions, array access and copies to
// them, with the result register free to alias an operand. Each operation
// either gives a value of a kind the rules allow or raises one of the rules'
// errors; where the rules fix the value exactly (integer arithmetic, integer
// and string comparison, integer and double text forms) it is checked too.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/variant.h"
#include "tests/support/error_kinds.h"
#include "tests/support/same_value.h"

namespace {

using expr::Variant;
using expr::VarKind;
using expr::test::SameValue;
using Int128 = __int128;

// Prints the step and the fault to stderr and aborts, so the fuzzer records the input as a crash.
[[noreturn]] void Fail(const char* step, const std::string& fault) {
  std::fprintf(stderr, "fuzz_variant: %s: %s\n", step, fault.c_str());
  std::abort();
}

// Gives the kind name and then the value, in a form that separates what the checks compare:
// integers exactly, doubles with 17 significant digits so that neighbouring doubles print
// differently, and strings in quotes. Any other kind gives its name alone.
std::string Describe(const Variant& v) {
  std::string s = expr::VarKindName(v.Kind());
  switch (v.Kind()) {
    case VarKind::Byte:
    case VarKind::Integer:
    case VarKind::LongWord:
    case VarKind::Int64:
      return s + " " + std::to_string(v.IntValue());
    case VarKind::Double:
    case VarKind::Date: {
      char buf[64];
      std::snprintf(buf, sizeof buf, " %.17g", v.DoubleValue());
      return s + buf;
    }
    case VarKind::String:
      return s + " \"" + v.StringValue() + "\"";
    default:
      return s;
  }
}

// What a guarded operation did. raised is set only for a value-type error whose message the rules
// allow, and that message is kept for checks that demand one error in particular.
struct Outcome {
  bool raised = false;
  std::string message;
};

// Runs one operation; a value-type error with a rules' message is an outcome,
// anything else that escapes is a finding.
template <class Work>
Outcome Run(const char* step, Work&& work) {
  try {
    work();
    return {};
  } catch (const expr::EVariantError& e) {
    if (!expr::checks::IsVariantErrorMessage(e.Message()))
      Fail(step, "error with a message outside the rules: " + e.Message());
    // The message is passed on so that a check can require a specific error, such as "Arithmetic
    // overflow".
    return {true, e.Message()};
  } catch (const std::exception& e) {
    Fail(step, std::string("foreign exception: ") + e.what());
  } catch (...) {
    Fail(step, "unknown exception");
  }
}

// The four integer kinds. Empty is not one of them, even though AsExactInteger counts it as 0;
// CheckDivMod relies on this to leave Empty operands to its looser check.
bool IsIntegerKind(VarKind k) {
  return k == VarKind::Byte || k == VarKind::Integer || k == VarKind::LongWord ||
         k == VarKind::Int64;
}

// ---- making values ----

constexpr std::array<int64_t, 16> kInts = {0,          1,           -1,         2,
                                           127,        128,         255,        256,
                                           65536,      1 << 30,     2147483647, -2147483647 - 1,
                                           2147483646, -2147483647, 4294967295, 1000000007};
// The Int64 extremes, the values just inside them, and plus or minus 2^32. They are used only for
// the Int64 kind and overflow every narrower kind.
constexpr std::array<int64_t, 6> kInt64s = {std::numeric_limits<int64_t>::max(),
                                            std::numeric_limits<int64_t>::min(),
                                            std::numeric_limits<int64_t>::max() - 1,
                                            std::numeric_limits<int64_t>::min() + 1,
                                            int64_t{1} << 32,
                                            -(int64_t{1} << 32)};
// Halves that show rounding to even, values just past the 32-bit range, the 64-bit limits, the
// largest and smallest magnitudes, both infinities, NaN and negative zero.
constexpr std::array<double, 20> kDoubles = {0.0,
                                             -0.0,
                                             0.5,
                                             1.5,
                                             2.5,
                                             -2.5,
                                             0.1,
                                             3.5,
                                             1e20,
                                             -1e20,
                                             2147483647.5,
                                             -2147483648.5,
                                             9223372036854775807.0,
                                             -9223372036854775808.0,
                                             1e308,
                                             5e-324,
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN(),
                                             45000.75};
// Texts at the edges of reading a number: blanks around digits, signs, $ hex forms, values just
// past the 32- and 64-bit ranges, exponents past the double range, a comma, nan and inf, and
// non-ASCII bytes.
constexpr std::array<const char*, 22> kTexts = {"",
                                                "0",
                                                "12",
                                                " 7 ",
                                                "-5",
                                                "+5",
                                                "$FF",
                                                "$ffffffff",
                                                "$8000000000000000",
                                                "2147483648",
                                                "9223372036854775807",
                                                "9223372036854775808",
                                                "-9223372036854775808",
                                                "1e308",
                                                "1e309",
                                                "3.5",
                                                "2.5E1",
                                                "abc",
                                                "1,5",
                                                "nan",
                                                "inf",
                                                "\xB4\xF3\xD3\xDA"};

// Half the time a boundary from kInts, otherwise any 64-bit value. Callers cast the result to
// narrower kinds, so boundaries wrap: 256 becomes Byte 0.
int64_t PickInt(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? kInts[in.ConsumeIntegralInRange<size_t>(0, kInts.size() - 1)]
                          : in.ConsumeIntegral<int64_t>();
}

// Either a listed special value or a double built from 64 arbitrary bits, so subnormals, NaNs with
// payloads and every exponent all occur.
double PickDouble(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kDoubles[in.ConsumeIntegralInRange<size_t>(0, kDoubles.size() - 1)];
  const uint64_t bits = in.ConsumeIntegral<uint64_t>();
  double d;
  // memcpy reads the bits as a double without breaking the aliasing rules that a pointer cast
  // would.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Draws from one of three sources: a listed edge case, up to 24 characters from those that a
// number's text can use (so many candidates almost parse), or raw bytes up to 32 long.
std::string PickText(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return kTexts[in.ConsumeIntegralInRange<size_t>(0, kTexts.size() - 1)];
    case 1: {
      static constexpr char kAlphabet[] = " +-$0123456789abcdefABCDEF.eE";
      std::string s;
      const size_t n = in.ConsumeIntegralInRange<size_t>(0, 24);
      for (size_t i = 0; i < n; ++i)
        s += kAlphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet - 2)];
      return s;
    }
    default:
      return in.ConsumeRandomLengthString(32);
  }
}

// Draws a kind from 0..9 and then a value for it. Kind 9 makes an array of 0..3 items, each made
// recursively. At depth 2 it makes an Integer instead, so arrays nest at most two levels deep.
Variant MakeValue(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return Variant();
    case 1:
      return Variant::MakeNull();
    case 2:
      return Variant::FromByte(static_cast<uint8_t>(PickInt(in)));
    case 3:
      return Variant::FromInt(static_cast<int32_t>(PickInt(in)));
    case 4:
      return Variant::FromLongWord(static_cast<uint32_t>(PickInt(in)));
    case 5:
      return Variant::FromInt64(
          in.ConsumeBool() ? kInt64s[in.ConsumeIntegralInRange<size_t>(0, kInt64s.size() - 1)]
                           : PickInt(in));
    case 6:
      return Variant::FromDouble(PickDouble(in));
    case 7:
      return Variant::FromDate(PickDouble(in));
    case 8:
      return Variant::FromString(PickText(in));
    default: {
      if (depth >= 2) return Variant::FromInt(static_cast<int32_t>(PickInt(in)));
      expr::VariantArray array;
      const int32_t n = in.ConsumeIntegralInRange<int32_t>(0, 3);
      switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:  // the extreme bounds whose high bound (low + count - 1) still fits
          // An empty array's high bound is low - 1, which would wrap below INT32_MIN, so the low
          // bound moves up by one: n = 0 gives low INT32_MIN + 1 and high INT32_MIN.
          array.LowBound = std::numeric_limits<int32_t>::min() + (n == 0 ? 1 : 0);
          break;
        case 1:
          // This puts the high bound exactly at INT32_MAX: n = 3 gives low INT32_MAX - 2. An empty
          // array gets low INT32_MAX and high INT32_MAX - 1.
          array.LowBound = std::numeric_limits<int32_t>::max() - (n > 0 ? n - 1 : 0);
          break;
        default:
          // Small bounds around zero, negative ones included.
          array.LowBound = in.ConsumeIntegralInRange<int32_t>(-3, 3);
      }
      for (int32_t i = 0; i < n; ++i)
        array.Items.push_back(MakeValue(in, depth + 1));
      return Variant::FromArray(std::move(array));
    }
  }
}

// ---- expectations ----

// The integer value of an integer kind, with Empty as 0 where the rules count it so.
bool AsExactInteger(const Variant& v, Int128& out) {
  if (IsIntegerKind(v.Kind())) {
    out = v.IntValue();
    return true;
  }
  // Empty counts as 0 here. Checks that must not treat it so test IsIntegerKind first.
  if (v.IsEmpty()) {
    out = 0;
    return true;
  }
  return false;
}

// Integer results: Integer when the value fits 32 bits and no operand is
// Int64, else Int64 when it fits, else "Arithmetic overflow".
void ExpectInteger(const char* step, const Variant& a, const Variant& b, Int128 exact,
                   const Outcome& got, const Variant& result) {
  const bool anyInt64 = a.Kind() == VarKind::Int64 || b.Kind() == VarKind::Int64;
  const std::string args = Describe(a) + ", " + Describe(b);
  // Int128 holds any sum, difference or product of two 64-bit values exactly, so overflow shows up
  // as a value outside the 64-bit range instead of a wrapped one: INT64_MAX + 1 lies outside it
  // and must raise.
  if (exact > std::numeric_limits<int64_t>::max() || exact < std::numeric_limits<int64_t>::min()) {
    if (!got.raised || got.message != "Arithmetic overflow")
      Fail(step, args + ": overflow not raised");
    return;
  }
  if (got.raised) Fail(step, args + ": raised " + got.message);
  // An Int64 operand keeps the result Int64 even when it is small, so Int64 2 + Integer 3 gives
  // Int64 5. A LongWord operand widens only when the value needs it: LongWord 4294967295 + Integer
  // 1 goes past 32 bits and becomes Int64.
  const bool small = exact >= std::numeric_limits<int32_t>::min() &&
                     exact <= std::numeric_limits<int32_t>::max() && !anyInt64;
  const VarKind kind = small ? VarKind::Integer : VarKind::Int64;
  if (result.Kind() != kind || result.IntValue() != static_cast<int64_t>(exact))
    Fail(step, args + ": gave " + Describe(result));
}

// Null and Array come first in every arithmetic rule; returns true when they decided.
bool NullOrArray(const char* step, const Variant& a, const Variant& b, const Outcome& got,
                 const Variant& result) {
  const bool anyNull = a.IsNull() || b.IsNull();
  const bool anyArray = a.IsArray() || b.IsArray();
  if (anyArray && anyNull) return true;  // either rule may come first
  if (anyArray) {
    if (!got.raised) Fail(step, "array operand gave " + Describe(result));
    return true;
  }
  // Null spreads through arithmetic: any non-array operation with a Null operand gives Null and
  // raises nothing.
  if (anyNull) {
    if (got.raised || !result.IsNull())
      Fail(step, "Null operand gave " + (got.raised ? got.message : Describe(result)));
    return true;
  }
  return false;
}

// A raised error passes without any check of which error it was; only a value has to be one of the
// listed kinds.
void ExpectKindIn(const char* step, const Variant& a, const Variant& b, const Outcome& got,
                  const Variant& result, std::initializer_list<VarKind> kinds) {
  if (got.raised) return;
  for (VarKind k : kinds) {
    if (result.Kind() == k) return;
  }
  Fail(step, Describe(a) + ", " + Describe(b) + ": gave " + Describe(result));
}

// op indexes kSteps: 0 is add, 1 subtract, 2 multiply. The rules are tried in order, and each
// returns once it decides: Null or Array, joining strings (add only), Empty with Empty, Empty with
// a string (add only), exact integer arithmetic, and last a kind check alone for mixes with
// doubles, dates or strings.
void CheckAddSubMul(int op, const Variant& a, const Variant& b, const Outcome& got,
                    const Variant& result) {
  static constexpr const char* kSteps[] = {"VarAdd", "VarSub", "VarMul"};
  const char* step = kSteps[op];
  if (NullOrArray(step, a, b, got, result)) return;
  if (op == 0 && a.IsString() && b.IsString()) {
    if (got.raised || !result.IsString() ||
        result.StringValue() != a.StringValue() + b.StringValue())
      Fail(step, "joining two strings gave " + (got.raised ? got.message : Describe(result)));
    return;
  }
  // Empty with Empty stays Empty for all three operations; it does not become 0.
  if (a.IsEmpty() && b.IsEmpty()) {
    if (got.raised || !result.IsEmpty()) Fail(step, "Empty with Empty is not Empty");
    return;
  }
  // Empty is the identity for joining: Empty + "ab" gives "ab" whichever side it is on.
  if (op == 0 && (a.IsEmpty() || b.IsEmpty()) && (a.IsString() || b.IsString())) {
    const Variant& s = a.IsString() ? a : b;
    if (got.raised || !SameValue(result, s)) Fail(step, "Empty + String is not the String");
    return;
  }
  Int128 x, y;
  // Integers and Empty combine exactly: Empty + Integer 7 is checked as 0 + 7 and must give
  // Integer 7.
  if (AsExactInteger(a, x) && AsExactInteger(b, y)) {
    const Int128 exact = op == 0 ? x + y : op == 1 ? x - y : x * y;
    ExpectInteger(step, a, b, exact, got, result);
    return;
  }
  ExpectKindIn(step, a, b, got, result,
               {VarKind::Integer, VarKind::Int64, VarKind::Double, VarKind::Date});
}

// Exact checks apply only when both operands are of an integer kind. Once IsIntegerKind holds,
// AsExactInteger cannot fail. Empty is kept out, so Empty div 3 only has to give an integer kind
// or raise.
void CheckDivMod(bool isMod, const Variant& a, const Variant& b, const Outcome& got,
                 const Variant& result) {
  const char* step = isMod ? "VarMod" : "VarIntDiv";
  if (NullOrArray(step, a, b, got, result)) return;
  Int128 x, y;
  if (IsIntegerKind(a.Kind()) && IsIntegerKind(b.Kind()) && AsExactInteger(a, x) &&
      AsExactInteger(b, y)) {
    if (y == 0) {
      if (!got.raised || got.message != "Division by zero")
        Fail(step, Describe(a) + " by zero: " + (got.raised ? got.message : Describe(result)));
      return;
    }
    // C++ division truncates toward zero, and % takes the sign of the dividend: -7 div 2 expects
    // -3 and -7 mod 2 expects -1. INT64_MIN div -1 is 2^63, for which ExpectInteger expects an
    // overflow.
    ExpectInteger(step, a, b, isMod ? x % y : x / y, got, result);
    return;
  }
  ExpectKindIn(step, a, b, got, result, {VarKind::Integer, VarKind::Int64});
}

// Float division gives only Double. The exact quotient is checked only when both operands are
// integers, as the quotient of their doubles: Integer 1 / Integer 4 must give Double 0.25.
void CheckFloatDiv(const Variant& a, const Variant& b, const Outcome& got, const Variant& result) {
  const char* step = "VarFloatDiv";
  if (NullOrArray(step, a, b, got, result)) return;
  ExpectKindIn(step, a, b, got, result, {VarKind::Double});
  if (IsIntegerKind(a.Kind()) && IsIntegerKind(b.Kind())) {
    // An integer zero divisor must raise "Division by zero" and must not give an infinity.
    if (b.IntValue() == 0) {
      if (!got.raised || got.message != "Division by zero") Fail(step, "division by zero passed");
    } else if (got.raised || result.DoubleValue() != static_cast<double>(a.IntValue()) /
                                                         static_cast<double>(b.IntValue())) {
      Fail(step, Describe(a) + " / " + Describe(b) + ": " +
                     (got.raised ? got.message : Describe(result)));
    }
  }
}

// Or of two Bytes stays Byte: 0x0F or 0xF0 gives Byte 255. Other integer pairs follow
// ExpectInteger's width rule, with the bitwise or as the exact value.
void CheckOr(const Variant& a, const Variant& b, const Outcome& got, const Variant& result) {
  const char* step = "VarOr";
  if (NullOrArray(step, a, b, got, result)) return;
  if (a.Kind() == VarKind::Byte && b.Kind() == VarKind::Byte) {
    if (got.raised || result.Kind() != VarKind::Byte ||
        result.IntValue() != (a.IntValue() | b.IntValue()))
      Fail(step, "Byte or Byte gave " + (got.raised ? got.message : Describe(result)));
    return;
  }
  if (IsIntegerKind(a.Kind()) && IsIntegerKind(b.Kind())) {
    // The or of two 64-bit values is itself 64-bit, so this never expects an overflow.
    ExpectInteger(step, a, b, a.IntValue() | b.IntValue(), got, result);
    return;
  }
  ExpectKindIn(step, a, b, got, result, {VarKind::Byte, VarKind::Integer, VarKind::Int64});
}

void CheckNeg(const Variant& a, const Outcome& got, const Variant& result) {
  const char* step = "VarNeg";
  const std::string gave = got.raised ? got.message : Describe(result);
  switch (a.Kind()) {
    case VarKind::Empty:
    case VarKind::Null:
      if (got.raised || result.Kind() != a.Kind()) Fail(step, Describe(a) + " gave " + gave);
      return;
    case VarKind::Byte:
    case VarKind::Integer:
    case VarKind::LongWord:
    case VarKind::Int64: {
      // The negation is done in Int128 so that -INT64_MIN, which is 2^63, can be held and
      // ExpectInteger can demand an overflow for it.
      const Int128 exact = -Int128{a.IntValue()};
      // Int64 stays Int64; passing it as both operands keeps anyInt64 set. LongWord always becomes
      // Int64, even for 0. Byte and Integer follow the 32-bit rule, with Empty as the second
      // operand, so Integer INT32_MIN negated gives Int64 2147483648.
      if (a.Kind() == VarKind::Int64) {
        ExpectInteger(step, a, a, exact, got, result);
      } else if (a.Kind() == VarKind::LongWord) {
        if (got.raised || result.Kind() != VarKind::Int64 || result.IntValue() != exact)
          Fail(step, Describe(a) + " gave " + gave);
      } else {
        ExpectInteger(step, a, Variant(), exact, got, result);
      }
      return;
    }
    case VarKind::Double:
    case VarKind::Date: {
      const double want = -a.DoubleValue();
      // NaN never equals itself, so a NaN result is matched with isnan. The == test also lets 0.0
      // and -0.0 match. The kind must stay Double or Date.
      if (got.raised || result.Kind() != a.Kind() ||
          !(result.DoubleValue() == want || (std::isnan(want) && std::isnan(result.DoubleValue()))))
        Fail(step, Describe(a) + " gave " + gave);
      return;
    }
    case VarKind::String:
      // A string's negation is whatever number it reads as, or an error.
      ExpectKindIn(step, a, a, got, result, {VarKind::Integer, VarKind::Int64, VarKind::Double});
      return;
    case VarKind::Array:
      if (!got.raised) Fail(step, "Array gave " + gave);
      return;
  }
}

// Runs both operations in both orders before deciding anything, so each rule can look at every
// answer: eq against eqBack for symmetry, and lt against gt (VarLess with its operands swapped)
// for a consistent order.
void CheckCompare(const Variant& a, const Variant& b) {
  const char* step = "compare";
  bool eq = false, lt = false, gt = false, eqBack = false;
  const Outcome oEq = Run(step, [&] { eq = expr::VarEqual(a, b); });
  const Outcome oLt = Run(step, [&] { lt = expr::VarLess(a, b); });
  const Outcome oGt = Run(step, [&] { gt = expr::VarLess(b, a); });
  const Outcome oEqBack = Run(step, [&] { eqBack = expr::VarEqual(b, a); });
  const std::string args = Describe(a) + ", " + Describe(b);
  const bool anyNull = a.IsNull() || b.IsNull();
  // With an array and no Null, both equality and less-than must raise. When a Null is also
  // present, the outcome is not checked.
  if (a.IsArray() || b.IsArray()) {
    if (!anyNull && (!oEq.raised || !oLt.raised)) Fail(step, args + ": array compared");
    return;
  }
  // Null orders before every other value and equals only Null: Null < 5 is true, and 5 < Null is
  // false.
  if (anyNull) {
    if (oEq.raised || oLt.raised || oGt.raised) Fail(step, args + ": Null comparison raised");
    if (eq != (a.IsNull() && b.IsNull()) || lt != (a.IsNull() && !b.IsNull()) ||
        gt != (b.IsNull() && !a.IsNull()))
      Fail(step, args + ": Null does not order first");
    return;
  }
  Int128 x, y;
  // Integers and Empty compare as exact numbers, so Empty equals Integer 0 and Int64 -1 is below
  // LongWord 4294967295.
  if (AsExactInteger(a, x) && AsExactInteger(b, y)) {
    if (oEq.raised || oLt.raised || oGt.raised || eq != (x == y) || lt != (x < y) || gt != (y < x))
      Fail(step, args + ": wrong integer comparison");
    return;
  }
  // A string against a string or Empty compares bytewise in std::string order, with Empty as the
  // empty string, so "10" < "9" holds.
  if ((a.IsString() || a.IsEmpty()) && (b.IsString() || b.IsEmpty())) {
    const std::string s = a.IsString() ? a.StringValue() : "";
    const std::string t = b.IsString() ? b.StringValue() : "";
    if (oEq.raised || oLt.raised || oGt.raised || eq != (s == t) || lt != (s < t) || gt != (t < s))
      Fail(step, args + ": wrong text comparison");
    return;
  }
  // Mixed kinds (doubles, dates, or strings against numbers) have no exact expected answer. Only
  // the laws of any order are checked: equality is symmetric, no pair is less both ways, and no
  // pair is both equal and less.
  if (oEq.raised != oEqBack.raised || (!oEq.raised && eq != eqBack))
    Fail(step, args + ": equality is not symmetric");
  if (!oLt.raised && !oGt.raised && lt && gt) Fail(step, args + ": each less than the other");
  if (!oEq.raised && eq && ((!oLt.raised && lt) || (!oGt.raised && gt)))
    Fail(step, args + ": equal and less at once");
}

// The nearest integer, halves to even, when it lies in [lo, hi].
bool RoundsInto(double d, double lo, double hiExclusive, Int128& out) {
  // nearbyint uses the current rounding mode, which is to nearest with halves to even by default:
  // 2.5 gives 2 and -2.5 gives -2. The upper bound itself falls outside, so 2^31 does not fit 32
  // bits.
  if (!std::isfinite(d)) return false;
  const double r = std::nearbyint(d);
  if (r < lo || r >= hiExclusive) return false;
  out = static_cast<Int128>(r);
  return true;
}

// Tries every conversion of one value, each guarded, and then checks the results together by kind:
// Null, agreement among the text forms, arrays, exact integers, doubles and strings.
void CheckConversions(const Variant& a, FuzzedDataProvider& in) {
  const char* step = "conversion";
  const std::string arg = Describe(a);
  int32_t i32 = 0;
  int64_t i64 = 0;
  double dbl = 0;
  // appended starts as "x" so that AppendText can be seen to add after existing text and not
  // replace it.
  std::string text, withDefault, appended = "x";
  const Outcome o32 = Run(step, [&] { i32 = a.AsInt32(); });
  const Outcome o64 = Run(step, [&] { i64 = a.AsInt64(); });
  const Outcome oD = Run(step, [&] { dbl = a.AsDouble(); });
  const Outcome oS = Run(step, [&] { text = a.AsString(); });
  // The default is drawn from the input, so a Null is tested against varied defaults.
  const std::string fallback = PickText(in);
  const Outcome oDef = Run(step, [&] { withDefault = a.AsString(fallback); });
  const Outcome oApp = Run(step, [&] { a.AppendText(appended); });

  // A Null converts to nothing, except AsString with a default, which returns that default.
  if (a.IsNull()) {
    if (!o32.raised || !o64.raised || !oD.raised || !oS.raised || !oApp.raised)
      Fail(step, "Null converted without an error");
    if (oDef.raised || withDefault != fallback) Fail(step, "Null did not give the default text");
    return;
  }
  // On every non-Null value, the defaulted text form and AppendText must agree with AsString,
  // whether it raises or not.
  if (oDef.raised != oS.raised || (!oS.raised && withDefault != text))
    Fail(step, arg + ": text form with a default differs");
  if (oApp.raised != oS.raised || (!oS.raised && appended != "x" + text))
    Fail(step, arg + ": appended text differs from the text form");
  if (a.IsArray()) {
    if (!o32.raised || !o64.raised || !oD.raised || !oS.raised)
      Fail(step, "Array converted without an error");
    return;
  }
  Int128 exact = 0;
  bool known = false;
  // 2^31 and 2^63 as doubles, the exclusive upper ends of the 32- and 64-bit ranges.
  const double two31 = 2147483648.0, two63 = 9223372036854775808.0;
  if (AsExactInteger(a, exact)) {
    known = true;
    if (oD.raised || dbl != static_cast<double>(exact)) Fail(step, arg + ": wrong double");
    // Empty's text form is the empty string; an integer's is its decimal digits, so Byte 255 gives
    // "255".
    const std::string want = a.IsEmpty() ? "" : std::to_string(a.IntValue());
    if (oS.raised || text != want) Fail(step, arg + ": text form \"" + text + "\"");
  } else if (a.Kind() == VarKind::Double || a.Kind() == VarKind::Date) {
    const double d = a.DoubleValue();
    if (oD.raised || !(dbl == d || (std::isnan(d) && std::isnan(dbl))))
      Fail(step, arg + ": wrong double");
    Int128 r;
    // A double must convert to a given width exactly when its rounded value fits. 2147483647.5
    // rounds to the even 2147483648, which fits 64 bits but not 32, so AsInt32 must raise and
    // AsInt64 must give 2147483648.
    const bool fits64 = RoundsInto(d, -two63, two63, r);
    const bool fits32 = RoundsInto(d, -two31, two31, r);
    // raised == fits means it raised where the value fits, or succeeded where it does not; both
    // are wrong.
    if (o64.raised == fits64 || o32.raised == fits32)
      Fail(step, arg + ": range of the integer conversion");
    if (fits64 && i64 != r) Fail(step, arg + ": rounded to " + std::to_string(i64));
    if (fits32 && i32 != r) Fail(step, arg + ": rounded to " + std::to_string(i32));
    // Only a finite Double has a fixed text form here, 15 significant digits as %.15g, so 0.1
    // gives "0.1". Dates, infinities and NaN are checked only against the other text forms.
    if (a.Kind() == VarKind::Double && std::isfinite(d)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      if (oS.raised || text != buf) Fail(step, arg + ": text form \"" + text + "\"");
    }
  } else if (a.IsString()) {
    // A string's text form is the string itself.
    if (oS.raised || text != a.StringValue()) Fail(step, "a string's text form differs");
  }
  // An exact integer, Empty as 0 included, must always convert to Int64, and to Int32 only inside
  // its range: LongWord 4294967295 raises in AsInt32.
  if (known) {
    const bool fits32 = exact >= std::numeric_limits<int32_t>::min() &&
                        exact <= std::numeric_limits<int32_t>::max();
    if (o32.raised == fits32 || (fits32 && i32 != exact)) Fail(step, arg + ": AsInt32");
    if (o64.raised || i64 != exact) Fail(step, arg + ": AsInt64");
  }
  // A number read from text converts the same way whichever width is asked for.
  if (a.IsString() && !o32.raised && (o64.raised || i64 != i32))
    Fail(step, arg + ": AsInt32 and AsInt64 disagree");
}

// Reads the bounds, then one element at an index picked from: either bound, either int32 extreme,
// or a few steps around the low bound, which includes indexes just outside the array.
void CheckArrayAccess(const Variant& a, FuzzedDataProvider& in) {
  const char* step = "array access";
  int32_t low = 0, high = 0;
  const Outcome oLow = Run(step, [&] { low = a.ArrayLowBound(); });
  const Outcome oHigh = Run(step, [&] { high = a.ArrayHighBound(); });
  int32_t index = 0;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      index = low;
      break;
    case 1:
      index = high;
      break;
    case 2:
      index = in.ConsumeBool() ? std::numeric_limits<int32_t>::max()
                               : std::numeric_limits<int32_t>::min();
      break;
    default:
      // The offset is added in 64 bits and then cast back to int32, which wraps modulo 2^32, so
      // low INT32_MAX plus 4 becomes a negative index.
      index = static_cast<int32_t>(low + in.ConsumeIntegralInRange<int64_t>(-2, 4));
  }
  Variant element;
  const Outcome oElem = Run(step, [&] { element = a.ArrayElement(index); });
  if (!a.IsArray()) {
    if (!oLow.raised || !oHigh.raised || !oElem.raised) Fail(step, "a non-array has bounds");
    return;
  }
  if (oLow.raised || oHigh.raised) Fail(step, "an array has no bounds");
  // The bounds are compared in 64 bits. An empty array has high = low - 1, so every index is
  // outside it.
  const bool inside = int64_t{index} >= low && int64_t{index} <= high;
  if (inside == oElem.raised)
    Fail(step, "index " + std::to_string(index) + " of " + std::to_string(low) + ".." +
                   std::to_string(high) + (inside ? " raised" : " was read"));
  // An index outside the bounds must give this one message of the rules, not just any value-type
  // error.
  if (!inside && oElem.message != "Invalid variant operation")
    Fail(step, "index outside the bounds: " + oElem.message);
}

// Checks copying, moving and self-assignment against a snapshot of reg. Then, for a string only,
// it sets reg from a view of its own text; that is the only step that changes reg, leaving the
// same text with its first from bytes removed.
void CheckCopies(Variant& reg, FuzzedDataProvider& in) {
  const char* step = "copy";
  const Variant original = reg;
  if (!SameValue(original, reg)) Fail(step, "a copy differs from its source");
  Variant copy = reg;
  // Writing to the copy must leave reg alone, so a copy shares no state that a write can reach.
  copy.SetInt(5);
  if (!SameValue(original, reg)) Fail(step, "changing a copy changed its source");
  Variant moved = Variant(reg);
  Variant target = std::move(moved);
  if (!SameValue(original, target)) Fail(step, "a moved value differs");
  Variant& alias = target;
  // alias refers to target, so this is a self-assignment.
  target = alias;
  if (!SameValue(original, target)) Fail(step, "self-assignment changed the value");
  if (reg.IsString()) {
    // Setting a string from a slice of itself must read the slice before reusing the buffer.
    const std::string before = reg.StringValue();
    // from may equal the size, which gives an empty slice at the end.
    const size_t from = in.ConsumeIntegralInRange<size_t>(0, before.size());
    reg.SetString(std::string_view(reg.StringValue()).substr(from));
    if (!reg.IsString() || reg.StringValue() != before.substr(from))
      Fail(step, "SetString from a slice of itself");
  }
}

}  // namespace

// Runs up to 256 steps while input remains. Each step draws an operation from 0..13 and three
// registers, which may be the same, so out can alias a or b. Registers start default-constructed
// and change only through case 0, the operations' results, and CheckCopies' SetString.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::array<Variant, 8> regs;
  for (int steps = 0; steps < 256 && in.remaining_bytes() > 0; ++steps) {
    const int op = in.ConsumeIntegralInRange<int>(0, 13);
    Variant& a = regs[in.ConsumeIntegralInRange<size_t>(0, regs.size() - 1)];
    Variant& b = regs[in.ConsumeIntegralInRange<size_t>(0, regs.size() - 1)];
    Variant& out = regs[in.ConsumeIntegralInRange<size_t>(0, regs.size() - 1)];
    // The result may be the same object as an operand, so expectations use copies.
    const Variant x = a, y = b;
    Outcome got;
    switch (op) {
      case 0:
        // The only case that loads new values; every other case works on what the registers
        // already hold.
        out = MakeValue(in, 0);
        break;
      case 1:
        got = Run("VarAdd", [&] { expr::VarAdd(a, b, out); });
        CheckAddSubMul(0, x, y, got, out);
        break;
      case 2:
        got = Run("VarSub", [&] { expr::VarSub(a, b, out); });
        CheckAddSubMul(1, x, y, got, out);
        break;
      case 3:
        got = Run("VarMul", [&] { expr::VarMul(a, b, out); });
        CheckAddSubMul(2, x, y, got, out);
        break;
      case 4:
        got = Run("VarIntDiv", [&] { expr::VarIntDiv(a, b, out); });
        CheckDivMod(false, x, y, got, out);
        break;
      case 5:
        got = Run("VarMod", [&] { expr::VarMod(a, b, out); });
        CheckDivMod(true, x, y, got, out);
        break;
      case 6:
        got = Run("VarFloatDiv", [&] { expr::VarFloatDiv(a, b, out); });
        CheckFloatDiv(x, y, got, out);
        break;
      case 7:
        got = Run("VarOr", [&] { expr::VarOr(a, b, out); });
        CheckOr(x, y, got, out);
        break;
      case 8:
        got = Run("VarNeg", [&] { expr::VarNeg(a, out); });
        CheckNeg(x, got, out);
        break;
      case 9:
        // The comparison, conversion and array checks work on copies, so they leave every register
        // unchanged.
        CheckCompare(x, y);
        break;
      case 10:
        CheckConversions(x, in);
        break;
      case 11:
        CheckArrayAccess(x, in);
        break;
      case 12:
        // Gets the register itself, because its SetString step has to act on a value that owns the
        // text it slices.
        CheckCopies(a, in);
        break;
      default: {
        // The convenience operator is the same operation as VarAdd.
        Variant sum;
        // Compared against VarAdd run on the copies x and y, since out may alias a or b. When
        // operator+ raises, nothing is compared.
        const Outcome o = Run("operator+", [&] { sum = a + b; });
        if (!o.raised) {
          const Outcome direct = Run("VarAdd", [&] { expr::VarAdd(x, y, out); });
          if (direct.raised || !SameValue(sum, out)) Fail("operator+", "differs from VarAdd");
        }
      }
    }
    // Joining a string with itself doubles it; keep the program's memory small.
    for (Variant& v : regs) {
      // With each string held to 4096 bytes, joining two of them gives at most 8192 bytes before
      // the next clip.
      if (v.IsString() && v.StringValue().size() > 4096) v.Clear();
    }
  }
  return 0;
}
