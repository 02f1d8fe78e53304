// The text box holds a long line as several blocks with soft boundaries
// between them: no one sees them. The text, copies, positions of selections
// and marks, the keys and undo are those of the text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <functional>

#include "app/memo.h"
#include "tests/app/app_test_util.h"

namespace expr {

void PrintTo(const TTextSpan& span, std::ostream* out) {
  *out << span.Begin << ".." << span.End;
}

namespace {

constexpr int kChunk = TMemo::kChunk;

// `length` characters from `first` on, no two neighbours alike.
QString Letters(int length, char16_t first) {
  QString text;
  for (int k = 0; k < length; ++k)
    text += QChar(static_cast<char16_t>(first + k % 23));
  return text;
}

// A line cut into three blocks, a short line, a line cut into two.
const QString kLine0 = Letters(3 * kChunk + 100, u'a');
const QString kLine1 = QStringLiteral("short line");
const QString kLine2 = Letters(2 * kChunk + 50, u'A');
const QString kText = kLine0 + '\n' + kLine1 + '\n' + kLine2;
const int kBoundary = kChunk;  // the first soft boundary, in text positions
const int kLine2Start = static_cast<int>(kLine0.size() + kLine1.size()) + 2;

class MemoTest : public testing::Test {
 protected:
  MemoTest() {
    memo.resize(400, 300);
    memo.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&memo));
    memo.setPlainText(kText);
  }

  void PlaceCursor(int position) { memo.SelectChars({position, position}); }

  int LongestBlock() const {
    int longest = 0;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
      longest = std::max(longest, block.length() - 1);
    return longest;
  }

  TMemo memo;
};

TEST_F(MemoTest, ALongLineIsHeldInBlocksTheTextDoesNotShow) {
  EXPECT_EQ(memo.toPlainText(), kText);
  EXPECT_EQ(memo.SoftBoundaries(), 3);
  EXPECT_EQ(memo.document()->blockCount(), 6);
  EXPECT_LE(LongestBlock(), 2 * kChunk);
  EXPECT_EQ(memo.DocumentPosition(kBoundary), kBoundary);  // the end of the first block
  EXPECT_EQ(memo.TextPosition(kBoundary + 1), kBoundary);  // the start of the second
  EXPECT_EQ(memo.DocumentPosition(kLine2Start), kLine2Start + 2);
  EXPECT_EQ(memo.TextPosition(kLine2Start + 2), kLine2Start);
  EXPECT_EQ(memo.wordWrapMode(), QTextOption::WrapAnywhere);
}

