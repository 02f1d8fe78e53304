#include "engine/expr_node.h"

namespace expr {

void InitNode(TExprNode& node) {
  node.Kind = nkNone;
  node.Oper = otNop;
  node.DataType = dtNone;
  node.Pos = 0;
  node.Len = 0;
  node.Text.clear();
  node.Value.SetNull();
  node.Left = -1;
  node.Right = -1;
  node.Flags = 0;
  node.Reserved = 0;
}

void GrowNodes(TExprNodes& nodes, int32_t count) {
  // Computed in 64 bits so that a count near the top of the range cannot wrap.
  const int64_t required = (static_cast<int64_t>(count) + 19) / 20 * 20 + 1;
  if (static_cast<int64_t>(nodes.size()) < required) nodes.resize(static_cast<size_t>(required));
}

}  // namespace expr
