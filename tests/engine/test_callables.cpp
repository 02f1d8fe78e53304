// Functions from callables: the three forms, argument counts, result kinds,
// registration errors, and where they rank among the engine's own names and
// the libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "eval_test_util.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

using test::RunText;

// An engine with one function of each form and of each result kind.
void AddTestFunctions(TExprParser& engine) {
  engine.AddFunction(
      "hypot", 2, [](double a, double b) { return std::hypot(a, b); }, ffPure);
  engine.AddFunction("root", 1, [](double x) { return std::sqrt(x); });
  engine.AddFunction("square", 1, [](double x) { return x * x; });
  engine.AddFunction("answer", 0, [] { return 42.0; });
  engine.AddFunction("join", TArgCount::AtLeast(0), [](std::span<const Variant> args) {
    std::string text;
    for (const Variant& arg : args)
      text += arg.AsString();
    return text;
  });
  engine.AddFunction("count", {1, 3}, [](std::span<const Variant> args) {
    return static_cast<int32_t>(args.size());
  });
  engine.AddFunction("big", 0, [](std::span<const Variant>) { return int64_t{1} << 40; });
  engine.AddFunction("isstr", 1, [](std::span<const Variant> args) { return args[0].IsString(); });
  engine.AddFunction("same", 1, [](std::span<const Variant> args) { return args[0]; });
  // Lazy: the first argument that differs from 0, evaluating no further.
  engine.AddFunction("firstset", TArgCount::AtLeast(1), [](TFunctionArgs& args, Variant& result) {
    for (int32_t i = 0; i < args.Count(); ++i) {
      args.Calc(i, result);
      if (VarNotEqual(result, Variant::FromInt(0))) return;
    }
    result.Clear();
  });
  // Lazy and computing nothing: the call reads as Empty.
  engine.AddFunction("nothing", TArgCount::AtLeast(0), [](TFunctionArgs&, Variant&) {});
}

struct TCase {
  const char* Text;
  const char* Expected;
  const char* X;  // what the variable x holds afterwards
};

// Each row through every path, on engines with the test functions; then x
// read after the row's text.
void CheckCases(const std::vector<TCase>& cases) {
  for (const TCase& row : cases) {
    const test::TEveryPath paths{.MakeEngine = [] {
      auto engine = std::make_unique<TExprParser>();
      AddTestFunctions(*engine);
      return engine;
    }};
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
    test::TEveryPath after = paths;
    after.Prelude = {row.Text};
    EXPECT_EQ(test::CalcEveryPath("x", after), row.X) << row.Text;
  }
}

TEST(Callables, FormsAndResults) {
  CheckCases({
      {"hypot(3, 4)", "Double 5", "Empty"},
      {"HYPOT(3, 4) * 2", "Double 10", "Empty"},
      {"hypot('3', 4)", "Double 5", "Empty"},  // arguments convert as AsDouble does
      {"hypot(nothing, 2)", "Double 2", "Empty"},
      {"root(x := 16)", "Double 4", "Integer 16"},
      {"answer()", "Double 42", "Empty"},
      {"answer", "Double 42", "Empty"},  // a bare name is a call without arguments
      {"join('a', 1, 2.5)", "String a12.5", "Empty"},
      {"join()", "String ", "Empty"},
      {"count(1, 2)", "Integer 2", "Empty"},
      {"big()", "Int64 1099511627776", "Empty"},
      {"isstr('a')", "Byte 1", "Empty"},
      {"isstr(1)", "Byte 0", "Empty"},
      {"same(2147483647 + 1)", "Int64 2147483648", "Empty"},
      {"firstset(0, 0, 7, x := 1)", "Integer 7", "Empty"},  // x := 1 never runs
      {"firstset(0, x := 3)", "Integer 3", "Integer 3"},
      {"firstset(0)", "Empty", "Empty"},
      {"nothing(x := 1)", "Empty", "Empty"},
  });
}

TEST(Callables, ErrorsNameTheFunctionAndTheCounts) {
  CheckCases({
      {"hypot(3)", "error: Function \"hypot\" takes 2 arguments, not 1", "Empty"},
      {"hypot", "error: Function \"hypot\" takes 2 arguments, not 0", "Empty"},
      {"Hypot(1, 2, x := 3)", "error: Function \"hypot\" takes 2 arguments, not 3", "Empty"},
      {"root()", "error: Function \"root\" takes 1 argument, not 0", "Empty"},
      {"answer(1)", "error: Function \"answer\" takes no arguments, not 1", "Empty"},
      {"count()", "error: Function \"count\" takes 1 to 3 arguments, not 0", "Empty"},
      {"count(1, 2, 3, 4)", "error: Function \"count\" takes 1 to 3 arguments, not 4", "Empty"},
      {"firstset()", "error: Function \"firstset\" takes at least 1 argument, not 0", "Empty"},
      // Every argument is evaluated, left to right, before any is converted.
      {"hypot(x := 'a', 2)", "error: Could not convert variant of type (String) into type (Double)",
       "String a"},
      {"hypot(1, x := 'a')", "error: Could not convert variant of type (String) into type (Double)",
       "String a"},
      // A result that is no finite number raises as arithmetic does.
      {"square(1e200)", "error: Floating point overflow", "Empty"},
      {"root(-1)", "error: Invalid floating point operation", "Empty"},
      {"root(1 / 0)", "error: Division by zero", "Empty"},
  });
}

