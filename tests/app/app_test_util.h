// Helpers of the GUI tests: Qt strings in test messages, nodes made by hand
// (tests/front/nodes_by_hand.h), and a compact text of a tree view's rows, «text#image{child,
// child}», image being the row's image index.
#pragma once

#include <QString>
#include <QTreeView>
#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const QString& text) {
  return out << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text << '"';
}

#include "app/expr_show.h"
#include "tests/front/nodes_by_hand.h"

namespace expr {

inline QString DumpItem(const QModelIndex& index) {
  QString text = index.data().toString();
  const int image = TTreeView::ImageIndex(index);
  if (image >= 0) text += QStringLiteral("#%1").arg(image);
  const QAbstractItemModel* model = index.model();
  const int rows = model->rowCount(index);
  if (rows > 0) {
    text += QLatin1Char('{');
    for (int k = 0; k < rows; ++k) {
      if (k > 0) text += QLatin1String(", ");
      text += DumpItem(model->index(k, 0, index));
    }
    text += QLatin1Char('}');
  }
  return text;
}

// The rows under the view's root and all below them, collapsed or not.
inline QString DumpTree(const QTreeView& view) {
  QString text;
  const QAbstractItemModel* model = view.model();
  for (int k = 0; k < model->rowCount(view.rootIndex()); ++k) {
    if (k > 0) text += QLatin1String(" | ");
    text += DumpItem(model->index(k, 0, view.rootIndex()));
  }
  return text;
}

}  // namespace expr
