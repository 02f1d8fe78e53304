/*
 * Formats single nodes as debug lines and walks a tree in display order. NodeText writes "[index]
 * " and a label chosen by kind and data type, then inserts the category prefix at the front, with
 * links appended on request. WalkTree does a preorder walk without recursion: each node's children
 * are its Left chain, linked through Right and shown one level deeper. A depth limit reports
 * tooDeep instead of descending into the children.
 */
#include "front/node_text.h"

#include <algorithm>
#include <vector>

#include "base/textconv.h"
#include "engine/expr_oper.h"
#include "engine/tree_facts.h"

namespace expr {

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
      s += NodeSpelling(source, node);
    }
    s.insert(0, "Oper: ");
  } else if (node.Kind == nkNone) {
    s.insert(0, "Root: ");
  } else {
    if (node.DataType == dtVar) s += "Var: ";
    s += NodeSpelling(source, node);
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

bool WalkTree(const TExprNodes& nodes, int32_t top, int depth, const TreeItemFn& item,
              const TreeTooDeepFn& tooDeep, int maxDepth) {
  const size_t count = nodes.size();
  if (!IsNodeIndex(nodes, top)) return false;
  // Each shown item uses one unit of the budget, so a cyclic Left/Right link cannot loop forever.
  // The walk then stops early but still returns true.
  size_t budget = count;

  struct Frame {
    int32_t Next;  // the next child to show, or a link that ends the chain
    int Depth;     // depth of the item whose children these are
  };
  std::vector<Frame> stack;
  auto show = [&](int32_t index, int at) {
    --budget;
    item(index, at);
    const int32_t left = nodes[index].Left;
    if (EndsChain(left)) return;
    // At the limit the children are not pushed. tooDeep gets the depth they would have had.
    if (at >= maxDepth) {
      tooDeep(at + 1);
    } else {
      stack.push_back({left, at});
    }
  };

  show(top, depth);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const int32_t index = frame.Next;
    // A link that is not a child index ends this chain, and the frame is dropped.
    if (!IsChild(nodes, index)) {
      stack.pop_back();
      continue;
    }
    if (budget == 0) break;
    // The frame is advanced before show, because show may push onto the stack and leave `frame`
    // dangling.
    frame.Next = nodes[index].Right;
    show(index, frame.Depth + 1);  // may grow the stack: `frame` is not used after
  }
  return true;
}

}  // namespace expr
