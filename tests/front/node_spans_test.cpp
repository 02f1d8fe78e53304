#include "front/node_spans.h"

#include <gtest/gtest.h>

#include <string>

#include "front/node_text.h"
#include "engine/expr_parser.h"
#include "tests/front/nodes_by_hand.h"

namespace expr {
namespace {

// The source text of the span of the node whose item reads `label`.
std::string SpanText(const std::string& source, const std::string& label) {
  TExprParser parser;
  parser.SetText(source);
  parser.Parse();
  const TExprNodes& nodes = parser.Nodes();
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  EXPECT_EQ(spans.size(), nodes.size());
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (NodeText(source, nodes[k], false) != label) continue;
    const TTextSpan span = spans[k];
    EXPECT_LE(0, span.Begin);
    EXPECT_LE(span.Begin, span.End);
    EXPECT_LE(span.End, static_cast<int32_t>(source.size()));
    return source.substr(span.Begin, span.End - span.Begin);
  }
  ADD_FAILURE() << "no node " << label << " in " << source;
  return {};
}

TEST(NodeSpans, EachNodeStandsForItsOwnTextAndAllBelowIt) {
  struct Case {
    std::string source;
    std::string label;
    std::string text;
  };
  const Case cases[] = {
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [0] otLeft", "abc := fun1(2 + 3, 4 * 5, 6 - 7)"},
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [2] otAssign",
       "abc := fun1(2 + 3, 4 * 5, 6 - 7)"},
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Data: [1] Var: abc", "abc"},
      // A call takes in its closing bracket.
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [3] otFunLeft,fun1",
       "fun1(2 + 3, 4 * 5, 6 - 7)"},
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [9] otMul", "4 * 5"},
      // The comma and the end are nodes outside the tree: their own text.
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [7] otNext", ","},
      {"abc := fun1(2 + 3, 4 * 5, 6 - 7);", "Oper: [16] otEnd", ";"},
      {"(1 + 2) * 3", "Oper: [1] otLeft", "(1 + 2)"},
      {"(1 + 2) * 3", "Oper: [6] otMul", "(1 + 2) * 3"},
      {"(1 + 2) * 3", "Oper: [5] otRight", ")"},
      // Brackets pair innermost first.
      {"f(1, (2))", "Oper: [1] otFunLeft,f", "f(1, (2))"},
      {"f(1, (2))", "Oper: [4] otLeft", "(2)"},
      {"a[1] + 2", "Oper: [1] otGetArray", "a[1]"},
      // An unclosed bracket reaches as far as what is below it.
      {"(1 + 2", "Oper: [1] otLeft", "(1 + 2"},
      {"1 + 2)", "Oper: [2] otAdd", "1 + 2"},
      // String literals keep their quotes; Chinese text (变 := 1 大于 2) is two bytes a character.
      {"s := '\xD6\xD0' + \"c\"", "[3] Data: \xD6\xD0", "'\xD6\xD0'"},
      {"\xB1\xE4 := 1 \xB4\xF3\xD3\xDA 2", "Data: [1] Var: \xB1\xE4", "\xB1\xE4"},
      {"\xB1\xE4 := 1 \xB4\xF3\xD3\xDA 2", "Oper: [4] otGreat", "1 \xB4\xF3\xD3\xDA 2"},
      // Lines joined by CR LF; comments are no node.
      {"x :=\r\n  2 *\r\n  3 // three", "Oper: [2] otAssign", "x :=\r\n  2 *\r\n  3"},
      {"/* c */ 1", "Oper: [0] otLeft", "1"},
      {"", "Root: [0] ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanText(c.source, c.label), c.text) << c.source << " / " << c.label;
  }
}

TEST(NodeSpans, TheInnermostNodeHoldingAPlace) {
  const std::string source = "abc := fun1(2 + 3, 4 * 5, 6 - 7); 8";
  TExprParser parser;
  parser.SetText(source);
  parser.Parse();
  const TExprNodes& nodes = parser.Nodes();
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  struct Case {
    TTextSpan bytes;
    std::string label;
  };
  const Case cases[] = {
      {{14, 15}, "Oper: [5] otAdd"},  // the «+»
      {{12, 17}, "Oper: [5] otAdd"},  // «2 + 3»
      {{19, 20}, "Data: [8] 4"},
      {{17, 17}, "Data: [6] 3"},               // just after the 3
      {{17, 18}, "Oper: [3] otFunLeft,fun1"},  // the comma between the arguments
      {{4, 6}, "Oper: [2] otAssign"},
      {{0, 33}, "Oper: [0] otLeft"},   // more than any one node
      {{34, 35}, "Oper: [0] otLeft"},  // after the end of the text
  };
  for (const Case& c : cases) {
    const int32_t node = InnermostNode(nodes, spans, c.bytes);
    ASSERT_GE(node, 0);
    EXPECT_EQ(NodeText(source, nodes[node], false), c.label)
        << c.bytes.Begin << ".." << c.bytes.End;
  }
  EXPECT_EQ(InnermostNode({}, {}, {0, 0}), -1);
}

// An operator node, or with otNop a number.
TExprNode Node(TExprOperType oper, int32_t pos, int32_t len, int32_t left, int32_t right) {
  return oper == otNop ? MakeNode(nkData, oper, dtInt, pos, len, left, right)
                       : MakeNode(nkOper, oper, dtNone, pos, len, left, right);
}

TEST(NodeSpans, PlacesOutsideTheSourceAreClipped) {
  const std::string source = "12345";
  const TExprNodes nodes = Numbered({
      Node(otLeft, 0, 0, 1, -1),   // no text of its own
      Node(otAdd, 4, 9, 2, -1),    // runs past the end
      Node(otNop, -3, 2, -1, 3),   // starts before the start
      Node(otNop, 9, 1, -1, 4),    // starts past the end
      Node(otNop, 2, -1, -1, -1),  // negative length
  });
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  const std::vector<TTextSpan> expected = {{0, 5}, {0, 5}, {0, 2}, {5, 5}, {1, 1}};
  EXPECT_EQ(spans, expected);
  EXPECT_EQ(OwnSpan(source, nodes[1]), (TTextSpan{3, 5}));
  EXPECT_TRUE(OwnSpan(source, nodes[0]).Empty());
}

TEST(NodeSpans, LinksInACircleEnd) {
  const std::string source = "1 + 2";
  const TExprNodes nodes = Numbered({
      Node(otLeft, 0, 0, 1, -1),  // the top
      Node(otAdd, 3, 1, 2, 1),    // its own sibling
      Node(otNop, 1, 1, -1, 1),   // back to its parent
  });
  const std::vector<TTextSpan> spans = NodeSpans(source, nodes);
  EXPECT_EQ(spans[0], (TTextSpan{0, 3}));
  EXPECT_EQ(spans[2], (TTextSpan{0, 1}));
}

}  // namespace
}  // namespace expr
