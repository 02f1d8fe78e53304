// Variant: the dynamic value type of the engine. Literals, variables, results
// and folded node values are Variants.
//
// Kinds: Empty (a fresh value), Null, Byte (truth values), Integer (int32),
// LongWord (uint32, only `tick`), Int64, Double, Date (days since 1899-12-30),
// String (code-page-936 bytes) and Array. Values have value semantics. Numeric
// values live inline: making, copying and adding numbers never touches the heap.
//
// The rules in brief: Null in arithmetic gives Null; + joins two Strings;
// Empty counts as 0 (as "" against a String); a String meets a number as the
// number it spells ("$" hex, blanks around allowed); integer results are
// Integer while they fit and no Int64 took part, else Int64; any Double gives
// a Double; Date +/- number stays a Date. Comparisons order Null below all and
// compare an integer with a double exactly. String and Array (the kinds from
// String on) own heap memory; every other kind lives in the 8-byte payload.
//
// Every failing operation raises EVariantError (derived from expr::Exception)
// with one of the messages of the value type's rules:
//   "Could not convert variant of type (%s) into type (%s)", "Invalid variant
//   operation", "Division by zero", "Arithmetic overflow", "Floating point
//   overflow", "Invalid floating point operation".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace expr {

enum class VarKind : uint8_t {
  Empty,
  Null,
  Byte,
  Integer,
  LongWord,
  Int64,
  Double,
  Date,
  String,
  Array
};

// The kind's name as used in error messages ("Empty", "Int64", ...).
const char* VarKindName(VarKind kind) noexcept;

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

class Variant;

// An array value: elements LowBound .. LowBound + Items.size() - 1.
struct VariantArray {
  int32_t LowBound = 0;
  std::vector<Variant> Items;
};

class Variant {
 public:
  Variant() noexcept {}  // Empty
  Variant(const Variant& other) : FKind(other.FKind), FInt(other.FInt) {
    if (FKind >= VarKind::String) CopyFrom(other);
  }
  Variant(Variant&& other) noexcept : FKind(other.FKind), FInt(other.FInt) {
    other.FKind = VarKind::Empty;
  }
  Variant& operator=(const Variant& other) {
    if (FKind < VarKind::String && other.FKind < VarKind::String) {
      FKind = other.FKind;
      FInt = other.FInt;
      return *this;
    }
    return AssignSlow(other);
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (FKind >= VarKind::String) ReleaseSlow();
      FKind = other.FKind;
      FInt = other.FInt;
      other.FKind = VarKind::Empty;
    }
    return *this;
  }
  ~Variant() {
    if (FKind >= VarKind::String) ReleaseSlow();
  }

  static Variant MakeNull() noexcept { return Variant(VarKind::Null, int64_t{0}); }
  static Variant FromByte(uint8_t v) noexcept { return Variant(VarKind::Byte, int64_t{v}); }
  static Variant FromInt(int32_t v) noexcept { return Variant(VarKind::Integer, int64_t{v}); }
  static Variant FromLongWord(uint32_t v) noexcept {
    return Variant(VarKind::LongWord, int64_t{v});
  }
  static Variant FromInt64(int64_t v) noexcept { return Variant(VarKind::Int64, v); }
  static Variant FromDouble(double v) noexcept { return Variant(VarKind::Double, v); }
  static Variant FromDate(double v) noexcept { return Variant(VarKind::Date, v); }
  static Variant FromString(std::string_view v);
  static Variant FromString(std::string&& v);
  static Variant FromString(const char* v) { return FromString(std::string_view(v)); }
  static Variant FromArray(VariantArray array);

  // In-place setters: a String keeps its buffer for SetString.
  void Clear() noexcept { SetScalar(VarKind::Empty, int64_t{0}); }  // back to Empty
  void SetNull() noexcept { SetScalar(VarKind::Null, int64_t{0}); }
  void SetByte(uint8_t v) noexcept { SetScalar(VarKind::Byte, int64_t{v}); }
  void SetInt(int32_t v) noexcept { SetScalar(VarKind::Integer, int64_t{v}); }
  void SetLongWord(uint32_t v) noexcept { SetScalar(VarKind::LongWord, int64_t{v}); }
  void SetInt64(int64_t v) noexcept { SetScalar(VarKind::Int64, v); }
  void SetDouble(double v) noexcept { SetScalar(VarKind::Double, v); }
  void SetDate(double v) noexcept { SetScalar(VarKind::Date, v); }
  void SetString(std::string_view v);
  void SetString(std::string&& v);
  void SetString(const char* v) { SetString(std::string_view(v)); }
  // Appends to the text of a String value; the value must be a String. `v`
  // may point into this value's own text.
  void AppendString(std::string_view v) { FString->append(v); }

  VarKind Kind() const noexcept { return FKind; }
  bool IsEmpty() const noexcept { return FKind == VarKind::Empty; }
  bool IsNull() const noexcept { return FKind == VarKind::Null; }
  bool IsString() const noexcept { return FKind == VarKind::String; }
  bool IsArray() const noexcept { return FKind == VarKind::Array; }

  // Raw access for the kind it holds (undefined for other kinds).
  uint8_t ByteValue() const noexcept { return static_cast<uint8_t>(FInt); }
  int64_t IntValue() const noexcept { return FInt; }       // Byte, Integer, LongWord, Int64
  double DoubleValue() const noexcept { return FDouble; }  // Double, Date
  const std::string& StringValue() const noexcept { return *FString; }

  // Conversions; they raise EVariantError when the value cannot be converted.
  int32_t AsInt32() const;
  int64_t AsInt64() const;
  // A Double is answered inline: repeated evaluation reads most results so.
  double AsDouble() const {
    if (FKind == VarKind::Double) return FDouble;
    return AsDoubleConverted();
  }
  std::string AsString() const;                              // the text form
  std::string AsString(std::string_view nullDefault) const;  // Null gives the default
  void AppendText(std::string& out) const;                   // appends the text form

  // Arrays: upper bound of the first dimension and element read (an index
  // outside the bounds raises "Invalid variant operation").
  int32_t ArrayLowBound() const;
  int32_t ArrayHighBound() const;
  const Variant& ArrayElement(int32_t index) const;

 private:
  double AsDoubleConverted() const;
  Variant(VarKind kind, int64_t v) noexcept : FKind(kind), FInt(v) {}
  Variant(VarKind kind, double v) noexcept : FKind(kind), FDouble(v) {}
  void SetScalar(VarKind kind, int64_t v) noexcept {
    if (FKind >= VarKind::String) ReleaseSlow();
    FKind = kind;
    FInt = v;
  }
  void SetScalar(VarKind kind, double v) noexcept {
    if (FKind >= VarKind::String) ReleaseSlow();
    FKind = kind;
    FDouble = v;
  }
  void ReleaseSlow() noexcept;          // frees the String or Array; the kind stays as it was
  void CopyFrom(const Variant& other);  // deep copy of a String or Array over raw bits
  Variant& AssignSlow(const Variant& other);

  VarKind FKind = VarKind::Empty;
  union {
    int64_t FInt = 0;  // Byte, Integer, LongWord, Int64
    double FDouble;    // Double, Date
    std::string* FString;
    VariantArray* FArray;
  };
};

