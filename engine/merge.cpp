// Constant merging: folds every sub-tree whose value cannot change, storing
// the value in the node and marking it nfMerged, from which the walk answers.
//
// A node is constant when it is a number or string literal, or when all its
// children are constant and it has no effect: never an assignment, never a
// read of a variable («name», «[...]», «name[...]»), never a call of a
// function that is not declared pure (IsPureFunction) or that no engine or
// library function answers. The walk goes children first and stops at the
// first child of a node that is not constant, so constant parts standing
// after it are not folded.
//
// Only a maximal constant sub-tree (one whose parent is not constant) is
// evaluated, once, and only its top node keeps the value; the nodes inside it
// count as folded but keep no value of their own, so memory and time stay
// linear in the tree however long the values inside it grow. A sub-tree whose
// evaluation raises is left as it is: Calc raises the same error if and when
// it gets there. The walk keeps its own stack, so a tree of any depth merges.
#include <vector>

#include "engine/engine_state.h"
#include "engine/expr_parser.h"
#include "engine/tree_facts.h"

namespace expr {

namespace {

// A literal number or string.
bool IsConstLeaf(const TExprNode& node) noexcept {
  return node.Kind == nkData && (node.DataType == dtInt || node.DataType == dtInt64 ||
                                 node.DataType == dtFloat || node.DataType == dtString);
}

// Whether a node whose children are all constant is constant itself.
bool FoldsWithConstChildren(const TEngineState& state, const TExprNode& node) {
  if (node.Kind != nkOper) return node.Kind != nkData;  // other kinds are Empty
  switch (node.Oper) {
    case otAssign:
    case otVarLeft:
    case otGetArray:
      return false;
    case otFunLeft:
      return IsPureCall(state, NodeSpelling(state.Text, node));
    default:
      return true;
  }
}

}  // namespace

int32_t TExprParser::MergeConst() {
  TEngineState& state = *FState;
  state.RefuseWhileEvaluating("MergeConst");
  TExprNodes& tree = state.Nodes;
  if (tree.empty()) return 0;
  state.NewGeneration();
  const size_t size = tree.size();
  const auto inRange = [size](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < size;
  };
  int32_t count = 0;
  // Evaluates a maximal constant sub-tree of `nodes` nodes and keeps its value.
  const auto fold = [&](int32_t index, int32_t nodes) {
    if (nodes == 0) return;  // merged already
    Variant value;
    try {
      CalcNode(tree, index, value);
    } catch (const Exception&) {
      return;
    }
    TExprNode& node = tree[static_cast<size_t>(index)];
    node.Value = std::move(value);
    node.Flags |= nfMerged;
    count += nodes;
  };

  // A node whose children are being walked: the child walked last, and where
  // its constant children so far begin in `constants`.
  struct TFrame {
    int32_t Node;
    int32_t Child;
    size_t Constants;
    size_t Seen;  // children walked; bounds a sibling chain that loops
  };
  // The constant children of the nodes on the path, with the number of
  // nodes each one folds (0 for a node merged already).
  struct TConstant {
    int32_t Node;
    int32_t Nodes;
  };
  std::vector<TFrame> path;
  std::vector<TConstant> constants;
  // The outcome of the node just walked: its count of constant nodes, or -1
  // when it is not constant.
  int32_t walked = -1;
  int32_t walk = StartNode(tree);
  const int32_t start = walk;
  for (;;) {
    // Go down from `walk` to a node whose outcome is known without children.
    for (;;) {
      if (!inRange(walk)) {
        walked = -1;
        break;
      }
      const TExprNode& node = tree[static_cast<size_t>(walk)];
      if ((node.Flags & nfMerged) != 0 && (node.Kind == nkOper || IsConstLeaf(node))) {
        walked = 0;
        break;
      }
      if (node.Kind == nkData || EndsChain(node.Left) || path.size() >= size) {
        walked = IsConstLeaf(node) ? 1 : -1;
        break;
      }
      path.push_back({walk, node.Left, constants.size(), 1});
      walk = node.Left;
    }
    // Go up while the parent has no further child to walk.
    for (;;) {
      if (path.empty()) {
        if (walked > 0) fold(start, walked);
        return count;
      }
      TFrame& frame = path.back();
      if (walked >= 0) {
        constants.push_back({frame.Child, walked});
        const int32_t next = tree[static_cast<size_t>(frame.Child)].Right;
        if (!EndsChain(next) && frame.Seen < size) {
          frame.Child = next;
          ++frame.Seen;
          walk = next;
          break;
        }
      }
      // All children walked, or one that is not constant ends the walk.
      const TFrame done = frame;
      path.pop_back();
      const bool constant =
          walked >= 0 && FoldsWithConstChildren(state, tree[static_cast<size_t>(done.Node)]);
      if (constant) {
        int64_t nodes = 1;
        for (size_t i = done.Constants; i < constants.size(); ++i)
          nodes += constants[i].Nodes;
        walked = static_cast<int32_t>(nodes);
      } else {
        for (size_t i = done.Constants; i < constants.size(); ++i)
          fold(constants[i].Node, constants[i].Nodes);
        walked = -1;
      }
      constants.resize(done.Constants);
    }
  }
}

}  // namespace expr