TEST_F(MemoTest, EditsAtSoftBoundariesChangeTheTextAsAtAnyPlace) {
  struct Case {
    const char* name;
    TTextSpan selection;  // before the edit, in text positions
    std::function<void(TMemo&)> edit;
    TTextSpan replaced;  // what the edit replaced in the text
    QString by;
  };
  const auto type = [](const QString& keys) { return [keys](TMemo& m) { QTest::keyClicks(&m, keys); }; };
  const auto key = [](Qt::Key k) { return [k](TMemo& m) { QTest::keyClick(&m, k); }; };
  const auto ctrlKey = [](Qt::Key k) {
    return [k](TMemo& m) { QTest::keyClick(&m, k, Qt::ControlModifier); };
  };
  const auto paste = [](const QString& text) {
    return [text](TMemo& m) {
      QApplication::clipboard()->setText(text);
      QTest::keyClick(&m, Qt::Key_V, Qt::ControlModifier);
    };
  };
  const int b = kBoundary;
  const Case cases[] = {
      {"typed at a boundary", {b, b}, type("#"), {b, b}, "#"},
      {"typed past a boundary", {b + 1, b + 1}, type("#%"), {b + 1, b + 1}, "#%"},
      {"Backspace at a boundary", {b, b}, key(Qt::Key_Backspace), {b - 1, b}, ""},
      {"Delete at a boundary", {b, b}, key(Qt::Key_Delete), {b, b + 1}, ""},
      // A block of letters is one word: Ctrl+Backspace and Ctrl+Delete remove
      // the block before and after the boundary.
      {"Ctrl+Backspace at a boundary", {b, b}, ctrlKey(Qt::Key_Backspace), {0, b}, ""},
      {"Ctrl+Delete at a boundary", {b, b}, ctrlKey(Qt::Key_Delete), {b, 2 * b}, ""},
      {"Return at a boundary", {b, b}, key(Qt::Key_Return), {b, b}, "\n"},
      {"Return in a continuing block", {b + 9, b + 9}, key(Qt::Key_Return), {b + 9, b + 9}, "\n"},
      {"a selection across a boundary deleted", {b - 5, b + 5}, key(Qt::Key_Delete), {b - 5, b + 5},
       ""},
      {"a selection from a continuing block into the next line deleted",
       {2 * b + 10, kLine2Start - 2}, key(Qt::Key_Backspace), {2 * b + 10, kLine2Start - 2}, ""},
      {"a selection over two boundaries and a line break typed over",
       {b + 7, kLine2Start + kChunk + 3}, type("x"), {b + 7, kLine2Start + kChunk + 3}, "x"},
      {"lines pasted at a boundary", {b, b}, paste("p\r\nq\nr"), {b, b}, "p\nq\nr"},
      {"a long line pasted in a continuing block", {b + 3, b + 4}, paste(Letters(3 * kChunk, u'0')),
       {b + 3, b + 4}, Letters(3 * kChunk, u'0')},
      {"all the text cleared", {0, static_cast<int>(kText.size())}, key(Qt::Key_Backspace),
       {0, static_cast<int>(kText.size())}, ""},
  };
  for (const Case& c : cases) {
    // A cursor at a boundary stands at the end of one block or at the start
    // of the next: the edit is the same from either.
    for (int side = 0; side < 2; ++side) {
      memo.setPlainText(kText);
      memo.SelectChars(c.selection);
      if (side == 1) {
        if (c.selection.Begin != c.selection.End) break;
        QTextCursor cursor = memo.textCursor();
        cursor.setPosition(cursor.position() + 1);
        if (memo.TextPosition(cursor.position()) != c.selection.Begin) break;
        memo.setTextCursor(cursor);
      }
      c.edit(memo);
      QString expected = kText;
      expected.replace(c.replaced.Begin, c.replaced.End - c.replaced.Begin, c.by);
      EXPECT_EQ(memo.toPlainText(), expected) << c.name << " " << side;
      const int after = c.replaced.Begin + static_cast<int>(c.by.size());
      EXPECT_EQ(memo.SelectedChars(), (TTextSpan{after, after})) << c.name << " " << side;
      EXPECT_LE(LongestBlock(), 2 * kChunk) << c.name;
      // Undo takes back the whole edit, soft boundaries and all.
      QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(memo.toPlainText(), kText) << c.name << " " << side;
      EXPECT_EQ(memo.SoftBoundaries(), 3) << c.name << " " << side;
    }
  }
}

TEST_F(MemoTest, ABlockGrownByTypingIsCutInTheSameEdit) {
  // Two blocks' worth of characters in one block, as no paste makes it.
  memo.setPlainText("");
  QTextCursor(memo.document()).insertText(Letters(2 * kChunk, u'a'));
  ASSERT_EQ(memo.SoftBoundaries(), 0);
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, "x");
  EXPECT_EQ(memo.toPlainText(), Letters(2 * kChunk, u'a') + "x");
  EXPECT_EQ(memo.SoftBoundaries(), 1);
  EXPECT_EQ(memo.SelectedChars(), (TTextSpan{2 * kChunk + 1, 2 * kChunk + 1}));
  QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo.toPlainText(), Letters(2 * kChunk, u'a'));
  EXPECT_EQ(memo.SoftBoundaries(), 0);
}

