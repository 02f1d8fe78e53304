#include "app/node_text.h"

#include <algorithm>

#include "base/textconv.h"
#include "engine/expr_oper.h"

namespace expr {

namespace {

// The node's slice of the source. A start before 1 counts as 1; a start past
// the end or a negative length gives nothing; the length is cut at the end.
std::string_view SourceText(std::string_view source, const TExprNode& node) {
  const int64_t size = static_cast<int64_t>(source.size());
  const int64_t start = std::max<int64_t>(node.Pos, 1);
  if (start > size || node.Len < 0) return {};
  const int64_t len = std::min<int64_t>(node.Len, size - start + 1);
  return source.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len));
}

}  // namespace

std::string NodeText(std::string_view source, const TExprNode& node, bool withLinks) {
  std::string s = "[";
  AppendInt(s, node.Index);
  s += "] ";

  if (node.Kind == nkData && node.DataType == dtString) {
    s += "Data: ";
    s += node.Text;
  } else if (node.Kind == nkData && node.DataType == dtVar && node.Oper != otNop) {
    s.insert(0, "Data: ");
    s += OperName(node.Oper);
  } else if (node.Kind == nkOper) {
    s += OperName(node.Oper);
    if (node.Oper == otFunLeft) {
      s += ',';
      s += SourceText(source, node);
    }
    s.insert(0, "Oper: ");
  } else if (node.Kind == nkNone) {
    s.insert(0, "Root: ");
  } else {
    if (node.DataType == dtVar) s += "Var: ";
    s += SourceText(source, node);
    s.insert(0, "Data: ");
  }

  if (withLinks) {
    s += ",Left: ";
    AppendInt(s, node.Left);
    s += ", Right: ";
    AppendInt(s, node.Right);
  }
  return s;
}

}  // namespace expr
