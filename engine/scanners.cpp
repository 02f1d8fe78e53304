#include "engine/scanners.h"

#include "engine/char_classes.h"

namespace expr {

namespace {

constexpr uint8_t kLF = 10;
constexpr uint8_t kCR = 13;

}  // namespace

bool ScanTwoCharOper(std::string_view text, int32_t& pos, TExprOperType& op) {
  if (pos >= TextLength(text)) return false;
  const uint8_t c1 = ByteAt(text, pos);
  const uint8_t c2 = ByteAt(text, pos + 1);
  TExprOperType found = otNop;
  if (c2 == '=') {
    // Only the first character decides; "<=" never falls back to another pair.
    switch (c1) {
      case '<':
        found = otLE;
        break;
      case '!':
        found = otNE;
        break;
      case ':':
        found = otAssign;
        break;
      case '=':
        found = otEqual;
        break;
      case '>':
        found = otGE;
        break;
      default:
        return false;
    }
  } else if (c1 == '<' && c2 == '>') {
    found = otNE;
  } else if (c1 == '|' && c2 == '|') {
    found = otStrAdd;
  } else if (c1 == ':' && c2 == ':') {
    found = otPrefix;
  } else {
    return false;
  }
  op = found;
  pos += 2;
  return true;
}

bool ScanComment(std::string_view text, int32_t& pos) {
  const int32_t len = TextLength(text);
  const uint8_t c = ByteAt(text, pos);
  const uint8_t next = ByteAt(text, pos + 1);
  if (c == '/' && next == '*') {
    // The search starts after "/*", so "/*/" does not close itself.
    int32_t p = pos + 2;
    while (p <= len && !(ByteAt(text, p) == '*' && ByteAt(text, p + 1) == '/'))
      ++p;
    if (p <= len) p += 2;
    pos = p;
    return true;
  }
  if (c == '/' && next == '/') {
    int32_t p = pos + 2;
    while (p <= len && ByteAt(text, p) != kLF)
      ++p;
    // The comment ends with the first byte of a CR LF or LF CR pair; the second
    // byte is left to the caller. A lone CR does not end the line.
    if (p <= len && ByteAt(text, p - 1) != kCR && ByteAt(text, p + 1) == kCR) ++p;
    pos = p;
    return true;
  }
  // '*', '/' and the line feed are never trail bytes, so the other two forms
  // can look at single bytes; '}' can be one.
  if (c == '{') {
    int32_t p = pos + 1;
    while (p <= len && ByteAt(text, p) != '}')
      p += IsWideChar(text, p) ? 2 : 1;
    if (p <= len) ++p;
    pos = p;
    return true;
  }
  return false;
}

int32_t HexDigitValue(uint8_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Every segment must begin before the last byte of the text, so a quote, '#'
// or '$' in the last position is not read here. No trail byte is a quote, so
// a double-byte character inside a segment never ends it.
bool ScanString(std::string_view text, int32_t& pos, std::string& value, bool* closed) {
  const int32_t len = TextLength(text);
  int32_t p = pos;
  if (p < 1 || p >= len || !StringStartChars[ByteAt(text, p)]) return false;
  value.clear();
  bool unclosed = false;
  while (p < len) {
    const uint8_t b = ByteAt(text, p);
    if (b == '#' || b == '$') {
      ++p;
      uint32_t code = 0;  // wraps around; only the low 8 bits are kept
      if (ByteAt(text, p) == '$') {
        ++p;
        for (int32_t d; (d = HexDigitValue(ByteAt(text, p))) >= 0; ++p) {
          code = code * 16 + static_cast<uint32_t>(d);
        }
      } else {
        for (uint8_t d; (d = ByteAt(text, p)) >= '0' && d <= '9'; ++p) {
          code = code * 10 + static_cast<uint32_t>(d - '0');
        }
      }
      value.push_back(static_cast<char>(code & 0xFF));
    } else if (b == '"' || b == '\'') {
      ++p;
      const int32_t first = p;
      while (p <= len && ByteAt(text, p) != b)
        ++p;
      value.append(text.substr(static_cast<size_t>(first) - 1, static_cast<size_t>(p - first)));
      if (p <= len) {
        ++p;
        // A doubled quote stands for the quote; the second one opens the
        // next segment.
        if (ByteAt(text, p) == b) value.push_back(static_cast<char>(b));
      } else {
        unclosed = true;  // the text ends inside the segment, so this is the last
      }
    } else {
      break;
    }
  }
  if (closed != nullptr) *closed = !unclosed;
  pos = p;
  return true;
}

}  // namespace expr