TEST(Callables, CallablesMayCapture) {
  TExprParser engine;
  int calls = 0;
  double scale = 2;
  engine.AddFunction("scaled", 1, [&calls, &scale](double x) {
    ++calls;
    return x * scale;
  });
  EXPECT_EQ(RunText(engine, "scaled(3) + scaled(4)"), "Double 14");
  scale = 10;
  EXPECT_EQ(RunText(engine, "scaled(3)"), "Double 30");
  EXPECT_EQ(calls, 3);
}

TEST(Callables, RegistrationErrors) {
  TExprParser engine;
  const auto message = [](auto&& add) -> std::string {
    try {
      add();
    } catch (const EExprFunctionError& e) {
      return e.Message();
    }
    return "no error";
  };
  const auto unary = [](double x) { return x; };
  EXPECT_EQ(message([&] { engine.AddFunction("  ", 1, unary); }), "A function needs a name");
  EXPECT_EQ(message([&] { engine.AddFunction(" div ", 1, unary); }),
            "\"div\" is an operator word and cannot name another function");
  EXPECT_EQ(message([&] { engine.AddFunction("f", 2, unary); }),
            "The function does not take 2 arguments of type double");
  EXPECT_EQ(message([&] {
              engine.AddFunction("f", {1, 2}, unary);
            }),
            "A function of doubles takes a fixed count of at most 8 arguments");
  EXPECT_EQ(message([&] {
              engine.AddFunction("f", {2, 1}, [](std::span<const Variant>) { return 0; });
            }),
            "A function cannot take from 2 to 1 arguments");
  EXPECT_EQ(RunText(engine, "f(1)"), "Empty");  // nothing was added

  TExprLibrary library;
  EXPECT_EQ(message([&] { library.AddFunction("Pi", 1, unary); }),
            "\"Pi\" is a built-in function and cannot name another function");
  EXPECT_EQ(message([&] { library.AddFunction("mod", 1, unary); }),
            "\"mod\" is an operator word and cannot name another function");
  AddExprLibrary(library);
  EXPECT_EQ(message([&] { library.AddFunction("late", 1, unary); }),
            "A function library takes new functions only while it is off the list of libraries");
  RemoveExprLibrary(library);
  library.AddFunction("late", 1, unary);  // off the list again
}

// Two libraries: «twice» and «name» in the first, another «name» in the
// second. Neither is listed yet; each leaves the list when it goes.
struct TTwoLibraries {
  TExprLibrary First;
  TExprLibrary Second;
  TTwoLibraries() {
    First.AddFunction("twice", 1, [](double x) { return 2 * x; });
    First.AddFunction("name", 0, [](std::span<const Variant>) { return "first"; });
    Second.AddFunction("name", 0, [](std::span<const Variant>) { return "second"; });
  }
};

// An engine's own functions come first, then the libraries, last added
// first; a function added to an engine replaces a built-in one there only.
TEST(Callables, OwnFunctionsBeforeLibraries) {
  TTwoLibraries libraries;
  TExprLibrary& first = libraries.First;
  TExprLibrary& second = libraries.Second;
  AddExprLibrary(first);
  AddExprLibrary(second);

  TExprParser engine;
  EXPECT_EQ(RunText(engine, "twice(4)"), "Double 8");
  EXPECT_EQ(RunText(engine, "name()"), "String second");
  engine.AddFunction("name", 0, [](std::span<const Variant>) { return "own"; });
  engine.AddFunction("int", 1, [](double x) { return x + 0.5; });
  EXPECT_EQ(RunText(engine, "name()"), "String own");
  EXPECT_EQ(RunText(engine, "int(2)"), "Double 2.5");

  TExprParser other;
  EXPECT_EQ(RunText(other, "name() || int(2.7)"), "String second2");
  RemoveExprLibrary(second);
  EXPECT_EQ(RunText(other, "name()"), "String first");
  RemoveExprLibrary(first);
  EXPECT_EQ(RunText(other, "twice(4)"), "Empty");
}

// A call remembers the function it reached, and follows the engine's new
// functions and the libraries coming and going between runs of one tree.
TEST(Callables, CallsFollowFunctionsAndLibrariesBetweenRuns) {
  TTwoLibraries libraries;
  TExprLibrary& first = libraries.First;
  TExprLibrary& second = libraries.Second;
  AddExprLibrary(first);
  const test::TEveryPath changing{
      .Runs = 5,
      .BeforeRun =
          [&second](TExprParser& engine, int run) {
            if (run == 0) RemoveExprLibrary(second);
            if (run == 1) AddExprLibrary(second);
            if (run == 2) RemoveExprLibrary(second);
            if (run == 3) engine.AddFunction("name", 0, [](std::span<const Variant>) { return "own"; });
            if (run == 4) engine.AddFunction("twice", 1, [](double x) { return 10 * x; });
          },
  };
  EXPECT_EQ(test::CalcEveryPath("name() || twice(2) || pi", changing),
            "String first43.14159265358979 | String second43.14159265358979 | "
            "String first43.14159265358979 | String own43.14159265358979 | "
            "String own203.14159265358979");
  RemoveExprLibrary(first);
}

