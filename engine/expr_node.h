// The node model shared by every stage of the engine.
//
// A parsed text is a flat array of nodes that forms a first-child /
// next-sibling tree: Left is a node's first child, Right its next sibling, and
// nodes refer to one another only by index. Index 0 is the root and never
// anybody's child, so every reader treats a link below 1 as the end of a
// chain (-1 means none). The token reader fills nodes, the tree builder copies
// and links them, constant merging stores values in them, evaluation and the
// display only read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/expr_oper.h"

namespace expr {

// Node kinds.
constexpr uint8_t nkNone = 0;
constexpr uint8_t nkData = 1;
constexpr uint8_t nkOper = 2;
constexpr uint8_t nkIden = 3;
constexpr uint8_t nkComment = 5;

// Data types.
constexpr uint8_t dtNone = 0;
constexpr uint8_t dtVar = 1;
constexpr uint8_t dtFunc = 2;
constexpr uint8_t dtInt = 3;
constexpr uint8_t dtInt64 = 4;
constexpr uint8_t dtFloat = 5;
constexpr uint8_t dtString = 6;
constexpr uint8_t dtDate = 7;
constexpr uint8_t dtTime = 8;
constexpr uint8_t dtDateTime = 9;

// Flags.
constexpr int32_t nfMerged = 2;  // Value holds the node's computed value

struct TExprNode {
  uint8_t Kind = 0;
  TExprOperType Oper = otNop;
  uint8_t DataType = 0;
  int32_t Index = 0;  // own position in the array
  int32_t Pos = 0;    // 1-based byte position of the node's text in the source; 0: none
  int32_t Len = 0;    // byte length of that text
  std::string Text;   // decoded string literal, or the bytes of an unrecognised run
  Variant Value;      // merged value, or the number of a date/time node
  int32_t Left = 0;   // first child
  int32_t Right = 0;  // next sibling
  int32_t Flags = 0;
  uint8_t Reserved = 0;
};

using TExprNodes = std::vector<TExprNode>;

// Resets every field but Index: kinds 0, no text, Value Null, links -1.
// Inline: the tree builder resets a token slot for every token.
inline void InitNode(TExprNode& node) {
  node.Kind = nkNone;
  node.Oper = otNop;
  node.DataType = dtNone;
  node.Pos = 0;
  node.Len = 0;
  node.Text.clear();
  node.Value.SetNull();
  node.Left = -1;
  node.Right = -1;
  node.Flags = 0;
  node.Reserved = 0;
}

// Makes room for index `count`: the array's length becomes at least
// ((count + 19) / 20) * 20 + 1. Never shortens. Added elements are
// zero-filled (Left and Right 0, Value Empty), not passed through InitNode.
void GrowNodes(TExprNodes& nodes, int32_t count);

}  // namespace expr
