#include "front/node_spans.h"

#include <algorithm>
#include <utility>

#include "front/node_text.h"
#include "engine/expr_oper.h"

namespace expr {

namespace {

// The smallest span that holds both; an empty span adds nothing.
TTextSpan Join(TTextSpan a, TTextSpan b) noexcept {
  if (b.Empty()) return a;
  if (a.Empty()) return b;
  return {std::min(a.Begin, b.Begin), std::max(a.End, b.End)};
}

}  // namespace

TTextSpan OwnSpan(std::string_view source, const TExprNode& node) noexcept {
  const auto size = static_cast<int64_t>(source.size());
  const int64_t start = std::min<int64_t>(std::max<int64_t>(node.Pos, 1), size + 1);
  const int64_t length = std::clamp<int64_t>(node.Len, 0, size - start + 1);
  return {static_cast<int32_t>(start - 1), static_cast<int32_t>(start - 1 + length)};
}

std::vector<TTextSpan> NodeSpans(std::string_view source, const TExprNodes& nodes) {
  std::vector<TTextSpan> spans;
  spans.reserve(nodes.size());
  // Node 0 is the tree's top, not a bracket of the text.
  std::vector<size_t> openBrackets;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const TExprNode& node = nodes[k];
    spans.push_back(OwnSpan(source, node));
    if (k == 0 || node.Kind != nkOper) continue;
    if (IsOpenOper(node.Oper)) {
      openBrackets.push_back(k);
    } else if (IsCloseOper(node.Oper) && node.Oper != otEnd && !openBrackets.empty()) {
      TTextSpan& open = spans[openBrackets.back()];
      open = Join(open, spans.back());
      openBrackets.pop_back();
    }
  }

  // The shown nodes whose subtrees the walk is still in, innermost last: a
  // node's span is complete once the walk leaves it, and is then added to
  // its parent's.
  std::vector<std::pair<int32_t, int>> open;
  const auto leave = [&] {
    const int32_t child = open.back().first;
    open.pop_back();
    if (!open.empty()) spans[open.back().first] = Join(spans[open.back().first], spans[child]);
  };
  WalkTree(
      nodes, 0, 0,
      [&](int32_t index, int depth) {
        while (!open.empty() && open.back().second >= depth)
          leave();
        open.emplace_back(index, depth);
      },
      [](int) {}, kAnyTreeDepth);
  while (!open.empty())
    leave();
  return spans;
}

int32_t InnermostNode(const TExprNodes& nodes, const std::vector<TTextSpan>& spans,
                      TTextSpan bytes) {
  int32_t innermost = -1;
  int deepest = -1;
  WalkTree(
      nodes, 0, 0,
      [&](int32_t index, int depth) {
        const TTextSpan span = spans[static_cast<size_t>(index)];
        if (depth > deepest && (index == 0 || span.Holds(bytes))) {
          innermost = index;
          deepest = depth;
        }
      },
      [](int) {}, kAnyTreeDepth);
  return innermost;
}

}  // namespace expr
