// Test support for parsed trees.
//
// DumpTree gives a compact text form of the tree under node 0, for example
// "(otAssign abc (otFunLeft fun1 (otAdd 2 3) (otMul 4 5) (otSub 6 7)))": a data
// node shows its source text; an operator node shows its operator, the name of
// a call or index access, then its children. The root's children are listed
// with blanks between them; a root without children gives "". A link outside
// the array shows as "<bad N>" and a node met a second time as "<again N>", so
// a broken tree shows in the text instead of crashing or hanging the test.
// Nesting deeper than 200 shows as "<deep>".
//
// TreeLinkError checks what every reader of a tree relies on: each link the
// tree reaches from node 0 is below 1 or below the node count, and no node is
// reached twice (so there is no cycle). It returns "" or a description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expr_node.h"

namespace expr::test {

// The bytes of the source text that a node spans.
inline std::string_view NodeSource(std::string_view text, const TExprNode& node) {
  if (node.Pos < 1 || node.Len < 1 || static_cast<size_t>(node.Pos) > text.size()) return {};
  return text.substr(static_cast<size_t>(node.Pos) - 1, static_cast<size_t>(node.Len));
}

namespace detail {

inline void DumpNode(std::string_view text, const TExprNodes& nodes, int32_t index,
                     std::vector<bool>& seen, int depth, std::string& out) {
  if (index >= static_cast<int32_t>(nodes.size())) {
    out += "<bad " + std::to_string(index) + ">";
    return;
  }
  if (seen[static_cast<size_t>(index)]) {
    out += "<again " + std::to_string(index) + ">";
    return;
  }
  if (depth > 200) {
    out += "<deep>";
    return;
  }
  seen[static_cast<size_t>(index)] = true;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  if (node.Kind == nkData) {
    out += NodeSource(text, node);
    return;
  }
  if (node.Kind != nkOper) {
    out += "<kind " + std::to_string(node.Kind) + " " + std::string(NodeSource(text, node)) + ">";
    return;
  }
  out += "(";
  out += OperName(node.Oper);
  if (node.Oper == otFunLeft || node.Oper == otGetArray) {
    out += " ";
    out += NodeSource(text, node);
  }
  for (int32_t child = node.Left; child >= 1;) {
    out += " ";
    DumpNode(text, nodes, child, seen, depth + 1, out);
    if (child >= static_cast<int32_t>(nodes.size())) break;
    const int32_t next = nodes[static_cast<size_t>(child)].Right;
    if (next >= 1 && next < static_cast<int32_t>(nodes.size()) && seen[static_cast<size_t>(next)]) {
      out += " <again " + std::to_string(next) + ">";
      break;
    }
    child = next;
  }
  out += ")";
}

}  // namespace detail

inline std::string DumpTree(std::string_view text, const TExprNodes& nodes) {
  std::string out;
  if (nodes.empty()) return out;
  std::vector<bool> seen(nodes.size());
  seen[0] = true;
  for (int32_t child = nodes[0].Left; child >= 1;) {
    if (!out.empty()) out += " ";
    detail::DumpNode(text, nodes, child, seen, 0, out);
    if (child >= static_cast<int32_t>(nodes.size())) break;
    const int32_t next = nodes[static_cast<size_t>(child)].Right;
    if (next >= 1 && next < static_cast<int32_t>(nodes.size()) && seen[static_cast<size_t>(next)]) {
      out += " <again " + std::to_string(next) + ">";
      break;
    }
    child = next;
  }
  return out;
}

inline std::string TreeLinkError(const TExprNodes& nodes, int32_t count) {
  if (nodes.empty()) return "";
  std::vector<bool> seen(nodes.size());
  std::vector<std::pair<int32_t, int32_t>> links;  // (from, to)
  links.emplace_back(0, nodes[0].Left);
  while (!links.empty()) {
    const auto [from, to] = links.back();
    links.pop_back();
    if (to < 1) continue;
    if (to >= count || to >= static_cast<int32_t>(nodes.size()))
      return "node " + std::to_string(from) + " links to " + std::to_string(to) + " of " +
             std::to_string(count);
    if (seen[static_cast<size_t>(to)])
      return "node " + std::to_string(to) + " is reached twice (from " + std::to_string(from) + ")";
    seen[static_cast<size_t>(to)] = true;
    links.emplace_back(to, nodes[static_cast<size_t>(to)].Right);
    links.emplace_back(to, nodes[static_cast<size_t>(to)].Left);
  }
  return "";
}

}  // namespace expr::test
