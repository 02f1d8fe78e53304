// An error raised by Calc carries the place of the node it arose at, beside
// its unchanged message: the same place whether the tree is walked (the
// first Calc), run as the compiled program (from the second Calc on) or
// evaluated after MergeConst.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/cp936.h"
#include "engine/expr_engine.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

// A library whose functions raise, or give a value the operators refuse.
class TFaultyLibrary : public TExprLibrary {
 public:
  TFaultyLibrary() {
    AddFunction("boom", 1);
    AddFunction("list", 2);
  }
  void DoFunction(TExprParser&, int32_t code, const TArgList&, int32_t, Variant& result) override {
    if (code == 1) throw Exception("boom went off");
    VariantArray array;
    array.LowBound = 0;
    array.Items = {Variant::FromInt(1)};
    result = Variant::FromArray(array);
  }
};

// "message @ position:length source", the place and the source it covers.
std::string Raised(TExprParser& engine) {
  try {
    Variant result;
    engine.Calc(result);
    return "no error: " + result.AsString();
  } catch (const Exception& e) {
    const std::string_view text = engine.Text();
    std::string out =
        e.Message() + " @ " + std::to_string(e.Position()) + ":" + std::to_string(e.Length());
    if (e.Position() >= 1 && static_cast<size_t>(e.Position() + e.Length() - 1) <= text.size())
      out += " " + Cp936ToUtf8(text.substr(static_cast<size_t>(e.Position()) - 1,
                                           static_cast<size_t>(e.Length())));
    return out;
  }
}

TEST(ErrorPlace, EveryPathNamesTheNodeThatRaised) {
  const std::string convert = "Could not convert variant of type (String) into type (Double)";
  const std::string zero = "Division by zero";
  const std::string overflow = "Arithmetic overflow";
  const std::string invalid = "Invalid variant operation";
  struct Case {
    const char* Text;  // UTF-8
    std::string Message;
    const char* Place;  // position:length and the source there
  };
  const Case cases[] = {
      // Conversions.
      {"1 + 2 + 'x' * 3", convert, "13:1 *"},
      {"1 + 2 + 'x'", convert, "7:1 +"},  // a chain is one node: its last "+"
      {"'a' < 1", convert, "5:1 <"},
      {"-'x'", convert, "1:1 -"},
      {"not 'x'", convert, "1:3 not"},
      {"'x' ? 1 : 2", "Could not convert variant of type (String) into type (Int64)", "5:1 ?"},
      {"s := 'abc', s['q']", "Could not convert variant of type (String) into type (Integer)",
       "13:1 s"},
      {"int('abc')", convert, "1:3 int"},
      {"'中文' + 1", convert, "8:1 +"},  // positions count bytes of the engine's text
      // Division by zero.
      {"7 + 1 / 0", zero, "7:1 /"},
      {"7 \\ 0", zero, "3:1 \\"},
      {"7 mod 0", zero, "3:3 mod"},
      {"(1 + (2 / 0)) * 3", zero, "9:1 /"},  // the innermost node
      {"if(1 / 0, 2)", zero, "6:1 /"},
      {"x := 1, y := x / (x - 1)", zero, "16:1 /"},
      // Overflow.
      {"9223372036854775807 + 1", overflow, "21:1 +"},
      {"1e308 * 10", "Floating point overflow", "7:1 *"},
      {"-(-9223372036854775807 - 1)", overflow, "1:1 -"},
      // Invalid operation, and an error of a function's own.
      {"list() + 1", invalid, "8:1 +"},
      {"boom * 2", "boom went off", "1:4 boom"},
      {"2 * boom()", "boom went off", "5:4 boom"},
  };
  TFaultyLibrary library;
  AddExprLibrary(library);
  for (const Case& c : cases) {
    // Every path (tests/support/every_path.h) gives the message at one place.
    const std::string text = Utf8ToCp936(c.Text);
    const test::TPathAnswer answer = test::RunEveryPath(text);
    EXPECT_EQ(answer.Disagreement, "") << c.Text;
    EXPECT_EQ(answer.Text(), "error: " + c.Message) << c.Text;
    // The place, with the source it covers, as the first engine reports it.
    TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    EXPECT_EQ(Raised(engine), c.Message + " @ " + c.Place) << c.Text;
    EXPECT_EQ(answer.Places.front(), std::string(c.Place).substr(0, std::string(c.Place).find(' ')))
        << c.Text;
  }
  RemoveExprLibrary(library);
}

TEST(ErrorPlace, AnErrorOutsideEvaluationHasNoPlace) {
  const Exception plain("no place");
  EXPECT_EQ(plain.Position(), 0);
  EXPECT_EQ(plain.Length(), 0);
  // The first place set stays; a position below 1 sets nothing.
  Exception placed("placed");
  placed.SetPlace(0, 4);
  placed.SetPlace(5, 2);
  placed.SetPlace(1, 9);
  EXPECT_EQ(placed.Position(), 5);
  EXPECT_EQ(placed.Length(), 2);
}

}  // namespace
}  // namespace expr
