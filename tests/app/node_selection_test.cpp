// One node selected in the tree, its text in Memo1 and its line in the
// listing, from whichever place the user moves in; marks in Memo1.
#include <gtest/gtest.h>

#include <QTextBlock>

#include "base/cp936.h"
#include "tests/app/form_fixture.h"

namespace expr {

void PrintTo(const TMemo::TMark& mark, std::ostream* out) {
  *out << mark.Chars.Begin << ".." << mark.Chars.End << " " << mark.Note;
}

namespace {

// Chinese characters are two bytes and the euro sign one in the engine's
// text, and the line break is CR LF there: positions must still agree.
const QString kText = QString::fromUtf8("总数 := '€中' + (2 *\n 3), x");

std::string EngineText(const QString& text) {
  QString joined = text;
  joined.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return Utf8ToCp936(joined.toStdString());
}

class NodeSelectionTest : public FormTest {
 protected:
  NodeSelectionTest() {
    Activate();
    Parse(kText);
  }

  // Memo1's selection, line breaks as "\n".
  QString MemoSelection() const { return memo->SelectedText(); }
  QString ListingSelection() const { return listing->SelectedText(); }
  QString TreeSelection() const {
    const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.front().data().toString() : QString();
  }

  // Moves Memo1's cursor, from elsewhere: a cursor put back where it was
  // is no move.
  void PlaceMemoCursor(int anchor, int position) {
    memo->moveCursor(position > 0 ? QTextCursor::Start : QTextCursor::End);
    QTextCursor cursor(memo->document());
    cursor.setPosition(memo->DocumentPosition(anchor));
    cursor.setPosition(memo->DocumentPosition(position), QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
  }

  // Hovers over Memo1 at the character `position` and answers the tooltip.
  QString MemoHover(int position) {
    QTextCursor cursor(memo->document());
    cursor.setPosition(memo->DocumentPosition(position));
    return ToolTipAt(memo->viewport(), memo->cursorRect(cursor).center() + QPoint(2, 0));
  }
};

TEST_F(NodeSelectionTest, ATreeItemSelectsItsTextAndItsLine) {
  struct Case {
    QString item;
    QString text;
    int line;
  };
  const Case cases[] = {
      {"Data: [1] Var: 总数", "总数", 1},
      {"[3] Data: €中", "'€中'", 3},
      {"Oper: [7] otMul", "2 *\n 3", 7},
      {"Oper: [5] otLeft", "(2 *\n 3)", 5},
      {"Oper: [4] otAdd", "'€中' + (2 *\n 3)", 4},
      {"Oper: [2] otAssign", "总数 := '€中' + (2 *\n 3)", 2},
      {"Data: [11] Var: x", "x", 11},
      {"Expr", kText, 0},
  };
  tree->setFocus();
  for (const Case& c : cases) {
    const QModelIndex item = Item(c.item);
    ASSERT_TRUE(item.isValid());
    ClickItem(item);
    EXPECT_EQ(MemoSelection(), c.text) << c.item;
    EXPECT_EQ(ListingSelection(), Listing().at(c.line)) << c.item;
    EXPECT_EQ(QApplication::focusWidget(), tree);
  }
  // Keys move the selection as clicks do.
  ClickItem(Item("Oper: [5] otLeft"));
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(MemoSelection(), "2 *\n 3");
  EXPECT_EQ(ListingSelection(), Listing().at(7));
}

TEST_F(NodeSelectionTest, TheCursorInTheTextSelectsTheInnermostItemAndItsLine) {
  struct Case {
    int anchor, position;  // Memo1's selection, in characters
    QString item;
  };
  const Case cases[] = {
      {0, 0, "Data: [1] Var: 总数"},
      {2, 2, "Data: [1] Var: 总数"},  // just after the name
      {4, 4, "Oper: [2] otAssign"},   // inside ":="
      {8, 8, "[3] Data: €中"},
      {12, 12, "Oper: [4] otAdd"},
      {14, 19, "Oper: [7] otMul"},   // «2 *\n 3» selected
      {19, 14, "Oper: [7] otMul"},   // the same, selected backwards
      {13, 16, "Oper: [5] otLeft"},  // «(2 *»
      {21, 21, "Oper: [5] otLeft"},  // just after the bracket
      {23, 23, "Data: [11] Var: x"},
      {24, 24, "Data: [11] Var: x"},  // the end of the text
      {0, 24, "Expr"},                // more than one item holds
  };
  memo->setFocus();
  for (const Case& c : cases) {
    PlaceMemoCursor(c.anchor, c.position);
    EXPECT_EQ(TreeSelection(), c.item) << c.anchor << ".." << c.position;
    const int line = TTreeView::NodeIndex(tree->currentIndex());
    EXPECT_EQ(ListingSelection(), Listing().value(line)) << c.item;
    // The text's own selection stays as the user made it.
    EXPECT_EQ(memo->textCursor().anchor(), c.anchor);
    EXPECT_EQ(memo->textCursor().position(), c.position);
    EXPECT_EQ(QApplication::focusWidget(), memo);
  }
}

TEST_F(NodeSelectionTest, AListingLineSelectsItsItemAndItsText) {
  struct Case {
    int line;
    QString item;  // "" for a node the tree does not show
    QString text;
  };
  const Case cases[] = {
      {7, "Oper: [7] otMul", "2 *\n 3"},
      {3, "[3] Data: €中", "'€中'"},
      {9, "", ")"},   // the closing bracket
      {10, "", ","},  // the comma
      {0, "Expr", kText},
      {1, "Data: [1] Var: 总数", "总数"},
  };
  listing->setFocus();
  for (const Case& c : cases) {
    ClickLine(c.line);
    EXPECT_EQ(TreeSelection(), c.item) << c.line;
    EXPECT_EQ(MemoSelection(), c.text) << c.line;
    // Highlighted as a line selected from the tree is.
    EXPECT_EQ(ListingSelection(), Listing().at(c.line));
    EXPECT_EQ(listing->CurrentLine(), c.line);
    EXPECT_EQ(QApplication::focusWidget(), listing);
  }
  // The keys move through the lines as clicks do.
  QTest::keyClick(listing, Qt::Key_Down);
  EXPECT_EQ(TreeSelection(), "Oper: [2] otAssign");
  EXPECT_EQ(ListingSelection(), Listing().at(2));
}

TEST_F(NodeSelectionTest, AnEditedPlaceDropsOutUntilTheNextCommand) {
  // Typing into the listing changes nothing: it stays linked.
  const QStringList lines = Listing();
  listing->setFocus();
  ClickLine(3);
  QTest::keyClicks(listing, "edit");
  QTest::keyClick(listing, Qt::Key_Delete);
  QTest::keyClick(listing, Qt::Key_Backspace);
  QTest::keyClick(listing, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Listing(), lines);
  ClickItem(Item("Data: [8] 3"));
  EXPECT_EQ(MemoSelection(), "3");
  EXPECT_EQ(ListingSelection(), Listing().at(8));
  ClickLine(2);
  EXPECT_EQ(TreeSelection(), "Oper: [2] otAssign");

  // The text edited: its selection is the user's own.
  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, " + 1");
  ClickItem(Item("Data: [1] Var: 总数"));
  EXPECT_EQ(MemoSelection(), "");
  EXPECT_EQ(memo->textCursor().position(), kText.size() + 4);
  PlaceMemoCursor(0, 0);
  EXPECT_EQ(TreeSelection(), "Data: [1] Var: 总数");

