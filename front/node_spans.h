// The part of the source text that each node of a parsed tree stands for.
//
// A node's own text is its Pos and Len (1-based bytes, clipped to the source
// as NodeText clips them). The part it stands for in the tree also covers
// every node shown below it (WalkTree's display walk at every depth, so the
// tree view and the spans agree), and for a node that opens a bracket or a call, the
// bracket that closes it: brackets pair up in array order, which is the order
// of the text. Spans are 0-based byte offsets into the source.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "front/source_map.h"
#include "engine/expr_node.h"

namespace expr {

// The node's own text: empty (at the clipped start) when it has none.
TTextSpan OwnSpan(std::string_view source, const TExprNode& node) noexcept;

// One span for each node, by index. A node outside the shown tree keeps its
// own text (and its closing bracket).
std::vector<TTextSpan> NodeSpans(std::string_view source, const TExprNodes& nodes);

// The innermost shown node whose span (`spans` of NodeSpans) holds `bytes`,
// an empty span counting as held where it lies between two bytes or at an
// end: the first such node of the deepest level. Node 0, the top, when no
// other holds them; -1 for an empty array.
int32_t InnermostNode(const TExprNodes& nodes, const std::vector<TTextSpan>& spans,
                      TTextSpan bytes);

}  // namespace expr
