#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;
using test::RunText;

struct TCase {
  const char* Text;
  const char* Expected;  // Describe() of the value, or "error: " and the message
};

// Every row runs through every path on engines holding s = 'hello', n = 4
// and abc = 7.
void CheckCases(const std::vector<TCase>& cases) {
  const test::TEveryPath setup{.Setup = test::SetVars({{"s", Variant::FromString("hello")},
                                                        {"n", Variant::FromInt(4)},
                                                        {"abc", Variant::FromInt(7)}})};
  for (const TCase& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, setup), row.Expected) << row.Text;
}

TEST(Evaluate, ArithmeticAndFolds) {
  CheckCases({
      {"7 \\ 2", "Integer 3"},
      {"7 div 2", "Integer 3"},
      {"-7 \\ 2", "Integer -3"},
      {"7 % 2", "Integer 1"},
      {"7 mod 2", "Integer 1"},
      {"7 / 2", "Double 3.5"},
      {"7 fdiv 2", "Double 3.5"},
      {"1 - 2 - 3", "Integer -4"},
      {"10 - 1 - 2 - 3", "Integer 4"},
      {"2 * 3 * 4", "Integer 24"},
      {"1 + 2 * 3 - 4 / 5", "Double 6.2"},
      {"1 + 2.5", "Double 3.5"},
      {"2147483647 + 1", "Int64 2147483648"},
      {"'a' + 'b'", "String ab"},
      {"n + '1'", "Integer 5"},
      {"1 || 2", "String 12"},
      {"'a' || 1.5 || n", "String a1.54"},
      {"1 || nothing", "String 1"},
      {"(1, 2, 3)", "Integer 3"},
      {"1, 2, 3", "Integer 3"},
      {"1 : 2", "Empty"},
      {"1 \\ 0", "error: Division by zero"},
      {"1 / 0", "error: Division by zero"},
      {"5 % 0", "error: Division by zero"},
      {"9223372036854775807 + 1", "error: Arithmetic overflow"},
  });
}

TEST(Evaluate, LiteralsByDataType) {
  CheckCases({
      {"123456789", "Integer 123456789"},
      {"2147483647", "Int64 2147483647"},  // ten characters: a 64-bit literal
      {"0000000005", "Int64 5"},
      {"$10", "Integer 16"},
      {"$99999999", "Int64 2576980377"},    // nine characters, too big for 32 bits
      {"$", "Empty"},                       // no number at all
      {"99999999999999999999", "Int64 0"},  // too big for 64 bits
      {"1.2.3", "Double 0"},
      {"1.5", "Double 1.5"},
      {"1e3", "Double 1000"},
      {"'it''s'", "String it's"},
      {"\"#65\"", "String #65"},
      {"", "Empty"},
  });
}

TEST(Evaluate, ComparisonsAndTruthValues) {
  CheckCases({
      {"2 > 1", "Byte 1"},
      {"2 < 1", "Byte 0"},
      {"2 = 2", "Byte 1"},
      {"2 == 3", "Byte 0"},
      {"2 >= 2", "Byte 1"},
      {"3 <= 2", "Byte 0"},
      {"2 <> 3", "Byte 1"},
      {"2 != 2", "Byte 0"},
      {"'abc' < 'abd'", "Byte 1"},
      {"2 \xB4\xF3\xD3\xDA 1", "Byte 1"},          // the word for "greater than"
      {"2 \xB2\xBB\xB5\xC8\xD3\xDA 2", "Byte 0"},  // "not equal to"
      {"!0", "Byte 1"},
      {"!5", "Byte 0"},
      {"not ('x' = 'x')", "Byte 0"},
      {"5 and 3", "Byte 1"},
      {"5 and 0", "Integer 0"},  // a false product keeps its kind
      {"2.5 and 0.0", "Double 0"},
      {"1 and 1 and 0", "Integer 0"},
      {"2 or 0", "Byte 1"},
      {"0 or 0", "Integer 0"},
      {"1 xor 0", "Byte 1"},
      {"0 xor 2", "Byte 1"},
      {"1 xor 1", "Byte 0"},
      {"0 xor 0", "Byte 0"},
      {"isnull nothing", "Byte 1"},
      {"isnull 0", "Byte 0"},
      {"+3", "Integer 3"},
      {"+(0 - 3)", "Integer 3"},
      {"-3", "Integer -3"},
      {"- -3", "Integer 3"},
      {"-'2'", "Integer -2"},
      {"'a' and 1", "error: Could not convert variant of type (String) into type (Double)"},
  });
}

