// Repeated evaluation answers number literals and variables from what the
// engine kept of an earlier run; these tests change whatever that depends on
// between runs (the text, the variables, the node array) and expect the
// result a first evaluation would give.
#include <gtest/gtest.h>

#include <string>

#include "engine/expr_parser.h"
#include "tests/engine/eval_test_util.h"

namespace expr::test {
namespace {

std::string CalcNow(TExprParser& engine) {
  Variant result;
  engine.Calc(result);
  return Describe(result);
}

TEST(CalcMemo, NewTextOfTheSameShapeGivesItsOwnValues) {
  TExprParser engine;
  engine.SetVar("a", Variant::FromInt(1));
  engine.SetVar("b", Variant::FromInt(2));
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1.5 + a", "Double 2.5"}, {"2.5 + b", "Double 4.5"}, {"7 + a", "Integer 8"},
      {"7.0 + a", "Double 8"},   {"$10 + b", "Integer 18"}, {"a + 1.5", "Double 2.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunText(engine, c.text), c.expected) << c.text;
    EXPECT_EQ(CalcNow(engine), c.expected) << c.text << " (second run)";
  }
}

TEST(CalcMemo, VariablesAssignedLaterAreSeen) {
  TExprParser engine;
  EXPECT_EQ(RunText(engine, "x + 1"), "Integer 1");  // x is no variable yet: Empty
  engine.SetVar("X", Variant::FromInt(5));
  EXPECT_EQ(CalcNow(engine), "Integer 6");
  // Enough new variables to move the stored values elsewhere.
  for (int i = 0; i < 1000; ++i) {
    std::string name = "v";
    name += std::to_string(i);
    engine.SetVar(name, Variant::FromInt(i));
  }
  EXPECT_EQ(CalcNow(engine), "Integer 6");
  engine.SetVar(" x ", Variant::FromString("10"));
  EXPECT_EQ(CalcNow(engine), "Integer 11");
  // Assignments inside the text are read back by the same run.
  EXPECT_EQ(RunText(engine, "y := 2, y := y * 3, y"), "Integer 6");
  EXPECT_EQ(CalcNow(engine), "Integer 6");
}

TEST(CalcMemo, ANameThatIsAFunctionStaysOneUntilAVariableTakesIt) {
  TExprParser engine;
  const std::string pi = RunText(engine, "pi");
  EXPECT_EQ(pi.rfind("Double 3.14", 0), 0u) << pi;
  EXPECT_EQ(CalcNow(engine), pi);
  engine.SetVar("pi", Variant::FromInt(3));
  EXPECT_EQ(CalcNow(engine), "Integer 3");
}

TEST(CalcMemo, ChangedNodesAndTextAreReadAfresh) {
  TOpenEngine engine;
  engine.SetVar("a", Variant::FromInt(1));
  engine.SetVar("b", Variant::FromInt(2));
  engine.SetText("a + 10 + 2.5");
  engine.Parse();
  EXPECT_EQ(CalcNow(engine), "Double 13.5");
  EXPECT_EQ(CalcNow(engine), "Double 13.5");

  // A client's copy of the array: the variable a made the literal 10, the
  // literal 10 made the float 2.5.
  TExprNodes copy = engine.Nodes();
  int32_t var = -1, ten = -1, real = -1;
  for (const TExprNode& node : copy) {
    if (node.Kind != nkData) continue;
    if (node.DataType == dtVar) var = node.Index;
    if (node.DataType == dtInt) ten = node.Index;
    if (node.DataType == dtFloat) real = node.Index;
  }
  ASSERT_GT(var, 0);
  ASSERT_GT(ten, 0);
  ASSERT_GT(real, 0);
  TExprNode& varNode = copy[static_cast<size_t>(var)];
  TExprNode& tenNode = copy[static_cast<size_t>(ten)];
  varNode.DataType = dtInt;
  varNode.Pos = tenNode.Pos;
  varNode.Len = tenNode.Len;
  tenNode.DataType = dtFloat;
  tenNode.Pos = copy[static_cast<size_t>(real)].Pos;
  tenNode.Len = copy[static_cast<size_t>(real)].Len;
  Variant result;
  engine.CalcNode(copy, copy[0].Left, result);
  EXPECT_EQ(Describe(result), "Double 15");
  EXPECT_EQ(CalcNow(engine), "Double 13.5");

  // The text changed in place under the same nodes: same positions, other bytes.
  engine.EditText() = "b + 20 + 4.5";
  EXPECT_EQ(CalcNow(engine), "Double 26.5");
  engine.EditText() = "a + 10 + 2.5";
  EXPECT_EQ(CalcNow(engine), "Double 13.5");
}

}  // namespace
}  // namespace expr::test
