#include "app/expr_show.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <functional>

#include "tests/app/app_test_util.h"

namespace expr {
namespace {

constexpr auto Node = MakeNode;

// Visits every item below `item` (and the item itself).
void ForEachItem(const QModelIndex& item, const std::function<void(const QModelIndex&)>& visit) {
  visit(item);
  for (int k = 0; k < item.model()->rowCount(item); ++k)
    ForEachItem(item.model()->index(k, 0, item), visit);
}

QModelIndex Top(const TTreeView& view) {
  return view.model()->index(0, 0);
}
int TopCount(const TTreeView& view) {
  return view.model()->rowCount();
}

class ExprShowTest : public testing::Test {
 protected:
  ExprShowTest() { view.SetImages(&images); }

  TImageList images;
  TTreeView view;
  // Checks the model's answers against one another after every change.
  QAbstractItemModelTester tester{view.model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal};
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
  TExprShow::ShowTree("1", &view,
                      Numbered({Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
                                Node(nkData, otNop, dtInt, 1, 1, -1, -1)}));

  TExprShow::ShowTree(source, &view, nodes);

  EXPECT_EQ(DumpTree(view),
            "Expr#39{Oper: [5] otAdd#29{Oper: [1] otFunLeft,f#29{Data: [2] 1#20, "
            "Data: [3] Var: x#20}, Data: [4] 2#20}}");
  ASSERT_EQ(TopCount(view), 1);
  ForEachItem(Top(view), [&](const QModelIndex& item) {
    EXPECT_EQ(TTreeView::SelectedIndex(item), TTreeView::ImageIndex(item))
        << item.data().toString();
    if (view.model()->rowCount(item) > 0) {
      EXPECT_TRUE(view.isExpanded(item)) << item.data().toString();
    }
    EXPECT_FALSE(item.data(Qt::DecorationRole).value<QIcon>().isNull()) << item.data().toString();
  });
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
  EXPECT_EQ(TopCount(view), 0);
}

TEST_F(ExprShowTest, WithoutAnImageListItemsHaveNoImages) {
  view.SetImages(nullptr);
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 1, -1),
      Node(nkData, otNop, dtInt, 1, 1, -1, -1),
  });
  TExprShow::ShowTree("7", &view, nodes);
  EXPECT_EQ(DumpTree(view), "Expr{Data: [1] 7}");
  EXPECT_FALSE(Top(view).data(Qt::DecorationRole).isValid());
}

