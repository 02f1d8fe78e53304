// Places shown as people read them. The text is code page 936: a lead byte
// 0x81..0xFE with a trail byte 0x40..0xFE (not 0x7F) after it is one
// character, any other byte one character of its own, as Cp936ToUtf8 reads
// them. A byte that is no lead byte always ends a character (alone, or as a
// trail byte), which lets the excerpt find where characters start a short way
// before the place without reading the line from its start.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/cp936.h"
#include "engine/diagnostics.h"
#include "engine/expr_parser.h"

namespace expr {

namespace {

constexpr std::string_view kCutMark = "\xE2\x80\xA6";           // U+2026 "…"
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

bool IsLead(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

bool IsTrail(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

size_t CharBytes(std::string_view text, size_t at) noexcept {
  return IsLead(text[at]) && at + 1 < text.size() && IsTrail(text[at + 1]) ? 2 : 1;
}

// The first code point of well-formed UTF-8 (what Cp936ToUtf8 gives).
char32_t FirstCodePoint(std::string_view utf8) noexcept {
  if (utf8.empty()) return 0;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
  for (size_t k = 1; k < length && k < utf8.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3Fu);
  return code;
}

// One character of the line as the excerpt shows it.
struct TShownChar {
  size_t Start;   // byte offset in the text
  int32_t Width;  // terminal columns: 2 for a wide character, else 1
  bool Tab;
};

TShownChar ReadShownChar(std::string_view text, size_t at) {
  const size_t bytes = CharBytes(text, at);
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return {at, 1, first == '\t'};
  const bool wide = IsWideChar(FirstCodePoint(Cp936ToUtf8(text.substr(at, bytes))));
  return {at, wide ? 2 : 1, false};
}

// Whether the byte at `at` ends the line: '\n', or a '\r' before '\n' or at
// the end of the text.
bool EndsLine(std::string_view text, size_t at) noexcept {
  if (text[at] == '\n') return true;
  return text[at] == '\r' && (at + 1 == text.size() || text[at + 1] == '\n');
}

}  // namespace

bool IsWideChar(char32_t code) noexcept {
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
         (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
         (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

TTextPlace PlaceInText(std::string_view text, int32_t position) {
  TTextPlace place;
  if (position < 1 || static_cast<size_t>(position) > text.size() + 1) return place;
  const size_t at = static_cast<size_t>(position) - 1;
  place.Line = 1;
  place.Column = 1;
  for (size_t i = 0; i < at; i += CharBytes(text, i)) {
    ++place.Offset;
    if (text[i] == '\n') {
      ++place.Line;
      place.Column = 1;
    } else {
      ++place.Column;
    }
  }
  return place;
}

std::string Excerpt(std::string_view text, int32_t position, int32_t length, int32_t columns) {
  if (position < 1 || static_cast<size_t>(position) > text.size() + 1) return {};
  columns = std::max(columns, 8);
  const size_t at = static_cast<size_t>(position) - 1;
  const auto budget = static_cast<size_t>(columns);

  // Before the place: back to the start of its line, or far enough back for
  // a window (each character takes at most two bytes and gives at least one
  // column). Where the line goes on further back, the characters are read
  // from after the first byte that is no lead byte; in a run of lead bytes
  // alone they pair up from the place back.
  const size_t reach = 4 * budget;
  const size_t from = at > reach ? at - reach : 0;
  size_t start = from;
  bool lineStarts = from == 0;
  for (size_t i = at; i > from; --i) {
    if (text[i - 1] == '\n') {
      start = i;
      lineStarts = true;
      break;
    }
  }
  if (!lineStarts) {
    size_t i = from;
    while (i < at && IsLead(text[i]))
      ++i;
    start = i < at ? i + 1 : from + ((at - from) & 1);
  }
  std::vector<TShownChar> before;
  for (size_t i = start; i < at && i < text.size(); i += CharBytes(text, i))
    before.push_back(ReadShownChar(text, i));

  // After it: to the end of the line, or one window's width.
  std::vector<TShownChar> after;
  size_t afterWidth = 0;
  size_t lineEnd = at;
  bool lineGoesOn = false;
  while (lineEnd < text.size() && !EndsLine(text, lineEnd)) {
    if (afterWidth > budget) {
      lineGoesOn = true;
      break;
    }
    after.push_back(ReadShownChar(text, lineEnd));
    afterWidth += static_cast<size_t>(after.back().Width);
    lineEnd += CharBytes(text, lineEnd);
  }

  size_t beforeWidth = 0;
  for (const TShownChar& c : before)
    beforeWidth += static_cast<size_t>(c.Width);

  // The window: the whole line when it fits; otherwise a third of the room
  // before the place, or more when the line ends sooner after it.
  size_t leftWidth = beforeWidth, rightWidth = afterWidth;
  bool cutLeft = false, cutRight = false;
  if (!lineStarts || lineGoesOn || beforeWidth + afterWidth > budget) {
    const size_t room = budget - 2;  // the cut marks' columns
    leftWidth = std::min(beforeWidth, room / 3);
    rightWidth = std::min(afterWidth, room - leftWidth);
    if (rightWidth < room - leftWidth) leftWidth = std::min(beforeWidth, room - rightWidth);
  }
  size_t first = before.size();  // the first character shown before the place
  for (size_t width = 0; first > 0; --first) {
    width += static_cast<size_t>(before[first - 1].Width);
    if (width > leftWidth) break;
  }
  size_t shownAfter = 0;
  for (size_t width = 0; shownAfter < after.size(); ++shownAfter) {
    width += static_cast<size_t>(after[shownAfter].Width);
    if (width > rightWidth) break;
  }
  cutLeft = first > 0 || !lineStarts;
  cutRight = shownAfter < after.size() || lineGoesOn;
  const size_t windowStart = first < before.size() ? before[first].Start : at;
  const size_t windowEnd = shownAfter < after.size() ? after[shownAfter].Start : lineEnd;

  std::string out = "  ";
  if (cutLeft) out += kCutMark;
  out += Cp936ToUtf8(text.substr(windowStart, windowEnd - windowStart));
  if (cutRight) out += kCutMark;
  out += "\n  ";
  if (cutLeft) out += ' ';
  for (size_t i = first; i < before.size(); ++i) {
    if (before[i].Tab)
      out += '\t';
    else if (before[i].Width == 2)
      out += kIdeographicSpace;
    else
      out += ' ';
  }
  const size_t spanEnd = at + static_cast<size_t>(std::max(length, 1));
  size_t marked = 0;
  for (size_t i = 0; i < shownAfter && after[i].Start < spanEnd; ++i)
    marked += static_cast<size_t>(after[i].Width);
  out += '^';
  if (marked > 1) out.append(marked - 1, '~');
  out += '\n';
  return out;
}

std::string Describe(const Exception& error, std::string_view text) {
  std::string out;
  if (const auto* rowError = dynamic_cast<const EExprRowError*>(&error))
    out = "row " + std::to_string(rowError->Row()) + ": ";
  out += error.MessageUtf8();
  std::string place = Excerpt(text, error.Position(), error.Length());
  if (!place.empty()) {
    place.pop_back();
    out += '\n';
    out += place;
  }
  return out;
}

}  // namespace expr