TEST_F(MemoTest, TheArrowKeysStepOverABoundaryAsOverNothing) {
  struct Case {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TTextSpan selection;  // after the key
  };
  const int b = kBoundary;
  const Case cases[] = {
      {b, Qt::Key_Right, Qt::NoModifier, {b + 1, b + 1}},
      {b + 1, Qt::Key_Left, Qt::NoModifier, {b, b}},
      {b, Qt::Key_Left, Qt::NoModifier, {b - 1, b - 1}},
      {b - 1, Qt::Key_Right, Qt::NoModifier, {b, b}},
      {b, Qt::Key_Right, Qt::ShiftModifier, {b, b + 1}},
      {b, Qt::Key_Left, Qt::ShiftModifier, {b - 1, b}},
  };
  for (const Case& c : cases) {
    // From either side of a boundary: the end of one block, the start of the next.
    for (int side = 0; side < 2; ++side) {
      QTextCursor cursor(memo.document());
      cursor.setPosition(memo.DocumentPosition(c.from) + side);
      if (memo.TextPosition(cursor.position()) != c.from) continue;
      memo.setTextCursor(cursor);
      QTest::keyClick(&memo, c.key, c.modifiers);
      EXPECT_EQ(memo.SelectedChars(), c.selection) << c.from << " " << c.key << " " << side;
    }
  }
}

TEST_F(MemoTest, SelectionsAndCopiesAcrossBoundariesAreText) {
  const TTextSpan spans[] = {
      {kBoundary - 3, kBoundary + 3},
      {kBoundary, 2 * kBoundary},
      {2 * kBoundary - 1, kLine2Start + kChunk + 1},
      {0, static_cast<int>(kText.size())},
  };
  for (const TTextSpan& span : spans) {
    memo.SelectChars(span);
    const QString part = kText.mid(span.Begin, span.End - span.Begin);
    EXPECT_EQ(memo.SelectedText(), part);
    EXPECT_EQ(memo.SelectedChars(), span);
    memo.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), part);
  }
  // The cursor stands at the start of a selection made from outside.
  EXPECT_EQ(memo.textCursor().position(), 0);
}

TEST_F(MemoTest, LinesAreLinesOfTheText) {
  const QString lines[] = {kLine0, kLine1, kLine2};
  for (int line = 0; line < 3; ++line) {
    ASSERT_TRUE(memo.SelectLine(line));
    EXPECT_EQ(memo.SelectedText(), lines[line]) << line;
  }
  EXPECT_FALSE(memo.SelectLine(3));
  EXPECT_FALSE(memo.SelectLine(-1));
}

TEST_F(MemoTest, MarksPastBoundariesStandOnTheirCharacters) {
  const std::vector<TMemo::TMark> marks = {
      {{kBoundary - 1, kBoundary + 1}, "across"},
      {{2 * kBoundary + 5, 2 * kBoundary + 8}, "past two"},
      {{kLine2Start + kChunk, kLine2Start + kChunk + 2}, "on the last line"},
  };
  memo.SetMarks(marks);
  EXPECT_EQ(memo.Marks(), marks);
  const QList<QTextEdit::ExtraSelection> shown = memo.extraSelections();
  ASSERT_EQ(shown.size(), 3);
  for (int k = 0; k < 3; ++k) {
    const TTextSpan chars = marks[static_cast<size_t>(k)].Chars;
    QString underlined = shown[k].cursor.selectedText();
    underlined.remove(QChar::ParagraphSeparator);
    EXPECT_EQ(underlined, kText.mid(chars.Begin, chars.End - chars.Begin)) << k;
  }
  // The note shows over its characters, where the second mark is in view.
  memo.SelectChars({2 * kBoundary + 6, 2 * kBoundary + 6});
  QTextCursor under(memo.document());
  under.setPosition(memo.DocumentPosition(2 * kBoundary + 6));
  EXPECT_EQ(memo.NoteAt(memo.cursorRect(under).center() + QPoint(2, 0)), "past two");
  // Marks move with the text: a character typed before them.
  PlaceCursor(1);
  QTest::keyClicks(&memo, "#");
  std::vector<TMemo::TMark> moved = marks;
  for (TMemo::TMark& mark : moved)
    mark.Chars = {mark.Chars.Begin + 1, mark.Chars.End + 1};
  EXPECT_EQ(memo.Marks(), moved);
}

}  // namespace
}  // namespace expr
