#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;
using test::RunText;

struct TCallCase {
  const char* Text;
  const char* Expected;
  const char* X;  // what the variable x holds afterwards ("Empty" when unset)
};

// Each row runs through every path; then x is read after the text has run once.
void CheckCalls(const std::vector<TCallCase>& cases) {
  for (const TCallCase& row : cases) {
    EXPECT_EQ(test::CalcEveryPath(row.Text), row.Expected) << row.Text;
    EXPECT_EQ(test::CalcEveryPath("x", {.Prelude = {row.Text}}), row.X) << row.Text;
  }
}

TEST(Functions, BuiltIns) {
  CheckCalls({
      {"pi", "Double 3.14159265358979", "Empty"},
      {"pi()", "Double 3.14159265358979", "Empty"},
      {"pi(x := 1)", "Double 3.14159265358979", "Empty"},
      {"int(2.7)", "Double 2", "Empty"},
      {"int(-2.7)", "Double -2", "Empty"},
      {"int('3.5', x := 1)", "Double 3", "Empty"},
      {"frac(-2.75)", "Double -0.75", "Empty"},
      {"frac(3)", "Double 0", "Empty"},
      {"int()", "Empty", "Empty"},
      {"frac()", "Empty", "Empty"},
      {"int('x')", "error: Could not convert variant of type (String) into type (Double)",
       "Empty"},
      {"str(12)", "String 12", "Empty"},
      {"str(1.5, x := 'd')", "String 1.5", "String d"},  // both are evaluated
      {"str(nothing, 'd')", "String ", "Empty"},       // Empty is not Null
      {"str()", "Empty", "Empty"},
      {"if(1, 10, 20)", "Integer 10", "Empty"},
      {"if(0, 10, 20)", "Integer 20", "Empty"},
      {"if(0, 10)", "Empty", "Empty"},
      {"if(1)", "Empty", "Empty"},
      {"if(0, x := 1, 2)", "Integer 2", "Empty"},
      {"if(1, 2, 3, x := 1)", "Integer 2", "Empty"},
      {"if(0.4, 1, 2)", "Integer 1", "Empty"},  // differs from 0, unlike «0.4 ? 1 : 2»
      {"ifthen(0, 1, 2)", "Integer 2", "Empty"},
      {"IF(1, 'a', 'b')", "String a", "Empty"},
      {"case(0 : 10, 1 : 20, 30)", "Integer 20", "Empty"},
      {"case(0 : 10, 30)", "Integer 30", "Empty"},
      {"case(40, 1 : 10)", "Integer 10", "Empty"},
      {"case(40, 0 : 10)", "Integer 40", "Empty"},
      {"case(1 : 5, x := 1)", "Integer 5", "Empty"},    // stops at the arm that holds
      {"case(x := 1, 0 : 2)", "Integer 1", "Integer 1"},  // plain arguments run
      {"case(0 : (x := 1), 7)", "Integer 7", "Empty"},  // an arm's value only if it holds
      {"case()", "Empty", "Empty"},
      {"switch(0 : 1, 1 : 2)", "Integer 2", "Empty"},
      {"case('a' : 1)", "error: Could not convert variant of type (String) into type (Double)",
       "Empty"},
      {"fun1(2 + 3, 4 * 5, 6 - 7)", "Empty", "Empty"},
      {"fun1(x := 1)", "Empty", "Empty"},  // no function: no argument is evaluated
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Empty", "Empty"},
  });
  // Every argument reaches the function, the 202nd and later ones too.
  std::string arms;
  for (int i = 0; i < 201; ++i)
    arms += "0 : 1, ";
  CheckCalls({
      {("case(" + arms + "2)").c_str(), "Integer 2", "Empty"},
      {("case(" + arms + "1 : (x := 3))").c_str(), "Integer 3", "Integer 3"},
  });
}

