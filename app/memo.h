// TMemo: the window's multi-line text box (Memo1). Besides plain text
// editing it selects a part of its text or a whole line from outside without
// taking the focus, and marks places of its text: a marked place is
// underlined with a red wave and shows its note as a tooltip. Marks move with
// the text as it is edited and are replaced all at once. Lines wrap at word
// boundaries, but anywhere while some line is longer than kLongLine
// characters: Qt's search for a word boundary in a line that has none takes
// time quadratic in its length (minutes for a 1 MB string). While such a line
// is there the cursor does not blink.
//
// Qt lays out a whole block (a line of the document) after each change to
// it, a fifth of a second and more for a megabyte. So a line longer than
// kLongestBlock characters is held as blocks of kChunk (the last up to
// kLongestBlock), the ones after the first marked as continuing the line
// before them: their boundaries are soft. No one outside sees them:
// toPlainText(), the copied text, the places of marks, selections and lines
// are those of the text; the keys step over a soft boundary as over nothing.
// Positions in the document (QTextCursor's) count one more for each soft
// boundary before them; TextPosition and DocumentPosition convert.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <vector>

#include "front/source_map.h"

namespace expr {

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  struct TMark {
    TTextSpan Chars;  // positions in the text
    QString Note;

    friend bool operator==(const TMark&, const TMark&) = default;
  };

  static constexpr int kLongLine = 5000;
  // A block longer than kLongestBlock, put in or typed, is cut into blocks
  // of kChunk characters, the last of them up to kLongestBlock.
  static constexpr int kChunk = 4096;
  static constexpr qsizetype kLongestBlock = 2 * qsizetype{kChunk};

  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  // These hide QPlainTextEdit's: the text without the soft boundaries, and
  // text put in cut into blocks as above. setPlainText also sets the wrap
  // mode the new text needs before Qt lays it out.
  QString toPlainText() const;
  void setPlainText(const QString& text);
  void insertPlainText(const QString& text);

  // The text selected, and its place in the text.
  QString SelectedText() const;
  TTextSpan SelectedChars() const;
  // The number of soft boundaries in the document.
  int SoftBoundaries() const { return static_cast<int>(SoftBreaks().size()); }
  // Text position <-> document position. A text position at a soft boundary
  // is the document position at the end of the block before it.
  int TextPosition(int documentPosition) const;
  int DocumentPosition(int textPosition) const;

  // An empty place marks the character it stands before (the last one at
  // the end of the text); places are clipped to the text.
  void SetMarks(const std::vector<TMark>& marks);
  std::vector<TMark> Marks() const;
  // The notes of the marks under a point of the viewport, one a line.
  QString NoteAt(const QPoint& point) const;

  // Selects `chars`, cursor at their start, and scrolls them into view.
  void SelectChars(TTextSpan chars);
  // Selects line `line` (0-based) whole; false when there is no such line.
  bool SelectLine(int line);

 protected:
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // Document positions of the soft block separators, ascending; made anew
  // after each change.
  const std::vector<int>& SoftBreaks() const;
  int TextLength() const;
  QString TextBetween(int begin, int end) const;  // document positions
  // Puts `text` in at `cursor` (replacing its selection) as one edit.
  void InsertText(QTextCursor& cursor, const QString& text);
  // Cuts the blocks from `first` to the block at `last` (a position) into
  // soft-bounded blocks as above.
  void CutLongBlocks(QTextCursor& cursor, int first, int last);
  void SelectDocumentSpan(int begin, int end);
  void TextChanged(int from, int charsRemoved, int charsAdded);
  void WrapForLongestLine();
  bool HasLongLine() const;
  void SetWrapAnywhere(bool anywhere);

  int FFlashTime;  // the cursor's blink as the platform has it
  mutable std::vector<int> FSoftBreaks;
  mutable bool FSoftBreaksKnown = false;
};

}  // namespace expr
