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
  // tokens[0] must be as InitNode leaves it; Read itself looks only at its
  // Pos, which must be 0, and writes the fields of the token it reads (Kind,
  // Pos, Len, and Oper, DataType or Text as the token has them), so a caller
  // that reads no other field may reset Pos alone. A run written to
  // tokens[1] stays there when the token after it did not count (a comment
  // ending in white space, say) and 1 is returned: the tree builder drops
  // both alike.
  int32_t Read(std::string_view text, int32_t& pos, TExprNode (&tokens)[2]) const;

  // What a reader that accounts for every byte of the text (Diagnose) needs
  // beyond the tokens to take, for one call of Read.
  struct TNotes {
    // Unrecognised bytes that no token slot hands over, [RunPos, RunEnd),
    // RunPos 0 when none: a run at the end of the text, or the byte that
    // ended a token that did not count, which Read drops.
    int32_t RunPos = 0;
    int32_t RunEnd = 0;
    // A string read into tokens[0] runs to the end of the text because a
    // quote that closes it is missing.
    bool Unclosed = false;
  };
  // Read, filling `notes` as well. The tree builder calls the one above,
  // which keeps no notes; this one is inline, in token_reader_body.h.
  int32_t Read(std::string_view text, int32_t& pos, TExprNode (&tokens)[2], TNotes& notes) const;

  bool OperatorWord(std::string_view word, TExprOperType& op) const {
    return FWords.OperatorWord(word, op);
  }

 private:
  template <bool kNotes>
  int32_t ReadWith(std::string_view text, int32_t& pos, TExprNode (&tokens)[2],
                   TNotes* notes) const;

  const TIdenHash& FWords;
};

}  // namespace expr
