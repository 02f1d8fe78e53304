#include "app/memo.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleHints>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "app/expr_show.h"

namespace expr {

namespace {

// The block property of a block that continues the line of the block before.
constexpr int kSoftBoundary = QTextFormat::UserProperty + 1;

// The first block begins its line whatever its format says.
bool IsSoft(const QTextBlock& block) {
  return block.isValid() && block.position() > 0 &&
         block.blockFormat().boolProperty(kSoftBoundary);
}

QTextBlockFormat WithSoftBoundary(QTextBlockFormat format, bool soft) {
  if (soft)
    format.setProperty(kSoftBoundary, true);
  else
    format.clearProperty(kSoftBoundary);
  return format;
}

bool HasLineLongerThan(const QString& text, int length) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c == u'\n' ? 0 : run + 1;
    if (run > length) return true;
  }
  return false;
}

bool IsLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// As QTextDocument::toPlainText gives them.
void PlainCharacters(QString& text) {
  for (QChar& c : text) {
    if (c == QChar::LineSeparator)
      c = u'\n';
    else if (c == QChar::Nbsp)
      c = u' ';
  }
}

}  // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent), FFlashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
  KeepSelectionVisible(this);
  connect(document(), &QTextDocument::contentsChange, this, &TMemo::TextChanged);
}

TMemo::~TMemo() {
  if (wordWrapMode() == QTextOption::WrapAnywhere)
    QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
}

const std::vector<int>& TMemo::SoftBreaks() const {
  if (!FSoftBreaksKnown) {
    FSoftBreaks.clear();
    for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next())
      if (IsSoft(block)) FSoftBreaks.push_back(block.position() - 1);
    FSoftBreaksKnown = true;
  }
  return FSoftBreaks;
}

int TMemo::TextPosition(int documentPosition) const {
  const std::vector<int>& breaks = SoftBreaks();
  const auto before = std::lower_bound(breaks.begin(), breaks.end(), documentPosition);
  return documentPosition - static_cast<int>(before - breaks.begin());
}

int TMemo::DocumentPosition(int textPosition) const {
  // Break k stands at text position breaks[k] - k, ascending with k.
  const std::vector<int>& breaks = SoftBreaks();
  size_t low = 0;
  size_t high = breaks.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (breaks[middle] - static_cast<int>(middle) < textPosition)
      low = middle + 1;
    else
      high = middle;
  }
  return textPosition + static_cast<int>(low);
}

int TMemo::TextLength() const {
  // The final block end is no text.
  return std::max(0, document()->characterCount() - 1 - SoftBoundaries());
}

QString TMemo::TextBetween(int begin, int end) const {
  QString text;
  text.reserve(std::max(0, end - begin));
  for (QTextBlock block = document()->findBlock(begin); block.isValid() && block.position() <= end;
       block = block.next()) {
    const QString chars = block.text();
    const int start = block.position();
    const int from = std::max(begin - start, 0);
    const int to = std::min(end - start, static_cast<int>(chars.size()));
    if (to > from) text += QStringView(chars).mid(from, to - from);
    const int separator = start + static_cast<int>(chars.size());
    const QTextBlock next = block.next();
    if (separator >= begin && separator < end && next.isValid() && !IsSoft(next)) text += u'\n';
  }
  PlainCharacters(text);
  return text;
}

QString TMemo::toPlainText() const {
  if (SoftBreaks().empty()) return QPlainTextEdit::toPlainText();
  return TextBetween(0, document()->characterCount() - 1);
}

QString TMemo::SelectedText() const {
  const QTextCursor cursor = textCursor();
  return TextBetween(cursor.selectionStart(), cursor.selectionEnd());
}

TTextSpan TMemo::SelectedChars() const {
  const QTextCursor cursor = textCursor();
  return {TextPosition(cursor.selectionStart()), TextPosition(cursor.selectionEnd())};
}

void TMemo::CutLongBlocks(QTextCursor& cursor, int first, int last) {
  QTextBlock block = document()->findBlock(first);
  const QTextBlock end = document()->findBlock(last).next();
  while (block.isValid() && block != end) {
    if (block.length() - 1 > kLongestBlock) {
      int at = block.position() + kChunk;
      // A surrogate pair stays in one block.
      if (document()->characterAt(at - 1).isHighSurrogate()) ++at;
      cursor.setPosition(at);
      cursor.insertBlock(WithSoftBoundary(block.blockFormat(), true), cursor.charFormat());
      block = cursor.block();  // the rest, cut further if still long
      continue;
    }
    block = block.next();
  }
}

