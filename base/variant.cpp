/*
 * Implements the variant value and its operations: a kind tag with an integer, a double, or an
 * owned heap payload (a String or a VariantArray), plus conversions to integers, doubles and text,
 * arithmetic and comparison. Arithmetic first tries two Integers, then operands that RealOperands
 * yields as doubles. Otherwise it falls to ArithSlow, which settles Null, Array, String and Empty
 * by kind, then reads both sides as a Number and computes in checked 64-bit integers or in
 * doubles. Comparison takes the same order through CompareValues. Dates are doubles counting days
 * and are written as text through a Gregorian calendar conversion; every failure throws
 * EVariantError.
 */
#include "base/variant.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/cp936.h"
#include "base/textconv.h"

namespace expr {

namespace {

// The message for any use of an Array in an operation, and for array access on a non-Array or
// outside its bounds.
constexpr const char* kInvalidOperation = "Invalid variant operation";

[[noreturn]] void Raise(const char* message) {
  throw EVariantError(message);
}

[[noreturn]] void RaiseConvert(VarKind from, VarKind to) {
  // The names come from VarKindName, whose longest is "LongWord", so the message always fits in 96
  // bytes; converting "abc" for addition gives "... type (String) into type (Double)".
  char message[96];
  std::snprintf(message, sizeof message, "Could not convert variant of type (%s) into type (%s)",
                VarKindName(from), VarKindName(to));
  throw EVariantError(message);
}

bool FitsInt32(int64_t v) noexcept {
  return v >= INT32_MIN && v <= INT32_MAX;
}

// Any double that is not a finite number ends the operation with the error of
// its class.
void CheckReal(double v) {
  if (std::isnan(v)) Raise("Invalid floating point operation");
  if (std::isinf(v)) Raise("Floating point overflow");
}

// Rounds to the nearest integer, halves to even; false when the result lies
// outside Int64 or v is not a number.
bool RoundToInt64(double v, int64_t& out) noexcept {
  if (std::isnan(v)) return false;
  double whole = std::trunc(v);
  const double rest = std::fabs(v - whole);  // exact for every double
  // Halves go to the even neighbour: 2.5 keeps whole 2 since fmod(2, 2) is 0, 3.5 moves to 4, and
  // -2.5 stays -2, because fmod(-2, 2) is -0.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += v < 0 ? -1 : 1;
  // The bounds are -2^63 and 2^63 as doubles; the upper one is exclusive because 2^63 is not an
  // Int64, while -2^63 converts exactly.
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(whole);
  return true;
}

// A value taken as a number. Integers carry `Wide` when they came from an
// Int64, so that the result of an operation on them stays Int64.
struct Number {
  // Date keeps its day count in D like Real; the class only tells Add and Sub to give a Date
  // result.
  enum Class : uint8_t { Int, Real, Date } Cls = Int;
  // Makes an integer result Int64 even when it fits in 32 bits.
  bool Wide = false;
  int64_t I = 0;
  double D = 0;