TEST(Functions, ClockFunctions) {
  TExprParser engine;
  Variant first;
  Variant second;
  engine.SetText("now()");
  engine.Parse();
  engine.Calc(first);
  engine.Calc(second);
  ASSERT_EQ(first.Kind(), VarKind::Date);
  EXPECT_LE(first.DoubleValue(), second.DoubleValue());
  EXPECT_GT(first.DoubleValue(), 40000.0);  // after 2009

  EXPECT_EQ(RunText(engine, "now").substr(0, 4), "Date");  // a bare name calls it
  engine.SetText("tick");
  engine.Parse();
  engine.Calc(first);
  engine.Calc(second);
  ASSERT_EQ(first.Kind(), VarKind::LongWord);
  ASSERT_EQ(second.Kind(), VarKind::LongWord);
  // Non-decreasing, unless the 32-bit count wrapped in between.
  EXPECT_TRUE(second.IntValue() >= first.IntValue() || first.IntValue() > 0xFFFF0000LL);
}

TEST(Functions, VariablesComeBeforeFunctionsForBareNames) {
  const test::TEveryPath piIsThree{.Prelude = {"pi := 3"}};
  EXPECT_EQ(test::CalcEveryPath("pi", piIsThree), "Integer 3");
  EXPECT_EQ(test::CalcEveryPath("pi()", piIsThree), "Double 3.14159265358979");
  TExprParser engine;
  Variant result;
  engine.SetText("PI()");
  engine.Parse();
  engine.Calc(result);
  EXPECT_EQ(result.DoubleValue(), std::numbers::pi);
  EXPECT_EQ(test::CalcEveryPath("if"), "Empty");  // a function called with too few arguments
}

// A library answering "count" with the number of arguments it was given and
// the value of the last one, and "pi" with 0 (which built-in pi hides).
class TCountLibrary : public TExprLibrary {
 public:
  explicit TCountLibrary(const char* tag) : FTag(tag) {
    AddFunction(" count ", 1);
    AddFunction("pi", 2);
    AddFunction("tag", 3);
  }
  void DoFunction(TExprParser& engine, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    switch (code) {
      case 1: {
        std::string text = std::to_string(count);
        if (count > 0) {
          Variant last;
          engine.CalcNode(engine.Nodes(), args[static_cast<size_t>(count - 1)], last);
          text += ':';
          text += last.AsString();
        }
        result = Variant::FromString(text);
        return;
      }
      case 2:
        result = Variant::FromInt(0);
        return;
      case 3:
        result = Variant::FromString(FTag);
        return;
      default:
        return;
    }
  }

 private:
  const char* FTag;
};

TEST(Functions, LibrariesAfterBuiltInsLastAddedFirst) {
  {
    TCountLibrary first("first");
    AddExprLibrary(first);
    EXPECT_EQ(test::CalcEveryPath("count(1 + 1, 'z')"), "String 2:z");
    EXPECT_EQ(test::CalcEveryPath("COUNT"), "String 0");
    EXPECT_EQ(test::CalcEveryPath("pi()"), "Double 3.14159265358979");  // built-in first
    EXPECT_EQ(test::CalcEveryPath("tag()"), "String first");
    {
      TCountLibrary second("second");
      AddExprLibrary(second);
      EXPECT_EQ(test::CalcEveryPath("tag()"), "String second");
      AddExprLibrary(first);  // added again: now the last one
      EXPECT_EQ(test::CalcEveryPath("tag()"), "String first");
      EXPECT_TRUE(RemoveExprLibrary(first));
      EXPECT_FALSE(RemoveExprLibrary(first));
      EXPECT_EQ(test::CalcEveryPath("tag()"), "String second");
      AddExprLibrary(first);
    }  // second unregisters itself when destroyed
    EXPECT_EQ(ExprLibraries().size(), 1u);
    EXPECT_EQ(test::CalcEveryPath("tag()"), "String first");
    RemoveExprLibrary(first);
  }
  EXPECT_TRUE(ExprLibraries().empty());
  EXPECT_EQ(test::CalcEveryPath("tag()"), "Empty");
}