void TMemo::InsertText(QTextCursor& cursor, const QString& text) {
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  const int first = cursor.position();
  const QTextBlockFormat hard = WithSoftBoundary(cursor.blockFormat(), false);
  qsizetype line = 0;
  while (true) {
    qsizetype end = line;
    while (end < text.size() && !IsLineBreak(text[end]))
      ++end;
    cursor.insertText(text.mid(line, end - line));
    if (end == text.size()) break;
    // CR LF is one line break.
    if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    cursor.insertBlock(hard);
    line = end + 1;
  }
  // Follows the end of the text put in as blocks are cut before it.
  QTextCursor end(document());
  end.setPosition(cursor.position());
  CutLongBlocks(cursor, first, end.position());
  cursor.setPosition(end.position());
  cursor.endEditBlock();
}

// Wrapping anywhere is chosen before the text arrives, word wrapping after
// the text it would slow down has gone.
void TMemo::setPlainText(const QString& text) {
  const bool anywhere = HasLineLongerThan(text, kLongLine);
  if (anywhere) SetWrapAnywhere(true);
  if (!HasLineLongerThan(text, kChunk)) {
    QPlainTextEdit::setPlainText(text);
  } else {
    QPlainTextEdit::setPlainText(QString());
    QTextCursor cursor(document());
    InsertText(cursor, text);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    setTextCursor(QTextCursor(document()));
  }
  if (!anywhere) SetWrapAnywhere(false);
}

