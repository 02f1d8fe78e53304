// What the tree builder and the token reader do to nodes (the node model
// itself: engine/expr_parser.h).
#pragma once

#include <cstdint>

#include "engine/expr_parser.h"

namespace expr {

// Resets every field but Index: kinds 0, no text, Value Null, links -1.
// Inline: the tree builder resets a token slot for every token.
inline void InitNode(TExprNode& node) {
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

// Makes room for index `count`: the array's length becomes at least
// ((count + 19) / 20) * 20 + 1. Never shortens. Added elements are
// zero-filled (Left and Right 0, Value Empty), not passed through InitNode.
void GrowNodes(TExprNodes& nodes, int32_t count);

}  // namespace expr
