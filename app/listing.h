// TListing: the window's node listing (ListBox1), one line per node, read
// only. The lines are kept as one text in the engine's encoding with the
// start of each line, and a line is decoded only when the view paints it, so
// a listing of 250,000 lines costs what is on screen. Lines can be selected
// (a click, the keys, or SelectLine from outside: the same highlight) and
// copied (Ctrl+C or the context menu, the selected lines joined by line
// breaks), never edited. The column is as wide as the longest line, so the
// view scrolls sideways to its end.
#pragma once

#include <QAbstractListModel>
#include <QTreeView>
#include <string>
#include <string_view>
#include <vector>

namespace expr {

class TListingModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TListingModel(QObject* parent = nullptr);

  // `text` in code page 936, its lines separated by '\n'; empty: no line.
  void SetText(std::string text);
  const std::string& Text() const noexcept { return FText; }
  int LineCount() const noexcept { return static_cast<int>(FStarts.size()); }
  std::string_view Line(int line) const noexcept;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::string FText;
  std::vector<size_t> FStarts;  // the first byte of each line
};

class TListing : public QTreeView {
  Q_OBJECT

 public:
  explicit TListing(QWidget* parent = nullptr);

  // Replaces the lines; an empty text empties the listing.
  void SetText(std::string text);
  void Clear() { SetText({}); }
  // The whole listing, lines joined by '\n', decoded.
  QString PlainText() const;
  int LineCount() const noexcept { return FModel->LineCount(); }
  // The line (0-based) as shown; "" past the last.
  QString LineText(int line) const;

  // Makes line `line` the current, selected line and scrolls it into view
  // (sideways back to the start); false when there is no such line.
  bool SelectLine(int line);
  // The current line; -1 for none.
  int CurrentLine() const;
  // The selected lines, top to bottom, joined by '\n'.
  QString SelectedText() const;
  // Puts SelectedText on the clipboard.
  void Copy() const;

 signals:
  // The current line moved (by the user or by SelectLine).
  void CurrentLineChanged(int line);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void FitColumn();

  TListingModel* FModel;
};

}  // namespace expr
