// Helpers of the GUI tests: Qt strings in test messages, nodes made by hand
// (tests/front/nodes_by_hand.h), and a compact text of a tree view's items, «text#image{child,
// child}», image being the item's image index.
#pragma once

#include <QString>
#include <QTreeWidgetItem>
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

inline QString DumpItem(const QTreeWidgetItem* item) {
  QString text = item->text(0);
  const int image = TTreeView::ImageIndex(item);
  if (image >= 0) text += QStringLiteral("#%1").arg(image);
  if (item->childCount() > 0) {
    text += QLatin1Char('{');
    for (int k = 0; k < item->childCount(); ++k) {
      if (k > 0) text += QLatin1String(", ");
      text += DumpItem(item->child(k));
    }
    text += QLatin1Char('}');
  }
  return text;
}

inline QString DumpTree(const QTreeWidget& view) {
  QString text;
  for (int k = 0; k < view.topLevelItemCount(); ++k) {
    if (k > 0) text += QLatin1String(" | ");
    text += DumpItem(view.topLevelItem(k));
  }
  return text;
}

}  // namespace expr
