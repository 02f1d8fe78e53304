#include "base/textconv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <system_error>

namespace expr {

namespace {

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an optional sign, then decimal digits or "$" and hexadecimal digits,
// into a magnitude no larger than `limit`. The text must be used up.
bool ParseMagnitude(std::string_view text, uint64_t limitPositive, uint64_t limitNegative,
                    bool& negative, uint64_t& magnitude) noexcept {
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const uint64_t limit = negative ? limitNegative : limitPositive;
  uint64_t base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit =
        base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return false;
    if (value > (limit - static_cast<uint64_t>(digit)) / base) return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  magnitude = value;
  return true;
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Appends the "%.<precision>g" form of value; std::to_chars never looks at the
// C locale, so the decimal point is always ".".
void AppendGeneral(std::string& out, double value, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  out.append(buffer, result.ptr);
}

// The powers of ten that doubles hold exactly.
constexpr std::array<double, 23> kExactTens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten that fit in 64 bits, and the digits of 0 to 99 in pairs.
constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t power = 1;
  for (uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// "%.15g" by integer arithmetic, for the values a table of numbers mostly
// holds: 1e-5 <= |value| < 1e15. The value is m * 2^q exactly (m of 53 bits,
// q < 0 in that range); with E the decimal exponent of its first digit,
// m * 10^(14-E) fits in 128 bits, and shifting it right by -q gives the 15
// digits, the bits shifted out telling exactly which way to round. False,
// with nothing written, outside that range and when the value lies exactly
// halfway between two 15-digit numbers: the caller then rounds as printf.
bool AppendG15Fast(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;  // NaN too
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);  // -q: 3 to 69 here
  const unsigned __int128 below = (static_cast<unsigned __int128>(1) << shift) - 1;
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);

  // E from the binary exponent (floor of its product with log10 2, which is
  // E or one less), put right by the digits it gives.
  const int binaryExponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  int exponent = std::clamp((binaryExponent * 78913) >> 18, -5, 14);
  uint64_t n = 0;
  unsigned __int128 rest = 0;
  for (;;) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[14 - exponent];
    n = static_cast<uint64_t>(scaled >> shift);
    rest = scaled & below;
    if (n < kPow10[14] && exponent > -5) {
      --exponent;
    } else if (n >= kPow10[15] && exponent < 14) {
      ++exponent;
    } else {
      break;
    }
  }
  if (n < kPow10[14] || n >= kPow10[15] || rest == half) return false;
  if (rest > half && ++n == kPow10[15]) {  // 9.99...95 and more became 10
    n = kPow10[14];
    ++exponent;
  }
  char digits[15];
  for (int i = 14; i > 0; i -= 2) {  // two at a time from the last
    const uint64_t pair = n % 100;
    n /= 100;
    digits[i - 1] = kDigitPairs[2 * pair];
    digits[i] = kDigitPairs[2 * pair + 1];
  }
  digits[0] = static_cast<char>('0' + n);
  int count = 15;
  const bool negative = value < 0;
  while (count > 1 && digits[count - 1] == '0')
    --count;

  char text[32];
  char* t = text;
  if (negative) *t++ = '-';
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      // Integer part: the first exponent + 1 digits, zeros where they run out.
      for (int i = 0; i <= exponent; ++i)
        *t++ = i < count ? digits[i] : '0';
      if (count > exponent + 1) {
        *t++ = '.';
        for (int i = exponent + 1; i < count; ++i)
          *t++ = digits[i];
      }
    } else {
      *t++ = '0';
      *t++ = '.';
      for (int i = -1; i > exponent; --i)
        *t++ = '0';
      for (int i = 0; i < count; ++i)
        *t++ = digits[i];
    }
  } else {
    *t++ = digits[0];
    if (count > 1) {
      *t++ = '.';
      for (int i = 1; i < count; ++i)
        *t++ = digits[i];
    }
    *t++ = 'e';
    *t++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;  // here 5 or 15
    *t++ = static_cast<char>('0' + e / 10);
    *t++ = static_cast<char>('0' + e % 10);
  }
  out.append(text, t);
  return true;
}

}  // namespace

