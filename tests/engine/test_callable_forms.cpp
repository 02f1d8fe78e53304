// Every callable form the embedding page documents, with every result type
// it names, compiles: each is added once (to an engine and to a library) and
// called once through every evaluation path, giving the kind the page says.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/expr_engine.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

// The doubles form: R f(double, ...). A number or bool comes back as a
// Double; a Variant or text as it is.
void AddDoublesForms(TExprParser& engine) {
  // Marked ffPure; with a = 60 it doubles to 120, which comes back as Double 120.
  engine.AddFunction(
      "d_double", 1, [](double x) { return x * 2; }, ffPure);
  // A float result also comes back as a Double: 60 / 4 gives 15.
  engine.AddFunction("d_float", 1, [](double x) { return static_cast<float>(x) / 4; });
  // In this form an int32 result is a Double (61), while the values form turns the same type into
  // Integer.
  engine.AddFunction("d_int", 1, [](double x) { return static_cast<int32_t>(x) + 1; });
  engine.AddFunction("d_short", 1, [](double x) { return static_cast<int16_t>(x); });
  engine.AddFunction("d_uint", 1, [](double x) { return static_cast<uint32_t>(x); });
  // Shifting 1 by 33 gives 8589934592, past the int32 range, and it is still a Double here.
  engine.AddFunction("d_int64", 1, [](double x) { return static_cast<int64_t>(x) << 33; });
  // With 1 < 60 true this gives Double 1, whereas the values form gives a bool as Byte.
  engine.AddFunction(
      "d_bool", 2, [](double a, double b) { return a < b; }, ffPure);
  // A returned Variant keeps its own kind: a = 60 gives Integer 60, and -a gives String none.
  engine.AddFunction("d_variant", 1, [](double x) {
    return x > 0 ? Variant::FromInt(static_cast<int32_t>(x)) : Variant::FromString("none");
  });
  // The argument is converted with AsDouble before the call, so '70' passes as 70 and 'x' fails
  // with the conversion error.
  engine.AddFunction("d_string", 1,
                     [](double score) -> std::string { return score >= 50 ? "pass" : "fail"; });
  engine.AddFunction("d_view", 1,
                     [](double x) -> std::string_view { return x > 0 ? "up" : "down"; });
  engine.AddFunction("d_chars", 1, [](double x) -> const char* { return x > 0 ? "yes" : "no"; });
  const std::string unit = "kg";  // a reference into what the callable holds
  // Capturing unit by value makes the returned reference point at the lambda's own copy of the
  // string.
  engine.AddFunction("d_ref", 0, [unit]() -> const std::string& { return unit; });
  // A zero-argument function may be called by its bare name, as the row "d_text0" does.
  engine.AddFunction("d_text0", 0, [] { return std::string("none"); });
  // The integer casts drop any fraction: (60, 7) gives "60/7", and the row's || '.' then gives
  // "60/7.".
  engine.AddFunction("d_pair", 2, [](double a, double b) {
    return std::to_string(static_cast<int>(a)) + "/" + std::to_string(static_cast<int>(b));
  });
}

// The values form: R f(std::span<const Variant>), R of every documented kind.
void AddValuesForms(TExprParser& engine) {
  using Args = std::span<const Variant>;
  // Returns the argument unchanged, so 't' stays String t.
  engine.AddFunction("v_variant", 1, [](Args args) { return args[0]; });
  engine.AddFunction("v_double", 1, [](Args args) { return args[0].AsDouble() / 2; });
  engine.AddFunction("v_float", 1, [](Args) { return 0.25F; });
  // A bool result here comes back as Byte: 's' gives Byte 1.
  engine.AddFunction("v_bool", 1, [](Args args) { return args[0].IsString(); });
  // AtLeast(0) accepts any count, and three arguments give Integer 3.
  engine.AddFunction("v_int", TArgCount::AtLeast(0),
                     [](Args args) { return static_cast<int32_t>(args.size()); });
  engine.AddFunction("v_short", 0, [](Args) { return int16_t{-3}; });
  // 4000000000 does not fit int32, so it comes back as Int64.
  engine.AddFunction("v_uint", 0, [](Args) { return uint32_t{4000000000U}; });
  engine.AddFunction("v_int64", 0, [](Args) { return int64_t{1} << 40; });
  // The count range {1, 2} allows one or two arguments; AsString of Double 60 gives "60", hence
  // "60!".
  engine.AddFunction("v_string", {1, 2}, [](Args args) { return args[0].AsString() + "!"; });
  engine.AddFunction("v_view", 0, [](Args) { return std::string_view("view"); });
  engine.AddFunction("v_chars", 0, [](Args) { return "chars"; });
}