TEST(Evaluate, ConditionalIndexingAndIndirectVariables) {
  CheckCases({
      {"1 ? 10 : 20", "Integer 10"},
      {"0 ? 10 : 20", "Integer 20"},
      {"0 ? 10", "Empty"},
      {"1 ? 10", "Integer 10"},
      {"1 ? 10 , 20", "Integer 10"},
      {"0 ? 10 , 20", "Integer 20"},
      {"0 ? 1 \\ 0 : 2", "Integer 2"},  // the branch not taken is not evaluated
      // The condition becomes a 64-bit integer (rounded), not "differs from 0".
      {"0.4 ? 1 : 2", "Integer 2"},
      {"0.6 ? 1 : 2", "Integer 1"},
      {"'x' ? 1 : 2", "error: Could not convert variant of type (String) into type (Int64)"},
      {"s[2]", "String e"},
      {"s[5]", "String o"},
      {"s['1']", "String h"},
      {"s[0]", "Empty"},
      {"s[6]", "Empty"},
      {"n[1]", "Empty"},
      {"nothing[1]", "Empty"},
      {"[abc]", "Integer 7"},
      {"['abc']", "Integer 7"},
      {"['ab' || 'c']", "Integer 7"},
      {"[nothing]", "Empty"},
  });
}

TEST(Evaluate, Assignment) {
  TExprParser engine;
  EXPECT_EQ(RunText(engine, "x := 5"), "Integer 5");
  EXPECT_EQ(DescribeVar(engine, "x"), "Integer 5");
  EXPECT_EQ(RunText(engine, "'y' := 6"), "Integer 6");  // a string names the variable
  EXPECT_EQ(DescribeVar(engine, "Y"), "Integer 6");
  // The name is settled before the value: (n) names B, then n becomes 'c'.
  engine.SetVar("n", Variant::FromString("b"));
  EXPECT_EQ(RunText(engine, "(n) := (n := 'c')"), "String c");
  EXPECT_EQ(DescribeVar(engine, "b"), "String c");
  EXPECT_EQ(DescribeVar(engine, "c"), "missing");
  // A target whose value is Empty names nothing: nothing is stored.
  EXPECT_EQ(RunText(engine, "(nothing) := 3"), "Integer 3");
  EXPECT_EQ(DescribeVar(engine, "nothing"), "missing");
}

TEST(Evaluate, VariablesAreNormalisedAndOutliveTexts) {
  TExprParser engine;
  EXPECT_EQ(RunText(engine, "abc := 5"), "Integer 5");
  for (const char* name : {"ABC", "Abc", " abc", "abc\t", "\nAbC "})
    EXPECT_EQ(DescribeVar(engine, name), "Integer 5") << name;
  EXPECT_EQ(RunText(engine, "ABC + 1"), "Integer 6");
  EXPECT_EQ(RunText(engine, "fun2"), "Empty");  // neither variable nor function

  // Each Calc runs the assignments again.
  engine.SetText("x := x + 1");
  engine.Parse();
  Variant result;
  for (int expected = 1; expected <= 3; ++expected) {
    engine.Calc(result);
    EXPECT_EQ(Describe(result), "Integer " + std::to_string(expected));
  }
}

TEST(Evaluate, CalcWithoutATreeIsEmpty) {
  TExprParser engine;
  Variant result = Variant::FromInt(1);
  engine.Calc(result);
  EXPECT_TRUE(result.IsEmpty());
  engine.SetText("1 + 2");
  result = Variant::FromInt(1);
  engine.Calc(result);  // not parsed yet
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(RunText(engine, "   "), "Empty");
}

// An error ends the evaluation and reaches the caller; what was assigned
// before it stays, the node array is untouched.
TEST(Evaluate, ErrorsPropagateWithEarlierAssignmentsKept) {
  test::TOpenEngine engine;
  engine.SetText("x := 1, y := 1 \\ 0, z := 3");
  engine.Parse();
  const TExprNodes before = engine.FNodes;
  Variant result;
  try {
    engine.Calc(result);
    FAIL() << "no error";
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Division by zero");
  }
  EXPECT_EQ(DescribeVar(engine, "x"), "Integer 1");
  EXPECT_EQ(DescribeVar(engine, "y"), "missing");
  EXPECT_EQ(DescribeVar(engine, "z"), "missing");
  ASSERT_EQ(engine.FNodes.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const TExprNode& a = before[i];
    const TExprNode& b = engine.FNodes[i];
    EXPECT_TRUE(a.Kind == b.Kind && a.Oper == b.Oper && a.DataType == b.DataType &&
                a.Index == b.Index && a.Pos == b.Pos && a.Len == b.Len && a.Text == b.Text &&
                a.Value.Kind() == b.Value.Kind() && a.Left == b.Left && a.Right == b.Right &&
                a.Flags == b.Flags)
        << "node " << i;
  }
}

