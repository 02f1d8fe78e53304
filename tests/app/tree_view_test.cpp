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
  void ScrollTo(const QModelIndex& item,
                QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible) {
    tree->scrollTo(item, hint);
  }

  // Where the item's icon and text lie in the viewport, at their full width.
  QRect Content(const QModelIndex& item) const { return tree->ItemContentRect(item); }

  // The item is shown whole, or, wider than the view, from its start.
  bool Readable(const QModelIndex& item) const {
    const QRect content = Content(item);
    const QRect view = tree->viewport()->rect();
    if (content.width() > view.width()) return content.left() >= 0 && content.left() < 30;
    return view.contains(content);
  }

  // Scrolls sideways so that the item's content starts `left` pixels into the viewport.
  void PlaceAt(const QModelIndex& item, int left) {
    QScrollBar* bar = tree->horizontalScrollBar();
    bar->setValue(Content(item).left() + bar->value() - left);
  }

  // Hovers over the part of `item` in view and answers the tooltip shown.
  QString HoverText(const QModelIndex& item) {
    const QRect shown = Content(item).intersected(tree->viewport()->rect());
    EXPECT_FALSE(shown.isEmpty()) << item.data().toString();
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
      QString("-").repeated(250) + "1",  // deep: every level is shown
  };
  for (const QString& text : texts) {
    Parse(text);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << text;
    for (const QModelIndex& item : Items()) {
      ScrollTo(item);
      EXPECT_TRUE(Readable(item)) << item.data().toString() << " at " << Content(item).left()
                                  << ".." << Content(item).right() << " in "
                                  << tree->viewport()->width();
    }
  }
}

TEST_F(TreeViewTest, ACutItemShowsItsWholeTextOnHover) {
  const QString literal = QString("word  ").repeated(80) + "<b>end</b>";
  Parse(kDeepText + ", '" + literal + "'");
  const QModelIndex deep = Item("Data: [12] Var: a");
  const QModelIndex shallow = Item("Data: [3] 1");
  const QModelIndex string = Item("[51] Data: " + literal);
  const int width = tree->viewport()->width();

  struct Case {
    const QModelIndex& item;
    int left;  // where its content starts in the viewport
    QString tooltip;
  };
  const Case cases[] = {
      {deep, width - 30, "Data: [12] Var: a"},  // cut by the right edge
      {deep, -20, "Data: [12] Var: a"},         // cut by the left edge
      {deep, 40, ""},                           // shown whole
      {shallow, 38, ""},
      // Longer than the view wherever it is; blanks and markup show as they are.
      {string, 19, string.data().toString()},
      {string, -200, string.data().toString()},
  };
  for (const Case& c : cases) {
    ScrollTo(c.item);
    PlaceAt(c.item, c.left);
    ASSERT_EQ(Content(c.item).left(), c.left) << c.item.data().toString();
    EXPECT_EQ(HoverText(c.item), c.tooltip) << c.item.data().toString() << " at " << c.left;
  }

  // Past a screenful the tooltip ends in an ellipsis.
  Parse("x := '" + QString("ab ").repeated(5000) + "'");
  const QModelIndex huge = Items().back();
  ASSERT_GT(huge.data().toString().size(), 10000);
  EXPECT_EQ(HoverText(huge), huge.data().toString().left(10000) + QChar(0x2026));
}

TEST_F(TreeViewTest, DownReachesEveryItemInTurnAndEndTheLast) {
  for (const QString& text : {kDeepText, QString("-").repeated(250) + "1"}) {
    Parse(text);
    const std::vector<QModelIndex> items = Items();
    ClickItem(items.front());
    ASSERT_EQ(tree->currentIndex(), items.front()) << text;
    for (size_t k = 1; k <= items.size(); ++k) {
      QTest::keyClick(tree, Qt::Key_Down);
      const QModelIndex expected = items[std::min(k, items.size() - 1)];
      ASSERT_EQ(tree->currentIndex(), expected) << "press " << k;
      EXPECT_TRUE(tree->selectionModel()->isSelected(expected));
      EXPECT_TRUE(Readable(expected)) << expected.data().toString();
    }
    QTest::keyClick(tree, Qt::Key_Home);
    EXPECT_EQ(tree->currentIndex(), items.front());
    QTest::keyClick(tree, Qt::Key_End);
    EXPECT_EQ(tree->currentIndex(), items.back());
    EXPECT_TRUE(Readable(items.back()));
  }
}

}  // namespace
}  // namespace expr
