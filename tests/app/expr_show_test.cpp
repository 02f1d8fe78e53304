#include "app/expr_show.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/app/app_test_util.h"

namespace expr {
namespace {

constexpr auto Node = MakeNode;

// Visits every item below `item` (and the item itself).
void ForEachItem(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit) {
  visit(item);
  for (int k = 0; k < item->childCount(); ++k)
    ForEachItem(item->child(k), visit);
}

class ExprShowTest : public testing::Test {
 protected:
  ExprShowTest() { view.SetImages(&images); }

  TImageList images;
  TTreeView view;
};

// «f(1, x) + 2» by hand, with some links that a tree does not follow.
TEST_F(ExprShowTest, ChildrenThenSiblingsWithImagesAndTheTopItemExpanded) {
  const std::string source = "f(1, x) + 2";
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 5, 3),       // 0: its own Right is never shown
      Node(nkOper, otFunLeft, dtString, 1, 1, 2, 4),  // 1: f(...)
      Node(nkData, otNop, dtInt, 3, 1, -1, 3),        // 2: 1
      Node(nkData, otNop, dtVar, 6, 1, -1, -1),       // 3: x
      Node(nkData, otNop, dtInt, 11, 1, -1, -1),      // 4: 2
      Node(nkOper, otAdd, dtNone, 9, 1, 1, -1),       // 5: +
      Node(nkOper, otNext, dtNone, 4, 1, -1, 3),      // 6: a comma outside the tree
  });
  view.addTopLevelItem(new QTreeWidgetItem(QStringList("old item")));

  TExprShow::ShowTree(source, &view, nodes);

  EXPECT_EQ(DumpTree(view),
            "Expr#39{Oper: [5] otAdd#29{Oper: [1] otFunLeft,f#29{Data: [2] 1#20, "
            "Data: [3] Var: x#20}, Data: [4] 2#20}}");
  ASSERT_EQ(view.topLevelItemCount(), 1);
  ForEachItem(view.topLevelItem(0), [](QTreeWidgetItem* item) {
    EXPECT_EQ(TTreeView::SelectedIndex(item), TTreeView::ImageIndex(item)) << item->text(0);
    if (item->childCount() > 0) {
      EXPECT_TRUE(item->isExpanded()) << item->text(0);
    }
    EXPECT_FALSE(item->icon(0).isNull()) << item->text(0);
  });
  EXPECT_TRUE(view.updatesEnabled());
}

TEST_F(ExprShowTest, LinksThatEndAChain) {
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 1, -1), Node(nkOper, otAdd, dtNone, 0, 0, 2, -1),
      Node(nkData, otNop, dtInt, 0, 0, -1, 0),     // a Right of 0 ends the chain
      Node(nkOper, otMinus, dtNone, 0, 0, -1, 2),  // no children whatever Right holds
      Node(nkOper, otNot, dtNone, 0, 0, 99, -1),   // a Left past the end adds nothing
  });
  TExprShow::ShowTree("", &view, nodes);
  EXPECT_EQ(DumpTree(view), "Expr#39{Oper: [1] otAdd#29{Data: [2] #20}}");

  TExprNodes outside = nodes;
  outside[0].Left = 3;
  TExprShow::ShowTree("", &view, outside);
  // 3 has no items of its own; its Right is followed by its parent.
  EXPECT_EQ(DumpTree(view), "Expr#39{Oper: [3] otMinus#29, Data: [2] #20}");
  outside[0].Left = 4;
  TExprShow::ShowTree("", &view, outside);
  EXPECT_EQ(DumpTree(view), "Expr#39{Oper: [4] otNot#29}");
}

TEST_F(ExprShowTest, BlankRootAndEmptyArray) {
  // The one all-zero node that parsing an empty text leaves: its links of 0 end at once.
  TExprShow::ShowTree("", &view, TExprNodes(1));
  EXPECT_EQ(DumpTree(view), "Expr#39");

  TExprShow::ShowTree("", &view, TExprNodes());
  EXPECT_EQ(view.topLevelItemCount(), 0);
  EXPECT_TRUE(view.updatesEnabled());
}

TEST_F(ExprShowTest, WithoutAnImageListItemsHaveNoImages) {
  view.SetImages(nullptr);
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
      Node(nkData, otNop, dtInt, 1, 1, -1, -1),
  });
  TExprShow::ShowTree("7", &view, nodes);
  EXPECT_EQ(DumpTree(view), "Expr{Data: [1] 7}");
  EXPECT_TRUE(view.topLevelItem(0)->icon(0).isNull());
}

