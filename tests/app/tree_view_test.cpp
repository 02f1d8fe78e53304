// The tree view at any depth: every item can be read (sideways scrolling, a
// tooltip for a cut item) and reached by keys.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "tests/app/form_fixture.h"

namespace expr {
namespace {

// Past 17 levels the items of this text used to be cut off, then blank.
const QString kDeepText =
    "a := 1, (((((((a + 1) * 2 + b2) * 3 + b3) * 4 + b4) * 5 + b5) * 6 + b6) * 7 + b7) * 8 + b8";

class TreeViewTest : public FormTest {
 protected:
  // As the view scrolls to its current item.
  void ScrollTo(QTreeWidgetItem* item,
                QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible) {
    tree->scrollTo(tree->indexFromItem(item), hint);
  }

  // Where the item's icon and text lie in the viewport, at their full width.
  QRect Content(QTreeWidgetItem* item) const {
    return tree->ItemContentRect(tree->indexFromItem(item));
  }

  // The item is shown whole, or, wider than the view, from its start.
  bool Readable(QTreeWidgetItem* item) const {
    const QRect content = Content(item);
    const QRect view = tree->viewport()->rect();
    if (content.width() > view.width()) return content.left() >= 0 && content.left() < 30;
    return view.contains(content);
  }

  // Scrolls sideways so that the item's content starts `left` pixels into the viewport.
  void PlaceAt(QTreeWidgetItem* item, int left) {
    QScrollBar* bar = tree->horizontalScrollBar();
    bar->setValue(Content(item).left() + bar->value() - left);
  }

  // Hovers over the part of `item` in view and answers the tooltip shown.
  QString HoverText(QTreeWidgetItem* item) {
    const QRect shown = Content(item).intersected(tree->viewport()->rect());
    EXPECT_FALSE(shown.isEmpty()) << item->text(0);
    return ToolTipAt(tree->viewport(), shown.center());
  }
};

TEST_F(TreeViewTest, EveryItemOfADeepTreeCanBeScrolledIntoView) {
  const QString longString = "'" + QString("long string ").repeated(60) + "'";
  const QString texts[] = {
      kDeepText,
      "x := " + longString,  // longer than the view
      // Chinese text is measured as well as Latin.
      QString::fromUtf8("总数 := ") + QString("(").repeated(22) +
          QString::fromUtf8("1 + 很长的中文变量名字大于 2") + QString(")").repeated(22),
      QString("-").repeated(250) + "1",  // deeper than the view builds: a marker ends it
  };
  for (const QString& text : texts) {
    Parse(text);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << text;
    for (QTreeWidgetItem* item : Items()) {
      ScrollTo(item);
      EXPECT_TRUE(Readable(item)) << item->text(0) << " at " << Content(item).left() << ".."
                                  << Content(item).right() << " in " << tree->viewport()->width();
    }
  }
}

TEST_F(TreeViewTest, ACutItemShowsItsWholeTextOnHover) {
  const QString literal = QString("word  ").repeated(80) + "<b>end</b>";
  Parse(kDeepText + ", '" + literal + "'");
  QTreeWidgetItem* deep = Item("Data: [12] Var: a");
  QTreeWidgetItem* shallow = Item("Data: [3] 1");
  QTreeWidgetItem* string = Item("[51] Data: " + literal);
  const int width = tree->viewport()->width();

  struct Case {
    QTreeWidgetItem* item;
    int left;  // where its content starts in the viewport
    QString tooltip;
  };
  const Case cases[] = {
      {deep, width - 30, "Data: [12] Var: a"},  // cut by the right edge
      {deep, -20, "Data: [12] Var: a"},         // cut by the left edge
      {deep, 40, ""},                           // shown whole
      {shallow, 38, ""},
      // Longer than the view wherever it is; blanks and markup show as they are.
      {string, 19, string->text(0)},
      {string, -200, string->text(0)},
  };
  for (const Case& c : cases) {
    ScrollTo(c.item);
    PlaceAt(c.item, c.left);
    ASSERT_EQ(Content(c.item).left(), c.left) << c.item->text(0);
    EXPECT_EQ(HoverText(c.item), c.tooltip) << c.item->text(0) << " at " << c.left;
  }

  // Past a screenful the tooltip ends in an ellipsis.
  Parse("x := '" + QString("ab ").repeated(5000) + "'");
  QTreeWidgetItem* huge = Items().back();
  ASSERT_GT(huge->text(0).size(), 10000);
  EXPECT_EQ(HoverText(huge), huge->text(0).left(10000) + QChar(0x2026));
}

TEST_F(TreeViewTest, DownReachesEveryItemInTurnAndEndTheLast) {
  for (const QString& text : {kDeepText, QString("-").repeated(250) + "1"}) {
    Parse(text);
    const std::vector<QTreeWidgetItem*> items = Items();
    ClickItem(items.front());
    ASSERT_EQ(tree->currentItem(), items.front()) << text;
    for (size_t k = 1; k <= items.size(); ++k) {
      QTest::keyClick(tree, Qt::Key_Down);
      QTreeWidgetItem* expected = items[std::min(k, items.size() - 1)];
      ASSERT_EQ(tree->currentItem(), expected) << "press " << k;
      EXPECT_TRUE(expected->isSelected());
      EXPECT_TRUE(Readable(expected)) << expected->text(0);
    }
    QTest::keyClick(tree, Qt::Key_Home);
    EXPECT_EQ(tree->currentItem(), items.front());
    QTest::keyClick(tree, Qt::Key_End);
    EXPECT_EQ(tree->currentItem(), items.back());
    EXPECT_TRUE(Readable(items.back()));
  }
}

}  // namespace
}  // namespace expr
