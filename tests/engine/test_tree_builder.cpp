/*
 * Checks the tree that the parser builds over its flat node array. Parse returns the number of
 * stored nodes. Node 0 is a root bracket whose Left leads to the top-level items, and a node's
 * children are its Left followed by a chain of Right links that ends below 1. DumpTree turns the
 * linked nodes back into a bracketed shape for comparison, and TreeLinkError must give an empty
 * string. Commas, closers and end markers are stored in text order but left out of the tree. The
 * builder is also fed tokens by hand through Begin, Take, TakeEnd and Finish.
 */
#include "engine/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr_parser.h"
#include "tests/engine/tree_dump.h"

namespace expr {
namespace {

using test::DumpTree;
using test::TreeLinkError;

// One parser is reused by every Parse call in a test, so later parses run over the node array that
// earlier ones left behind.
class TreeBuilder : public ::testing::Test {
 protected:
  int32_t Parse(std::string text) {
    engine.SetText(std::move(text));
    return engine.Parse();
  }
  std::string Shape() const { return DumpTree(engine.Text(), engine.Nodes()); }
  const TExprNode& Node(int32_t i) const { return engine.Nodes()[static_cast<size_t>(i)]; }

  TExprParser engine;
};

// count is the expected return of Parse; -1 skips that check and compares only the shape and the
// links.
struct ShapeRow {
  const char* text;
  int32_t count;  // -1: not checked
  const char* shape;
};

// All rows share one engine and run in order. SCOPED_TRACE puts the row's text on any failure
// inside the loop.
void CheckShapes(TExprParser& engine, const std::vector<ShapeRow>& rows) {
  for (const ShapeRow& row : rows) {
    SCOPED_TRACE(row.text);
    engine.SetText(row.text);
    const int32_t count = engine.Parse();
    if (row.count >= 0) {
      EXPECT_EQ(count, row.count);
    }
    EXPECT_EQ(DumpTree(engine.Text(), engine.Nodes()), row.shape);
    // The link check covers the first count nodes, the ones this parse reported.
    EXPECT_EQ(TreeLinkError(engine.Nodes(), count), "");
  }
}

TEST_F(TreeBuilder, DefaultText) {
  // The text has 17 tokens. fun1 and its "(" merge into one otFunLeft node, and node 0 is the
  // added root, so 16 + 1 = 17 nodes.
  ASSERT_EQ(Parse("abc := fun1(2 + 3, 4 * 5, 6 - 7);"), 17);
  ASSERT_EQ(engine.Nodes().size(), 17u);
  EXPECT_EQ(Shape(), "(otAssign abc (otFunLeft fun1 (otAdd 2 3) (otMul 4 5) (otSub 6 7)))");
  EXPECT_EQ(Node(0).Kind, nkOper);
  EXPECT_EQ(Node(0).Oper, otLeft);
  EXPECT_EQ(Node(0).Index, 0);
  EXPECT_EQ(Node(0).Right, -1);
  // Index equals the array position for every node, the root included.
  for (int32_t i = 1; i < 17; ++i)
    EXPECT_EQ(Node(i).Index, i);
  EXPECT_EQ(Node(1).Kind, nkData);  // abc, a variable
  EXPECT_EQ(Node(1).DataType, dtVar);
  EXPECT_EQ(Node(3).Oper, otFunLeft);  // fun1 stands for "fun1(" and keeps its type
  EXPECT_EQ(Node(3).DataType, dtString);
  EXPECT_EQ(Node(3).Pos, 8);
  EXPECT_EQ(Node(3).Len, 4);
  // Stored but outside the tree: the commas, ")" and ";".
  EXPECT_EQ(Node(7).Oper, otNext);
  EXPECT_EQ(Node(11).Oper, otNext);
  EXPECT_EQ(Node(15).Oper, otRight);
  EXPECT_EQ(Node(16).Oper, otEnd);
}

// Repeats of one operator collect into a single node with many children, as in (otAdd 1 2 3 4).
// Mixing + and -, or repeating / or xor, nests instead. Brackets stay in the tree as otLeft nodes,
// and "," after "?" acts like ":".
TEST_F(TreeBuilder, PrecedenceGroupingAndChains) {
  CheckShapes(engine,
              {
                  {"1 + 2 * 3", 6, "(otAdd 1 (otMul 2 3))"},
                  {"1 * 2 + 3", 6, "(otAdd (otMul 1 2) 3)"},
                  {"2 * (3 + 4) * 5", 10, "(otMul 2 (otLeft (otAdd 3 4)) 5)"},
                  {"a + b - c", 6, "(otSub (otAdd a b) c)"},
                  {"a - b - c", 6, "(otSub a b c)"},
                  {"1 + 2 + 3 + 4", 8, "(otAdd 1 2 3 4)"},
                  {"2 * 3 * 4 + 5", 8, "(otAdd (otMul 2 3 4) 5)"},
                  {"1 + 2 + (3 + 4)", -1, "(otAdd 1 2 (otLeft (otAdd 3 4)))"},
                  {"a / b / c", -1, "(otFloatDiv (otFloatDiv a b) c)"},
                  {"a || b || c", -1, "(otStrAdd a b c)"},
                  {"a or b or c", -1, "(otOr a b c)"},
                  {"a xor b xor c", -1, "(otXor (otXor a b) c)"},
                  {"a = 1 and b < 2", -1, "(otAnd (otEqual a 1) (otLess b 2))"},
                  {"a and not b", -1, "(otAnd a (otNot b))"},
                  {"not a = b", -1, "(otEqual (otNot a) b)"},
                  {"x := y := 1", -1, "(otAssign (otAssign x y) 1)"},
                  {"x := 1 + 2", -1, "(otAssign x (otAdd 1 2))"},
                  {"x := a ? 1 : 2", -1, "(otIfThen (otAssign x a) (otFix 1 2))"},
                  {"c ? a : b", 6, "(otIfThen c (otFix a b))"},
                  {"c ? a , b", 6, "(otIfThen c (otFix a b))"},
                  {"c ? a", 4, "(otIfThen c a)"},
                  {"a ? b : c ? d : e", -1, "(otIfThen (otIfThen a (otFix b c)) (otFix d e))"},
                  {"f(a ? b : c, d)", -1, "(otFunLeft f (otIfThen a (otFix b c)) d)"},
              });
}

// An empty argument adds no child. Only the first index of "a[1][2]" reaches the tree, and a lone
// "a::b" is a single node with count 2.
TEST_F(TreeBuilder, CallsIndexAccessAndPrefixes) {
  CheckShapes(engine, {
                          {"f()", 3, "(otFunLeft f)"},
                          {"()", 3, "(otLeft)"},
                          {"f(1)", 4, "(otFunLeft f 1)"},
                          {"f(a,,b)", 6, "(otFunLeft f a b)"},
                          {"f(g(1), h(), 2 + 3)", -1,
                           "(otFunLeft f (otFunLeft g 1) (otFunLeft h) (otAdd 2 3))"},
                          {"a[1]", 4, "(otGetArray a 1)"},
                          {"a[1][2]", 7, "(otGetArray a 1)"},
                          {"a[i + 1] * 2", -1, "(otMul (otGetArray a (otAdd i 1)) 2)"},
                          {"[1]", 4, "(otVarLeft 1)"},
                          {"-1", 3, "(otMinus 1)"},
                          {"- -1", 4, "(otMinus (otMinus 1))"},
                          {"+a", 3, "(otPlus a)"},
                          {"-a * b", -1, "(otMul (otMinus a) b)"},
                          {"1 - -2", -1, "(otSub 1 (otMinus 2))"},
                          {"a + + b", -1, "(otAdd a (otPlus b))"},
                          {"f(1, -2)", -1, "(otFunLeft f 1 (otMinus 2))"},
                          {"a <> -1", -1, "(otNE a (otMinus 1))"},
                          {"not not a", -1, "(otNot (otNot a))"},
                          {"a::b(1)", 4, "(otFunLeft a::b 1)"},
                          {"a::b", 2, "a::b"},
                          {"a :: b :: c + 1", 4, "(otAdd a :: b :: c 1)"},
                      });
  // After the root, the prefixed name is node 1: an otPrefix operator typed as a variable.
  Parse("a::b");
  EXPECT_EQ(Node(1).Oper, otPrefix);
  EXPECT_EQ(Node(1).DataType, dtVar);
}

// A ";" or End stops the parse. In "1; 2" the 2 is never stored, giving count 3: root, 1 and ";".
// Comments and unrecognised bytes are not stored, and in "a b" the later operand replaces the
// earlier one.
TEST_F(TreeBuilder, SequencesAndEndMarkers) {
  CheckShapes(engine, {
                          {"1, 2, 3", 6, "1 2 3"},
                          {"x := 1, y := x + 1", -1, "(otAssign x 1) (otAssign y (otAdd x 1))"},
                          {"1, 2 + 3", -1, "1 (otAdd 2 3)"},
                          {"1; 2", 3, "1"},
                          {"1 End 2", 3, "1"},
                          {"1;", 3, "1"},
                          {"1 /* c */ + 2", 4, "(otAdd 1 2)"},
                          {"^ 1", 2, "1"},
                          {"a b", 3, "b"},
                          {"a b + c", -1, "(otAdd b c)"},
                      });
  Parse("1; 2");
  EXPECT_EQ(Node(2).Oper, otEnd);  // the ";" is stored, the made-up end marker is not
}

// Empty text returns 0 and leaves one zero-filled node, so the root's Left is 0. Any text that is
// read sets it to -1 when nothing is linked.
TEST_F(TreeBuilder, EmptyAndBlankTexts) {
  EXPECT_EQ(Parse(""), 0);
  ASSERT_EQ(engine.Nodes().size(), 1u);  // as grown: all zero
  EXPECT_EQ(Node(0).Kind, nkNone);
  EXPECT_EQ(Node(0).Left, 0);

  for (const char* text : {"   ", "/* only a comment */", "-", "*", ";", "~~"}) {
    SCOPED_TRACE(text);
    // Only ";" stores a node besides the root, so it counts 2.
    EXPECT_EQ(Parse(text), text == std::string(";") ? 2 : 1);
    EXPECT_EQ(Node(0).Kind, nkNone);
    EXPECT_EQ(Node(0).Left, -1);
  }
}

// Malformed input still gives a consistent tree. Stray closers are stored unlinked, unclosed
// brackets close at the end, and a second binary operator replaces the first.
TEST_F(TreeBuilder, MalformedTexts) {
  CheckShapes(engine, {
                          // Stray closers are stored, not linked.
                          {"(1))", 5, "(otLeft 1)"},
                          {"1)", 3, "1"},
                          {")", 2, ""},
                          {"1]", 3, "1"},
                          // Unclosed brackets: the innermost one is closed at the end.
                          {"a + (b", 5, "a"},
                          {"f(1, 2", -1, "(otFunLeft f 1 2)"},
                          {"((1", 4, "(otLeft 1)"},
                          {"(1]", -1, "(otLeft 1)"},
                          // Dropped operators and replacement.
                          {"* 5", 2, "5"},
                          {"5 *", 2, "5"},
                          {"a + * b", 4, "(otMul a b)"},
                          {"a * / b", 4, "(otFloatDiv a b)"},
                          {"(+)", 3, "(otLeft)"},
                          // A replacement that would reach back over an operator already
                          // reduced into the tree stops there instead.
                          {"( + ?", 3, "(otLeft (otPlus))"},
                          {"+ ? * a", 4, "(otMul (otPlus) a)"},
                      });
}

// Renders every field of every node, Value only as null or not, so two parses can be compared as
// strings.
TEST_F(TreeBuilder, ReparseGivesTheSameArrayInTheSameStorage) {
  auto fields = [](const TExprNodes& nodes) {
    std::string s;
    for (const TExprNode& n : nodes)
      s += std::to_string(n.Kind) + "," + std::to_string(n.Oper) + "," +
           std::to_string(n.DataType) + "," + std::to_string(n.Index) + "," +
           std::to_string(n.Pos) + "," + std::to_string(n.Len) + "," + n.Text.str() + "," +
           std::to_string(n.Left) + "," + std::to_string(n.Right) + "," + std::to_string(n.Flags) +
           "," + std::to_string(n.Value.IsNull()) + ";";
    return s;
  };
  const std::string text = "x := f('abc', -2, (3 + 4) * 5, a[1]) || 'tail', y ? 1 : 2";
  Parse(text);
  const std::string first = fields(engine.Nodes());
  // An unchanged data pointer after the second Parse shows the array was rebuilt in place, not
  // reallocated.
  const TExprNode* storage = engine.Nodes().data();
  engine.Parse();
  EXPECT_EQ(fields(engine.Nodes()), first);
  EXPECT_EQ(engine.Nodes().data(), storage);

  // Parsing a different text in between, then the first one again, must still reproduce the first
  // result exactly.
  Parse("1 + (((2)))");
  Parse(text);
  EXPECT_EQ(fields(engine.Nodes()), first);
}

// The builder takes tokens from any source, not only from the token reader.
TEST(TreeBuilderTokens, FedByHand) {
  // Builds a reset token with only kind, operator and extent set. Data tokens are typed dtInt so
  // they print as literals.
  auto token = [](uint8_t kind, TExprOperType oper, int32_t pos, int32_t len) {
    TExprNode t;
    InitNode(t);
    t.Kind = kind;
    t.Oper = oper;
    t.Pos = pos;
    t.Len = len;
    if (kind == nkData) t.DataType = dtInt;
    return t;
  };
  const std::string text = "f(1,2)";
  // Positions 1 to 6 match the characters of "f(1,2)", so DumpTree can read names and numbers from
  // the text.
  std::vector<TExprNode> tokens = {token(nkIden, otNop, 1, 1), token(nkOper, otLeft, 2, 1),
                                   token(nkData, otNop, 3, 1), token(nkOper, otNext, 4, 1),
                                   token(nkData, otNop, 5, 1), token(nkOper, otRight, 6, 1)};
  TExprNodes nodes;
  TTreeBuilder builder;
  builder.Begin(nodes);
  for (TExprNode& t : tokens)
    builder.Take(t);
  // Done stays false after all six tokens; only TakeEnd finishes the input.
  EXPECT_FALSE(builder.Done());
  builder.TakeEnd();
  EXPECT_TRUE(builder.Done());
  // f and ( merge, leaving 5 stored tokens, plus the root gives 6.
  EXPECT_EQ(builder.Finish(), 6);
  EXPECT_EQ(DumpTree(text, nodes), "(otFunLeft f 1 2)");
  EXPECT_EQ(tokens[0].Kind, nkNone);  // taken tokens are reset
}

// Counts the children of a node, following Right links.
int32_t ChildCount(const TExprNodes& nodes, int32_t index) {
  int32_t count = 0;
  // Children start at the node's Left and follow Right. Any value below 1 ends the chain, since
  // node 0 is the root and never a child.
  for (int32_t c = nodes[static_cast<size_t>(index)].Left; c >= 1;
       c = nodes[static_cast<size_t>(c)].Right)
    ++count;
  return count;
}

std::string Repeat(const std::string& s, int32_t times) {
  std::string out;
  for (int32_t i = 0; i < times; ++i)
    out += s;
  return out;
}

// A call with 10,000 arguments: its commas all wait until the bracket closes.
TEST_F(TreeBuilder, CallWithTenThousandArguments) {
  // 9,999 "1," pieces plus the final "1" give exactly 10,000 arguments under one otFunLeft.
  const int32_t count = Parse("f(" + Repeat("1,", 9999) + "1)");
  ASSERT_EQ(TreeLinkError(engine.Nodes(), count), "");
  ASSERT_EQ(Node(Node(0).Left).Oper, otFunLeft);
  EXPECT_EQ(ChildCount(engine.Nodes(), Node(0).Left), 10000);
}

TEST_F(TreeBuilder, TenThousandNestedBrackets) {
  const int32_t count = Parse(Repeat("(", 10000) + "1" + Repeat(")", 10000));
  ASSERT_EQ(TreeLinkError(engine.Nodes(), count), "");
  int32_t depth = 0;
  int32_t i = Node(0).Left;
  // Walks down first children while they are operators. Each level must be an otLeft with one
  // child, and the walk stops at the literal.
  for (; Node(i).Kind == nkOper; i = Node(i).Left) {
    ASSERT_EQ(Node(i).Oper, otLeft);
    ASSERT_EQ(ChildCount(engine.Nodes(), i), 1);
    ++depth;
  }
  EXPECT_EQ(depth, 10000);
  EXPECT_EQ(Node(i).DataType, dtInt);
}

TEST_F(TreeBuilder, MillionItemSequence) {
  const int32_t count = Parse(Repeat("1,", 999999) + "1");
  // The text holds 1,000,000 literals and 999,999 commas; with the root that makes 2,000,000
  // stored nodes.
  ASSERT_EQ(count, 2000000);
  // Every item is a literal directly under the root.
  int32_t items = 0;
  for (int32_t c = Node(0).Left; c >= 1; c = Node(c).Right) {
    // Every sibling index must stay below the node count, or the walk would leave the parsed
    // nodes.
    ASSERT_LT(c, count);
    ASSERT_EQ(Node(c).Kind, nkData);
    ASSERT_EQ(Node(c).Left, -1);
    ++items;
  }
  EXPECT_EQ(items, 1000000);
}

// A long chain collects into one node; appending must not walk the chain.
TEST_F(TreeBuilder, LongChain) {
  // 1 followed by 99,999 "+1" pieces gives 100,000 operands, which should all sit under one otAdd
  // node.
  const int32_t count = Parse("1" + Repeat("+1", 99999));
  ASSERT_EQ(TreeLinkError(engine.Nodes(), count), "");
  ASSERT_EQ(Node(Node(0).Left).Oper, otAdd);
  EXPECT_EQ(ChildCount(engine.Nodes(), Node(0).Left), 100000);
}

}  // namespace
}  // namespace expr
