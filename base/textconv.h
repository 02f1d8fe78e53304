// Text <-> number conversions and formatting, independent of the C locale.
//
// Integers: decimal, or hexadecimal after a leading "$"; an optional sign in
// front; the whole text must convert; a value outside the target range fails
// (it never wraps). Doubles: "." is the decimal point whatever the locale;
// the whole text must convert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace expr {

bool TryStrToInt32(std::string_view text, int32_t& value) noexcept;
bool TryStrToInt64(std::string_view text, int64_t& value) noexcept;
bool TryStrToFloat(std::string_view text, double& value) noexcept;

// What a text of a real number gives: its value (a value too small for a
// double gives 0); no number, the shape being wrong; or a number beyond the
// range of a double.
enum class TRealText : uint8_t { Value, Malformed, Overflow };
TRealText ReadReal(std::string_view text, double& value) noexcept;
// A text of an integer of any size (decimal digits, or "$" and hexadecimal
// digits, with an optional sign) as the nearest double.
TRealText ReadIntegerAsReal(std::string_view text, double& value) noexcept;

// "%.3g": general format, three significant digits, trailing zeros removed,
// "." as decimal point (1.05e-3 gives "0.00105").
std::string FormatG3(double value);
// "%.15g" with "." as decimal point: the text form of a Double.
std::string FormatG15(double value);
void AppendG15(std::string& out, double value);
std::string IntToStr(int64_t value);
void AppendInt(std::string& out, int64_t value);

}  // namespace expr