// Each node's item is found by its number, and the numbering follows the
// display walk, parent before child.
TEST_F(ExprShowTest, ItemsOfNodesAndTheirPlaces) {
  const TExprNodes nodes = Numbered({
      Node(nkOper, otLeft, dtNone, 0, 0, 3, -1), Node(nkData, otNop, dtInt, 0, 1, -1, 2),  // 1 (1)
      Node(nkData, otNop, dtInt, 4, 1, -1, -1),                                            // 2 (2)
      Node(nkOper, otAdd, dtNone, 2, 1, 1, 4),     // 3: 1 + 2
      Node(nkOper, otMinus, dtNone, 6, 1, 5, -1),  // 4: -3
      Node(nkData, otNop, dtInt, 7, 1, -1, -1),    // 5
      Node(nkOper, otNext, dtNone, 3, 1, -1, -1),  // 6: outside the tree
  });
  TExprShow::ShowTree("1+2,-3", &view, nodes);
  const TNodeTreeModel& model = *view.Model();
  ASSERT_EQ(model.ItemCount(), 6);
  const int32_t order[] = {0, 3, 1, 2, 4, 5};  // nodes in display order
  for (int32_t item = 0; item < model.ItemCount(); ++item) {
    const int32_t node = order[item];
    EXPECT_EQ(model.NodeOf(item), node);
    EXPECT_EQ(model.ItemOfNode(node), item);
    const QModelIndex index = model.IndexOf(item);
    EXPECT_EQ(TTreeView::NodeIndex(index), node);
    EXPECT_EQ(TNodeTreeModel::ItemOf(index), item);
    EXPECT_EQ(TNodeTreeModel::ItemOf(index.parent()), model.ParentOf(item));
  }
  EXPECT_EQ(model.ItemOfNode(6), -1);
  EXPECT_EQ(model.ItemOfNode(7), -1);
  EXPECT_EQ(model.ItemOfNode(-1), -1);
  EXPECT_EQ(model.DepthOf(5), 2);  // -3 is the sibling of 1 + 2
  EXPECT_EQ(model.AncestorAt(5, 1), 4);
  EXPECT_EQ(model.AncestorAt(5, 0), 0);
  EXPECT_EQ(model.IndexOf(6), QModelIndex());
  EXPECT_EQ(TTreeView::NodeIndex(QModelIndex()), -1);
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

// A chain of `count` nodes, each the only child of the one before.
TExprNodes Chain(int count) {
  TExprNodes nodes(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    nodes[static_cast<size_t>(k)] =
        Node(nkOper, otMinus, dtNone, 0, 0, k + 1 < count ? k + 1 : -1, -1);
    nodes[static_cast<size_t>(k)].Index = k;
  }
  return nodes;
}

TEST_F(ExprShowTest, ADeepTreeIsShownToItsLastNode) {
  constexpr int kNodes = 20000;
  TExprShow::ShowTree("", &view, Chain(kNodes));
  const TNodeTreeModel& model = *view.Model();
  ASSERT_EQ(model.ItemCount(), kNodes);
  EXPECT_EQ(model.DepthOf(kNodes - 1), kNodes - 1);
  EXPECT_EQ(model.Text(kNodes - 1).toStdString(),
            "Oper: [" + std::to_string(kNodes - 1) + "] otMinus");
  // Opened as far as the view lays out, no further.
  EXPECT_TRUE(view.isExpanded(model.IndexOf(TTreeView::kViewDepth - 1)));
  EXPECT_FALSE(view.isExpanded(model.IndexOf(TTreeView::kViewDepth)));

  view.resize(300, 300);
  view.show();
  // Any item can be selected: the view roots itself above it as needed.
  for (const int32_t item : {kNodes - 1, TTreeView::kViewDepth + 1, 15000, 3, kNodes - 2}) {
    view.SelectItem(item);
    EXPECT_EQ(view.CurrentItem(), item);
    EXPECT_TRUE(view.selectionModel()->isSelected(model.IndexOf(item)));
    EXPECT_TRUE(view.visualRect(model.IndexOf(item)).intersects(view.viewport()->rect())) << item;
    const int32_t root = view.RootItem();
    EXPECT_LE(model.DepthOf(item) - (root < 0 ? -1 : model.DepthOf(root)), TTreeView::kViewDepth);
  }
  view.SelectItem(-1);
  EXPECT_FALSE(view.currentIndex().isValid());
  EXPECT_FALSE(view.selectionModel()->hasSelection());
}

TEST_F(ExprShowTest, ALargeTreeOpensLevelByLevel) {
  // «0, 1, 2, ...»: the top item has every statement as a child, each with one below.
  constexpr int kStatements = 3000;
  TExprNodes nodes = {Node(nkOper, otLeft, dtNone, 0, 0, 1, -1)};
  for (int k = 0; k < kStatements; ++k) {
    const auto first = static_cast<int32_t>(nodes.size());
    nodes.push_back(
        Node(nkOper, otMinus, dtNone, 0, 0, first + 1, k + 1 < kStatements ? first + 2 : -1));
    nodes.push_back(Node(nkData, otNop, dtInt, 0, 0, -1, -1));
  }
  nodes = Numbered(nodes);
  TExprShow::ShowTree("", &view, nodes);
  const TNodeTreeModel& model = *view.Model();
  ASSERT_EQ(model.ItemCount(), 2 * kStatements + 1);
  EXPECT_TRUE(view.isExpanded(model.IndexOf(0)));
  for (int32_t item = 1; item < model.ItemCount(); ++item) {
    ASSERT_FALSE(view.isExpanded(model.IndexOf(item))) << item;
  }
  // Small, the same shape is shown whole.
  nodes.resize(2 * 100 + 1);
  nodes[2 * 100 - 1].Right = -1;
  TExprShow::ShowTree("", &view, nodes);
  for (int32_t item = 0; item < view.Model()->ItemCount(); ++item) {
    if (model.ChildCount(item) > 0) {
      ASSERT_TRUE(view.isExpanded(model.IndexOf(item))) << item;
    }
  }
}

int CountItems(const QModelIndex& item) {
  int count = 0;
  ForEachItem(item, [&](const QModelIndex&) { ++count; });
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
    ASSERT_EQ(TopCount(view), 1) << c.name;
    // Each node at most once.
    EXPECT_LE(CountItems(Top(view)), static_cast<int>(c.nodes.size())) << c.name;
  }
}

}  // namespace
}  // namespace expr
