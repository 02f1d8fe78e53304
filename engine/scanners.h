// The token scanners of the lexer. Each reads one token of one kind at a
// 1-based byte position of a code-page-936 text and keeps no state. The small
// ones the reader calls for most tokens are inline.
//
// Contract shared by every scanner: the caller enters it only when the byte at
// `pos` belongs to the scanner's start class (char_classes.h). On success the
// scanner moves `pos` past the token and returns true; the token starts where
// `pos` was on entry and its length is the distance moved. On failure it
// returns false and leaves `pos` (and every out argument) unchanged. A
// position above the text's length reads as the byte 0, which is in no class;
// no scanner moves `pos` beyond length + 1.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/char_classes.h"
#include "engine/expr_node.h"
#include "engine/expr_oper.h"

namespace expr {

// The operator of each single-character operator and bracket (the bytes of
// OperChars and BracketChars); otNop for any other byte.
constexpr std::array<TExprOperType, 256> MakeSingleCharOpers() {
  std::array<TExprOperType, 256> opers{};
  opers['+'] = otAdd;
  opers['-'] = otSub;
  opers['*'] = otMul;
  opers['/'] = otFloatDiv;
  opers['\\'] = otDiv;
  opers['%'] = otMod;
  opers['!'] = otNot;
  opers['?'] = otIfThen;
  opers['='] = otEqual;
  opers['<'] = otLess;
  opers['>'] = otGreat;
  opers[':'] = otFix;
  opers['('] = otLeft;
  opers[')'] = otRight;
  opers[','] = otNext;
  opers[';'] = otEnd;
  opers['['] = otVarLeft;
  opers[']'] = otVarRight;
  return opers;
}

inline constexpr std::array<TExprOperType, 256> SingleCharOpers = MakeSingleCharOpers();

// The length of a text in 32-bit positions. It leaves room for length + 2, the
// furthest a reader goes; bytes beyond a text of 2 GiB are never read.
inline int32_t TextLength(std::string_view text) noexcept {
  constexpr size_t kMax = std::numeric_limits<int32_t>::max() - 2;
  return static_cast<int32_t>(text.size() < kMax ? text.size() : kMax);
}

// The byte at a 1-based position; 0 outside 1..size.
inline uint8_t ByteAt(std::string_view text, int32_t pos) noexcept {
  return pos >= 1 && static_cast<size_t>(pos) <= text.size()
             ? static_cast<uint8_t>(text[static_cast<size_t>(pos) - 1])
             : 0;
}

// One of "<=", "!=", ":=", "==", ">=", "<>", "||", "::".
bool ScanTwoCharOper(std::string_view text, int32_t& pos, TExprOperType& op);

// A number of any shape: digits, '$', '#', '.', and a lower-case 'e' with an
// optional '-' after it. `isFloat` tells whether a '.' or an 'e' was taken.
// The sign is taken only right after the exponent mark, and only '-', so that
// "1e+5" reads as "1e", "+", "5".
inline bool ScanNumber(std::string_view text, int32_t& pos, bool& isFloat) {
  const int32_t len = TextLength(text);
  if (pos < 1) return false;
  int32_t p = pos;
  bool flag = false;
  while (p <= len) {
    const auto c = static_cast<uint8_t>(text[static_cast<size_t>(p) - 1]);
    if (NumberChars[c]) {
      flag |= c == '.';
      ++p;
    } else if (c == 'e') {
      p += ByteAt(text, p + 1) == '-' ? 2 : 1;
      flag = true;
    } else {
      break;
    }
  }
  if (p == pos) return false;
  pos = p;
  isFloat = flag;
  return true;
}

// The data type of a number token of `length` bytes. The length counts '$'
// and '#': "$123456789" is a 64-bit number.
inline uint8_t NumberType(bool isFloat, int32_t length) noexcept {
  return isFloat ? dtFloat : (length > 9 ? dtInt64 : dtInt);
}

// A block comment "/* */", a line comment "//" or a brace comment "{ }".
// Unclosed block and brace comments run to the end of the text. A double-byte
// character inside is one unit: its trail byte never closes a brace comment.
bool ScanComment(std::string_view text, int32_t& pos);

// An ASCII identifier: bytes of IdentChars.
inline bool ScanIdent(std::string_view text, int32_t& pos) {
  const int32_t len = TextLength(text);
  if (pos < 1) return false;
  int32_t p = pos;
  while (p <= len && IdentChars[static_cast<uint8_t>(text[static_cast<size_t>(p) - 1])])
    ++p;
  if (p == pos) return false;
  pos = p;
  return true;
}

// True when a double-byte character begins at `pos`: a lead byte and a
// trail byte after it.
inline bool IsWideChar(std::string_view text, int32_t pos) noexcept {
  return WideLeadChars[ByteAt(text, pos)] && WideTrailChars[ByteAt(text, pos + 1)];
}

// An identifier that begins with a double-byte character: double-byte
// characters and single bytes of IdentChars continue it. A lead byte without
// its trail byte (the last byte of the text, say) ends it.
inline bool ScanWideIdent(std::string_view text, int32_t& pos) {
  const int32_t len = TextLength(text);
  int32_t p = pos;
  while (p <= len) {
    const uint8_t c = ByteAt(text, p);
    if (WideLeadChars[c]) {
      if (!WideTrailChars[ByteAt(text, p + 1)]) break;
      p += 2;
    } else if (IdentChars[c]) {
      ++p;
    } else {
      break;
    }
  }
  if (p == pos) return false;
  pos = p;
  return true;
}

// A string literal: quoted segments ('' or "" inside stands for the quote) and
// character codes (#65, #$41), one after the other. `value` receives the
// decoded text; it is written only on success. A segment whose closing quote
// is missing runs to the end of the text; `closed`, when given, tells whether
// every segment found its closing quote.
bool ScanString(std::string_view text, int32_t& pos, std::string& value, bool* closed = nullptr);
// The same into a node's text, decoded first into storage the thread keeps.
inline bool ScanString(std::string_view text, int32_t& pos, TNodeText& value,
                       bool* closed = nullptr) {
  thread_local std::string decoded;
  if (!ScanString(text, pos, decoded, closed)) return false;
  value.assign(decoded);
  return true;
}

// 0..15 for 0-9, A-F, a-f; -1 for any other byte.
int32_t HexDigitValue(uint8_t c) noexcept;

}  // namespace expr