// The lazy form: void f(TFunctionArgs&, Variant&).
void AddLazyForm(TExprParser& engine) {
  // Only argument 1 is calculated, so the 1 / 0 in argument 0 never raises and the call yields a =
  // 60.
  engine.AddFunction("l_second", 2,
                     [](TFunctionArgs& args, Variant& result) { args.Calc(1, result); });
}

TEST(CallableForms, EachDocumentedFormCompilesAndGivesItsKind) {
  // Setup runs on every engine the paths build, so each path sees the same functions and a = 60.
  const test::TEveryPath paths{.Setup = [](TExprParser& engine) {
    AddDoublesForms(engine);
    AddValuesForms(engine);
    AddLazyForm(engine);
    engine.SetVar("a", Variant::FromDouble(60));
  }};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"d_double(a)", "Double 120"},
      {"d_float(a)", "Double 15"},
      {"d_int(a)", "Double 61"},
      {"d_short(a)", "Double 60"},
      {"d_uint(a)", "Double 60"},
      {"d_int64(1)", "Double 8589934592"},
      {"d_bool(1, a)", "Double 1"},
      {"d_variant(a)", "Integer 60"},
      {"d_variant(-a)", "String none"},
      {"d_string(a)", "String pass"},
      {"d_string(a - 20)", "String fail"},
      {"d_string('70')", "String pass"},  // arguments convert with AsDouble
      {"d_view(a)", "String up"},
      {"d_chars(0)", "String no"},
      {"d_ref()", "String kg"},
      {"d_text0", "String none"},
      {"d_pair(a, 7) || '.'", "String 60/7."},
      // The conversion fails as the doubles form's does, after every
      // argument is evaluated; the count is checked before.
      {"d_string('x')", "error: Could not convert variant of type (String) into type (Double)"},
      {"d_pair(1, 'x')", "error: Could not convert variant of type (String) into type (Double)"},
      {"d_string()", "error: Function \"d_string\" takes 1 argument, not 0"},
      {"v_variant('t')", "String t"},
      {"v_double(a)", "Double 30"},
      {"v_float(1)", "Double 0.25"},
      {"v_bool('s')", "Byte 1"},
      {"v_int(1, 2, 3)", "Integer 3"},
      {"v_short()", "Integer -3"},
      {"v_uint()", "Int64 4000000000"},
      {"v_int64()", "Int64 1099511627776"},
      {"v_string(a)", "String 60!"},
      {"v_view()", "String view"},
      {"v_chars()", "String chars"},
      {"l_second(1 / 0, a)", "Double 60"},
  };
  // Each row must give the same text on every path; << row.Text names the failing expression.
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
}

// A library takes the same forms.
TEST(CallableForms, ALibraryTakesTheSameForms) {
  // Functions are added while the library is off the list, because a listed library rejects new
  // functions.
  TExprLibrary library;
  library.AddFunction("lib_grade", 1,
                      [](double score) -> std::string { return score >= 50 ? "pass" : "fail"; });
  // In this test a is 3, so lib_half(a) gives 1.5.
  library.AddFunction(
      "lib_half", 1, [](double x) { return x / 2; }, ffPure);
  library.AddFunction("lib_count", TArgCount::AtLeast(0), [](std::span<const Variant> args) {
    return static_cast<int32_t>(args.size());
  });
  library.AddFunction("lib_first", 1,
                      [](TFunctionArgs& args, Variant& result) { args.Calc(0, result); });
  // The library is listed before any path runs, so the engines that the paths build find its
  // functions.
  AddExprLibrary(library);
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"lib_grade(49)", "String fail"},
      {"lib_half(a)", "Double 1.5"},
      {"lib_count(1, 2)", "Integer 2"},
      {"lib_first('f')", "String f"},
  };
  // Here a is set to 3, not 60, because this table expects lib_half(a) to give 1.5.
  const test::TEveryPath paths{
      .Setup = [](TExprParser& engine) { engine.SetVar("a", Variant::FromDouble(3)); }};
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
  // Removing the library keeps its names out of later tests.
  RemoveExprLibrary(library);
}

}  // namespace
}  // namespace expr