void TMemo::insertPlainText(const QString& text) {
  if (HasLineLongerThan(text, kLongLine)) SetWrapAnywhere(true);
  QTextCursor cursor = textCursor();
  InsertText(cursor, text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// Pasted text is laid out once, in the mode its lines need.
void TMemo::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  insertPlainText(source->text());
}

QMimeData* TMemo::createMimeDataFromSelection() const {
  if (SoftBreaks().empty()) return QPlainTextEdit::createMimeDataFromSelection();
  auto* copied = new QMimeData;
  copied->setText(SelectedText());
  return copied;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const bool editable = !isReadOnly();
  const bool selecting = event == QKeySequence::SelectNextChar ||
                         event == QKeySequence::SelectPreviousChar;
  const auto softBefore = [](const QTextCursor& at) {
    return at.atBlockStart() && IsSoft(at.block());
  };
  const auto softAfter = [](const QTextCursor& at) {
    return at.atBlockEnd() && IsSoft(at.block().next());
  };
  const auto moveTo = [&](int position) {
    cursor.setPosition(position, selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  };
  if (editable && event == QKeySequence::InsertParagraphSeparator) {
    // A new line never continues the one it was cut from.
    cursor.insertBlock(WithSoftBoundary(cursor.blockFormat(), false), cursor.charFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return;
  }
  // A soft boundary is no character: the keys that step over or remove one
  // character go on to the character beyond it.
  const bool plain = !cursor.hasSelection();
  const bool backwards = (editable && plain &&
                          ((event->key() == Qt::Key_Backspace &&
                            (event->modifiers() & ~Qt::ShiftModifier) == 0) ||
                           event == QKeySequence::DeleteStartOfWord)) ||
                         ((plain || selecting) && (event == QKeySequence::MoveToPreviousChar ||
                                                   event == QKeySequence::SelectPreviousChar));
  const bool forwards =
      (editable && plain &&
       (event == QKeySequence::Delete || event == QKeySequence::DeleteEndOfWord)) ||
      ((plain || selecting) &&
       (event == QKeySequence::MoveToNextChar || event == QKeySequence::SelectNextChar));
  bool moved = false;
  while (backwards && softBefore(cursor)) {
    moveTo(cursor.position() - 1);
    moved = true;
  }
  while (forwards && softAfter(cursor)) {
    moveTo(cursor.position() + 1);
    moved = true;
  }
  if (moved) setTextCursor(cursor);
  // A character typed into a block as long as blocks grow is put in with
  // the block's cut, as one edit to undo.
  const QString typed = event->text();
  const bool printable =
      !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
  if (editable && printable &&
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 &&
      cursor.block().length() - 1 + typed.size() > kLongestBlock) {
    InsertText(cursor, typed);
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::SetWrapAnywhere(bool anywhere) {
  const QTextOption::WrapMode wanted =
      anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != wanted) setWordWrapMode(wanted);
  // Each blink of the cursor repaints it, and Qt works out its place from
  // the whole block: while a long line is there the cursor stays on. The
  // setting is the application's, and this is its only text box.
  QGuiApplication::styleHints()->setCursorFlashTime(anywhere ? 0 : FFlashTime);
}

void TMemo::TextChanged(int /*from*/, int /*charsRemoved*/, int /*charsAdded*/) {
  FSoftBreaksKnown = false;
  WrapForLongestLine();
}

// A line of the text, the blocks it is held in together, longer than kLongLine.
bool TMemo::HasLongLine() const {
  int line = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    line = IsSoft(block) ? line + block.length() - 1 : block.length();
    if (line > kLongLine) return true;
  }
  return false;
}

// After an edit: a long line wraps anywhere at once. Word wrapping comes back
// only once the edit is over, as a text replaced in one step is first
// removed: the line is not yet there when its removal is reported.
void TMemo::WrapForLongestLine() {
  if (HasLongLine())
    SetWrapAnywhere(true);
  else if (wordWrapMode() == QTextOption::WrapAnywhere)
    QTimer::singleShot(0, this, [this] { SetWrapAnywhere(HasLongLine()); });
}

void TMemo::SetMarks(const std::vector<TMark>& marks) {
  const int last = TextLength();
  QList<QTextEdit::ExtraSelection> selections;
  for (const TMark& mark : marks) {
    int begin = std::clamp(mark.Chars.Begin, 0, last);
    int end = std::clamp(mark.Chars.End, begin, last);
    if (end == begin) {
      if (last == 0) continue;
      if (begin == last) --begin;
      end = begin + 1;
    }
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(document());
    selection.cursor.setPosition(DocumentPosition(begin));
    selection.cursor.setPosition(DocumentPosition(end), QTextCursor::KeepAnchor);
    selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    selection.format.setUnderlineColor(Qt::red);
    selection.format.setToolTip(mark.Note);
    selections.push_back(selection);
  }
  setExtraSelections(selections);
}

std::vector<TMemo::TMark> TMemo::Marks() const {
  std::vector<TMark> marks;
  for (const QTextEdit::ExtraSelection& selection : extraSelections()) {
    marks.push_back({{TextPosition(selection.cursor.selectionStart()),
                      TextPosition(selection.cursor.selectionEnd())},
                     selection.format.toolTip()});
  }
  return marks;
}

QString TMemo::NoteAt(const QPoint& point) const {
  const QTextCursor under = cursorForPosition(point);
  // cursorForPosition answers the nearest place even far from any text:
  // the point must lie on the line, within a character of that place.
  const QRect place = cursorRect(under);
  if (point.y() < place.top() || point.y() > place.bottom() ||
      std::abs(point.x() - place.x()) > fontMetrics().averageCharWidth()) {
    return {};
  }
  const int position = under.position();  // marks hold document positions too
  QStringList notes;
  for (const QTextEdit::ExtraSelection& selection : extraSelections()) {
    if (selection.cursor.selectionStart() <= position &&
        position <= selection.cursor.selectionEnd()) {
      notes << selection.format.toolTip();
    }
  }
  return notes.join(QLatin1Char('\n'));
}

void TMemo::SelectDocumentSpan(int begin, int end) {
  QTextCursor cursor(document());
  cursor.setPosition(end);
  cursor.setPosition(begin, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TMemo::SelectChars(TTextSpan chars) {
  const int end = TextLength();
  SelectDocumentSpan(DocumentPosition(std::clamp(chars.Begin, 0, end)),
                     DocumentPosition(std::clamp(chars.End, 0, end)));
}

bool TMemo::SelectLine(int line) {
  QTextBlock block;
  if (SoftBreaks().empty()) {
    block = document()->findBlockByNumber(line);
  } else if (line >= 0) {
    int number = -1;
    for (block = document()->begin(); block.isValid(); block = block.next())
      if (!IsSoft(block) && ++number == line) break;
  }
  if (!block.isValid()) return false;
  QTextBlock last = block;
  while (IsSoft(last.next()))
    last = last.next();
  SelectDocumentSpan(block.position(), last.position() + last.length() - 1);
  return true;
}

bool TMemo::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QPlainTextEdit::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString note = NoteAt(help->pos());
  if (note.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), LiteralToolTip(note), viewport());
  }
  return true;
}

}  // namespace expr
