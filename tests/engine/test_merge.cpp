#include <gtest/gtest.h>

#include <string>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::CalcEveryPath;
using test::Describe;
using test::DescribeVar;

// The number of nodes MergeConst folds, and the value every path gives (the
// merged ones included), with s = 'hello' set.
TEST(Merge, CountsAndValues) {
  const struct {
    const char* Text;
    int32_t Count;
    const char* Value;
  } cases[] = {
      {"2 + 3", 4, "Integer 5"},  // 2, 3, "+" and the root
      {"5", 2, "Integer 5"},
      {"2 * 3 + x", 3, "Integer 6"},
      {"x + 2 * 3", 0, "Integer 6"},  // the walk stops at x
      {"x := 1 + 2", 0, "Integer 3"},
      {"'y' := 6", 2, "Integer 6"},  // the two literals; the assignment runs on every Calc
      {"if(1, 2, 3)", 5, "Integer 2"},
      {"if(1, x, 3)", 1, "Empty"},
      {"if(x, 2, 3)", 0, "Integer 3"},
      {"int(2.5)", 3, "Double 2"},
      {"pi(1) * 2", 5, "Double 6.28318530717959"},
      {"pi() * 2", 0, "Double 6.28318530717959"},  // a call without arguments
      {"1 ? 2 : 3", 6, "Integer 2"},
      {"s[2]", 1, "String e"},         // the index only: the variable is read on every Calc
      {"[s] || ['s']", 0, "String hellohello"},
      {"(1, x, 2)", 1, "Integer 2"},
      {"'a' || 1 || pi", 2, "String a13.14159265358979"},
      {"fun1(2 + 3)", 3, "Empty"},     // no function of that name: its argument only
      {"tick(0) * 0 + 1", 1, "Integer 1"},  // the clock is read on every Calc
      // A constant part is evaluated whole, the branches not taken included.
      {"if(0, 1 \\ 0, 2)", 7, "Integer 2"},
      {"case(1 : 2, 'a' * 2)", 8, "Integer 2"},
      // A part whose evaluation raises is left for Calc to raise.
      {"1 \\ 0", 0, "error: Division by zero"},
      {"2 * 3 + x + 1 \\ 0", 3, "error: Division by zero"},
      {"1e400 + 1", 0, "error: Floating point overflow"},
      {"", 0, "Empty"},
  };
  const test::TEveryPath hello{.Setup = test::SetVars({{"s", Variant::FromString("hello")}})};
  for (const auto& row : cases) {
    TExprParser engine;
    engine.SetText(row.Text);
    engine.Parse();
    EXPECT_EQ(engine.MergeConst(), row.Count) << row.Text;
    EXPECT_EQ(engine.MergeConst(), 0) << row.Text << ": merged twice";
    EXPECT_EQ(CalcEveryPath(row.Text, hello), row.Value) << row.Text;
  }
}

// Texts whose merged runs once gave other answers than the plain ones:
// folded assignments, variable reads and calls of functions with effects.
TEST(Merge, NothingWithAnEffectIsFolded) {
  const test::TEveryPath vars{.Setup = test::SetVars(
                                  {{"x", Variant::FromInt(2)}, {"s", Variant::FromString("hello")}})};
  EXPECT_EQ(CalcEveryPath("'y' := 6, y := y * 2", vars), "Integer 12");
  EXPECT_EQ(CalcEveryPath("['x'] + (x := x + 1)", vars), "Integer 5 | Integer 7 | Integer 9");
  EXPECT_EQ(CalcEveryPath("s[2] || (s := 'hello!')", vars), "String ehello!");
  EXPECT_EQ(CalcEveryPath("s[6] || (s := s || '!')", vars),
            "String hello! | String !hello!! | String !hello!!!");
}

// A function that counts its calls, in a derived engine and in a library,
// and one that doubles its argument, declared pure; and functions from
// callables, pure (ffPure) or not.
class TCounterEngine : public TExprParser {
 public:
  TCounterEngine() {
    AddIden("counter", wkFunc, 100);
    AddIden("twice", wkFunc, 101);
    AddFunction(
        "triple", 1, [](double x) { return 3 * x; }, ffPure);
    AddFunction("quarter", 1, [](double x) { return x / 4; });
  }
  void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    if (code == 100) {
      result = Variant::FromInt(++FCalls);
    } else if (code == 101 && count >= 1) {
      CalcNode(nodes, args[0], result);
      VarMul(result, Variant::FromInt(2), result);
    } else {
      TExprParser::DoFunction(nodes, code, args, count, result);
    }
  }
  bool IsPureFunction(int32_t code) const override {
    return code == 101 || TExprParser::IsPureFunction(code);
  }

 private:
  int32_t FCalls = 0;
};