  // An Int beyond 2^53 is rounded to the nearest double here.
  double AsReal() const noexcept { return Cls == Int ? static_cast<double>(I) : D; }
};

// Text as a number: blanks around it are allowed; decimal digits or "$" and
// hexadecimal digits give an integer (Integer when it fits, else Int64; an
// integer beyond Int64 is no number), otherwise a real number.
bool ParseTextNumber(std::string_view text, Number& n) noexcept {
  text = TrimBlanks(text);
  // TryStrToInt64 takes the sign and "$" hex forms; " 3000000000 " becomes an Int with Wide set,
  // since it lies outside Int32.
  if (TryStrToInt64(text, n.I)) {
    n.Cls = Number::Int;
    n.Wide = !FitsInt32(n.I);
    return true;
  }
  // Text that TryStrToInt64 refused but holds only a sign and digits is an integer beyond Int64,
  // for example twenty nines, and is refused rather than read as a real; text after "$" is refused
  // too.
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i < text.size() && text[i] == '$') return false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  if (i == text.size()) return false;  // integer-shaped but out of range
  n.Cls = Number::Real;
  return TryStrToFloat(text, n.D);
}

// The value as a number for arithmetic and comparison: Empty is Integer 0, a
// String is read as a number (failing with `target` named in the error).
// Null and Array are dealt with by the callers.
Number ToNumber(const Variant& v, VarKind target) {
  // Empty keeps the defaults: Int 0, not Wide.
  Number n;
  switch (v.Kind()) {
    case VarKind::Empty:
      break;
    case VarKind::Byte:
    case VarKind::Integer:
    // LongWord is not marked Wide here, so its sums stay Integer when they fit; VarNeg adds that
    // case itself.
    case VarKind::LongWord:
      n.I = v.IntValue();
      break;
    case VarKind::Int64:
      n.I = v.IntValue();
      n.Wide = true;
      break;
    case VarKind::Double:
      n.Cls = Number::Real;
      n.D = v.DoubleValue();
      break;
    case VarKind::Date:
      n.Cls = Number::Date;
      n.D = v.DoubleValue();
      break;
    case VarKind::String:
      // The target only names the kind in the error message; the text itself decides whether the
      // result is Int or Real.
      if (!ParseTextNumber(v.StringValue(), n)) RaiseConvert(VarKind::String, target);
      break;
    case VarKind::Null:
    case VarKind::Array:
      RaiseConvert(v.Kind(), target);
  }
  return n;
}

// The value as an integer for Div, Mod and Or: reals are rounded.
Number ToIntegerNumber(const Variant& v) {
  // Reals are rounded half to even, so 2.5 gives 2 and 3.5 gives 4. Wide is cleared, so a rounded
  // value is still Integer when it fits.
  Number n = ToNumber(v, VarKind::Int64);
  if (n.Cls != Number::Int) {
    if (!RoundToInt64(n.D, n.I)) RaiseConvert(v.Kind(), VarKind::Int64);
    n.Cls = Number::Int;
    n.Wide = false;
  }
  return n;
}

// Integer result: Integer when it fits and no operand was an Int64.
void SetIntegerResult(int64_t value, bool wide, Variant& result) noexcept {
  // For example, two Integers summing to 3000000000 give Int64, because FitsInt32 fails.
  if (!wide && FitsInt32(value)) {
    result.SetInt(static_cast<int32_t>(value));
  } else {
    result.SetInt64(value);
  }
}

void SetRealResult(double value, VarKind kind, Variant& result) {
  // NaN and infinity raise before anything is stored, so the result keeps its old value on
  // failure.
  CheckReal(value);
  if (kind == VarKind::Date) {
    result.SetDate(value);
  } else {
    result.SetDouble(value);
  }
}

enum class ArithOp : uint8_t { Add, Sub, Mul };

// Null and Array first, then the rules for Strings and Empty, then numbers.
// Returns false when the caller must go on with numbers.
bool ArithSpecialKinds(ArithOp op, const Variant& a, const Variant& b, Variant& result) {
  const VarKind ka = a.Kind(), kb = b.Kind();
  // Null is tested before Array, so Null + Array gives Null instead of an error.
  if (ka == VarKind::Null || kb == VarKind::Null) {
    result.SetNull();
    return true;
  }
  if (ka == VarKind::Array || kb == VarKind::Array) Raise(kInvalidOperation);
  if (op == ArithOp::Add) {
    if (ka == VarKind::String && kb == VarKind::String) {
      // The result may alias an operand. When it is a, the text is appended in place. When it is a
      // separate String, its buffer is reused. When it is b, the joined text is built first, since
      // writing the result before reading b would overwrite b.
      if (&result == &a) {
        result.AppendString(b.StringValue());
      } else if (&result != &b && result.IsString()) {
        result.SetString(a.StringValue());
        result.AppendString(b.StringValue());
      } else {
        std::string joined;
        joined.reserve(a.StringValue().size() + b.StringValue().size());
        joined += a.StringValue();
        joined += b.StringValue();
        result.SetString(std::move(joined));
      }
      return true;
    }
    // Only Add treats Empty beside a String as the empty text; for Sub and Mul the String is read
    // as a number and Empty as 0.
    if (ka == VarKind::Empty && kb == VarKind::String) {
      result = b;
      return true;
    }
    if (ka == VarKind::String && kb == VarKind::Empty) {
      result = a;
      return true;
    }
  }
  // Empty with Empty gives Empty for all three operations, not Integer 0.
  if (ka == VarKind::Empty && kb == VarKind::Empty) {
    result.Clear();
    return true;
  }
  return false;
}

void ArithSlow(ArithOp op, const Variant& a, const Variant& b, Variant& result) {
  if (ArithSpecialKinds(op, a, b, result)) return;
  const Number x = ToNumber(a, VarKind::Double);
  const Number y = ToNumber(b, VarKind::Double);
  if (x.Cls == Number::Int && y.Cls == Number::Int) {
    int64_t value = 0;
    bool overflow = false;
    switch (op) {
      case ArithOp::Add:
        // Each builtin reports an overflow of 64 bits; for example, the Int64 maximum plus 1
        // raises "Arithmetic overflow".
        overflow = __builtin_add_overflow(x.I, y.I, &value);
        break;
      case ArithOp::Sub:
        overflow = __builtin_sub_overflow(x.I, y.I, &value);
        break;
      case ArithOp::Mul:
        overflow = __builtin_mul_overflow(x.I, y.I, &value);
        break;
    }
    if (overflow) Raise("Arithmetic overflow");
    // Either Wide operand makes the result Int64: Int64 5 + Integer 3 gives Int64 8.
    SetIntegerResult(value, x.Wide || y.Wide, result);
    return;
  }
  const double p = x.AsReal(), q = y.AsReal();
  // A Date on either side of Add gives a Date. Date minus number and number minus Date give a
  // Date, Date minus Date gives a Double, and Mul always gives a Double.
  const bool dates = x.Cls == Number::Date || y.Cls == Number::Date;
  switch (op) {
    case ArithOp::Add:
      SetRealResult(p + q, dates ? VarKind::Date : VarKind::Double, result);
      break;
    case ArithOp::Sub: {
      // A Date minus a Date is a span of days, not a point in time.
      const bool date = dates && !(x.Cls == Number::Date && y.Cls == Number::Date);
      SetRealResult(p - q, date ? VarKind::Date : VarKind::Double, result);
      break;
    }
    case ArithOp::Mul:
      SetRealResult(p * q, VarKind::Double, result);
      break;
  }
}

// Null gives Null, an Array cannot take part; true when the result is set.
bool NullOrArray(const Variant& a, const Variant& b, Variant& result) {
  // Unlike ArithSpecialKinds, there are no String or Empty rules here: Empty then reads as 0 and a
  // String as a number.
  if (a.IsNull() || b.IsNull()) {
    result.SetNull();
    return true;
  }
  if (a.IsArray() || b.IsArray()) Raise(kInvalidOperation);
  return false;
}

enum class Order : int8_t { Less, Equal, Greater, Unordered };

template <typename T>
Order CompareScalars(T x, T y) noexcept {
  if (x < y) return Order::Less;
  if (y < x) return Order::Greater;
  // Only NaN reaches Unordered, and neither VarEqual nor VarLess counts it as true.
  return x == y ? Order::Equal : Order::Unordered;
}

// An integer against a double, exactly: no rounding of either value.
Order CompareIntReal(int64_t i, double d) noexcept {
  if (std::isnan(d)) return Order::Unordered;
  // Doubles at or above 2^63 exceed every Int64 and those below -2^63 lie under all of them, so
  // the cast below stays in range.
  if (d >= 9223372036854775808.0) return Order::Less;
  if (d < -9223372036854775808.0) return Order::Greater;
  const double whole = std::trunc(d);
  const auto w = static_cast<int64_t>(whole);
  // For i = 2^53 + 1 and d = 2^53, converting i to a double would round it to d and give Equal;
  // comparing whole parts as integers gives Greater.
  if (i != w) return i < w ? Order::Less : Order::Greater;
  // The fraction is exact: i = 3 and d = 3.5 give w = 3 with rest 0.5, hence Less.
  const double rest = d - whole;
  if (rest > 0) return Order::Less;
  if (rest < 0) return Order::Greater;
  return Order::Equal;
}

Order Reverse(Order o) noexcept {
  if (o == Order::Less) return Order::Greater;
  if (o == Order::Greater) return Order::Less;
  return o;
}

Order CompareNumbers(const Number& x, const Number& y) noexcept {
  if (x.Cls == Number::Int && y.Cls == Number::Int) return CompareScalars(x.I, y.I);
  // A Date's day count compares here as a real.
  if (x.Cls == Number::Int) return CompareIntReal(x.I, y.D);
  if (y.Cls == Number::Int) return Reverse(CompareIntReal(y.I, x.D));
  return CompareScalars(x.D, y.D);
}

Order CompareValues(const Variant& a, const Variant& b) {
  const VarKind ka = a.Kind(), kb = b.Kind();
  if (ka == VarKind::Array || kb == VarKind::Array) Raise(kInvalidOperation);
  // Null equals Null and sorts below every other kind except Array, which has already raised.
  if (ka == VarKind::Null || kb == VarKind::Null) {
    if (ka == kb) return Order::Equal;
    return ka == VarKind::Null ? Order::Less : Order::Greater;
  }
  if (ka == VarKind::String && kb == VarKind::String) {
    // std::string compares bytes as unsigned char, and a prefix sorts first, so "ab" is less than
    // "abc".
    const int c = a.StringValue().compare(b.StringValue());
    return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
  }
  // Empty against a String is the empty text.
  if (ka == VarKind::Empty && kb == VarKind::String)
    return b.StringValue().empty() ? Order::Equal : Order::Less;
  if (ka == VarKind::String && kb == VarKind::Empty)
    return a.StringValue().empty() ? Order::Equal : Order::Greater;
  // A String against a number is read as a number: "10" is greater than Integer 9, and text that
  // is no number raises.
  return CompareNumbers(ToNumber(a, VarKind::Double), ToNumber(b, VarKind::Double));
}

// Gregorian date of a day count from 1970-01-01.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) noexcept {
  // Counts days from 0000-03-01, so that a leap day falls at the end of a year, in 400-year eras
  // of 146097 days, using floor division for negative counts. Tracing 0: days 719468, era 4,
  // dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, giving 1970-01-01.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

constexpr double kFirstDate = -693593.0;  // 0001-01-01
constexpr double kEndDate = 2958466.0;    // 10000-01-01
constexpr int64_t kMillisPerDay = 86400000;
// AppendDate subtracts this value to turn a date's day count into days from 1970-01-01.
constexpr int64_t kUnixEpochAsDate = 25569;  // 1970-01-01

// Writes value as exactly `width` decimal digits.
char* PutDigits(char* p, unsigned value, int width) noexcept {
  // Fills from the right, so 7 at width 2 gives "07"; a value wider than the width keeps only its
  // low digits.
  for (int i = width - 1; i >= 0; --i, value /= 10)
    p[i] = static_cast<char>('0' + value % 10);
  return p + width;
}

// "yyyy-mm-dd hh:nn:ss"; the date alone when the time is 0, the time alone
// when the date part is 0 (so 0 itself reads "00:00:00"). The integer part counts days (toward zero
// for negative values) and the fraction, taken as positive, is the time of day.
void AppendDate(std::string& out, double value) {
  // The lower bound is one day below kFirstDate and exclusive, so fractions just under 0001-01-01
  // still truncate to it.
  if (!(value > kFirstDate - 1 && value < kEndDate)) RaiseConvert(VarKind::Date, VarKind::String);
  auto day = static_cast<int64_t>(std::trunc(value));
  // The fraction is taken as positive: 1.75 gives day 1 and 18:00:00, and -1.25 gives day -1 and
  // 06:00:00.
  int64_t millis = std::llround(std::fabs(value - std::trunc(value)) * kMillisPerDay);
  // Rounding can reach a whole day, as for a fraction of 0.9999999999; the extra day is then
  // carried away from zero.
  if (millis >= kMillisPerDay) {
    millis -= kMillisPerDay;
    day += value < 0 ? -1 : 1;
  }
  // 20 bytes hold the 19 characters of the longest form, "yyyy-mm-dd hh:nn:ss".
  char buffer[20];
  char* p = buffer;
  if (day != 0) {
    int64_t year;
    unsigned month, dayOfMonth;
    CivilFromDays(day - kUnixEpochAsDate, year, month, dayOfMonth);
    // The carried day can still leave years 1 to 9999, so the year is checked again.
    if (year < 1 || year > 9999) RaiseConvert(VarKind::Date, VarKind::String);
    p = PutDigits(p, static_cast<unsigned>(year), 4);
    *p++ = '-';
    p = PutDigits(p, month, 2);
    *p++ = '-';
    p = PutDigits(p, dayOfMonth, 2);
  }
  if (millis != 0 || day == 0) {
    // Milliseconds are dropped, not rounded: half a second reads as :00.
    const auto seconds = static_cast<unsigned>(millis / 1000);
    if (p != buffer) *p++ = ' ';
    p = PutDigits(p, seconds / 3600, 2);
    *p++ = ':';
    p = PutDigits(p, seconds / 60 % 60, 2);
    *p++ = ':';
    p = PutDigits(p, seconds % 60, 2);
  }
  out.append(buffer, p);
}

}  // namespace

