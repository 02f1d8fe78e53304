// The word table: operator words and built-in function names. An entry is
// kind * 2^24 + code; keys are normalised words (trimmed, upper-cased).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/expr_parser.h"
#include "hashes/hash.h"

namespace expr {

// The word of each operator value, "" for none. The Chinese words are
// code-page-936 bytes.
extern const std::array<std::string_view, otEnd + 1> OperWords;

// The kind of a normalised word in every engine's word table as made by the
// constructor: wkOper, wkFunc or wkNone.
uint8_t BuiltInWordKind(std::string_view key);

class TIdenHash : public TIntegerHash {
 public:
  // Exact-key lookup (no normalising); a missing key gives false and value 0.
  bool FindValue(std::string_view key, int32_t& value) const;
  // The kind of `word` (trimmed and upper-cased here: any spelling) and its
  // code in `code`; wkNone and code 0 when the table lacks it.
  uint8_t Find(std::string_view word, int32_t& code) const;
  // Whether an identifier (trimmed, not empty) is an operator word ("and",
  // "大于", ...), and which operator it stands for. Inline: the lexer asks it
  // for every name.
  bool OperatorWord(std::string_view word, TExprOperType& op) const {
    int32_t code = 0;
    if (!MayHold(word) || Find(word, code) != wkOper || code < 1 || code > otEnd) return false;
    op = static_cast<TExprOperType>(code);
    return true;
  }
  // Adds or replaces a key, noting its length and first byte for MayHold.
  void SetValue(std::string_view key, int32_t value);
  // Adds or replaces `word` (normalised here; an empty one is ignored) as a
  // word of kind `kind` and code `code`.
  void Add(std::string_view word, uint8_t kind, int32_t code);
  // The operator words, then the built-in functions: registered after the
  // operator words, so that "ifthen" replaces the operator word IfThen (the
  // conditional operator is written "?" only).
  void AddOperWords();
  void AddFunctions();
  // False when no stored key has the length and first byte that `word` (not
  // empty, already trimmed, not yet upper-cased) has once normalised: the
  // word is then certainly absent, and the caller need not normalise it.
  bool MayHold(std::string_view word) const noexcept {
    const size_t length = word.size() < 63 ? word.size() : 63;
    uint8_t first = static_cast<uint8_t>(word[0]);
    if (first >= 'a' && first <= 'z') first = static_cast<uint8_t>(first - 'a' + 'A');
    return ((FLengths >> length) & 1u) != 0 && ((FFirsts[first >> 6] >> (first & 63)) & 1u) != 0;
  }

 private:
  uint64_t FLengths = 0;     // bit min(length, 63) for every key
  uint64_t FFirsts[4] = {};  // bit for the first byte of every key
};

}  // namespace expr
