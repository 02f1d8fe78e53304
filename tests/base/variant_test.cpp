/*
 * Tests the Variant value type: arithmetic through the Var* functions, conversion to numbers and
 * text, comparison across kinds, arrays, and copy, move and reset. Table rows are turned into
 * Variants by V, from a spelling of kind letter and value. They are run through Apply, which maps
 * an operator character to the matching Var* call writing into an out parameter. Outcome and
 * Describe then fold either the result or a thrown EVariantError into one string, so each case
 * compares a single line of text. Nothing is shared between tests apart from these helpers.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "base/textconv.h"

namespace expr {
namespace {

// A value from a short spelling, so that tables of cases stay readable:
// "empty", "null", "array", or a kind letter and the value: b:1 (Byte),
// i:5 (Integer), w:7 (LongWord), l:5 (Int64), d:0.5 (Double), t:45000.5
// (Date), s:text (String).
Variant V(std::string_view spelling) {
  // The default-constructed Variant is the value the tables call Empty, as the IsEmpty checks
  // below rely on.
  if (spelling == "empty") return Variant();
  if (spelling == "null") return Variant::MakeNull();
  // One Integer element with the low bound left as VariantArray sets it; the tables use this only
  // to check that arrays are refused.
  if (spelling == "array") {
    VariantArray array;
    array.Items.push_back(Variant::FromInt(1));
    return Variant::FromArray(std::move(array));
  }
  // Skips the kind letter and colon, so "i:5" gives "5" and "s:" gives an empty String; a spelling
  // shorter than two characters would make substr throw std::out_of_range.
  const std::string_view text = spelling.substr(2);
  int64_t i = 0;
  double d = 0;
  switch (spelling[0]) {
    case 's':
      return Variant::FromString(text);
    case 'd':
    case 't':
      // Both Double and Date read their text as a real; a bad spelling fails the test but still
      // returns a value built from 0.
      EXPECT_TRUE(TryStrToFloat(text, d)) << spelling;
      return spelling[0] == 'd' ? Variant::FromDouble(d) : Variant::FromDate(d);
    default:
      // Every integer kind is read as Int64 and then narrowed by static_cast with no range check,
      // so each table spelling must already fit its kind, e.g. "w:4000000000" fits uint32_t.
      EXPECT_TRUE(TryStrToInt64(text, i)) << spelling;
      switch (spelling[0]) {
        case 'b':
          return Variant::FromByte(static_cast<uint8_t>(i));
        case 'i':
          return Variant::FromInt(static_cast<int32_t>(i));
        case 'w':
          return Variant::FromLongWord(static_cast<uint32_t>(i));
        // Any other letter, 'l' included, gives an Int64.
        default:
          return Variant::FromInt64(i);
      }
  }
}

// "Kind text" for a value, "Null" and "Empty" for those.
std::string Describe(const Variant& v) {
  // Null, Empty and Array are named by kind alone because AsString throws for Null and Array, as
  // the conversion table shows.
  if (v.IsNull() || v.IsEmpty() || v.IsArray()) return VarKindName(v.Kind());
  return std::string(VarKindName(v.Kind())) + " " + v.AsString();
}

// Runs an operation and describes its result, or "error: <message>".
template <typename F>
std::string Outcome(F operation) {
  // Only EVariantError becomes an "error: " text; any other exception escapes and fails the test.
  try {
    return Describe(operation());
  } catch (const EVariantError& e) {
    return std::string("error: ") + e.what();
  }
}

Variant Apply(char op, const Variant& a, const Variant& b) {
  // r starts Empty, so an operator character not listed below returns Empty.
  Variant r;
  switch (op) {
    case '+':
      VarAdd(a, b, r);
      break;
    case '-':
      VarSub(a, b, r);
      break;
    case '*':
      VarMul(a, b, r);
      break;
    case '\\':
      VarIntDiv(a, b, r);
      break;
    case '%':
      VarMod(a, b, r);
      break;
    case '/':
      VarFloatDiv(a, b, r);
      break;
    case '|':
      VarOr(a, b, r);
      break;
    // Negation is unary: b is ignored, and the caller passes an Empty b.
    case 'n':
      VarNeg(a, r);
      break;
  }
  return r;
}

// A String that cannot be read as a number names Double as the target, whichever operator or other
// operand is involved.
const char* const kConvertStringDouble =
    "error: Could not convert variant of type (String) into type (Double)";

// Each row is left spelling, operator character, right spelling and the expected Describe text or
// error message.
TEST(VariantArithmetic, KindsPromotionsAndErrors) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* expected;
  } cases[] = {
      // Integers: the exact result, Integer while it fits and no Int64 is involved.
      {"i:2", '+', "i:3", "Integer 5"},
      {"i:2147483647", '+', "i:1", "Int64 2147483648"},
      {"i:-2147483648", '-', "i:1", "Int64 -2147483649"},
      {"i:65536", '*', "i:65536", "Int64 4294967296"},
      {"b:1", '+', "b:1", "Integer 2"},
      {"l:1", '+', "i:1", "Int64 2"},
      {"w:4000000000", '-', "i:1", "Int64 3999999999"},
      {"w:7", '+', "b:1", "Integer 8"},
      {"l:9223372036854775807", '+', "i:1", "error: Arithmetic overflow"},
      {"l:-9223372036854775808", '-', "i:1", "error: Arithmetic overflow"},
      {"l:-9223372036854775808", '*', "i:-1", "error: Arithmetic overflow"},
      {"l:4294967296", '*', "l:4294967296", "error: Arithmetic overflow"},
      // Reals.
      {"i:1", '+', "d:0.5", "Double 1.5"},
      {"d:0.1", '+', "d:0.2", "Double 0.3"},
      {"d:4", '*', "i:2", "Double 8"},
      {"i:2", '-', "d:0.5", "Double 1.5"},
      {"d:0.5", '-', "i:2", "Double -1.5"},
      {"i:10", '*', "d:1e308", "error: Floating point overflow"},
      {"d:1e308", '*', "d:10", "error: Floating point overflow"},
      {"d:1e308", '+', "l:9223372036854775807", "Double 1e+308"},
      // Dates.
      {"t:45000.5", '+', "i:1", "Date 2023-03-16 12:00:00"},
      {"t:45000.5", '+', "d:0.25", "Date 2023-03-15 18:00:00"},
      {"i:1", '+', "t:45000", "Date 2023-03-16"},
      {"t:45000.5", '-', "i:1", "Date 2023-03-14 12:00:00"},
      {"t:45001", '-', "t:45000.5", "Double 0.5"},
      {"t:2", '*', "i:3", "Double 6"},
      // Strings: + joins two Strings; otherwise a String is read as a number.
      {"s:ab", '+', "s:cd", "String abcd"},
      {"s:", '+', "s:", "String "},
      {"s:3", '+', "s:4", "String 34"},
      {"s:3", '-', "s:1", "Integer 2"},
      {"s:1.5", '*', "s:2", "Double 3"},
      {"s: 12 ", '+', "i:1", "Integer 13"},
      {"s:$FF", '+', "i:1", "Integer 256"},
      {"s:-$10", '+', "i:0", "Integer -16"},
      {"s:3000000000", '+', "i:0", "Int64 3000000000"},
      {"s:1e2", '+', "i:0", "Double 100"},
      {"s:abc", '+', "i:1", kConvertStringDouble},
      {"i:1", '-', "s:", kConvertStringDouble},
      {"s:99999999999999999999", '+', "i:0", kConvertStringDouble},
      {"s:1,5", '+', "i:0", kConvertStringDouble},
      // Empty and Null.
      {"empty", '+', "empty", "Empty"},
      {"empty", '*', "empty", "Empty"},
      {"empty", '+', "s:x", "String x"},
      {"s:x", '+', "empty", "String x"},
      {"empty", '-', "s:5", "Integer -5"},
      {"empty", '+', "b:1", "Integer 1"},
      {"empty", '-', "d:1.5", "Double -1.5"},
      {"null", '+', "i:1", "Null"},
      {"s:x", '*', "null", "Null"},
      {"null", '+', "array", "Null"},
      // Arrays take part in nothing.
      {"array", '+', "i:1", "error: Invalid variant operation"},
      {"s:x", '+', "array", "error: Invalid variant operation"},

      // Integer division and modulus: truncation, sign of the dividend.
      {"i:7", '\\', "i:2", "Integer 3"},
      {"i:-7", '\\', "i:2", "Integer -3"},
      {"i:7", '%', "i:-2", "Integer 1"},
      {"i:-7", '%', "i:2", "Integer -1"},
      {"l:10", '\\', "i:3", "Int64 3"},
      {"d:7.5", '\\', "i:1", "Integer 8"},  // 7.5 rounds to even 8
      {"d:6.5", '%', "i:4", "Integer 2"},   // 6.5 rounds to even 6
      {"s:12", '\\', "s:5", "Integer 2"},
      {"empty", '\\', "i:5", "Integer 0"},
      {"i:7", '\\', "i:0", "error: Division by zero"},
      {"i:7", '%', "empty", "error: Division by zero"},
      {"i:7", '\\', "d:0.4", "error: Division by zero"},
      {"l:-9223372036854775808", '\\', "i:-1", "error: Arithmetic overflow"},
      {"l:-9223372036854775808", '%', "i:-1", "Int64 0"},
      {"i:-2147483648", '\\', "i:-1", "Int64 2147483648"},
      {"s:x", '\\', "i:1", "error: Could not convert variant of type (String) into type (Int64)"},
      {"d:1e19", '%', "i:2", "error: Could not convert variant of type (Double) into type (Int64)"},
      {"null", '%', "i:0", "Null"},
      {"i:1", '\\', "array", "error: Invalid variant operation"},

      // Real division: always a Double; a zero divisor is an error, 0 / 0 too.
      {"i:7", '/', "i:2", "Double 3.5"},
      {"i:6", '/', "i:3", "Double 2"},
      {"s:1", '/', "s:4", "Double 0.25"},
      {"i:1", '/', "i:0", "error: Division by zero"},
      {"d:0", '/', "d:0", "error: Division by zero"},
      {"d:1e300", '/', "d:1e-300", "error: Floating point overflow"},
      {"null", '/', "i:0", "Null"},

      // Bitwise or.
      {"b:1", '|', "b:0", "Byte 1"},
      {"b:1", '|', "i:2", "Integer 3"},
      {"i:5", '|', "l:2", "Int64 7"},
      {"w:4294967295", '|', "i:0", "Int64 4294967295"},
      {"s:$F0", '|', "i:15", "Integer 255"},
      {"null", '|', "b:1", "Null"},

      // Negation.
      {"empty", 'n', "", "Empty"},
      {"null", 'n', "", "Null"},
      {"b:1", 'n', "", "Integer -1"},
      {"i:5", 'n', "", "Integer -5"},
      {"i:-2147483648", 'n', "", "Int64 2147483648"},
      {"w:5", 'n', "", "Int64 -5"},
      {"l:5", 'n', "", "Int64 -5"},
      {"l:-9223372036854775808", 'n', "", "error: Arithmetic overflow"},
      {"d:2.5", 'n', "", "Double -2.5"},
      {"t:-1.5", 'n', "", "Date 1899-12-31 12:00:00"},
      {"s:7", 'n', "", "Integer -7"},
      {"s:0.5", 'n', "", "Double -0.5"},
      {"s:x", 'n', "", kConvertStringDouble},
      {"array", 'n', "", "error: Invalid variant operation"},
  };
  for (const Case& c : cases) {
    const Variant a = V(c.a);
    // The negation rows give an empty right spelling, which V must not see because substr(2) on an
    // empty view would throw.
    const Variant b = c.op == 'n' ? Variant() : V(c.b);
    // Operands are built before the lambda, so only the Var* call runs inside Outcome's try.
    EXPECT_EQ(Outcome([&] { return Apply(c.op, a, b); }), c.expected)
        << c.a << " " << c.op << " " << c.b;
  }
}

TEST(VariantArithmetic, ResultMayBeAnOperand) {
  const Variant x = Variant::FromString("xy");
  Variant a = Variant::FromString("ab");
  const Variant keep = a;
  // The result is also the left operand; "abxy" shows both operands are read before the result is
  // written.
  VarAdd(a, x, a);
  EXPECT_EQ(a.StringValue(), "abxy");
  EXPECT_EQ(keep.StringValue(), "ab");  // the copy shares nothing

  // All three arguments are one object: "abxy" + "abxy".
  VarAdd(a, a, a);
  EXPECT_EQ(a.StringValue(), "abxyabxy");

  Variant b = Variant::FromString("12");
  // Here the result aliases the right operand instead.
  VarAdd(x, b, b);
  EXPECT_EQ(b.StringValue(), "xy12");

  Variant n = Variant::FromString("40");
  // The result kind replaces the operand kind in place: "40" read as 40, plus 2, gives Integer 42.
  VarAdd(n, Variant::FromInt(2), n);  // the String is replaced by a number
  EXPECT_EQ(Describe(n), "Integer 42");
  // n - n with n as result: both operands are 42 when read, giving 0.
  VarSub(n, n, n);
  EXPECT_EQ(Describe(n), "Integer 0");

  Variant r = Variant::FromString("old text");  // a String result keeps its buffer
  VarAdd(x, x, r);
  EXPECT_EQ(r.StringValue(), "xyxy");
}

// Each row is a value spelling, the target letter and the expected text, with conversion errors
// written as "error: " plus the message.
TEST(VariantConversion, TargetsAndFailures) {
  struct Case {
    const char* value;
    char target;  // i: AsInt32, l: AsInt64, d: AsDouble, s: AsString
    const char* expected;
  } cases[] = {
      {"empty", 'i', "0"},
      {"empty", 'd', "0"},
      {"empty", 's', ""},
      {"null", 'i', "error: Could not convert variant of type (Null) into type (Integer)"},
      {"null", 'l', "error: Could not convert variant of type (Null) into type (Int64)"},
      {"null", 'd', "error: Could not convert variant of type (Null) into type (Double)"},
      {"null", 's', "error: Could not convert variant of type (Null) into type (String)"},
      {"array", 'i', "error: Could not convert variant of type (Array) into type (Integer)"},
      {"array", 's', "error: Could not convert variant of type (Array) into type (String)"},
      {"b:255", 'i', "255"},
      {"w:4294967295", 'l', "4294967295"},
      {"w:4294967295", 'i',
       "error: Could not convert variant of type (LongWord) into type (Integer)"},
      {"l:2147483648", 'i', "error: Could not convert variant of type (Int64) into type (Integer)"},
      {"l:-2147483648", 'i', "-2147483648"},
      // Reals round to the nearest integer, halves to even.
      {"d:2.5", 'i', "2"},
      {"d:3.5", 'i', "4"},
      {"d:-2.5", 'i', "-2"},
      {"d:-2.6", 'l', "-3"},
      {"d:1e10", 'l', "10000000000"},
      {"d:1e10", 'i', "error: Could not convert variant of type (Double) into type (Integer)"},
      {"d:9.3e18", 'l', "error: Could not convert variant of type (Double) into type (Int64)"},
      {"t:45000.75", 'i', "45001"},
      // Strings are read as numbers.
      {"s: 42\t", 'i', "42"},
      {"s:$7FFFFFFF", 'i', "2147483647"},
      {"s:$80000000", 'i', "error: Could not convert variant of type (String) into type (Integer)"},
      {"s:$80000000", 'l', "2147483648"},
      {"s:2.5", 'i', "2"},
      {"s:1e3", 'd', "1000"},
      {"s:", 'i', "error: Could not convert variant of type (String) into type (Integer)"},
      {"s:abc", 'd', "error: Could not convert variant of type (String) into type (Double)"},
      {"s:9223372036854775808", 'l',
       "error: Could not convert variant of type (String) into type (Int64)"},
      // Text forms.
      {"i:-17", 's', "-17"},
      {"l:-9223372036854775808", 's', "-9223372036854775808"},
      {"d:3.5", 's', "3.5"},
      {"d:1e20", 's', "1e+20"},
      {"d:0.000001", 's', "1e-06"},
      {"d:123456789012345", 's', "123456789012345"},
      {"d:1234567890123456", 's', "1.23456789012346e+15"},
      {"s:text", 's', "text"},
      {"t:45000.5", 's', "2023-03-15 12:00:00"},
      {"t:45000", 's', "2023-03-15"},
      {"t:0.75", 's', "18:00:00"},
      {"t:0", 's', "00:00:00"},
      {"t:2", 's', "1900-01-01"},
      {"t:-1.25", 's', "1899-12-29 06:00:00"},
      {"t:-693593", 's', "0001-01-01"},
      {"t:2958465.5", 's', "9999-12-31 12:00:00"},
      {"t:36526.99999999999", 's', "2000-01-02"},  // rounds up across midnight
      {"t:2958466", 's', "error: Could not convert variant of type (Date) into type (String)"},
      {"t:-693594", 's', "error: Could not convert variant of type (Date) into type (String)"},
  };
  for (const Case& c : cases) {
    const Variant v = V(c.value);
    std::string got;
    try {
      switch (c.target) {
        case 'i':
          // Integer and real results go through IntToStr and FormatG15 so that every target
          // compares as text, e.g. 1e3 as Double gives "1000".
          got = IntToStr(v.AsInt32());
          break;
        case 'l':
          got = IntToStr(v.AsInt64());
          break;
        case 'd':
          got = FormatG15(v.AsDouble());
          break;
        default:
          got = v.AsString();
          // AppendText must add exactly AsString's text after what the buffer already holds, here
          // a leading "<".
          std::string appended = "<";
          v.AppendText(appended);
          EXPECT_EQ(appended, "<" + got) << c.value;
      }
    } catch (const EVariantError& e) {
      // The same "error: " form as Outcome, so the table can hold both results and failures.
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.expected) << c.value << " as " << c.target;
  }
}

TEST(VariantConversion, TextWithDefault) {
  // The default is used only for Null; Empty gives an empty text and other values their own text.
  EXPECT_EQ(Variant::MakeNull().AsString("(none)"), "(none)");
  EXPECT_EQ(Variant().AsString("(none)"), "");
  EXPECT_EQ(Variant::FromInt(3).AsString("(none)"), "3");
}

// Whole-second times from the years 1899 to 9999, checked against the C
// library's calendar: days since 1899-12-30 = Unix seconds / 86400 + 25569.
TEST(VariantConversion, DateTextAgreesWithCalendar) {
  // 25569 days of 86400 seconds is 2209161600 seconds, so this instant is Date 0.
  const int64_t first = -2209161600;  // 1899-12-30 00:00:00 UTC
  const int64_t last = 253402300799;  // 9999-12-31 23:59:59 UTC
  // 100890926 seconds, not a whole number of days: each step moves the time of day on by 62126
  // seconds, so about 2,500 samples cover many times of day as well as dates.
  const int64_t step = 99991 * 1009 + 7;
  for (int64_t t = first; t <= last; t += step) {
    const time_t seconds = static_cast<time_t>(t);
    tm parts{};
    // UTC, so no zone offset enters the expected text.
    gmtime_r(&seconds, &parts);
    char expected[32];
    strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &parts);
    // For t = first this gives exactly 0.0; whole seconds can fall just below a boundary, which
    // checks that AsString rounds to the nearest second.
    const double date = static_cast<double>(t) / 86400.0 + 25569.0;
    std::string text = Variant::FromDate(date).AsString();
    if (text.size() == 10) text += " 00:00:00";  // the date alone at midnight
    // Date part zero (1899-12-30) is written as the time alone, as "t:0" and "t:0.75" show, so the
    // day is put back before comparing.
    if (text.size() == 8) text = "1899-12-30 " + text;
    ASSERT_EQ(text, expected) << "t = " << t;
  }
}

// Expected order of a against b: '<', '=', '>' or 'E' for an error.
TEST(VariantCompare, AcrossKinds) {
  struct Case {
    const char* a;
    const char* b;
    char order;
    // Set only for 'E' rows, where it holds the expected exception message.
    const char* error = nullptr;
  } cases[] = {
      {"null", "null", '='},
      {"null", "empty", '<'},
      {"null", "i:-5", '<'},
      {"s:", "null", '>'},
      {"empty", "empty", '='},
      {"empty", "i:0", '='},
      {"empty", "d:-0.5", '>'},
      {"empty", "s:", '='},
      {"empty", "s:a", '<'},
      {"s:abc", "s:abd", '<'},
      {"s:ab", "s:abc", '<'},
      {"s:B", "s:a", '<'},         // case matters: bytes compare
      {"s:\xB4\xF3", "s:z", '>'},  // bytes are unsigned
      {"s:10", "s:9", '<'},        // two Strings compare as text
      {"s:10", "i:9", '>'},        // a String against a number as a number
      {"s: 1.5 ", "d:1.5", '='},
      {"i:2", "s:$2", '='},
      {"b:1", "i:1", '='},
      {"w:4000000000", "i:0", '>'},
      {"i:1", "d:1.0", '='},
      {"i:1", "d:1.5", '<'},
      {"i:-1", "d:-1.5", '>'},
      {"l:9007199254740993", "d:9007199254740992", '>'},  // no rounding to double
      {"l:9223372036854775807", "d:9223372036854775808", '<'},
      {"l:-9223372036854775808", "d:-9223372036854775808", '='},
      {"t:45000", "d:45000", '='},
      {"t:45000", "i:45001", '<'},
      {"s:x", "i:1", 'E', "Could not convert variant of type (String) into type (Double)"},
      {"empty", "s:x", '<'},
      {"array", "i:1", 'E', "Invalid variant operation"},
      {"null", "array", 'E', "Invalid variant operation"},
  };
  for (const Case& c : cases) {
    const Variant a = V(c.a), b = V(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    if (c.order == 'E') {
      try {
        // VarLess is used to read the message; the mirrored VarEqual call below only has to throw.
        VarLess(a, b);
        ADD_FAILURE() << "no error";
      } catch (const EVariantError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      EXPECT_THROW(VarEqual(b, a), EVariantError);
      continue;
    }
    // One order character fixes all six relations, e.g. '<' means LessEqual true, GreaterEqual
    // false and NotEqual true.
    EXPECT_EQ(VarEqual(a, b), c.order == '=');
    EXPECT_EQ(VarNotEqual(a, b), c.order != '=');
    EXPECT_EQ(VarLess(a, b), c.order == '<');
    EXPECT_EQ(VarGreater(a, b), c.order == '>');
    EXPECT_EQ(VarLessEqual(a, b), c.order != '>');
    EXPECT_EQ(VarGreaterEqual(a, b), c.order != '<');
    // The same pair the other way round gives the mirrored order.
    EXPECT_EQ(VarLess(b, a), c.order == '>');
    EXPECT_EQ(VarEqual(b, a), c.order == '=');
  }
}

TEST(VariantArray, BoundsAndElements) {
  VariantArray items;
  // With a low bound of 1 and three items the high bound is 3, and valid indexes run from 1 to 3.
  items.LowBound = 1;
  items.Items = {Variant::FromInt(10), Variant::FromString("twenty"), Variant::MakeNull()};
  Variant array = Variant::FromArray(std::move(items));
  ASSERT_TRUE(array.IsArray());
  EXPECT_FALSE(array.IsString() || array.IsNull() || array.IsEmpty());
  EXPECT_EQ(array.ArrayLowBound(), 1);
  EXPECT_EQ(array.ArrayHighBound(), 3);
  EXPECT_EQ(Describe(array.ArrayElement(1)), "Integer 10");
  EXPECT_EQ(Describe(array.ArrayElement(2)), "String twenty");
  EXPECT_TRUE(array.ArrayElement(3).IsNull());
  // The neighbours 0 and 4 and both int32_t extremes must all throw the same error rather than
  // reach an element.
  for (int32_t outside : {0, 4, INT32_MIN, INT32_MAX}) {
    try {
      array.ArrayElement(outside);
      ADD_FAILURE() << outside;
    } catch (const EVariantError& e) {
      EXPECT_STREQ(e.what(), "Invalid variant operation");
    }
  }
  // Asking a non-array for its bounds is an error, not a zero.
  EXPECT_THROW(Variant::FromInt(1).ArrayHighBound(), EVariantError);

  // A copy is a value of its own: it outlives the original.
  Variant copy = array;
  // The original is overwritten before the copy is read, so the copy must hold its own elements.
  array = Variant::FromInt(0);
  EXPECT_EQ(copy.ArrayElement(2).StringValue(), "twenty");

  EXPECT_EQ(Variant::FromArray({}).ArrayHighBound(), -1);  // empty: high below low
}

TEST(VariantValue, CopyMoveAndReset) {
  Variant s = Variant::FromString("text");
  Variant copy = s;
  // Changing the copy must leave s as it was.
  copy.SetString("other");
  EXPECT_EQ(s.StringValue(), "text");

  Variant moved = std::move(s);
  EXPECT_EQ(moved.StringValue(), "text");

  // Self-assignment must not release the value before copying it.
  moved = moved;  // self-assignment keeps the value
  EXPECT_EQ(moved.StringValue(), "text");
  // The new text is a view into the old buffer, so it must be taken before that buffer is
  // replaced; "text" minus its first byte gives "ext".
  moved.SetString(std::string_view(moved.StringValue()).substr(1));  // from its own text
  EXPECT_EQ(moved.StringValue(), "ext");

  moved.Clear();
  EXPECT_TRUE(moved.IsEmpty());
  // Each setter replaces both kind and value; after Clear the value becomes a Date.
  moved.SetDate(1.5);
  EXPECT_EQ(moved.Kind(), VarKind::Date);
  moved.SetNull();
  EXPECT_TRUE(moved.IsNull());

  // A value that holds an array can be given one of its own elements.
  VariantArray items;
  items.Items = {Variant::FromString("inner")};
  Variant holder = Variant::FromArray(std::move(items));
  // The element lives inside holder's own array, so it must be copied out before the array it
  // comes from is released.
  holder = holder.ArrayElement(0);
  EXPECT_EQ(Describe(holder), "String inner");

  // The test fails if Variant grows beyond 16 bytes.
  EXPECT_EQ(sizeof(Variant), 16u);
}

}  // namespace
}  // namespace expr
