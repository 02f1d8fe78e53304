/*
 * Backs a read-only line listing with one byte text and a table of line starts, decoding a line
 * from code page 936 only when it is asked for. TListingModel::SetText rebuilds the table inside a
 * model reset, Line slices the text by it, and data and the TListing helpers decode those slices.
 * TListing sets itself up as a flat one-column view and reports current-row moves as
 * CurrentLineChanged. It copies the selected lines on Ctrl+C or from its menu and shows a tooltip
 * for lines cut off at the viewport edge. New text goes through TListing::SetText so that the
 * column is refitted to it.
 */
#include "app/listing.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "app/expr_show.h"

namespace expr {

TListingModel::TListingModel(QObject* parent) : QAbstractListModel(parent) {}

void TListingModel::SetText(std::string text) {
  beginResetModel();
  FText = std::move(text);
  FStarts.clear();
  if (!FText.empty()) {
    FStarts.push_back(0);
    // Each '\n' starts a line at the next byte, so "a\nb" gives starts {0, 2}, and "a\n" also
    // gives {0, 2} with an empty last line. An empty text leaves no start and so no row.
    for (size_t at = FText.find('\n'); at != std::string::npos; at = FText.find('\n', at + 1))
      FStarts.push_back(at + 1);
  }
  endResetModel();
}

std::string_view TListingModel::Line(int line) const noexcept {
  if (line < 0 || line >= LineCount()) return {};
  const auto k = static_cast<size_t>(line);
  const size_t begin = FStarts[k];
  const size_t end = k + 1 < FStarts.size() ? FStarts[k + 1] - 1 : FText.size();
  return std::string_view(FText).substr(begin, end - begin);
}

int TListingModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has rows, which keeps the model a flat list.
  return parent.isValid() ? 0 : LineCount();
}

QVariant TListingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return Cp936ToQString(Line(index.row()));
}

Qt::ItemFlags TListingModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

TListing::TListing(QWidget* parent) : QTreeView(parent), FModel(new TListingModel(this)) {
  setModel(FModel);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(0);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setTextElideMode(Qt::ElideNone);
  header()->setStretchLastSection(true);
  KeepSelectionVisible(this);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // An invalid current index, as after a model reset, reports -1.
            emit CurrentLineChanged(current.isValid() ? current.row() : -1);
          });
}

void TListing::SetText(std::string text) {
  FModel->SetText(std::move(text));
  // The scroll bars go back to the top left after the reset, and the fit comes last so it measures
  // the new lines.
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  FitColumn();
}

QString TListing::PlainText() const {
  return Cp936ToQString(FModel->Text());
}

QString TListing::LineText(int line) const {
  return Cp936ToQString(FModel->Line(line));
}

bool TListing::SelectLine(int line) {
  if (line < 0 || line >= LineCount()) return false;
  const QModelIndex index = FModel->index(line);
  setCurrentIndex(index);
  scrollTo(index);
  // scrollTo can move the view sideways to the cell, so the view is put back at the line's start.
  horizontalScrollBar()->setValue(0);
  return true;
}

int TListing::CurrentLine() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

QString TListing::SelectedText() const {
  std::vector<int> lines;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    lines.push_back(index.row());
  // selectedRows gives rows in the order they were selected, so they are sorted to come out top to
  // bottom.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const int line : lines) {
    // A break goes before every line but the first; comparing with the first line also counts an
    // empty first line that left the text empty.
    if (!text.empty() || line != lines.front()) text += '\n';
    text += FModel->Line(line);
  }
  return Cp936ToQString(text);
}

void TListing::Copy() const {
  const QString text = SelectedText();
  // An empty result, with nothing selected or only empty lines, leaves the clipboard as it was.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TListing::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TListing::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &TListing::Copy);
  copy->setEnabled(selectionModel()->hasSelection());
  QAction* all = menu.addAction(tr("Select All"), QKeySequence::SelectAll, this,
                                &QAbstractItemView::selectAll);
  all->setEnabled(LineCount() > 0);
  menu.exec(event->globalPos());
}

bool TListing::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
  // A line cut off by the view's edge shows whole on hover.
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QRect cell = visualRect(index);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // The delegate's size hint is the line's full text width, which can be wider than the visible
  // cell.
  const int width =
      index.isValid() ? itemDelegateForIndex(index)->sizeHint(option, index).width() : 0;
  const QRect shown = cell.intersected(viewport()->rect());
  ShowCutItemToolTip(viewport(), help, index, shown,
                     index.isValid() && (cell.left() < 0 || cell.left() + width > shown.right()));
  return true;
}

void TListing::FitColumn() {
  // The longest lines in bytes are the widest but for Chinese text (two
  // bytes, a wide glyph): the delegate measures the longest few.
  constexpr size_t kMeasured = 16;
  // Pairs of a line's byte length and its line number.
  std::vector<std::pair<size_t, int>> lengths;  // bytes, line
  lengths.reserve(static_cast<size_t>(LineCount()));
  for (int line = 0; line < LineCount(); ++line)
    lengths.emplace_back(FModel->Line(line).size(), line);
  const size_t measured = std::min(kMeasured, lengths.size());
  // Only the longest kMeasured lines are sorted to the front, so the cost is one pass over the
  // lines and at most 16 measurements.
  std::partial_sort(lengths.begin(), lengths.begin() + static_cast<ptrdiff_t>(measured),
                    lengths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int maximum = header()->maximumSectionSize();
  const qreal advance = fontMetrics().averageCharWidth();
  int widest = 0;
  for (size_t k = 0; k < measured; ++k) {
    // A line past the widest column there can be needs no exact width.
    if (static_cast<qreal>(lengths[k].first) * advance >= maximum) {
      widest = maximum;
      break;
    }
    const QModelIndex index = FModel->index(lengths[k].second);
    widest = std::max(widest, itemDelegateForIndex(index)->sizeHint(option, index).width());
  }
  // The minimum size stops the stretched section from going narrower than the widest line, so the
  // view can scroll sideways to a line's end.
  header()->setMinimumSectionSize(std::min(widest, maximum));
  header()->resizeSection(0, std::min(widest, maximum));
  // The scroll bar ranges are recomputed for the new column width.
  updateGeometries();
}

}  // namespace expr
