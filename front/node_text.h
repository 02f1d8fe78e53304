// NodeText: the one-line description of a node that the tree view shows for an
// item and the node listing shows (with the links added) for every node.
//
// Free of any user-interface toolkit so that every front end, graphical or
// not, describes nodes the same way. The text is in the engine's encoding
// (code page 936): the source slice and a string literal's Text are copied
// as bytes; a front end converts for display.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "engine/expr_node.h"

namespace expr {

// `source` is the text the nodes were parsed from: Pos and Len select a
// node's own text from it (1-based, clipped to the source). With `withLinks`
// the text ends in ",Left: <Left>, Right: <Right>".
std::string NodeText(std::string_view source, const TExprNode& node, bool withLinks);

// Text renderings (exprcalc's tree) stop descending below this depth and show this text, one
// level down, in place of the deepest item's children: a deeply nested tree
// then neither exhausts a front end's stack nor floods its output.
inline constexpr int kMaxTreeDepth = 200;
inline constexpr std::string_view kTooDeepText = "... (nested too deeply to show)";
// For a walk that shows every depth (its caller keeps no stack per level).
inline constexpr int kAnyTreeDepth = std::numeric_limits<int>::max();

using TreeItemFn = std::function<void(int32_t index, int depth)>;
using TreeTooDeepFn = std::function<void(int depth)>;

// Visits node `top` at `depth` and the nodes below it in display order: under
// each node its first child (Left) and that child's chain of next siblings
// (Right); a link below 1 or past the array ends a chain. `item` is called for
// each shown node, `tooDeep` with the marker's depth where `maxDepth` cuts
// the tree off. At most nodes.size() items are shown (a sound tree shows each
// node once, so only links that run in a circle hit this). The walk keeps its
// own stack. Returns false, visiting nothing, when `top` is outside the array.
bool WalkTree(const TExprNodes& nodes, int32_t top, int depth, const TreeItemFn& item,
              const TreeTooDeepFn& tooDeep, int maxDepth = kMaxTreeDepth);

}  // namespace expr
