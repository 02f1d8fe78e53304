#include <gtest/gtest.h>

#include <string>

#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;
using test::RunText;

TEST(Merge, CountsAndMergedValues) {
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
      {"'y' := 6", 4, "Integer 6"},
      {"if(1, 2, 3)", 5, "Integer 2"},
      {"if(1, x, 3)", 1, "Empty"},
      {"if(x, 2, 3)", 0, "Integer 3"},
      {"int(2.5)", 3, "Double 2"},
      {"1 ? 2 : 3", 6, "Integer 2"},
      {"now()", 0, "Date"},
      {"now", 0, "Date"},
      {"s[2]", 3, "String e"},
      {"(1, x, 2)", 1, "Integer 2"},
      // A sub-tree that raises while folded stays as it is, and so do its
      // parents; what follows it is not walked.
      {"if(0, 1 \\ 0, 2)", 3, "Integer 2"},
      {"case(1 : 2, 'a' * 2)", 5, "Integer 2"},
      {"1 \\ 0", 2, "error: Division by zero"},
      {"", 0, "Empty"},
  };
  for (const auto& row : cases) {
    TExprParser engine;
    engine.SetVar("s", Variant::FromString("hello"));
    engine.SetText(row.Text);
    engine.Parse();
    EXPECT_EQ(engine.MergeConst(), row.Count) << row.Text;
    Variant result;
    std::string value;
    try {
      engine.Calc(result);
      value = Describe(result);
    } catch (const Exception& e) {
      value = "error: " + e.Message();
    }
    EXPECT_EQ(value.substr(0, std::string(row.Value).size()), row.Value) << row.Text;
    EXPECT_EQ(engine.MergeConst(), 0) << row.Text << ": merged twice";
  }
}

TEST(Merge, EmptyArrays) {
  TExprParser engine;
  EXPECT_EQ(engine.MergeConst(), 0);
  engine.SetText("1 + 2");
  EXPECT_EQ(engine.MergeConst(), 0);  // not parsed
}

// A merged operator node answers from its Value, without its children.
TEST(Merge, MergedNodesAnswerTheirStoredValue) {
  test::TOpenEngine engine;
  engine.SetText("2 + 3");
  engine.Parse();
  engine.MergeConst();
  const int32_t add = engine.FNodes[0].Left;
  ASSERT_NE(engine.FNodes[static_cast<size_t>(add)].Flags & nfMerged, 0);
  engine.FNodes[static_cast<size_t>(add)].Value = Variant::FromInt(42);
  engine.FNodes[0].Flags = 0;  // the root evaluates its child again
  Variant result;
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 42");

  // An index read while merging keeps the character it read.
  engine.SetVar("s", Variant::FromString("hello"));
  engine.SetText("s[2]");
  engine.Parse();
  engine.MergeConst();
  engine.SetVar("s", Variant::FromString("world"));
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "String e");

  // An assignment to a literal runs once, while merging.
  engine.SetText("'y' := 6");
  engine.Parse();
  engine.MergeConst();
  EXPECT_EQ(DescribeVar(engine, "y"), "Integer 6");
  engine.SetVar("y", Variant::FromInt(0));
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 6");
  EXPECT_EQ(DescribeVar(engine, "y"), "Integer 0");
}

TEST(Merge, ErrorsAreLeftForCalc) {
  TExprParser engine;
  engine.SetText("'x' := 1, 1 \\ 0, y := 2");
  engine.Parse();
  EXPECT_EQ(engine.MergeConst(), 5);  // the assignment (which runs now), 1 and 0
  Variant result;
  EXPECT_THROW(engine.Calc(result), EVariantError);
  EXPECT_EQ(DescribeVar(engine, "x"), "Integer 1");
  EXPECT_EQ(DescribeVar(engine, "y"), "missing");
  for (const char* text : {"0 ? 'a' * 2 : 1", "if(1, 2, 1 \\ 0)", "2 > 'b' or 1"})
    EXPECT_EQ(RunText(engine, text, true), RunText(engine, text, false)) << text;
}

// The merge walk keeps its own stack: a tree of any depth is merged.
TEST(Merge, DeepTrees) {
  std::string constant = "1";
  std::string variable = "x";
  for (int i = 0; i < 100000; ++i) {
    constant += " + 2 - 1";
    variable += " + 2 - 1";
  }
  TExprParser engine;
  engine.SetText(variable);
  engine.Parse();
  EXPECT_EQ(engine.MergeConst(), 0);
  Variant result;
  engine.SetVar("x", Variant::FromInt(0));
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 100000");

  // Folded from the bottom up, each level costs one shallow evaluation, so
  // even a tree too deep to evaluate unmerged gets its value.
  engine.SetText(constant);
  const int32_t nodes = engine.Parse();
  EXPECT_EQ(engine.MergeConst(), nodes);
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 100001");
}

}  // namespace
}  // namespace expr