const char* VarKindName(VarKind kind) noexcept {
  switch (kind) {
    case VarKind::Empty:
      return "Empty";
    case VarKind::Null:
      return "Null";
    case VarKind::Byte:
      return "Byte";
    case VarKind::Integer:
      return "Integer";
    case VarKind::LongWord:
      return "LongWord";
    case VarKind::Int64:
      return "Int64";
    case VarKind::Double:
      return "Double";
    case VarKind::Date:
      return "Date";
    case VarKind::String:
      return "String";
    case VarKind::Array:
      return "Array";
  }
  // Reached only for a value outside the listed kinds.
  return "Unknown";
}

// ---- Life cycle --------------------------------------------------------------

void Variant::ReleaseSlow() noexcept {
  // Only String and Array own heap storage; every other kind has nothing to free.
  if (FKind == VarKind::String) {
    delete FString;
  } else if (FKind == VarKind::Array) {
    delete FArray;
  }
}

// Gives this value its own heap copy of a String or an array, so the copy shares no payload with
// other; the other kinds need nothing here.
void Variant::CopyFrom(const Variant& other) {
  if (other.FKind == VarKind::String) {
    FString = new std::string(*other.FString);
  } else if (other.FKind == VarKind::Array) {
    FArray = new VariantArray(*other.FArray);
  }
}

