
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/cp936.h"
#include "engine/engine_state.h"
#include "engine/expr_library.h"
#include "engine/function_table.h"
#include "engine/word_table.h"

namespace expr {

namespace {

bool IsIntegerKind(VarKind kind) noexcept {
  return kind >= VarKind::Byte && kind <= VarKind::Int64;
}

// The byte offset `chars` characters into `text` (a double-byte character
// counts once), or its length when it has fewer.
size_t CharOffset(std::string_view text, int64_t chars) noexcept {
  size_t at = 0;
  for (; chars > 0 && at < text.size(); --chars)
    at += CharSize936(text, at);
  return at;
}

int32_t CharCount(std::string_view text) noexcept {
  int32_t count = 0;
  for (size_t at = 0; at < text.size(); at += CharSize936(text, at))
    ++count;
  return count;
}

// Integers keep their kind (negated as the prefix minus negates them);
// everything else is taken as a double.
Variant Abs(std::span<const Variant> args) {
  const Variant& x = args[0];
  if (!IsIntegerKind(x.Kind())) return Variant::FromDouble(std::fabs(x.AsDouble()));
  if (x.IntValue() >= 0) return x;
  Variant negated;
  VarNeg(x, negated);
  return negated;
}

int32_t Sign(std::span<const Variant> args) {
  const Variant& x = args[0];
  if (IsIntegerKind(x.Kind())) return (x.IntValue() > 0) - (x.IntValue() < 0);
  const double d = x.AsDouble();
  if (std::isnan(d)) throw EVariantError("Invalid floating point operation");
  return (d > 0) - (d < 0);
}

// The first of the least (or greatest) values by the language's comparison.
Variant Extreme(std::span<const Variant> args, bool greatest) {
  const Variant* best = &args[0];
  for (const Variant& item : args.subspan(1))
    if (greatest ? VarLess(*best, item) : VarLess(item, *best)) best = &item;
  return *best;
}

// Characters start .. start + count - 1 (from 1); the part outside the text
// is left out.
std::string Substr(std::span<const Variant> args) {
  const std::string text = args[0].AsString();
  int64_t first = args[1].AsInt64();
  int64_t last = std::numeric_limits<int64_t>::max();
  if (args.size() > 2) {
    const int64_t count = args[2].AsInt64();
    if (count <= 0) return {};
    last = first > last - count ? last : first + count - 1;
  }
  if (first < 1) first = 1;
  if (last < first) return {};
  const size_t begin = CharOffset(text, first - 1);
  const size_t end = begin + CharOffset(std::string_view(text).substr(begin), last - first + 1);
  return text.substr(begin, end - begin);
}

// Where `part` first begins in `text`, counted in characters from 1; 0 when
// it does not occur (or is empty). A match must begin on a character.
int32_t Pos(std::span<const Variant> args) {
  const std::string part = args[0].AsString();
  const std::string text = args[1].AsString();
  if (part.empty()) return 0;
  int32_t position = 1;
  for (size_t at = 0; at < text.size(); at += CharSize936(text, at), ++position)
    if (std::string_view(text).substr(at).starts_with(part)) return position;
  return 0;
}

// The text form with its letters changed by `Change`.
template <void (*Change)(std::string&)>
std::string Cased(std::span<const Variant> args) {
  std::string text = args[0].AsString();
  Change(text);
  return text;
}

class TMathLibrary : public TExprLibrary {
 public:
  TMathLibrary() {
    AddFunction("abs", 1, Abs, ffPure);
    AddFunction("sign", 1, Sign, ffPure);
    AddDoubles("sqrt", [](double x) { return std::sqrt(x); });
    AddDoubles("exp", [](double x) { return std::exp(x); });
    AddDoubles("ln", [](double x) { return std::log(x); });
    AddDoubles("log", [](double x) { return std::log(x); });
    AddDoubles("log10", [](double x) { return std::log10(x); });
    AddDoubles("pow", [](double x, double y) { return std::pow(x, y); });
    AddDoubles("sin", [](double x) { return std::sin(x); });
    AddDoubles("cos", [](double x) { return std::cos(x); });
    AddDoubles("tan", [](double x) { return std::tan(x); });
    AddDoubles("asin", [](double x) { return std::asin(x); });
    AddDoubles("acos", [](double x) { return std::acos(x); });
    AddDoubles("atan", [](double x) { return std::atan(x); });
    AddDoubles("atan2", [](double y, double x) { return std::atan2(y, x); });
    AddDoubles("floor", [](double x) { return std::floor(x); });
    AddDoubles("ceil", [](double x) { return std::ceil(x); });
    AddDoubles("round", [](double x) { return std::round(x); });
    AddDoubles("trunc", [](double x) { return std::trunc(x); });
    AddFunction(
        "min", TArgCount::AtLeast(1),
        [](std::span<const Variant> args) { return Extreme(args, false); }, ffPure);
    AddFunction(
        "max", TArgCount::AtLeast(1),
        [](std::span<const Variant> args) { return Extreme(args, true); }, ffPure);
    AddFunction(
        "len", 1, [](std::span<const Variant> args) { return CharCount(args[0].AsString()); },
        ffPure);
    AddFunction("upper", 1, Cased<UpperCase936>, ffPure);
    AddFunction("lower", 1, Cased<LowerCase936>, ffPure);
    AddFunction("substr", {2, 3}, Substr, ffPure);
    AddFunction("pos", 2, Pos, ffPure);
    AddFunction(
        "trim", 1,
        [](std::span<const Variant> args) { return std::string(TrimBlanks(args[0].AsString())); },
        ffPure);
  }

 private:
  template <class F>
  void AddDoubles(std::string_view name, F function) {
    AddFunction(name, std::is_invocable_v<F, double> ? 1 : 2, function, ffPure);
  }
};

}  // namespace

TExprLibrary& MathLibrary() {
  static TMathLibrary library;
  return library;
}

bool IsMathSqrt(double (*direct)(void* context, const double* x)) {
  // Every maths library has the same plain function for sqrt (it is made
  // from the one callable's type); the process's own library names it.
  static double (*const sqrt)(void*, const double*) = []() -> double (*)(void*, const double*) {
    const TExprLibrary& library = MathLibrary();
    int32_t code = 0;
    if (!library.Idens().FindValue(NormalName("sqrt").View(), code)) return nullptr;
    const TFunctionEntry* const entry = library.Functions().Find(code);
    return entry != nullptr ? entry->Direct : nullptr;
  }();
  return direct != nullptr && direct == sqrt;
}

std::unique_ptr<TExprLibrary> NewMathLibrary() {
  return std::make_unique<TMathLibrary>();
}

}  // namespace expr
