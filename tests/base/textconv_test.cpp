#include "base/textconv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"

namespace expr {
namespace {

TEST(TextToInteger, Int32) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"00012", 12},
      {"+5", 5},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},  // out of range fails, never wraps
      {"-2147483649", std::nullopt},
      {"$ff", 255},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", std::nullopt},
      {"$FFFFFFFF", std::nullopt},
      {"-$80000000", INT32_MIN},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"#1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"$G", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
      {"--1", std::nullopt},
      {"$-1", std::nullopt},
  };
  for (const Case& c : cases) {
    int32_t value = -12345;
    const bool ok = TryStrToInt32(c.text, value);
    EXPECT_EQ(ok, c.value.has_value()) << c.text;
    if (ok && c.value) {
      EXPECT_EQ(value, *c.value) << c.text;
    }
  }
  int32_t value = 0;
  EXPECT_FALSE(TryStrToInt32(std::string_view("1\0", 2), value));  // the whole text counts
}

TEST(TextToInteger, Int64) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"18446744073709551615", std::nullopt},  // the largest 64-bit magnitude
      {"18446744073709551616", std::nullopt},  // 2^64, which wraps to 0
      {"36893488147419103232", std::nullopt},  // 2^65
      {"2147483648", 2147483648},
      {"$7FFFFFFFFFFFFFFF", INT64_MAX},
      {"-$8000000000000000", INT64_MIN},
      {"$8000000000000000", std::nullopt},
      {"$FFFFFFFFFFFFFFFFF", std::nullopt},
      {"$00000000000000000001", 1},
      {"$", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    int64_t value = -12345;
    const bool ok = TryStrToInt64(c.text, value);
    EXPECT_EQ(ok, c.value.has_value()) << c.text;
    if (ok && c.value) {
      EXPECT_EQ(value, *c.value) << c.text;
    }
  }
}

TEST(TextToFloat, AcceptedAndRejectedForms) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5},
      {"1e-5", 1e-5},
      {"12.5e-3", 0.0125},
      {".5", 0.5},
      {"1.", 1.0},
      {"-2", -2.0},
      {"+3.25", 3.25},
      {"1E5", 1e5},
      {"1e+5", 1e5},
      {"0.1", 0.1},
      {"1e-400", 0.0},  // underflow reads as zero
      {"-1e-400", -0.0},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e400", std::nullopt},  // overflow fails
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"e5", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1e5.5", std::nullopt},
      {"$10", std::nullopt},
  };
  for (const Case& c : cases) {
    double value = -12345;
    const bool ok = TryStrToFloat(c.text, value);
    EXPECT_EQ(ok, c.value.has_value()) << c.text;
    if (ok && c.value) {
      EXPECT_EQ(value, *c.value) << c.text;
      EXPECT_EQ(std::signbit(value), std::signbit(*c.value)) << c.text;
    }
  }
}

// The C library's strtod (correctly rounded, the test runs in the "C"
// locale) as the reference, over decimals of 1 to 24 digits with and without
// a point and an exponent: short ones are read by one multiplication or
// division, long ones and large exponents otherwise, and both must give the
// nearest double.
TEST(TextToFloat, AgreesWithStrtod) {
  uint64_t state = 0x2545F4914F6CDD1Du;
  const auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  std::vector<std::string> texts = {"9007199254740992",
                                    "9007199254740993",
                                    "0.1",
                                    "123456789012345678",
                                    "1234567890123456789",
                                    "0.000001e-16",
                                    "3e22",
                                    "3e23",
                                    "-0.0",
                                    "00000000000000000000001.5"};
  for (int i = 0; i < 50000; ++i) {
    std::string text = next() % 4 == 0 ? "-" : "";
    const int count = static_cast<int>(next() % 24) + 1;
    const int point = static_cast<int>(next() % static_cast<uint64_t>(count + 2)) - 1;
    for (int d = 0; d < count; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    if (next() % 3 == 0) text += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double value = -12345;
    ASSERT_EQ(ReadReal(text, value), TRealText::Value) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(value, expected) << text;
    ASSERT_EQ(std::signbit(value), std::signbit(expected)) << text;
  }
}

TEST(FormatFloat, ThreeSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.00105, "0.00105"},
      {1.05, "1.05"},
      {1.0, "1"},
      {0.0, "0"},
      {12.5, "12.5"},
      {100.0, "100"},
      {123456.0, "1.23e+05"},
      {0.0001, "0.0001"},
      {1.234e-5, "1.23e-05"},
      {999.5, "1e+03"},
      {2.5e-7, "2.5e-07"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatG3(c.value), c.text) << c.value;
}

