#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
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

// Every row runs through every path on engines holding s = 'hello', n = 4,
// abc = 7 and nul = Null.
void CheckCases(const std::vector<TCase>& cases) {
  const test::TEveryPath setup{.Setup = test::SetVars({{"s", Variant::FromString("hello")},
                                                       {"n", Variant::FromInt(4)},
                                                       {"abc", Variant::FromInt(7)},
                                                       {"nul", Variant::MakeNull()}})};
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
      // \ and % first round each operand to the nearest integer, halves to even.
      {"7.5 \\ 2", "Integer 4"},
      {"6.5 \\ 2", "Integer 3"},
      {"7 \\ 2.5", "Integer 3"},
      {"-7.5 % 2", "Integer 0"},
      {"7.4 % 2.6", "Integer 1"},
      {"7 \\ 0.4", "error: Division by zero"},
  });
}

TEST(Evaluate, LiteralsByDataType) {
  CheckCases({
      {"123456789", "Integer 123456789"},
      {"000000007", "Integer 7"},
      {"999999999", "Integer 999999999"},
      {"2147483647", "Int64 2147483647"},  // ten characters: a 64-bit literal
      {"0000000005", "Int64 5"},
      {"$10", "Integer 16"},
      {"$99999999", "Int64 2576980377"},  // nine characters, too big for 32 bits
      {"$", "Empty"},                     // no number at all
      {"9223372036854775807", "Int64 9223372036854775807"},
      // Integers beyond 64 bits read as their Double value; reals beyond a
      // double raise when evaluated; a malformed number reads as 0.
      {"9223372036854775808", "Double 9.22337203685478e+18"},
      {"99999999999999999999", "Double 1e+20"},
      {"$99999999999999999999", "Double 7.25355491768777e+23"},
      {"1e400", "error: Floating point overflow"},
      {"1.8e308", "error: Floating point overflow"},
      {"-1e400", "error: Floating point overflow"},
      {"x := 1, 1e400 + 1", "error: Floating point overflow"},
      {"1.7e308", "Double 1.7e+308"},
      {"1e-400", "Double 0"},
      {"1.2.3", "Double 0"},
      {"1234567890#1", "Int64 0"},
      {"1#2", "Empty"},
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
      // "and" and "or" take each operand's truth ("differs from 0") in turn.
      {"5 and 3", "Byte 1"},
      {"5 and 0", "Byte 0"},
      {"2.5 and 0.0", "Byte 0"},
      {"1 and 1 and 0", "Byte 0"},
      {"2 or 0", "Byte 1"},
      {"0 or 0", "Byte 0"},
      {"0.4 or 0", "Byte 1"},
      {"1e300 or 0", "Byte 1"},
      {"1e-200 and 1e-200", "Byte 1"},
      {"1e200 and 1e200", "Byte 1"},
      {"9223372036854775807 and 2", "Byte 1"},
      {"0 and nul", "Byte 0"},  // Null differs from 0: true, as for not and if
      {"nul and 1", "Byte 1"},
      {"'1' and 's' = 's'", "Byte 1"},
      {"0 and 5 and", "Byte 0"},
      {"and 5", "Integer 5"},  // one operand: its own value
      // Every operand is evaluated, in order, whatever the ones before gave.
      {"(x := 0) and (y := 1), x || y", "String 01"},
      {"(x := 1) or (y := 2), x || y", "String 12"},
      {"0 and 1 \\ 0", "error: Division by zero"},
      {"'a' and 1 \\ 0", "error: Could not convert variant of type (String) into type (Double)"},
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

// The operators on variables, which no program folds away: each executor's
// own step for every operator of one operand and every division runs.
TEST(Evaluate, OperatorsOnVariables) {
  const test::TEveryPath setup{.Setup = test::SetVars({{"x", Variant::FromDouble(-2.5)},
                                                       {"z", Variant::FromDouble(0.0)},
                                                       {"n", Variant::FromInt(4)},
                                                       {"s", Variant::FromString("hello")},
                                                       {"nul", Variant::MakeNull()}})};
  const std::vector<TCase> cases = {
      {"isnull nul", "Byte 1"},
      {"isnull x", "Byte 0"},
      {"isnull s", "Byte 0"},
      {"isnull (n \\ z)", "error: Division by zero"},
      {"+x", "Double 2.5"},
      {"+z", "Double 0"},
      {"+n", "Integer 4"},
      {"-x", "Double 2.5"},
      {"-n", "Integer -4"},
      {"-s", "error: Could not convert variant of type (String) into type (Double)"},
      {"!x", "Byte 0"},
      {"!z", "Byte 1"},
      {"!n", "Byte 0"},
      {"x \\ n", "Integer 0"},  // -2.5 rounds to -2
      {"n \\ 3", "Integer 1"},
      {"n % 3", "Integer 1"},
      {"x % n", "Integer -2"},
      {"n % z", "error: Division by zero"},
      {"x / n", "Double -0.625"},
      {"n / n", "Double 1"},
      {"x / z", "error: Division by zero"},
      {"x * n - n + x", "Double -16.5"},
  };
  for (const TCase& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, setup), row.Expected) << row.Text;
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
      // The condition becomes a 64-bit integer (rounded to the nearest, halves
      // to even), not "differs from 0".
      {"0.4 ? 1 : 2", "Integer 2"},
      {"0.5 ? 1 : 2", "Integer 2"},
      {"0.6 ? 1 : 2", "Integer 1"},
      {"1.5 ? 1 : 2", "Integer 1"},
      {"'1' ? 1 : 2", "Integer 1"},
      {"nothing ? 1 : 2", "Integer 2"},
      {"nul ? 1 : 2", "error: Could not convert variant of type (Null) into type (Int64)"},
      {"1e300 ? 1 : 2", "error: Could not convert variant of type (Double) into type (Int64)"},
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

// Code page 936: a lead byte 0x81..0xFE and a trail byte 0x40..0xFE (not
// 0x7F) make one character, in names, comments and strings alike.
TEST(Evaluate, CodePage936Characters) {
  CheckCases({
      {"2 + 3 {\xB2\xD6 * 100}", "Integer 5"},  // a comment of the simplified range
      {"2 + 3 {\x82\x7D * 100}", "Integer 5"},  // a trail byte that looks like "}"
      {"2 + 3 {\xAA\x7D * 100}", "Integer 5"},
      {"\x82\x83 := 2, \x82\x83 * 3", "Integer 6"},  // lead bytes below 0xA0
      {"\x81\x61 := 5, a", "Empty"},                 // "a" is the trail byte, no name of its own
      {"\x81\x61 := 5, \x81\x61", "Integer 5"},
      {"10 \x81\x5C 3", "Integer 10"},  // a name, not the operator "\\"
      // Upper-casing skips both bytes of a character: only the "b" changes.
      {"\x81\x61"
       "b := 1, \x81\x61"
       "B",
       "Integer 1"},
      {"\x81\x61 := 1, \x81\x41", "Empty"},
      {"'\x81\x5C' || '\x82\x7D'", "String \x81\x5C\x82\x7D"},
      {"\xCA\xFD\xC1\xBF := 3, \xCA\xFD\xC1\xBF * 2", "Integer 6"},
      // A lead byte without a trail byte is an unrecognised byte.
      {"1 + 2\xB4", "Integer 3"},
      {"n\xB4", "Integer 4"},
      {"n\xB4 * 2", "Integer 8"},
      {"\xB4\x7F\xB4 n", "Integer 4"},
      {"\xFF"
       "abc",
       "Integer 7"},  // 0xFF leads nothing
  });
}

TEST(Evaluate, Assignment) {
  // The text, then what its assignments left, after it ran once.
  const struct {
    const char* Text;
    const char* Value;
    const char* Read;
    const char* Left;
  } cases[] = {
      {"x := 5", "Integer 5", "x", "Integer 5"},
      {"'y' := 6", "Integer 6", "Y", "Integer 6"},  // a string names the variable
      // The name is settled before the value: (n) names B, then n becomes 'c'.
      {"n := 'b', (n) := (n := 'c')", "String c", "b || '/' || n", "String c/c"},
      // A target whose value is Empty names nothing: nothing is stored.
      {"(nothing) := 3", "Integer 3", "isnull nothing", "Byte 1"},
      // Each Calc runs the assignments again.
      {"x := x + 1", "Integer 1 | Integer 2 | Integer 3", "x", "Integer 1"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(test::CalcEveryPath(row.Text), row.Value) << row.Text;
    EXPECT_EQ(test::CalcEveryPath(row.Read, {.Prelude = {row.Text}}), row.Left) << row.Text;
  }
}

TEST(Evaluate, VariablesAreNormalisedAndOutliveTexts) {
  TExprParser engine;
  EXPECT_EQ(RunText(engine, "abc := 5"), "Integer 5");
  for (const char* name : {"ABC", "Abc", " abc", "abc\t", "\nAbC "})
    EXPECT_EQ(DescribeVar(engine, name), "Integer 5") << name;
  const test::TEveryPath set{.Prelude = {"abc := 5"}};
  EXPECT_EQ(test::CalcEveryPath("ABC + 1", set), "Integer 6");
  EXPECT_EQ(test::CalcEveryPath("aBc * abC", set), "Integer 25");
  EXPECT_EQ(test::CalcEveryPath("fun2", set), "Empty");  // neither variable nor function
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
  const TExprNodes before = engine.Nodes();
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
  ASSERT_EQ(engine.Nodes().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const TExprNode& a = before[i];
    const TExprNode& b = engine.Nodes()[i];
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

  engine.EditNodes()[static_cast<size_t>(lonely)].Oper = otMinus;  // one child is enough
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer -1");

  // A Right link past the end ends the chain; an index past the end is Empty.
  engine.EditNodes()[static_cast<size_t>(assign)].Right = 1000;
  engine.EditNodes()[static_cast<size_t>(lonely)].Oper = otAdd;
  engine.Calc(result);
  EXPECT_EQ(Describe(result), "Integer 1");
  engine.CalcNode(engine.Nodes(), 1000, result);
  EXPECT_TRUE(result.IsEmpty());
  engine.CalcNode(engine.Nodes(), -1, result);
  EXPECT_TRUE(result.IsEmpty());

  // Data types the token reader never produces.
  test::TTreeMaker dates;
  const int32_t date = dates.Data(dtDate, "");
  const int32_t func = dates.Data(dtFunc, "pi");
  const int32_t none = dates.Data(dtNone, "5");
  dates.Nodes()[static_cast<size_t>(date)].Value = Variant::FromDouble(2.5);
  dates.Load(engine, {date});
  engine.CalcNode(engine.Nodes(), date, result);
  EXPECT_EQ(result.Kind(), VarKind::Date);
  EXPECT_EQ(result.DoubleValue(), 2.5);
  engine.CalcNode(engine.Nodes(), func, result);
  EXPECT_EQ(Describe(result), "Double 3.14159265358979");
  engine.CalcNode(engine.Nodes(), none, result);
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

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

std::string Nested(int depth, std::string_view open, std::string_view inner) {
  return Repeat(open, depth) + std::string(inner) + Repeat(")", depth);
}

// Every tree the builder makes evaluates, however deep: a chain of
// alternating operators nests one level per change of operator, brackets,
// signs and calls one level each.
TEST(Evaluate, TreesOfAnyDepthEvaluate) {
  constexpr int kDeep = 20000 / test::kSizeDivisor;
  const struct {
    std::string Text;
    std::string Expected;
  } cases[] = {
      {"1" + Repeat(" + 2 - 1", kDeep), "Integer " + std::to_string(kDeep + 1)},
      {"7" + Repeat(" \\ 1", kDeep), "Integer 7"},
      {"1" + Repeat(" ? 1 : 0", kDeep), "Integer 1"},
      {"a" + Repeat(" := 1", kDeep), "Integer 1"},
      {Nested(kDeep, "(", "7"), "Integer 7"},
      {"1 + " + Nested(kDeep, "(", "7"), "Integer 8"},
      {Nested(kDeep, "(", "(1, 7)"), "Integer 7"},
      {Nested(kDeep, "-(", "7"), "Integer 7"},
      {Nested(kDeep, "(-", "7"), "Integer 7"},
      {Nested(kDeep, "if(1, ", "7"), "Integer 7"},
      {Nested(kDeep, "int(1 + ", "7.5"), "Double " + std::to_string(kDeep + 7)},
      {Nested(kDeep, "case(0 : 1, ", "2"), "Integer 2"},
      {Nested(kDeep, "str(", "1"), "String 1"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text), row.Expected) << row.Text.substr(0, 40);
}

// Nesting far beyond what the tree builder makes, by hand: calls of "if"
// whose frames sit between the levels of the walk.
TEST(Evaluate, DeepHandBuiltCallsEvaluate) {
  test::TOpenEngine engine;
  test::TTreeMaker tree;
  int32_t inner = tree.Data(dtInt, "1");
  for (int i = 0; i < 200000 / test::kSizeDivisor; ++i)
    inner = tree.Oper(otFunLeft, {tree.Data(dtInt, "1"), inner}, "if");
  tree.Load(engine, {inner});
  for (int run = 0; run < 3; ++run) {
    Variant result;
    engine.Calc(result);
    EXPECT_EQ(Describe(result), "Integer 1") << "run " << run;
  }
}

// Links that lead back to a node make no tree: evaluation stops with a clear
// error instead of going round for ever, and the engine stays usable. The
// last shapes are conditionals whose arm leads back to them, which the walk
// follows without going deeper.
TEST(Evaluate, LinksThatFormACycleRaise) {
  for (const bool pair : {false, true}) {
    test::TTreeMaker tree;
    const int32_t condition = tree.Data(dtInt, "1");
    const int32_t arm = tree.Data(dtInt, "2");
    const int32_t arms = pair ? tree.Oper(otFix, {arm, tree.Data(dtInt, "3")}) : arm;
    const int32_t conditional = tree.Oper(otIfThen, {condition, arms});
    TExprNodes& nodes = tree.Nodes();
    if (pair)
      nodes[static_cast<size_t>(arms)].Left = conditional;  // the then arm is the conditional
    else
      nodes[static_cast<size_t>(condition)].Right = conditional;
    nodes[static_cast<size_t>(conditional)].Right = arm;  // and the else arm follows it
    test::TOpenEngine engine;
    tree.Load(engine, {conditional});
    try {
      Variant result;
      engine.Calc(result);
      ADD_FAILURE() << "pair " << pair << " gives " << Describe(result);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "The node links form a cycle: the tree has no end") << pair;
    }
    EXPECT_EQ(test::RunText(engine, "1 + 2"), "Integer 3");
  }
  for (int shape = 0; shape < 3; ++shape) {
    test::TTreeMaker tree;
    const int32_t minus = tree.Oper(otMinus, {tree.Data(dtInt, "1")});
    const int32_t two = tree.Data(dtInt, "2");
    const int32_t plus = tree.Oper(otAdd, {minus, two});
    TExprNodes& nodes = tree.Nodes();
    if (shape == 0) nodes[static_cast<size_t>(minus)].Left = minus;  // its own operand
    if (shape == 1) nodes[static_cast<size_t>(minus)].Left = plus;   // its parent
    if (shape == 2) nodes[static_cast<size_t>(two)].Right = plus;    // a sibling that is the parent
    test::TOpenEngine engine;
    tree.Load(engine, {plus});
    try {
      Variant result;
      engine.Calc(result);
      ADD_FAILURE() << "shape " << shape << " gives " << Describe(result);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "The node links form a cycle: the tree has no end") << shape;
    }
    EXPECT_EQ(test::RunText(engine, "1 + 2"), "Integer 3");
  }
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