Variant& Variant::AssignSlow(const Variant& other) {
  if (this == &other) return *this;
  if (FKind == VarKind::String && other.FKind == VarKind::String) {
    *FString = *other.FString;  // keeps this value's buffer
    return *this;
  }
  Variant copy(other);  // an array may hold this value: copy before releasing
  *this = std::move(copy);
  return *this;
}

Variant Variant::FromString(std::string_view v) {
  Variant result;
  // The kind is set only after new succeeds, so if the allocation throws, result keeps its default
  // kind and is destroyed without freeing anything.
  result.FString = new std::string(v);
  result.FKind = VarKind::String;
  return result;
}

Variant Variant::FromString(std::string&& v) {
  Variant result;
  result.FString = new std::string(std::move(v));
  result.FKind = VarKind::String;
  return result;
}

Variant Variant::FromArray(VariantArray array) {
  Variant result;
  result.FArray = new VariantArray(std::move(array));
  result.FKind = VarKind::Array;
  return result;
}

void Variant::SetString(std::string_view v) {
  // An existing String reuses its buffer; any other kind is replaced by move assignment from a
  // fresh String.
  if (FKind == VarKind::String) {
    FString->assign(v.data(), v.size());  // safe when v points into this text
    return;
  }
  *this = FromString(v);
}

