// TTokenReader: reads a text one token per call, with the byte kinds of
// char_classes.h and the scanners of scanners.h; an identifier that the word
// table lists as an operator word becomes that operator. It reads nothing but
// the text and the word table it is given, so the tree builder takes its
// tokens from it without knowing the engine.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr_node.h"
#include "engine/word_table.h"

namespace expr {

class TTokenReader {
 public:
  explicit TTokenReader(const TIdenHash& words) noexcept : FWords(words) {}

  // Reads the next token of `text` from the 1-based `pos` into tokens[0] (and
  // a run of unrecognised bytes before it into tokens[1]), moves `pos` past
  // them and returns how many to take: 0 only once `pos` has passed the end.
  // tokens[0] must be as InitNode leaves it.
  int32_t Read(std::string_view text, int32_t& pos, TExprNode (&tokens)[2]) const;

  bool OperatorWord(std::string_view word, TExprOperType& op) const {
    return FWords.OperatorWord(word, op);
  }

 private:
  const TIdenHash& FWords;
};

}  // namespace expr
