/*
 * Tests the node array helpers and the node record: GrowNodes lengthens a TExprNodes to the next
 * step that holds the requested index and never shortens it, InitNode clears a node but keeps its
 * Index, and a node and its TNodeText copy and move by value. Each test builds its own array or
 * node, so none depends on another's state.
 */
#include "engine/expr_node.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace expr {
namespace {

// The length is the least 20k + 1 that is greater than count, so that index count fits: count 20
// needs 21 slots and gets 21, while count 21 needs 22 and gets 41.
TEST(GrowNodes, GrowsInStepsOfTwentyPlusOne) {
  struct Row {
    int32_t count;
    size_t length;
  } rows[] = {{0, 1}, {1, 21}, {19, 21}, {20, 21}, {21, 41}, {40, 41}, {41, 61}, {100, 101}};
  for (const Row& r : rows) {
    TExprNodes nodes;
    GrowNodes(nodes, r.count);
    EXPECT_EQ(nodes.size(), r.length) << r.count;
  }
}

// A request of 5 fits in the 50 already there, so nothing changes; 41 needs 61 slots, more than
// 50, so the array grows and node 45 must survive the move.
TEST(GrowNodes, NeverShortensAndKeepsContents) {
  TExprNodes nodes(50);
  nodes[45].Kind = nkData;
  nodes[45].Text = "kept";
  GrowNodes(nodes, 5);
  EXPECT_EQ(nodes.size(), 50u);
  GrowNodes(nodes, 41);  // needs 61
  ASSERT_EQ(nodes.size(), 61u);
  EXPECT_EQ(nodes[45].Kind, nkData);
  EXPECT_EQ(nodes[45].Text, "kept");
}

// Left and Right read 0 here, not the -1 that InitNode writes, so a grown element is not a cleared
// node until InitNode runs on it.
TEST(GrowNodes, AddedElementsAreZeroFilledNotInitialised) {
  TExprNodes nodes;
  GrowNodes(nodes, 1);
  for (const TExprNode& n : nodes) {
    EXPECT_EQ(n.Kind, nkNone);
    EXPECT_EQ(n.Oper, otNop);
    EXPECT_EQ(n.Index, 0);
    EXPECT_EQ(n.Left, 0);
    EXPECT_EQ(n.Right, 0);
    EXPECT_TRUE(n.Value.IsEmpty());
    EXPECT_TRUE(n.Text.empty());
  }
}

// Every field is set away from its cleared value first, so each check below proves InitNode wrote
// that field; Value comes back Null, not Empty.
TEST(InitNode, ResetsEverythingButIndex) {
  TExprNode node;
  node.Kind = nkOper;
  node.Oper = otAdd;
  node.DataType = dtString;
  node.Index = 7;
  node.Pos = 3;
  node.Len = 4;
  node.Text = "text";
  node.Value = Variant::FromInt(5);
  node.Left = 2;
  node.Right = 9;
  node.Flags = nfMerged;
  node.Reserved = 1;
  InitNode(node);
  EXPECT_EQ(node.Kind, nkNone);
  EXPECT_EQ(node.Oper, otNop);
  EXPECT_EQ(node.DataType, dtNone);
  EXPECT_EQ(node.Index, 7);
  EXPECT_EQ(node.Pos, 0);
  EXPECT_EQ(node.Len, 0);
  EXPECT_TRUE(node.Text.empty());
  EXPECT_TRUE(node.Value.IsNull());
  EXPECT_EQ(node.Left, -1);
  EXPECT_EQ(node.Right, -1);
  EXPECT_EQ(node.Flags, 0);
  EXPECT_EQ(node.Reserved, 0);
}

// Changing the source after the copy shows that b holds its own Text and Value; b.Left is -1
// because InitNode cleared a first.
TEST(TExprNode, CopyIsOfTheWholeRecord) {
  TExprNode a;
  InitNode(a);
  a.Index = 4;
  a.Text = "s";
  a.Value = Variant::FromString("v");
  a.Flags = nfMerged;
  TExprNode b = a;
  a.Text = "changed";
  a.Value = Variant::FromInt(1);
  EXPECT_EQ(b.Index, 4);
  EXPECT_EQ(b.Text, "s");
  EXPECT_EQ(b.Value.AsString(), "v");
  EXPECT_EQ(b.Flags, nfMerged);
  EXPECT_EQ(b.Left, -1);
}

// A node's text holds any bytes (a decoded literal may hold NUL), copies
// deeply, moves by taking the block, and reads empty again when cleared.
TEST(TNodeText, HoldsAnyBytesThroughCopyMoveAndAssignment) {
  // Empty, a single byte, an embedded NUL (built with length 3 so it is not cut short), a long
  // block and non-ASCII bytes.
  const std::string texts[] = {"", "s", std::string("a\0b", 3), std::string(5000, 'x'),
                               "\xB1\xE4"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    TNodeText a(text);
    EXPECT_EQ(a.empty(), text.empty());
    EXPECT_EQ(a.size(), text.size());
    EXPECT_EQ(a.str(), text);
    TNodeText copy = a;
    a = "other";
    EXPECT_EQ(copy.str(), text);
    TNodeText moved = std::move(copy);
    EXPECT_EQ(moved.str(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    const TNodeText& same = moved;
    // Self-assignment through a const reference must leave the text intact.
    moved = same;
    EXPECT_EQ(moved.str(), text);
    a = std::move(moved);
    EXPECT_EQ(a.str(), text);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.view(), "");
  }
}

}  // namespace
}  // namespace expr
