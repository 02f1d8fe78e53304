// Helpers of the GUI tests: Qt strings in test messages, a node made by
// hand, and a compact text of a tree view's items, «text#image{child,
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

namespace expr {

inline TExprNode MakeNode(uint8_t kind, TExprOperType oper, uint8_t dataType, int32_t pos,
                          int32_t len, int32_t left, int32_t right) {
  TExprNode node;
  node.Kind = kind;
  node.Oper = oper;
  node.DataType = dataType;
  node.Pos = pos;
  node.Len = len;
  node.Left = left;
  node.Right = right;
  return node;
}

// The nodes with their Index set to their place in the array.
inline TExprNodes Numbered(TExprNodes nodes) {
  for (size_t k = 0; k < nodes.size(); ++k)
    nodes[k].Index = static_cast<int32_t>(k);
  return nodes;
}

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