TEST_F(ExprShowTest, AddTreeNodeUnderAParentOrAtTheTop) {
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
      Node(nkOper, otMinus, dtNone, 1, 1, 2, -1),
      Node(nkData, otNop, dtInt, 2, 1, -1, -1),
  });
  EXPECT_EQ(TExprShow::AddTreeNode("-5", &view, -1, nullptr, nodes), nullptr);
  EXPECT_EQ(TExprShow::AddTreeNode("-5", &view, 3, nullptr, nodes), nullptr);
  EXPECT_EQ(view.topLevelItemCount(), 0);

  QTreeWidgetItem* top = TExprShow::AddTreeNode("-5", &view, 1, nullptr, nodes);
  ASSERT_NE(top, nullptr);
  QTreeWidgetItem* below = TExprShow::AddTreeNode("-5", &view, 2, top, nodes);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->parent(), top);
  EXPECT_EQ(DumpTree(view), "Oper: [1] otMinus#29{Data: [2] 5#20, Data: [2] 5#20}");
}

TEST_F(ExprShowTest, CodePage936TextIsShownDecoded) {
  TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
      Node(nkOper, otFunLeft, dtString, 1, 4, 2, -1),
      Node(nkData, otNop, dtString, 6, 6, -1, -1),
  });
  nodes[2].Text = "\xD6\xD0\xCE\xC4";
  TExprShow::ShowTree("\xBA\xAF\xCA\xFD('\xD6\xD0\xCE\xC4')", &view, nodes);
  EXPECT_EQ(DumpTree(view),
            QString::fromUtf8("Expr#39{Oper: [1] otFunLeft,函数#29{[2] Data: 中文#20}}"));
}

int Depth(const QTreeWidgetItem* item) {
  int depth = 0;
  for (; item->childCount() > 0; item = item->child(0))
    ++depth;
  return depth;
}

TEST_F(ExprShowTest, DeepTreeStopsWithAnItemThatSaysSo) {
  constexpr int kNodes = 20000;
  TExprNodes nodes(kNodes);
  for (int k = 0; k < kNodes; ++k) {
    nodes[k] = Node(nkOper, otMinus, dtNone, 0, 0, k + 1 < kNodes ? k + 1 : -1, -1);
    nodes[k].Index = k;
  }
  TExprShow::ShowTree("", &view, nodes);
  ASSERT_EQ(view.topLevelItemCount(), 1);
  const QTreeWidgetItem* item = view.topLevelItem(0);
  EXPECT_EQ(Depth(item), TExprShow::kMaxDepth + 1);
  while (item->childCount() > 0)
    item = item->child(0);
  EXPECT_EQ(item->text(0).toStdString(), TExprShow::kTooDeepText);
  EXPECT_EQ(item->parent()->text(0).toStdString(),
            "Oper: [" + std::to_string(TExprShow::kMaxDepth) + "] otMinus");

  // A tree just within the limit is shown whole.
  nodes.resize(TExprShow::kMaxDepth + 1);
  nodes.back().Left = -1;
  TExprShow::ShowTree("", &view, nodes);
  EXPECT_EQ(Depth(view.topLevelItem(0)), TExprShow::kMaxDepth);
}

int CountItems(QTreeWidgetItem* item) {
  int count = 0;
  ForEachItem(item, [&](QTreeWidgetItem*) { ++count; });
  return count;
}

TEST_F(ExprShowTest, LinksInACircleEnd) {
  struct Case {
    const char* name;
    TExprNodes nodes;
  };
  const Case cases[] = {
      {"own child", Numbered({Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
                              Node(nkOper, otNot, dtNone, 0, 0, 1, -1)})},
      {"own sibling", Numbered({Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
                                Node(nkData, otNop, dtInt, 0, 0, -1, 1)})},
      {"siblings and children in a ring",
       Numbered({Node(nkOper, otLeft, dtNone, 0, 0, 1, -1), Node(nkOper, otAdd, dtNone, 0, 0, 2, 2),
                 Node(nkOper, otAdd, dtNone, 0, 0, 1, 3),
                 Node(nkOper, otAdd, dtNone, 0, 0, 1, 1)})},
  };
  for (const Case& c : cases) {
    TExprShow::ShowTree("", &view, c.nodes);
    ASSERT_EQ(view.topLevelItemCount(), 1) << c.name;
    // Each node at most once, plus items that stand for what is nested too deeply.
    EXPECT_LE(CountItems(view.topLevelItem(0)), static_cast<int>(c.nodes.size()) + 1) << c.name;
  }
}

}  // namespace
}  // namespace expr