class TCounterLibrary : public TExprLibrary {
 public:
  TCounterLibrary() {
    AddFunction("bump", 1);
    AddFunction("half", 2);
    AddFunction(
        "cube", 1, [](double x) { return x * x * x; }, ffPure);
    AddFunction("negate", 1, [](double x) { return -x; });
  }
  void DoFunction(TExprParser& engine, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    if (code == 1) {
      result = Variant::FromInt(++FCalls);
    } else if (code == 2 && count >= 1) {
      engine.CalcNode(engine.Nodes(), args[0], result);
      VarFloatDiv(result, Variant::FromInt(2), result);
    }
  }
  bool IsPureFunction(int32_t code) const override { return code == 2; }

 private:
  int32_t FCalls = 0;
};

TEST(Merge, CallsFoldOnlyWhenTheFunctionIsPure) {
  const test::TEveryPath counting{.MakeEngine = [] { return std::make_unique<TCounterEngine>(); }};
  EXPECT_EQ(CalcEveryPath("counter(1)", counting), "Integer 1 | Integer 2 | Integer 3");
  EXPECT_EQ(CalcEveryPath("twice(21)", counting), "Integer 42");
  TCounterLibrary library;
  AddExprLibrary(library);
  // Every path runs on its own engine; the library's count goes on across them.
  const std::string bumps = CalcEveryPath("bump(1) - bump(1)");
  EXPECT_EQ(bumps, "Integer -1") << bumps;
  EXPECT_EQ(CalcEveryPath("half(5)"), "Double 2.5");

  const struct {
    const char* Text;
    int32_t Count;
  } cases[] = {
      {"counter(1)", 1},  // the argument and nothing more
      {"twice(21)", 3},   // argument, call, root
      {"bump(1)", 1},
      {"half(5) + 1", 5},
      {"now(0)", 1},
      {"tick(1 + 2)", 3},
      {"triple(2) + 1", 5},
      {"quarter(2) + 1", 1},
      {"cube(2) * 2", 5},
      {"negate(2) * 2", 1},
  };
  for (const auto& row : cases) {
    TCounterEngine engine;
    engine.SetText(row.Text);
    engine.Parse();
    EXPECT_EQ(engine.MergeConst(), row.Count) << row.Text;
  }
  RemoveExprLibrary(library);
  EXPECT_FALSE(TExprParser().IsPureFunction(1));  // now
  EXPECT_FALSE(TExprParser().IsPureFunction(2));  // tick
  EXPECT_FALSE(library.IsPureFunction(1));
}

TEST(Merge, EmptyArrays) {
  TExprParser engine;
  EXPECT_EQ(engine.MergeConst(), 0);
  engine.SetText("1 + 2");
  EXPECT_EQ(engine.MergeConst(), 0);  // not parsed
}

// A merged operator node answers from its Value, without its children; only
// the top of a folded part keeps a value.
TEST(Merge, TheTopOfAFoldedPartAnswersItsStoredValue) {
  test::TOpenEngine engine;
  engine.SetText("(2 + 3) * x");
  engine.Parse();
  EXPECT_EQ(engine.MergeConst(), 4);  // the bracket, "+", 2 and 3
  int32_t bracket = -1;
  for (const TExprNode& node : engine.Nodes()) {
    if ((node.Flags & nfMerged) == 0) continue;
    EXPECT_EQ(bracket, -1) << "a second node keeps a value: " << node.Index;
    bracket = node.Index;
  }
  ASSERT_GT(bracket, 0);
  EXPECT_EQ(engine.Nodes()[static_cast<size_t>(bracket)].Oper, otLeft);
  EXPECT_EQ(Describe(engine.Nodes()[static_cast<size_t>(bracket)].Value), "Integer 5");
  engine.EditNodes()[static_cast<size_t>(bracket)].Value = Variant::FromInt(42);
  engine.SetVar("x", Variant::FromInt(2));
  Variant result;
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 84");
}

// The merge walk keeps its own stack and evaluates each folded part once: a
// tree of any depth is merged, in time linear in it.
TEST(Merge, DeepTrees) {
  std::string constant = "1";
  std::string variable = "x";
  constexpr int kTerms = 100000 / test::kSizeDivisor;
  for (int i = 0; i < kTerms; ++i) {
    constant += " + 2 - 1";
    variable += " + 2 - 1";
  }
  TExprParser engine;
  engine.SetText(variable);
  engine.Parse();
  EXPECT_EQ(engine.MergeConst(), 0);
  engine.SetText(constant);
  const int32_t nodes = engine.Parse();
  EXPECT_EQ(engine.MergeConst(), nodes);
  EXPECT_EQ(CalcEveryPath(constant), "Integer " + std::to_string(kTerms + 1));
  EXPECT_EQ(CalcEveryPath(variable, {.Setup = test::SetVars({{"x", Variant::FromInt(0)}})}),
            "Integer " + std::to_string(kTerms));
}

}  // namespace
}  // namespace expr
