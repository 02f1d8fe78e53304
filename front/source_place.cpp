#include "front/source_place.h"

#include <algorithm>

#include "base/cp936.h"

namespace expr {

namespace {

// The code points of well-formed UTF-8 (what Cp936ToUtf8 gives), one by one.
template <typename Visit>
void ForEachCodePoint(std::string_view utf8, Visit visit) {
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    visit(code);
    i += length;
  }
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

}  // namespace

bool IsWideChar(char32_t code) noexcept {
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
         (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
         (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

std::string ShowSourcePlace(std::string_view text, int32_t position, int32_t length) {
  if (position < 1 || static_cast<size_t>(position) > text.size() + 1) return {};
  const size_t at = static_cast<size_t>(position) - 1;
  const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  size_t lineEnd = text.find('\n', at);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  if (lineEnd > lineStart && text[lineEnd - 1] == '\r') --lineEnd;
  const size_t spanEnd =
      std::max(at, std::min(lineEnd, at + static_cast<size_t>(std::max(length, 1))));

  std::string out = "  ";
  out += Cp936ToUtf8(text.substr(lineStart, lineEnd - lineStart));
  out += "\n  ";
  if (at > lineStart) {
    ForEachCodePoint(Cp936ToUtf8(text.substr(lineStart, std::min(at, lineEnd) - lineStart)),
                     [&out](char32_t code) {
                       if (code == '\t')
                         out += '\t';
                       else if (IsWideChar(code))
                         out += kIdeographicSpace;
                       else
                         out += ' ';
                     });
  }
  size_t columns = 0;
  if (spanEnd > at) {
    ForEachCodePoint(Cp936ToUtf8(text.substr(at, spanEnd - at)),
                     [&columns](char32_t code) { columns += IsWideChar(code) ? 2 : 1; });
  }
  out += '^';
  if (columns > 1) out.append(columns - 1, '~');
  out += '\n';
  return out;
}

}  // namespace expr