void Variant::SetString(std::string&& v) {
  if (FKind == VarKind::String) {
    *FString = std::move(v);
    return;
  }
  *this = FromString(std::move(v));
}

// ---- Conversions -------------------------------------------------------------

int64_t Variant::AsInt64() const {
  // Every kind ordered from Byte to Int64 in VarKind is read straight from FInt.
  if (FKind >= VarKind::Byte && FKind <= VarKind::Int64) return FInt;
  if (FKind == VarKind::Empty) return 0;
  // A String is parsed, Doubles and Dates are rounded half to even, and Null or Array raise with
  // Int64 named as the target.
  const Number n = ToNumber(*this, VarKind::Int64);
  if (n.Cls == Number::Int) return n.I;
  int64_t value;
  if (!RoundToInt64(n.D, value)) RaiseConvert(FKind, VarKind::Int64);
  return value;
}

int32_t Variant::AsInt32() const {
  int64_t value;
  if (FKind >= VarKind::Byte && FKind <= VarKind::Int64) {
    value = FInt;
  } else if (FKind == VarKind::Empty) {
    return 0;
  } else {
    const Number n = ToNumber(*this, VarKind::Integer);
    value = n.I;
    // For a real, n.I is 0 until RoundToInt64 fills it in.
    if (n.Cls != Number::Int && !RoundToInt64(n.D, value)) RaiseConvert(FKind, VarKind::Integer);
  }
  // The range check also covers integers: Int64 3000000000 raises a conversion to Integer.
  if (!FitsInt32(value)) RaiseConvert(FKind, VarKind::Integer);
  return static_cast<int32_t>(value);
}