// Both operands as doubles when one is a Double and the other a Double or an
// integer kind (Byte, Integer, LongWord, Int64): +, - and * then compute in
// doubles, the integer taken as a double. False for any other pair.
inline bool RealOperands(const Variant& a, const Variant& b, double& x, double& y) noexcept {
  const auto isInteger = [](VarKind kind) {
    return kind >= VarKind::Byte && kind <= VarKind::Int64;
  };
  const VarKind ka = a.Kind(), kb = b.Kind();
  if (ka == VarKind::Double) {
    x = a.DoubleValue();
    if (kb == VarKind::Double) {
      y = b.DoubleValue();
      return true;
    }
    if (!isInteger(kb)) return false;
    y = static_cast<double>(b.IntValue());
    return true;
  }
  if (kb != VarKind::Double || !isInteger(ka)) return false;
  x = static_cast<double>(a.IntValue());
  y = b.DoubleValue();
  return true;
}

// Arithmetic by the value type's rules. Each writes `result`, which may be the
// same object as an operand.
void VarAdd(const Variant& a, const Variant& b, Variant& result);
void VarSub(const Variant& a, const Variant& b, Variant& result);
void VarMul(const Variant& a, const Variant& b, Variant& result);
void VarIntDiv(const Variant& a, const Variant& b, Variant& result);
void VarMod(const Variant& a, const Variant& b, Variant& result);
void VarFloatDiv(const Variant& a, const Variant& b, Variant& result);
void VarOr(const Variant& a, const Variant& b, Variant& result);
void VarNeg(const Variant& a, Variant& result);

// Comparisons by the value type's rules.
bool VarEqual(const Variant& a, const Variant& b);
bool VarLess(const Variant& a, const Variant& b);
inline bool VarNotEqual(const Variant& a, const Variant& b) {
  return !VarEqual(a, b);
}
inline bool VarGreater(const Variant& a, const Variant& b) {
  return VarLess(b, a);
}
inline bool VarLessEqual(const Variant& a, const Variant& b) {
  return !VarLess(b, a);
}
inline bool VarGreaterEqual(const Variant& a, const Variant& b) {
  return !VarLess(a, b);
}

// Convenience operators over the functions above.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
inline bool operator==(const Variant& a, const Variant& b) {
  return VarEqual(a, b);
}

// The value type's Strings hold code page 936. These convert between UTF-8
// (the Unicode side: terminals, Qt) and code page 936. Encoding malformed UTF-8 or a character that code page 936 cannot represent
// raises ETextConversionError naming the byte or the character; decoding
// never fails (an invalid sequence becomes U+FFFD).
std::string Utf8ToCp936(std::string_view utf8);
std::string Cp936ToUtf8(std::string_view cp936);

}  // namespace expr