// Shapes the tree builder does not make: too few children, links past the
// end of the array, an arm without a second part.
TEST(Evaluate, HandBuiltNodesWithMissingParts) {
  test::TOpenEngine engine;
  test::TTreeMaker tree;
  const int32_t assign = tree.Oper(otAssign, {tree.Data(dtVar, "x"), tree.Data(dtInt, "1")});
  const int32_t lonely = tree.Oper(otDiv, {assign});  // one child of two
  tree.Load(engine, {lonely});
  Variant result = Variant::FromInt(9);
  engine.Calc(result);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(DescribeVar(engine, "x"), "missing");  // the child was not evaluated

  engine.FNodes[static_cast<size_t>(lonely)].Oper = otMinus;  // one child is enough
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer -1");

  // A Right link past the end ends the chain; an index past the end is Empty.
  engine.FNodes[static_cast<size_t>(assign)].Right = 1000;
  engine.FNodes[static_cast<size_t>(lonely)].Oper = otAdd;
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 1");
  engine.CalcNode(engine.FNodes, 1000, result);
  EXPECT_TRUE(result.IsEmpty());
  engine.CalcNode(engine.FNodes, -1, result);
  EXPECT_TRUE(result.IsEmpty());

  // Data types the token reader never produces.
  test::TTreeMaker dates;
  const int32_t date = dates.Data(dtDate, "");
  const int32_t func = dates.Data(dtFunc, "pi");
  const int32_t none = dates.Data(dtNone, "5");
  dates.Nodes()[static_cast<size_t>(date)].Value = Variant::FromDouble(2.5);
  dates.Load(engine, {date});
  engine.CalcNode(engine.FNodes, date, result);
  EXPECT_EQ(result.Kind(), VarKind::Date);
  EXPECT_EQ(result.DoubleValue(), 2.5);
  engine.CalcNode(engine.FNodes, func, result);
  EXPECT_EQ(Describe(result), "Double 3.14159265358979");
  engine.CalcNode(engine.FNodes, none, result);
  EXPECT_TRUE(result.IsEmpty());
}

TEST(Evaluate, IndexingAnArrayTakesOneIndexPerDimension) {
  VariantArray inner;
  inner.LowBound = 1;
  inner.Items = {Variant::FromInt(20), Variant::FromInt(30)};
  VariantArray outer;
  outer.Items = {Variant::FromInt(10), Variant::FromArray(inner), Variant::FromString("x")};
  for (const bool merge : {false, true}) {
    TExprParser engine;
    engine.SetVar("a", Variant::FromArray(outer));
    EXPECT_EQ(RunText(engine, "a[0]", merge), "Integer 10");
    EXPECT_EQ(RunText(engine, "a[1, 2]", merge), "Integer 30");
    EXPECT_EQ(RunText(engine, "a[2]", merge), "String x");
    EXPECT_EQ(RunText(engine, "a[1]", merge), "Array");
    EXPECT_EQ(RunText(engine, "a[3]", merge), "Empty");
    EXPECT_EQ(RunText(engine, "a[-1]", merge), "Empty");
    EXPECT_EQ(RunText(engine, "a[1, 0]", merge), "Empty");     // below the inner bound
    EXPECT_EQ(RunText(engine, "a[0, 1]", merge), "Empty");     // 10 is no array
    EXPECT_EQ(RunText(engine, "a[1, 1, 1]", merge), "Empty");  // more indexes than dimensions
  }
}

// A chain of alternating operators makes a tree as deep as the text is long.
std::string Chain(const char* first, const char* step, int steps) {
  std::string text = first;
  text.reserve(text.size() + static_cast<size_t>(steps) * 8);
  for (int i = 0; i < steps; ++i)
    text += step;
  return text;
}