bool TryStrToInt32(std::string_view text, int32_t& value) noexcept {
  // Up to nine decimal digits always fit: the common case, read at once.
  if (!text.empty() && text.size() <= 9) {
    int32_t digits = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      digits = digits * 10 + (text[i] - '0');
    if (i == text.size()) {
      value = digits;
      return true;
    }
  }
  bool negative;
  uint64_t magnitude;
  if (!ParseMagnitude(text, 0x7FFFFFFFu, 0x80000000u, negative, magnitude)) return false;
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) noexcept {
  bool negative;
  uint64_t magnitude;
  if (!ParseMagnitude(text, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, negative, magnitude))
    return false;
  // Negating in unsigned arithmetic keeps -2^63 representable.
  value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) noexcept {
  return ReadReal(text, value) == TRealText::Value;
}

TRealText ReadReal(std::string_view text, double& value) noexcept {
  // Accepted shape: [sign] digits [. [digits]] | [sign] . digits, then an
  // optional exponent e|E [sign] digits. Checking the shape first keeps out
  // what std::from_chars would also take ("inf", "nan") or stop short at.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t bodyStart = i;
  size_t intDigits = 0, fracDigits = 0;
  // The digits as one integer, while they fit (19 digits at most).
  uint64_t digits = 0;
  bool digitsFit = true;
  const auto take = [&](char c) {
    if (digits < 1000000000000000000u)
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
    else
      digitsFit = false;
  };
  while (i < text.size() && IsDigit(text[i]))
    take(text[i++]), ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i]))
      take(text[i++]), ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return TRealText::Malformed;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    if (i == text.size()) return TRealText::Malformed;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return TRealText::Malformed;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != text.size()) return TRealText::Malformed;

  // Digits of up to 2^53 and a power of ten of up to 10^22 are both doubles
  // exactly, so one multiplication or division rounds their product or
  // quotient correctly: the value std::from_chars gives, found at once.
  const int64_t scale = exponent - static_cast<int64_t>(fracDigits);
  if (digitsFit && digits <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    const auto whole = static_cast<double>(digits);
    const double result = scale < 0 ? whole / kExactTens[static_cast<size_t>(-scale)]
                                    : whole * kExactTens[static_cast<size_t>(scale)];
    value = negative ? -result : result;
    return TRealText::Value;
  }

  const char* first = text.data() + bodyStart;
  const char* last = text.data() + text.size();
  double parsed = 0;
  const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range both ways: a huge value fails, a tiny one becomes zero.
    // The decimal exponent of the first significant digit tells which.
    int64_t leading = 0;
    size_t p = bodyStart;
    while (p < text.size() && text[p] == '0')
      ++p;
    if (p < text.size() && IsDigit(text[p])) {
      size_t q = p;
      while (q < text.size() && IsDigit(text[q]))
        ++q;
      leading = static_cast<int64_t>(q - p) - 1;
    } else {
      if (p < text.size() && text[p] == '.') ++p;
      int64_t zeros = 0;
      while (p < text.size() && text[p] == '0')
        ++p, ++zeros;
      leading = -zeros - 1;
    }
    if (leading + exponent >= 0) return TRealText::Overflow;
    value = negative ? -0.0 : 0.0;
    return TRealText::Value;
  }
  if (result.ec != std::errc() || result.ptr != last) return TRealText::Malformed;
  value = negative ? -parsed : parsed;
  return TRealText::Value;
}

TRealText ReadIntegerAsReal(std::string_view text, double& value) noexcept {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return TRealText::Malformed;
  for (size_t k = i; k < text.size(); ++k)
    if (hex ? HexDigit(text[k]) < 0 : !IsDigit(text[k])) return TRealText::Malformed;
  double parsed = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), parsed,
                                      hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) return TRealText::Overflow;
  if (result.ec != std::errc()) return TRealText::Malformed;
  value = negative ? -parsed : parsed;
  return TRealText::Value;
}

std::string FormatG3(double value) {
  std::string out;
  AppendGeneral(out, value, 3);
  return out;
}

std::string FormatG15(double value) {
  std::string out;
  AppendG15(out, value);
  return out;
}

void AppendG15(std::string& out, double value) {
  if (!AppendG15Fast(out, value)) AppendGeneral(out, value, 15);
}

std::string IntToStr(int64_t value) {
  std::string out;
  AppendInt(out, value);
  return out;
}

void AppendInt(std::string& out, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace expr
