// The character classes of the lexer: which kind of token a byte may begin or
// continue. Each class is a 256-entry membership map indexed by the byte's
// code. Source text is code page 936: a lead byte 0x81..0xFE followed by a
// trail byte 0x40..0xFE other than 0x7F is one double-byte character; a lead
// byte without such a trail byte is a byte of no class, and so are 0x80, 0xFF
// and the byte 0 that the scanners read past the end of the text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace expr {

using TCharClass = std::array<bool, 256>;

// A class made of the listed characters plus the inclusive byte ranges given
// as pairs ("AZaz" is A..Z and a..z).
constexpr TCharClass MakeCharClass(std::string_view chars, std::string_view ranges = {}) {
  TCharClass set{};
  for (const char ch : chars)
    set[static_cast<uint8_t>(ch)] = true;
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
    for (int c = static_cast<uint8_t>(ranges[i]); c <= static_cast<uint8_t>(ranges[i + 1]); ++c) {
      set[static_cast<size_t>(c)] = true;
    }
  }
  return set;
}

// First character of an ASCII identifier.
inline constexpr TCharClass IdentStartChars = MakeCharClass("_", "AZaz");
// Every character of an ASCII identifier; also the single-byte characters that
// may follow within a double-byte identifier.
inline constexpr TCharClass IdentChars = MakeCharClass("._@", "09AZaz");
inline constexpr TCharClass NumberStartChars = MakeCharClass("$.", "09");
// Every character of a number but the exponent mark 'e'.
inline constexpr TCharClass NumberChars = MakeCharClass("#$.", "09");
inline constexpr TCharClass BracketChars = MakeCharClass("(),;[]");
inline constexpr TCharClass TwoCharOperStartChars = MakeCharClass("!:<=>|");
inline constexpr TCharClass OperChars = MakeCharClass("!%*+-/:<=>?\\");
inline constexpr TCharClass BlankChars = MakeCharClass("\t\n\r ");
inline constexpr TCharClass CommentStartChars = MakeCharClass("/{");
inline constexpr TCharClass WideLeadChars = MakeCharClass("", "\x81\xFE");
inline constexpr TCharClass WideTrailChars = MakeCharClass("", "\x40\x7E\x80\xFE");
inline constexpr TCharClass StringStartChars = MakeCharClass("\"#'");

// The first class that claims a byte, in the order the token reader tries
// them: the scanners' start classes, then the single-byte classes.
enum TByteKind : uint8_t {
  bkOther,  // no class: an unrecognised byte
  bkString,
  bkComment,
  bkIdent,
  bkWide,
  bkNumber,
  bkTwoCharOper,
  bkOper,
  bkBracket,
  bkBlank
};

// Where a byte goes when the scanner its kind names finds no token there: to
// a single-byte class, or else it is unrecognised.
constexpr std::array<uint8_t, 256> MakeFallbackKinds() {
  std::array<uint8_t, 256> kinds{};
  for (size_t c = 0; c < 256; ++c) {
    if (OperChars[c])
      kinds[c] = bkOper;
    else if (BracketChars[c])
      kinds[c] = bkBracket;
    else if (BlankChars[c])
      kinds[c] = bkBlank;
  }
  return kinds;
}

constexpr std::array<uint8_t, 256> MakeByteKinds() {
  std::array<uint8_t, 256> kinds = MakeFallbackKinds();
  for (size_t c = 0; c < 256; ++c) {
    if (StringStartChars[c])
      kinds[c] = bkString;
    else if (CommentStartChars[c])
      kinds[c] = bkComment;
    else if (IdentStartChars[c])
      kinds[c] = bkIdent;
    else if (WideLeadChars[c])
      kinds[c] = bkWide;
    else if (NumberStartChars[c])
      kinds[c] = bkNumber;
    else if (TwoCharOperStartChars[c])
      kinds[c] = bkTwoCharOper;
  }
  return kinds;
}

inline constexpr std::array<uint8_t, 256> kFallbackKinds = MakeFallbackKinds();
inline constexpr std::array<uint8_t, 256> kByteKinds = MakeByteKinds();

}  // namespace expr
