/*
 * Tests NodeText, which labels one node from its kind, index, operator and source text, and can
 * add its Left and Right links. Pos is 1-based and clipped to the source bytes. String literals
 * show Text instead of source bytes, and code page 936 bytes pass through unchanged. Nodes are
 * built by hand, so each field can be set to values a parser would not produce.
 */
#include "front/node_text.h"

#include <gtest/gtest.h>

#include "tests/front/nodes_by_hand.h"

namespace expr {
namespace {

// MakeNode leaves Index and Text unset, so they are set here. Text stays empty unless the caller
// passes one, and only string-literal rows do.
TExprNode Node(int32_t index, uint8_t kind, TExprOperType oper, uint8_t dataType, int32_t pos,
               int32_t len, int32_t left, int32_t right, std::string text = {}) {
  TExprNode node = MakeNode(kind, oper, dataType, pos, len, left, right);
  node.Index = index;
  node.Text = std::move(text);
  return node;
}

// The rows trace each label form. nkNone gives "Root: [i] " with a trailing blank. An operator
// gives its name, and a call adds ",source". A data node with otNop shows its source, prefixed by
// "Var: " for dtVar. nkIden, nkComment and the unnamed kind 7 all print like data. For example,
// kind 7 with Pos 5 and Len 2 on "abc := fun1(2 + 3)" gives bytes 5 to 6, ":=".
TEST(NodeText, EachKindOfNodeWithAndWithoutLinks) {
  const std::string_view source = "abc := fun1(2 + 3)";
  struct Case {
    TExprNode node;
    std::string withLinks;
    std::string withoutLinks;
  };
  const Case cases[] = {
      // The blank node of an empty source.
      {Node(0, nkNone, otNop, dtNone, 0, 0, 0, 0), "Root: [0] ,Left: 0, Right: 0", "Root: [0] "},
      {Node(3, nkOper, otAdd, dtNone, 14, 1, 4, -1), "Oper: [3] otAdd,Left: 4, Right: -1",
       "Oper: [3] otAdd"},
      // A call carries its source text; it keeps the identifier's dtString.
      {Node(1, nkOper, otFunLeft, dtString, 8, 4, 2, -1),
       "Oper: [1] otFunLeft,fun1,Left: 2, Right: -1", "Oper: [1] otFunLeft,fun1"},
      // A variable glued with "::" shows its operator, not its text.
      {Node(2, nkData, otPrefix, dtVar, 1, 3, -1, 3), "Data: [2] otPrefix,Left: -1, Right: 3",
       "Data: [2] otPrefix"},
      {Node(4, nkData, otNop, dtVar, 1, 3, -1, 5), "Data: [4] Var: abc,Left: -1, Right: 5",
       "Data: [4] Var: abc"},
      {Node(5, nkData, otNop, dtInt, 13, 1, -1, -1), "Data: [5] 2,Left: -1, Right: -1",
       "Data: [5] 2"},
      // A string literal: the label follows the index, and the text is Text, not the source.
      {Node(6, nkData, otNop, dtString, 1, 3, -1, -1, "hello"),
       "[6] Data: hello,Left: -1, Right: -1", "[6] Data: hello"},
      {Node(7, nkIden, otNop, dtString, 8, 4, -1, -1), "Data: [7] fun1,Left: -1, Right: -1",
       "Data: [7] fun1"},
      {Node(8, nkComment, otNop, dtVar, 1, 3, -1, -1), "Data: [8] Var: abc,Left: -1, Right: -1",
       "Data: [8] Var: abc"},
      {Node(9, 7, otNop, dtFloat, 5, 2, 1, 2), "Data: [9] :=,Left: 1, Right: 2", "Data: [9] :="},
      {Node(-12, nkOper, otEnd, dtNone, 0, 0, -1, -1), "Oper: [-12] otEnd,Left: -1, Right: -1",
       "Oper: [-12] otEnd"},
  };
  // The form with links is always the form without links followed by ",Left: L, Right: R".
  for (const Case& c : cases) {
    EXPECT_EQ(NodeText(source, c.node, true), c.withLinks);
    EXPECT_EQ(NodeText(source, c.node, false), c.withoutLinks);
  }
}

// A start before byte 1 is clamped to byte 1 without shortening Len, so Pos -5 with Len 2 gives
// "ab". Pos past the end, or Len of 0 or less, gives "". The INT32 extremes check that Pos + Len
// does not wrap.
TEST(NodeText, SourceTextIsClippedToTheSource) {
  const std::string_view source = "abcdef";
  struct Case {
    int32_t pos, len;
    std::string expected;
  };
  const Case cases[] = {
      {1, 3, "abc"},
      {4, 3, "def"},
      {4, 100, "def"},
      {6, 1, "f"},
      {7, 1, ""},
      {100, 5, ""},
      {3, 0, ""},
      {3, -1, ""},
      {0, 2, "ab"},
      {-5, 2, "ab"},
      {-5, 99, "abcdef"},
      {1, INT32_MAX, "abcdef"},
      {INT32_MAX, INT32_MAX, ""},
      {INT32_MIN, 1, "a"},
  };
  // A call's name is clipped the same way, so both label forms rest on one rule.
  for (const Case& c : cases) {
    const TExprNode node = Node(1, nkData, otNop, dtInt, c.pos, c.len, -1, -1);
    EXPECT_EQ(NodeText(source, node, false), "Data: [1] " + c.expected)
        << "Pos " << c.pos << " Len " << c.len;
    const TExprNode call = Node(1, nkOper, otFunLeft, dtString, c.pos, c.len, -1, -1);
    EXPECT_EQ(NodeText(source, call, false), "Oper: [1] otFunLeft," + c.expected);
  }
  // An empty source still keeps the "Var: " prefix, with nothing after it.
  EXPECT_EQ(NodeText("", Node(1, nkData, otNop, dtVar, 1, 1, -1, -1), false), "Data: [1] Var: ");
}

// Pos 1 with Len 4 covers both two-byte characters whole. The literal ignores its zero span and
// prints Text.
TEST(NodeText, CopiesCodePage936BytesUnchanged) {
  const std::string source = "\xB1\xE4\xC1\xBF := 1";  // a two-character name in code page 936
  EXPECT_EQ(NodeText(source, Node(1, nkData, otNop, dtVar, 1, 4, -1, -1), false),
            "Data: [1] Var: \xB1\xE4\xC1\xBF");
  EXPECT_EQ(NodeText(source, Node(2, nkData, otNop, dtString, 0, 0, -1, -1, "\xD6\xD0"), false),
            "[2] Data: \xD6\xD0");
}

}  // namespace
}  // namespace expr