TEST(FormatFloat, FifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.3"},
      {1e20, "1e+20"},
      {3.5, "3.5"},
      {1e15, "1e+15"},
      {123456789012345.0, "123456789012345"},
      {1.0 / 3.0, "0.333333333333333"},
      {-2.5e-10, "-2.5e-10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatG15(c.value), c.text) << c.value;
    std::string out = "x=";
    AppendG15(out, c.value);
    EXPECT_EQ(out, std::string("x=") + c.text);
  }
}

// The C library's "%.15g" and "%.3g" (the test runs in the "C" locale) as the
// reference, over bit patterns, short decimals and where the layout changes.
TEST(FormatFloat, AgreesWithPrintf) {
  std::vector<double> values = {
      0.0, -0.0, 1e15, 1e15 - 1, 999999999999999.5, 1e-4, 1e-5, 9.99999999999999e14, 0.1 + 0.2,
      5e-324, 1.7976931348623157e308, 123456.789, -1e-300,
      // Denormals, and the smallest normals around them.
      4.9406564584124654e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
      -2.2250738585072019e-308, 1e-310,
      // Where fixed layout gives way to exponents, and where
      // 15 digits no longer hold every integer.
      1e16, 1e17, 9999999999999998.0, 99999999999999984.0, 1e16 + 2, 123456789012345678.0,
      9007199254740992.0, 9007199254740993.0, 9007199254740994.0, -9007199254740991.0,
      // Rounding to 15 digits carries into a new first digit.
      9.999999999999995, 9.9999999999999995, 99999.99999999999, 0.00009999999999999999,
      1.7976931348623157e308, -1.7976931348623157e308,
      // Exactly halfway between two 15-digit numbers.
      12345678901234.5, 1234567890123.25, -1234567890123.75, 98765432109876.5,
      // Where the layout changes at the small end.
      1e-5, 9.999999999999999e-6, 1.23456789012345e-5, 0.000123456789012345, 999999999999999.9,
      0.1 * 3, 1.0 / 3.0, 2.0 / 3.0};
  // Results of arithmetic on short decimals (17 digits in their shortest
  // form), and decimals of 16 digits ending in 5 (the shortest form halfway
  // between two 15-digit numbers, where only the value's bits decide).
  for (int i = 1; i < 3000; ++i) {
    values.push_back(i * 0.01 * 0.9);
    values.push_back(i * 0.07 + std::sqrt(static_cast<double>(i)));
    char text[40];
    std::snprintf(text, sizeof text, "%d.%014d5e%d", i % 9 + 1, i * 7919 % 100000000, i % 40 - 20);
    values.push_back(std::strtod(text, nullptr));
    // 16 - j integer digits and j binary ones: 16 digits, the last a 5.
    const int j = i % 3 + 1;
    const double whole = std::pow(10.0, 15 - j) * (1 + i % 9) + i * 104729.0;
    values.push_back(whole + std::ldexp(2 * (i % (1 << (j - 1))) + 1, -j));
  }
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    values.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) /
                     std::pow(10.0, static_cast<double>(next() % 25)));
    values.push_back(std::ldexp(1.0, static_cast<int>(next() % 200) - 100));
  }
  char expected[64];
  for (double d : values) {
    std::snprintf(expected, sizeof expected, "%.15g", d);
    ASSERT_EQ(FormatG15(d), expected) << std::hexfloat << d;
    std::snprintf(expected, sizeof expected, "%.3g", d);
    ASSERT_EQ(FormatG3(d), expected) << std::hexfloat << d;
  }
}

TEST(FormatInteger, DecimalText) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  std::string out = "n=";
  AppendInt(out, INT64_MAX);
  EXPECT_EQ(out, "n=9223372036854775807");
}

// A decimal comma in the C++ locale, and in the C locale where one is
// installed, changes none of the texts.
class CommaLocale : public ::testing::Test {
 protected:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };

  void SetUp() override {
    FOldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    FOldC = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        break;
      }
    }
  }
  void TearDown() override {
    std::setlocale(LC_ALL, FOldC.c_str());
    std::locale::global(FOldGlobal);
  }

  std::locale FOldGlobal;
  std::string FOldC;
};

TEST_F(CommaLocale, PointStaysThePoint) {
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("1.5", value));
  EXPECT_EQ(value, 1.5);
  EXPECT_FALSE(TryStrToFloat("1,5", value));
  EXPECT_EQ(FormatG3(0.00105), "0.00105");
  EXPECT_EQ(FormatG15(2.25), "2.25");
  EXPECT_EQ(Variant::FromDouble(3.5).AsString(), "3.5");
  EXPECT_EQ(Variant::FromString("2.5").AsDouble(), 2.5);
}

}  // namespace
}  // namespace expr