TEST(Functions, EveryArgumentIsPassed) {
  TCountLibrary library("counting");
  AddExprLibrary(library);
  std::string text = "count(1";
  for (int i = 2; i <= 1000; ++i)
    text += ", " + std::to_string(i);
  text += ")";
  EXPECT_EQ(test::CalcEveryPath(text), "String 1000:1000");

  TExprParser engine;
  engine.SetText(text);
  engine.Parse();
  const int32_t call = engine.Nodes()[0].Left;
  TArgList args;
  int32_t count = -1;
  EXPECT_EQ(engine.GetArgs(engine.Nodes(), call, args, count), 1000);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(args.size(), 1000);
  EXPECT_EQ(engine.Nodes()[static_cast<size_t>(args[0])].Pos, 7);  // the "1"
  EXPECT_EQ(engine.Nodes()[static_cast<size_t>(args[999])].Pos, static_cast<int32_t>(text.size()) - 4);
  const TArgList copy = args;
  EXPECT_EQ(copy[999], args[999]);
  args[0] = 12345;
  EXPECT_EQ(engine.GetArgs(engine.Nodes(), -1, args, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(args[0], 12345);  // untouched
  // A list grown beyond its own storage and filled again with few.
  engine.SetText("count(7, 8)");
  engine.Parse();
  EXPECT_EQ(engine.GetArgs(engine.Nodes(), engine.Nodes()[0].Left, args, count), 2);
  EXPECT_EQ(engine.Nodes()[static_cast<size_t>(args[1])].Pos, 10);
  RemoveExprLibrary(library);
}

// Calls with as many arguments as a list keeps in itself, one fewer, one
// more and more again: each argument in its place, on every path, and a
// copy of the list alike.
TEST(Functions, ArgumentListsAroundTheirOwnStorage) {
  for (const int32_t n : {TArgList::kInline - 1, TArgList::kInline, TArgList::kInline + 1,
                          2 * TArgList::kInline + 1}) {
    std::string text = "case(x := 1";
    for (int32_t i = 2; i <= n; ++i)
      text += ", x := x + " + std::to_string(i);
    text += ")";
    const int32_t sum = n * (n + 1) / 2;
    EXPECT_EQ(test::CalcEveryPath(text), "Integer " + std::to_string(sum)) << n;

    TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    TArgList args;
    int32_t count = -1;
    ASSERT_EQ(engine.GetArgs(engine.Nodes(), engine.Nodes()[0].Left, args, count), n);
    const TArgList copy = args;
    ASSERT_EQ(copy.size(), n);
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      EXPECT_EQ(copy[at], args[at]) << n << ", argument " << i;
      Variant value;
      engine.CalcNode(engine.Nodes(), args[at], value);
      EXPECT_EQ(value.AsString(), std::to_string((i + 1) * (i + 2) / 2))
          << n << ", argument " << i;
    }
  }
}

// A derived engine adds functions of its own and can replace built-in ones;
// CallFunction reaches its DoFunction through the class.
class TTripleEngine : public TExprParser {
 public:
  TTripleEngine() { AddIden("triple", wkFunc, 100); }
  void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    if (code == 100 && count >= 1) {
      Variant value;
      CalcNode(nodes, args[0], value);
      VarMul(value, Variant::FromInt(3), result);
    } else if (code == 8) {
      result = Variant::FromInt(3);  // pi is 3 here
    } else {
      TExprParser::DoFunction(nodes, code, args, count, result);
    }
  }
};

TEST(Functions, DerivedEngineOverridesDoFunction) {
  const test::TEveryPath triple{.MakeEngine = [] { return std::make_unique<TTripleEngine>(); }};
  EXPECT_EQ(test::CalcEveryPath("triple(1 + 1)", triple), "Integer 6");
  EXPECT_EQ(test::CalcEveryPath("pi", triple), "Integer 3");
  EXPECT_EQ(test::CalcEveryPath("if(1, triple(2), 0)", triple), "Integer 6");
  EXPECT_EQ(test::CalcEveryPath("triple(2) + pi(1)", triple), "Integer 9");
}

}  // namespace
}  // namespace expr