double Variant::AsDoubleConverted() const {
  // A Date gives its day count as it is; Empty gives 0 through ToNumber, and Null or Array raise.
  if (FKind == VarKind::Date) return FDouble;
  return ToNumber(*this, VarKind::Double).AsReal();
}

void Variant::AppendText(std::string& out) const {
  switch (FKind) {
    case VarKind::Empty:
      return;
    case VarKind::Byte:
    case VarKind::Integer:
    case VarKind::LongWord:
    case VarKind::Int64:
      AppendInt(out, FInt);
      return;
    case VarKind::Double:
      AppendG15(out, FDouble);
      return;
    case VarKind::Date:
      AppendDate(out, FDouble);
      return;
    case VarKind::String:
      out += *FString;
      return;
    case VarKind::Null:
    case VarKind::Array:
      RaiseConvert(FKind, VarKind::String);
  }
}

std::string Variant::AsString() const {
  if (FKind == VarKind::String) return *FString;
  std::string out;
  AppendText(out);
  return out;
}

std::string Variant::AsString(std::string_view nullDefault) const {
  // Null gives the caller's default text; every other kind behaves as in AsString().
  if (FKind == VarKind::Null) return std::string(nullDefault);
  return AsString();
}

// ---- Arrays ------------------------------------------------------------------

int32_t Variant::ArrayLowBound() const {
  if (FKind != VarKind::Array) Raise(kInvalidOperation);
  return FArray->LowBound;
}

int32_t Variant::ArrayHighBound() const {
  if (FKind != VarKind::Array) Raise(kInvalidOperation);
  // Computed in 64 bits: LowBound 1 with 3 items gives 3, and an empty array gives LowBound - 1.
  return static_cast<int32_t>(FArray->LowBound + static_cast<int64_t>(FArray->Items.size()) - 1);
}

const Variant& Variant::ArrayElement(int32_t index) const {
  if (FKind != VarKind::Array) Raise(kInvalidOperation);
  // Index 5 with LowBound 3 gives offset 2; working in 64 bits keeps the subtraction from
  // overflowing.
  const int64_t offset = static_cast<int64_t>(index) - FArray->LowBound;
  if (offset < 0 || offset >= static_cast<int64_t>(FArray->Items.size())) Raise(kInvalidOperation);
  return FArray->Items[static_cast<size_t>(offset)];
}

// ---- Arithmetic --------------------------------------------------------------

void VarAdd(const Variant& a, const Variant& b, Variant& result) {
  double x, y;
  if (a.Kind() == VarKind::Integer && b.Kind() == VarKind::Integer) {
    // SetIntegerResult picks Integer or Int64 by the sum: 2147483647 + 1 is stored as Int64
    // 2147483648.
    SetIntegerResult(a.IntValue() + b.IntValue(), false, result);
  } else if (RealOperands(a, b, x, y)) {
    SetRealResult(x + y, VarKind::Double, result);
  } else {
    ArithSlow(ArithOp::Add, a, b, result);
  }
}

void VarSub(const Variant& a, const Variant& b, Variant& result) {
  double x, y;
  if (a.Kind() == VarKind::Integer && b.Kind() == VarKind::Integer) {
    SetIntegerResult(a.IntValue() - b.IntValue(), false, result);
  } else if (RealOperands(a, b, x, y)) {
    SetRealResult(x - y, VarKind::Double, result);
  } else {
    ArithSlow(ArithOp::Sub, a, b, result);
  }
}

void VarMul(const Variant& a, const Variant& b, Variant& result) {
  double x, y;
  if (a.Kind() == VarKind::Integer && b.Kind() == VarKind::Integer) {
    // Two 32-bit factors cannot overflow 64 bits.
    SetIntegerResult(a.IntValue() * b.IntValue(), false, result);
  } else if (RealOperands(a, b, x, y)) {
    SetRealResult(x * y, VarKind::Double, result);
  } else {
    ArithSlow(ArithOp::Mul, a, b, result);
  }
}