  // The next command links all three again.
  Click(parseButton);
  ClickItem(Item("Data: [8] 3"));
  EXPECT_EQ(MemoSelection(), "3");
  EXPECT_EQ(ListingSelection(), Listing().at(8));
}

TEST_F(NodeSelectionTest, AnEvaluationErrorSelectsTheNodeThatRaisedIt) {
  struct Case {
    QString text;
    bool merge;
    Qt::KeyboardModifiers modifiers;
    QString message;
    QString selected;  // in Memo1
    QString item;      // the node's item; "" when the tree does not show the text
  };
  const QString conversion = "Could not convert variant of type (String) into type (Double)";
  const Case cases[] = {
      // In the final evaluation, after the tree and the listing are shown:
      // the node's item and line are selected too.
      {QString::fromUtf8("总数 := '€中' * (2 *\n 3)"), false, Qt::NoModifier, conversion,
       QString::fromUtf8("'€中' * (2 *\n 3)"), "Oper: [4] otMul"},
      {"1 + 2 \\ 0 + 3", false, Qt::NoModifier, "Division by zero", "2 \\ 0", "Oper: [4] otDiv"},
      {"1 + 2 + 'x' * 3", false, Qt::NoModifier, conversion, "'x' * 3", "Oper: [6] otMul"},
      // Merging leaves what fails unfolded, for the evaluation to raise.
      {QString::fromUtf8("中 := 1, 2 * 'x' + 1"), true, Qt::NoModifier, conversion, "2 * 'x'",
       "Oper: [6] otMul"},
      // In the timed runs, before anything is shown: the text alone, the
      // tree keeping what it showed.
      {QString::fromUtf8("变量 := 4 \\ (2 - 2)"), false, Qt::ControlModifier, "Division by zero",
       "4 \\ (2 - 2)", ""},
  };
  for (const Case& c : cases) {
    mergeConst->setChecked(c.merge);
    memo->setPlainText(c.text);
    const QString treeBefore = TreeSelection();
    QString selectedWithMessage;
    EXPECT_EQ(ClickExpectingError(calcButton, c.modifiers,
                                  [&] { selectedWithMessage = MemoSelection(); }),
              c.message)
        << c.text;
    EXPECT_EQ(selectedWithMessage, c.selected) << c.text;
    EXPECT_EQ(MemoSelection(), c.selected) << c.text;
    if (c.item.isEmpty()) {
      EXPECT_EQ(TreeSelection(), treeBefore) << c.text;
      EXPECT_EQ(listing->PlainText(), "") << c.text;
    } else {
      EXPECT_EQ(TreeSelection(), c.item) << c.text;
      const int line = TTreeView::NodeIndex(tree->currentIndex());
      EXPECT_EQ(ListingSelection(), Listing().value(line)) << c.text;
    }
  }
}

TEST_F(NodeSelectionTest, FindingsAreUnderlinedWithTheirNotes) {
  const std::string source = EngineText(kText);
  form.ShowFindings(source, {
                                {1, 4, "a \xD6\xD0 name"},    // 总数, the note in code page 936
                                {11, 1, "half a character"},  // the first byte of 中
                                {18, 7, "across the line break"},
                                {27, 0, "nothing at the blank"},  // marks the character there
                                {40, 3, "past the end"},          // marks the last character
                            });
  const std::vector<TMemo::TMark> expected = {
      {{0, 2}, QString::fromUtf8("a 中 name")},
      {{8, 9}, "half a character"},
      {{14, 20}, "across the line break"},
      {{22, 23}, "nothing at the blank"},
      {{23, 24}, "past the end"},
  };
  EXPECT_EQ(memo->Marks(), expected);
  for (const QTextEdit::ExtraSelection& mark : memo->extraSelections()) {
    EXPECT_EQ(mark.format.underlineStyle(), QTextCharFormat::WaveUnderline);
    EXPECT_EQ(mark.format.underlineColor(), QColor(Qt::red));
  }
  EXPECT_EQ(MemoHover(0), QString::fromUtf8("a 中 name"));
  EXPECT_EQ(MemoHover(8), "half a character");
  EXPECT_EQ(MemoHover(15), "across the line break");
  EXPECT_EQ(MemoHover(5), "");
  EXPECT_EQ(memo->NoteAt(QPoint(memo->viewport()->width() - 5, 5)), "");  // past the line's end

  // Marks move with the text as it is edited.
  QTextCursor start(memo->document());
  start.insertText("  ");
  EXPECT_EQ(memo->Marks().front().Chars, (TTextSpan{2, 4}));
  // Each command shows the findings of its own parse: the unknown name x.
  Click(parseButton);
  ASSERT_EQ(memo->Marks().size(), 1u);
  EXPECT_EQ(memo->Marks().front().Chars, (TTextSpan{25, 26}));
  EXPECT_TRUE(memo->Marks().front().Note.startsWith("\"x\" is neither a variable nor a function"));
}

// A line of a few blocks in Memo1: places past their soft boundaries link
// and mark the text they stand for.
TEST_F(NodeSelectionTest, PlacesPastSoftBoundariesAreTextPlaces) {
  const QString text = "a := 1" + QString("+1").repeated(2 * TMemo::kChunk) + "+zz";
  const int zz = static_cast<int>(text.size()) - 2;
  Parse(text);
  ASSERT_EQ(memo->SoftBoundaries(), 3);
  const std::vector<TMemo::TMark> marks = memo->Marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.front().Chars, (TTextSpan{zz, zz + 2}));
  // The text selects its node: the cursor in «zz», which scrolls it into view.
  PlaceMemoCursor(zz + 1, zz + 1);
  EXPECT_TRUE(TreeSelection().endsWith("Var: zz")) << TreeSelection();
  EXPECT_TRUE(MemoHover(zz + 1).startsWith("\"zz\" is neither")) << MemoHover(zz + 1);
  const int line = listing->CurrentLine();
  // The listing selects the text of its nodes: all of it, then «zz» again.
  listing->setFocus();
  ClickLine(0);
  EXPECT_EQ(MemoSelection(), text);
  EXPECT_EQ(memo->SelectedChars(), (TTextSpan{0, static_cast<int>(text.size())}));
  ClickLine(line);
  EXPECT_EQ(MemoSelection(), "zz");
  EXPECT_EQ(memo->SelectedChars(), (TTextSpan{zz, zz + 2}));
  // The engine reads the text without the boundaries: 1 + 8192 ones.
  EXPECT_EQ(Calc(text.left(zz - 1)), "8193");
}

TEST_F(NodeSelectionTest, EachCommandUnderlinesWhatTheEngineCouldNotRead) {
  struct Case {
    QString text;
    std::vector<TTextSpan> places;  // in characters
    QStringList notes;              // how each note begins
  };
  const Case cases[] = {
      {"2 ^ 3", {{2, 3}, {4, 5}}, {"\"^\" is not part of the language", "Expected an operator"}},
      {QString::fromUtf8("中文名 + 1"), {{0, 3}}, {QString::fromUtf8("\"中文名\" is neither")}},
      {"(1 +\n 2", {{0, 1}}, {"\"(\" is not closed"}},
      {"1 + 2", {}, {}},
  };
  for (QPushButton* button : {parseButton, calcButton}) {
    for (const Case& c : cases) {
      memo->setPlainText(c.text);
      Click(button);
      const std::vector<TMemo::TMark> marks = memo->Marks();
      ASSERT_EQ(marks.size(), c.places.size()) << c.text;
      for (size_t k = 0; k < marks.size(); ++k) {
        EXPECT_EQ(marks[k].Chars, c.places[k]) << c.text;
        EXPECT_TRUE(marks[k].Note.startsWith(c.notes[k])) << marks[k].Note;
      }
    }
  }
}

}  // namespace
}  // namespace expr
