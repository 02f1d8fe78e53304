// NodeText: the one-line description of a node that the tree view shows for an
// item and the node listing shows (with the links added) for every node.
//
// Free of any user-interface toolkit so that every front end, graphical or
// not, describes nodes the same way. The text is in the engine's encoding
// (code page 936): the source slice and a string literal's Text are copied
// as bytes; a front end converts for display.
#pragma once

#include <string>
#include <string_view>

#include "engine/expr_node.h"

namespace expr {

// `source` is the text the nodes were parsed from: Pos and Len select a
// node's own text from it (1-based, clipped to the source). With `withLinks`
// the text ends in ",Left: <Left>, Right: <Right>".
std::string NodeText(std::string_view source, const TExprNode& node, bool withLinks);

}  // namespace expr