void VarIntDiv(const Variant& a, const Variant& b, Variant& result) {
  if (NullOrArray(a, b, result)) return;
  const Number x = ToIntegerNumber(a), y = ToIntegerNumber(b);
  // Division truncates toward zero: -7 div 2 gives -3.
  if (y.I == 0) Raise("Division by zero");
  // INT64_MIN divided by -1 is the one quotient outside Int64.
  if (x.I == INT64_MIN && y.I == -1) Raise("Arithmetic overflow");
  SetIntegerResult(x.I / y.I, x.Wide || y.Wide, result);
}

void VarMod(const Variant& a, const Variant& b, Variant& result) {
  if (NullOrArray(a, b, result)) return;
  const Number x = ToIntegerNumber(a), y = ToIntegerNumber(b);
  if (y.I == 0) Raise("Division by zero");
  // A divisor of -1 always leaves remainder 0, and skipping % avoids INT64_MIN % -1. The sign
  // follows the dividend: -7 mod 2 gives -1.
  SetIntegerResult(y.I == -1 ? 0 : x.I % y.I, x.Wide || y.Wide, result);
}

void VarFloatDiv(const Variant& a, const Variant& b, Variant& result) {
  if (NullOrArray(a, b, result)) return;
  const double x = ToNumber(a, VarKind::Double).AsReal();
  const double y = ToNumber(b, VarKind::Double).AsReal();
  // Any zero divisor raises, so 0.0 / 0.0 gives an error rather than NaN.
  if (y == 0) Raise("Division by zero");
  SetRealResult(x / y, VarKind::Double, result);
}

void VarOr(const Variant& a, const Variant& b, Variant& result) {
  // Two Bytes stay a Byte; any other pair goes through integers, with reals rounded: 2.5 Or 1
  // gives 2 | 1, which is 3.
  if (a.Kind() == VarKind::Byte && b.Kind() == VarKind::Byte) {
    result.SetByte(static_cast<uint8_t>(a.ByteValue() | b.ByteValue()));
    return;
  }
  if (NullOrArray(a, b, result)) return;
  const Number x = ToIntegerNumber(a), y = ToIntegerNumber(b);
  SetIntegerResult(x.I | y.I, x.Wide || y.Wide, result);
}

void VarNeg(const Variant& a, Variant& result) {
  switch (a.Kind()) {
    case VarKind::Empty:
      result.Clear();
      return;
    case VarKind::Null:
      result.SetNull();
      return;
    case VarKind::Array:
      Raise(kInvalidOperation);
    case VarKind::Double:
      // Negating a double is exact, so no NaN or infinity check is needed.
      result.SetDouble(-a.DoubleValue());
      return;
    case VarKind::Date:
      result.SetDate(-a.DoubleValue());
      return;
    default:
      break;
  }
  // Byte, Integer, LongWord, Int64 and String.
  const Number n = ToNumber(a, VarKind::Double);
  if (n.Cls != Number::Int) {
    result.SetDouble(-n.D);
  } else if (n.I == INT64_MIN) {
    Raise("Arithmetic overflow");
  } else {
    // A negated LongWord is always Int64. A String "5" gives Integer -5, and "2.5" gives Double
    // -2.5.
    const bool wide = n.Wide || a.Kind() == VarKind::LongWord;
    SetIntegerResult(-n.I, wide, result);
  }
}

// ---- Comparison --------------------------------------------------------------

bool VarEqual(const Variant& a, const Variant& b) {
  if (a.Kind() == VarKind::Integer && b.Kind() == VarKind::Integer)
    return a.IntValue() == b.IntValue();
  // Through CompareValues, Null = Null is true and NaN = NaN is false.
  return CompareValues(a, b) == Order::Equal;
}

bool VarLess(const Variant& a, const Variant& b) {
  if (a.Kind() == VarKind::Integer && b.Kind() == VarKind::Integer)
    return a.IntValue() < b.IntValue();
  // Null is less than any value of another kind except Array, which raises.
  return CompareValues(a, b) == Order::Less;
}

Variant operator+(const Variant& a, const Variant& b) {
  // A fresh Empty result never aliases a or b, so the in-place String paths of ArithSpecialKinds
  // do not arise here.
  Variant result;
  VarAdd(a, b, result);
  return result;
}

Variant operator-(const Variant& a, const Variant& b) {
  Variant result;
  VarSub(a, b, result);
  return result;
}

Variant operator*(const Variant& a, const Variant& b) {
  Variant result;
  VarMul(a, b, result);
  return result;
}

}  // namespace expr
