// Checks of what every node array that Parse leaves must satisfy, whatever the
// text: shared by the fuzz targets and the hostile-input tests.
//
// Each check returns an empty string when the array is sound and otherwise a
// one-line description of the first fault it met. The walk over the tree is
// iterative, so arrays nested 100,000 deep are checked without recursion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/expr_node.h"
#include "tests/support/same_value.h"

namespace expr::checks {

// `count` is what Parse returned for a text that was empty or not.
inline std::string CheckParsedNodes(const TExprNodes& nodes, int32_t count, bool emptyText) {
  const auto fault = [](const char* what, int64_t a, int64_t b) {
    return std::string(what) + " (" + std::to_string(a) + ", " + std::to_string(b) + ")";
  };
  if (emptyText) {
    if (count != 0) return fault("empty text: Parse returned a count", count, 0);
    if (nodes.empty()) return "empty text: the array has no root";
  } else {
    if (count < 1) return fault("Parse returned a count below 1", count, 1);
    if (static_cast<int64_t>(nodes.size()) != count)
      return fault("array length differs from the returned count", nodes.size(), count);
    const TExprNode& root = nodes[0];
    if (root.Kind != nkNone && !(root.Kind == nkOper && root.Oper == otLeft))
      return fault("root is neither blank nor a grouping node (Kind, Oper)", root.Kind, root.Oper);
  }
  const int64_t length = static_cast<int64_t>(nodes.size());
  for (int64_t i = 1; i < length; ++i) {
    if (nodes[i].Index != i)
      return fault("node Index differs from its position", nodes[i].Index, i);
  }

  // Every node reached from the root through Left and Right must be reached
  // exactly once: a second visit means a cycle or a node shared by two parents.
  std::vector<uint8_t> seen(nodes.size(), 0);
  std::vector<int32_t> pending;
  const auto follow = [&](int64_t from, int32_t link) -> std::string {
    if (link < -1 || link >= length)
      return fault("link out of range (from node, link)", from, link);
    if (link < 1) return {};
    if (seen[link]) return fault("node reached twice (from node, node)", from, link);
    seen[link] = 1;
    pending.push_back(link);
    return {};
  };
  if (std::string f = follow(0, nodes[0].Left); !f.empty()) return f;
  while (!pending.empty()) {
    const int32_t at = pending.back();
    pending.pop_back();
    if (std::string f = follow(at, nodes[at].Left); !f.empty()) return f;
    if (std::string f = follow(at, nodes[at].Right); !f.empty()) return f;
  }
  return {};
}

// Compares two arrays field by field, all twelve fields of every node.
inline std::string CompareNodeArrays(const TExprNodes& a, const TExprNodes& b) {
  if (a.size() != b.size())
    return "array lengths differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const TExprNode& x = a[i];
    const TExprNode& y = b[i];
    const bool same = x.Kind == y.Kind && x.Oper == y.Oper && x.DataType == y.DataType &&
                      x.Index == y.Index && x.Pos == y.Pos && x.Len == y.Len && x.Text == y.Text &&
                      test::SameValue(x.Value, y.Value) && x.Left == y.Left && x.Right == y.Right &&
                      x.Flags == y.Flags && x.Reserved == y.Reserved;
    if (!same) return "node " + std::to_string(i) + " differs";
  }
  return {};
}

}  // namespace expr::checks
