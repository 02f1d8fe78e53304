// TTokenReader::Read out of line, for the tree builder and the front ends: the
// body, which keeps no notes here, is in token_reader_body.h.
#include "engine/token_reader.h"

#include "engine/token_reader_body.h"

namespace expr {

int32_t TTokenReader::Read(std::string_view text, int32_t& pos, TExprNode (&tokens)[2]) const {
  return ReadWith<false>(text, pos, tokens, nullptr);
}

}  // namespace expr