TEST(Evaluate, DeepTreesEvaluate) {
  const struct {
    std::string Text;
    const char* Expected;
  } cases[] = {
      {Chain("1", " + 2 - 1", 5000), "Integer 5001"},
      {Chain("7", " \\ 1", 10000), "Integer 7"},
      {Chain("1", " ? 1 : 0", 10000), "Integer 1"},
      {Chain("a", " := 1", 10000), "Integer 1"},
  };
  for (const auto& row : cases) {
    TExprParser engine;
    engine.SetText(row.Text);
    engine.Parse();
    Variant result;
    engine.Calc(result);
    EXPECT_EQ(Describe(result), row.Expected) << row.Text.substr(0, 20);
    engine.MergeConst();
    engine.Calc(result);
    EXPECT_EQ(Describe(result), row.Expected) << row.Text.substr(0, 20) << "  (merged)";
  }
}

TEST(Evaluate, TooDeepRaisesAndLeavesTheEngineUsable) {
  TExprParser engine;
  EXPECT_EQ(RunText(engine, Chain("x", " + 2 - 1", kMaxCalcDepth)),
            "error: Expression is nested too deeply");
  Variant result;
  EXPECT_THROW(engine.Calc(result), EExprNestingError);
  // The depth count is back at zero: a tree just below the limit still runs.
  EXPECT_EQ(RunText(engine, Chain("1", " + 2 - 1", kMaxCalcDepth / 2 - 10)),
            "Integer " + std::to_string(kMaxCalcDepth / 2 - 10 + 1));
}

// Every bracket is a level, whether it stands alone or inside an operator:
// the root and kMaxCalcDepth - 1 brackets are as deep as a tree may go.
TEST(Evaluate, BracketsCountAsLevels) {
  const auto nested = [](int32_t depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '(') + inner +
           std::string(static_cast<size_t>(depth), ')');
  };
  const std::string tooDeep = "error: Expression is nested too deeply";
  TExprParser engine;
  struct Row {
    std::string Text;
    std::string Expected;
  };
  const std::vector<Row> rows = {
      {nested(kMaxCalcDepth - 1, "7"), "Integer 7"},
      {nested(kMaxCalcDepth, "7"), tooDeep},
      {nested(kMaxCalcDepth - 2, "-7"), "Integer -7"},
      {nested(kMaxCalcDepth - 1, "-7"), tooDeep},
      {"1 + " + nested(kMaxCalcDepth - 2, "7"), "Integer 8"},
      {"1 + " + nested(kMaxCalcDepth - 1, "7"), tooDeep},
      {nested(kMaxCalcDepth - 2, "(1, 7)"), "Integer 7"},
      {nested(kMaxCalcDepth - 1, "(1, 7)"), tooDeep},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RunText(engine, row.Text), row.Expected) << (&row - rows.data());
    Variant result;
    if (row.Expected == tooDeep)
      EXPECT_THROW(engine.Calc(result), EExprNestingError);
    else
      EXPECT_NO_THROW(engine.Calc(result));
  }
}

// Calls put more on the stack per level than plain operators; nesting them
// by hand far beyond what the tree builder makes still raises cleanly.
TEST(Evaluate, DeeplyNestedCallsRaise) {
  test::TOpenEngine engine;
  test::TTreeMaker tree;
  int32_t inner = tree.Data(dtInt, "1");
  for (int i = 0; i < kMaxCalcDepth; ++i)
    inner = tree.Oper(otFunLeft, {tree.Data(dtInt, "1"), inner}, "if");
  tree.Load(engine, {inner});
  Variant result;
  EXPECT_THROW(engine.Calc(result), EExprNestingError);
  EXPECT_EQ(RunText(engine, "if(1, if(1, if(1, 42)))"), "Integer 42");
}

TEST(Evaluate, UnaryAndBinaryOperations) {
  TExprParser engine;
  Variant result;
  const Variant three = Variant::FromInt(3);
  const Variant minus = Variant::FromDouble(-2.5);
  engine.CalcUnary(otPlus, minus, result);
  EXPECT_EQ(Describe(result), "Double 2.5");
  engine.CalcUnary(otMinus, three, result);
  EXPECT_EQ(Describe(result), "Integer -3");
  engine.CalcUnary(otIsNull, Variant::MakeNull(), result);
  EXPECT_EQ(Describe(result), "Byte 1");
  engine.CalcBinary(otMod, Variant::FromInt(-7), three, result);
  EXPECT_EQ(Describe(result), "Integer -1");
  engine.CalcBinary(otGE, three, Variant::FromString("3"), result);
  EXPECT_EQ(Describe(result), "Byte 1");
  // An operator they do not know writes nothing.
  result = three;
  engine.CalcBinary(otFix, minus, minus, result);
  engine.CalcUnary(otAdd, minus, result);
  EXPECT_EQ(Describe(result), "Integer 3");
}

}  // namespace
}  // namespace expr
