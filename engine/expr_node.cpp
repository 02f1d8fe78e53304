#include "engine/expr_node.h"

namespace expr {

void GrowNodes(TExprNodes& nodes, int32_t count) {
  // Computed in 64 bits so that a count near the top of the range cannot wrap.
  const int64_t required = (static_cast<int64_t>(count) + 19) / 20 * 20 + 1;
  if (static_cast<int64_t>(nodes.size()) < required) nodes.resize(static_cast<size_t>(required));
}

}  // namespace expr
