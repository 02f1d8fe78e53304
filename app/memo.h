// TMemo: the window's multi-line text boxes (Memo1, and ListBox1 despite its
// name). Besides plain text editing it selects a part of its text or a whole
// line from outside without taking the focus, and marks places of its text:
// a marked place is underlined with a red wave and shows its note as a
// tooltip. Marks move with the text as it is edited and are replaced all at
// once. Lines wrap at word boundaries, but anywhere while some line is longer
// than kLongLine characters: Qt's search for a word boundary in a line that
// has none takes time quadratic in its length (minutes for a 1 MB string).
// While such a line is there the cursor does not blink.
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

  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  // Hides QPlainTextEdit::setPlainText: the wrap mode must suit the new text
  // before Qt lays it out, which it does before telling of the change.
  void setPlainText(const QString& text);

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
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void WrapForLongestLine();
  void SetWrapAnywhere(bool anywhere);

  int FFlashTime;  // the cursor's blink as the platform has it
};

}  // namespace expr
