#include "app/memo.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QStyleHints>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "app/expr_show.h"

namespace expr {

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent), FFlashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
  KeepSelectionVisible(this);
  connect(document(), &QTextDocument::contentsChange, this, &TMemo::WrapForLongestLine);
}

TMemo::~TMemo() {
  if (wordWrapMode() == QTextOption::WrapAnywhere)
    QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
}

namespace {

bool HasLineLongerThan(const QString& text, int length) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c == u'\n' ? 0 : run + 1;
    if (run > length) return true;
  }
  return false;
}

}  // namespace

// Wrapping anywhere is chosen before the text arrives, word wrapping after
// the text it would slow down has gone.
void TMemo::setPlainText(const QString& text) {
  const bool anywhere = HasLineLongerThan(text, kLongLine);
  if (anywhere) SetWrapAnywhere(true);
  QPlainTextEdit::setPlainText(text);
  if (!anywhere) SetWrapAnywhere(false);
}

// Pasted text is laid out once, in the mode its lines need.
void TMemo::insertFromMimeData(const QMimeData* source) {
  if (source != nullptr && source->hasText() && HasLineLongerThan(source->text(), kLongLine))
    SetWrapAnywhere(true);
  QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::SetWrapAnywhere(bool anywhere) {
  const QTextOption::WrapMode wanted =
      anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (wordWrapMode() != wanted) setWordWrapMode(wanted);
  // Each blink of the cursor repaints it, and Qt works out its place from
  // the whole line, a fifth of a second for a megabyte: while a long line is
  // there the cursor stays on. The setting is the application's, and this
  // is its only text box.
  QGuiApplication::styleHints()->setCursorFlashTime(anywhere ? 0 : FFlashTime);
}

// After an edit: a long line wraps anywhere at once. Word wrapping comes back
// only once the edit is over, as a text replaced in one step is first
// removed: the line is not yet there when its removal is reported.
void TMemo::WrapForLongestLine() {
  const auto longLine = [this] {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      if (block.length() > kLongLine) return true;
    return false;
  };
  if (longLine())
    SetWrapAnywhere(true);
  else if (wordWrapMode() == QTextOption::WrapAnywhere)
    QTimer::singleShot(0, this, [this, longLine] { SetWrapAnywhere(longLine()); });
}

void TMemo::SetMarks(const std::vector<TMark>& marks) {
  const int last = std::max(0, document()->characterCount() - 1);  // the final block end is no text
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
    selection.cursor.setPosition(begin);
    selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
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
    marks.push_back({{selection.cursor.selectionStart(), selection.cursor.selectionEnd()},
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
  const int position = under.position();
  QStringList notes;
  for (const QTextEdit::ExtraSelection& selection : extraSelections()) {
    if (selection.cursor.selectionStart() <= position &&
        position <= selection.cursor.selectionEnd()) {
      notes << selection.format.toolTip();
    }
  }
  return notes.join(QLatin1Char('\n'));
}

void TMemo::SelectChars(TTextSpan chars) {
  const int end = std::max(0, document()->characterCount() - 1);
  QTextCursor cursor(document());
  cursor.setPosition(std::clamp(chars.End, 0, end));
  cursor.setPosition(std::clamp(chars.Begin, 0, end), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

bool TMemo::SelectLine(int line) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return false;
  SelectChars({block.position(), block.position() + block.length() - 1});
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