// Pure functions of a fixed count of doubles are computed as steps of the
// program, its run in doubles and the machine code: every path gives the
// walk's values, kinds, errors and places, with arguments of every kind.
TEST(Callables, PureCallsOfDoublesGiveWhatTheWalkGives) {
  AddExprLibrary(MathLibrary());
  const test::TEveryPath paths{
      .Setup =
          [](TExprParser& engine) {
            engine.SetVar("a", Variant::FromDouble(2));
            engine.SetVar("s", Variant::FromString("4"));
            engine.SetVar("i", Variant::FromInt(3));
            const double offset = 0.5;  // a callable that captures
            engine.AddFunction(
                "shifted", 2, [offset](double x, double y) { return x * 10 + y + offset; }, ffPure);
            engine.AddFunction(
                "boom", 1,
                [](double x) {
                  if (x > 2) throw Exception("boom at " + std::to_string(static_cast<int>(x)));
                  return x;
                },
                ffPure);
          },
  };
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"sqrt(a) * 2", "Double 2.82842712474619"},
      {"a > 1 ? sqrt(a + 2) : 0", "Double 2"},
      {"pow(a, 3) + atan2(a, -1)", "Double 10.0344439357957"},
      {"sqrt(sqrt(a * 8))", "Double 2"},
      {"shifted(a, 1) - shifted(1, a)", "Double 9"},
      {"sqrt(i + 1)", "Double 2"},
      {"sqrt(a > 1)", "Double 1"},
      {"sqrt(s)", "Double 2"},
      {"sqrt(-a)", "error: Invalid floating point operation"},
      {"exp(1000 * a)", "error: Floating point overflow"},
      // An infinity that a function would make finite again.
      {"atan2(a / 0, -1)", "error: Division by zero"},
      {"atan2(a * 1e308 * 10, 1)", "error: Floating point overflow"},
      {"ln(a - 2)", "error: Floating point overflow"},
      {"boom(a + 1)", "error: boom at 3"},
      {"boom(a) + boom(a + 0.5)", "error: boom at 2"},
      {"sqrt(a, 2)", "error: Function \"sqrt\" takes 1 argument, not 2"},
      {"sqrt(x := 16)", "Double 4"},
      {"sqrt(nothing)", "Double 0"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
  RemoveExprLibrary(MathLibrary());
}

// A pure call made a step follows the libraries coming and going between
// runs, as the walk does.
TEST(Callables, PureCallStepsFollowTheLibraries) {
  TExprLibrary first, second;
  first.AddFunction(
      "scale", 1, [](double x) { return 3 * x; }, ffPure);
  second.AddFunction(
      "scale", 1, [](double x) { return 5 * x; }, ffPure);
  AddExprLibrary(first);
  const test::TEveryPath changing{
      .Setup = test::SetVars({{"a", Variant::FromDouble(2)}}),
      .Runs = 6,
      .BeforeRun =
          [&](TExprParser&, int run) {
            if (run == 1) AddExprLibrary(second);
            if (run == 2) RemoveExprLibrary(second);
            if (run == 3) RemoveExprLibrary(first);
            if (run == 4) AddExprLibrary(first);
          },
  };
  EXPECT_EQ(test::CalcEveryPath("scale(a) + 1", changing),
            "Double 7 | Double 11 | Double 7 | Integer 1 | Double 7 | Double 7");
  RemoveExprLibrary(first);

  // The maths library, whose functions are called without entering the
  // view, as well.
  AddExprLibrary(MathLibrary());
  const test::TEveryPath toggled{
      .Setup = test::SetVars({{"a", Variant::FromDouble(4)}}),
      .Runs = 4,
      .BeforeRun =
          [](TExprParser&, int run) {
            if (run == 1) RemoveExprLibrary(MathLibrary());
            if (run == 2) AddExprLibrary(MathLibrary());
          },
  };
  EXPECT_EQ(test::CalcEveryPath("sqrt(a) + 1", toggled),
            "Double 3 | Integer 1 | Double 3 | Double 3");
  RemoveExprLibrary(MathLibrary());
}

TEST(Callables, NamesInUtf8) {
  TExprParser engine;
  engine.AddFunctionUtf8("平方", 1, [](double x) { return x * x; });
  EXPECT_EQ(RunText(engine, Utf8ToCp936("平方(3) + 1")), "Double 10");
  EXPECT_EQ(RunText(engine, Utf8ToCp936("平方()")),
            "error: Function \"" + Utf8ToCp936("平方") + "\" takes 1 argument, not 0");
}

}  // namespace
}  // namespace expr
