// Constant merging: folds every sub-tree whose value cannot change, storing
// the value in the node and marking it nfMerged, from which CalcNode answers.
//
// The walk goes children first and stops at the first child of a node that
// is not constant. It keeps its own stack, so a tree of any depth is walked
// without recursion; folding a node then costs one shallow CalcNode, its
// children being folded already.
//
// Merging never changes what Calc gives: a sub-tree whose folding raises is
// left as it is (and so are its parents), and Calc raises the same error only
// if it reaches that sub-tree.
#include <vector>

#include "engine/expr_parser.h"

namespace expr {

namespace {

// A literal number or string.
bool IsConstLeaf(const TExprNode& node) noexcept {
  return node.Kind == nkData && (node.DataType == dtInt || node.DataType == dtInt64 ||
                                 node.DataType == dtFloat || node.DataType == dtString);
}

}  // namespace

int32_t TExprParser::MergeConst() {
  if (FNodes.empty()) return 0;
  const size_t size = FNodes.size();
  const auto inRange = [size](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < size;
  };
  const auto isMerged = [&](int32_t index) {
    return inRange(index) && (FNodes[static_cast<size_t>(index)].Flags & nfMerged) != 0;
  };
  int32_t count = 0;
  const auto fold = [&](int32_t index) {
    Variant value;
    try {
      CalcNode(FNodes, index, value);
    } catch (const Exception&) {
      return;
    }
    TExprNode& node = FNodes[static_cast<size_t>(index)];
    node.Value = std::move(value);
    node.Flags |= nfMerged;
    ++count;
  };

  // A node whose children are being walked, and the child walked last.
  struct TFrame {
    int32_t Node;
    int32_t Child;
    size_t Seen;  // children walked so far; bounds a sibling chain that loops
  };
  std::vector<TFrame> path;
  int32_t walk = FNodes[0].Kind == nkNone ? FNodes[0].Left : 0;
  for (;;) {
    // Go down from `walk` to the first node without children.
    for (;;) {
      if (!inRange(walk) || isMerged(walk)) break;
      const TExprNode& node = FNodes[static_cast<size_t>(walk)];
      if (node.Left <= 0) {
        if (IsConstLeaf(node)) fold(walk);
        break;
      }
      if (path.size() >= size) break;  // a path longer than the array is a loop
      path.push_back({walk, node.Left, 1});
      walk = node.Left;
    }
    // Go up while the parent has no further child to walk.
    for (;;) {
      if (path.empty()) return count;
      TFrame& frame = path.back();
      if (isMerged(frame.Child)) {
        const int32_t next = FNodes[static_cast<size_t>(frame.Child)].Right;
        if (next > 0 && frame.Seen < size) {
          frame.Child = next;
          ++frame.Seen;
          walk = next;
          break;
        }
        const int32_t parent = frame.Node;
        path.pop_back();
        if (next <= 0) {
          fold(parent);
        } else if (IsConstLeaf(FNodes[static_cast<size_t>(parent)])) {
          fold(parent);
        }
      } else {
        const int32_t parent = frame.Node;
        path.pop_back();
        if (IsConstLeaf(FNodes[static_cast<size_t>(parent)])) fold(parent);
      }
    }
  }
}

}  // namespace expr
