// The maths library beyond the one example per function on the language
// page: kinds kept or converted, the edges of the text functions (code page
// 936 characters counted once, positions outside the text) and the errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

struct TCase {
  std::string Text;  // code page 936
  std::string Expected;
};

// A character whose second byte is the letter 'a'.
const std::string kWide = "\x81\x61";

// Each row through every path, on engines holding n = Null and w = kWide,
// with the library on the list.
void CheckCases(const std::vector<TCase>& cases) {
  AddExprLibrary(MathLibrary());
  const test::TEveryPath paths{.Setup = test::SetVars(
                                   {{"n", Variant::MakeNull()}, {"w", Variant::FromString(kWide)}})};
  for (const TCase& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
  RemoveExprLibrary(MathLibrary());
}

TEST(MathLibrary, NumbersKeepOrChangeTheirKind) {
  CheckCases({
      {"abs(-3)", "Integer 3"},
      {"abs(3 = 3)", "Byte 1"},
      {"abs(-2147483647 - 1)", "Int64 2147483648"},
      {"abs(-9223372036854775807 - 1)", "error: Arithmetic overflow"},
      {"abs(-0.5)", "Double 0.5"},
      {"abs('-4')", "Double 4"},
      {"abs(nothing)", "Double 0"},
      {"abs(n)", "error: Could not convert variant of type (Null) into type (Double)"},
      {"sign(-9223372036854775807)", "Integer -1"},
      {"sign(-0.0)", "Integer 0"},
      {"sign('x')", "error: Could not convert variant of type (String) into type (Double)"},
      {"round(0.49999999999999994)", "Double 0"},
      {"round(-0.5)", "Double -1"},
      {"floor(7)", "Double 7"},
      {"ln(0)", "error: Floating point overflow"},
      {"acos(2)", "error: Invalid floating point operation"},
      {"pow(2, 0.5) * pow(2, 0.5) > 1.99", "Byte 1"},
      {"min(2, 2.0)", "Integer 2"},  // the first of equals
      {"max(1, 2.5, 2)", "Double 2.5"},
      {"min(n, 1)", "Null"},  // Null orders below everything
      {"max(1, 'x')", "error: Could not convert variant of type (String) into type (Double)"},
      {"SQRT (9)", "Double 3"},
  });
}

TEST(MathLibrary, TextCountsCharacters) {
  CheckCases({
      {"len(12345)", "Integer 5"},
      {"len('')", "Integer 0"},
      {"len(w || 'b')", "Integer 2"},
      {"len(n)", "error: Could not convert variant of type (Null) into type (String)"},
      {"upper(w || 'b') = '" + kWide + "B'", "Byte 1"},  // the 'a' inside stays
      {"lower('MiXeD 1')", "String mixed 1"},
      {"substr('hello', 2)", "String ello"},
      {"substr('hello', 5, 10)", "String o"},
      {"substr('hello', 6)", "String "},
      {"substr('hello', -1, 3)", "String h"},
      {"substr('hello', 2, 0)", "String "},
      {"substr('hello', 2, -1)", "String "},
      {"substr('hello', 1.6, 2)", "String el"},  // positions round like any integer
      {"substr(w || w || 'x', 2, 2) = w || 'x'", "Byte 1"},
      {"substr('hello')", "error: Function \"substr\" takes 2 to 3 arguments, not 1"},
      {"pos('', 'abc')", "Integer 0"},
      {"pos('c', 'abcabc')", "Integer 3"},
      {"pos('a', w)", "Integer 0"},  // a second byte is no character
      {"pos('a', w || 'a')", "Integer 2"},
      {"pos(3, 12345)", "Integer 3"},
      {"trim(' \t x y \t ')", "String x y"},
  });
}

}  // namespace
}  // namespace expr

namespace expr {
namespace {

// A library of its own has the functions of MathLibrary() and is listed and
// taken off the list apart from it.
TEST(MathLibrary, NewMathLibraryIsAnotherWithTheSameFunctions) {
  RemoveExprLibrary(MathLibrary());
  const std::unique_ptr<TExprLibrary> own = NewMathLibrary();
  ASSERT_NE(own.get(), &MathLibrary());
  AddExprLibrary(*own);
  TExprParser engine;
  engine.SetText("sqrt(16) * max(2, 5)");
  engine.Parse();
  Variant result;
  engine.Calc(result);
  EXPECT_EQ(result.AsDouble(), 20.0);
  EXPECT_TRUE(RemoveExprLibrary(*own));
  EXPECT_FALSE(RemoveExprLibrary(MathLibrary()));  // never listed here
  engine.SetText("sqrt(16)");
  engine.Parse();
  engine.Calc(result);
  EXPECT_TRUE(result.IsEmpty());  // no library: the call gives nothing
  AddExprLibrary(MathLibrary());
}

}  // namespace
}  // namespace expr
