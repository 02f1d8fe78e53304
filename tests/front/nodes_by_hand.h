// Nodes made by hand, for tests of what front ends make of a node array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/expr_node.h"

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

}  // namespace expr
