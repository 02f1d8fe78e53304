// The word table: operator words and built-in function names. An entry is
// kind * 2^24 + code; keys are normalised words (trimmed, upper-cased).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/expr_oper.h"
#include "hashes/hash.h"

namespace expr {

// Word kinds.
constexpr uint8_t wkNone = 0;
constexpr uint8_t wkOper = 1;
constexpr uint8_t wkFunc = 3;

// The word of each operator value, "" for none. The Chinese words are
// code-page-936 bytes.
extern const std::array<std::string_view, otEnd + 1> OperWords;

class TIdenHash : public TIntegerHash {
 public:
  // Exact-key lookup (no normalising); a missing key gives false and value 0.
  bool FindValue(std::string_view key, int32_t& value) const;
};

}  // namespace expr
