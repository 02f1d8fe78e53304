// The facts of the node array that every reader of a tree shares: which links
// are children, where evaluation starts, a node's spelling, the arms of a
// conditional, and the two rules by which a value counts as true.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/variant.h"
#include "engine/expr_node.h"

namespace expr {

// A link below 1 ends a chain of children or siblings: node 0 is never
// anyone's child.
constexpr bool EndsChain(int32_t link) noexcept {
  return link < 1;
}

// A link names a child when it does not end the chain and lies inside the
// array; the readers that may not stop quietly at a link beyond the array
// test EndsChain and the range apart.
inline bool IsChild(const TExprNodes& nodes, int32_t link) noexcept {
  return !EndsChain(link) && static_cast<size_t>(link) < nodes.size();
}

// An index inside the array, node 0 included.
inline bool IsNodeIndex(const TExprNodes& nodes, int32_t index) noexcept {
  return index >= 0 && static_cast<size_t>(index) < nodes.size();
}

// An operator's second operand: its first child's next sibling, or -1.
inline int32_t SecondChild(const TExprNodes& nodes, const TExprNode& node) noexcept {
  return IsChild(nodes, node.Left) ? nodes[static_cast<size_t>(node.Left)].Right : -1;
}

// The node evaluation starts from, in an array of at least one node: the
// child of a leading empty node, otherwise node 0.
inline int32_t StartNode(const TExprNodes& nodes) noexcept {
  return nodes[0].Kind == nkNone ? nodes[0].Left : 0;
}

// `len` bytes of `text` from the 1-based position `pos`, clipped to the text
// (a start before 1 counts as 1).
inline std::string_view TextSpan(std::string_view text, int32_t pos, int32_t len) noexcept {
  const int64_t start = pos < 1 ? 0 : static_cast<int64_t>(pos) - 1;
  const int64_t size = static_cast<int64_t>(text.size());
  if (start >= size || len <= 0) return {};
  const int64_t count = std::min<int64_t>(len, size - start);
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// A node's Len bytes of `text` from its 1-based Pos, clipped to the text: the
// spelling of a name or literal however the node's fields were set.
inline std::string_view NodeSpelling(std::string_view text, const TExprNode& node) noexcept {
  return TextSpan(text, node.Pos, node.Len);
}

// «c ? a : b» has the arms node otFix over a and b as its second operand;
// «c ? a» has a itself there, and no else arm. -1 (or any link that is no
// child) stands for an arm that is not there.
struct TArms {
  int32_t Then;
  int32_t Else;
};

inline bool IsArmPair(const TExprNode& node) noexcept {
  return node.Kind == nkOper && node.Oper == otFix;
}

inline TArms ConditionalArms(const TExprNodes& nodes, int32_t arms) noexcept {
  const TExprNode& node = nodes[static_cast<size_t>(arms)];
  if (!IsArmPair(node)) return {arms, -1};
  return {node.Left, SecondChild(nodes, node)};
}

// The conditional's truth rule: the condition converted to Int64 (a Double
// rounded half to even; a value that is no number raises) differs from 0.
inline bool HoldsAsInt64(const Variant& condition) {
  const VarKind kind = condition.Kind();
  if (kind >= VarKind::Byte && kind <= VarKind::Int64) return condition.IntValue() != 0;
  return condition.AsInt64() != 0;
}

// Every other operator's truth rule (not, and, or, xor): the value compared
// with 0 by the value type's equality, so nothing is rounded and 0.5 holds.
inline bool DiffersFromZero(const Variant& value) {
  return !VarEqual(value, Variant::FromInt(0));
}

}  // namespace expr
