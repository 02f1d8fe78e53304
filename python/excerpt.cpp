#include "engine/diagnostics.h"
#include "python/excerpt.h"

#include <algorithm>
#include <cstdint>
#include <vector>


namespace exprengine {
namespace {

// The code points of UTF-8 text; a byte that starts no valid sequence stands
// for itself (U+FFFD would move the columns of what follows no better).
std::u32string Decode(std::string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (size == 1 || i + size > text.size()) {
      points.push_back(lead);
      ++i;
      continue;
    }
    char32_t point = lead & (0x7F >> size);
    for (size_t k = 1; k < size; ++k)
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += size;
  }
  return points;
}

void Encode(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Columns a character takes in a terminal: two for the East Asian wide and
// full-width characters, as the engine's excerpts count them.
size_t Columns(char32_t point) {
  return expr::IsWideChar(point) ? 2 : 1;
}

bool EndsLine(char32_t point) {
  return point == U'\n' || point == U'\r';
}

}  // namespace

std::string Excerpt(std::string_view text, size_t position, size_t length, size_t width) {
  const std::u32string points = Decode(text);
  position = std::min(position, points.size());
  size_t begin = position;
  while (begin > 0 && !EndsLine(points[begin - 1]))
    --begin;
  size_t end = position;
  while (end < points.size() && !EndsLine(points[end]))
    ++end;

  // The column where each character of the line starts, and the caret's.
  std::vector<size_t> starts;
  starts.reserve(end - begin + 1);
  size_t column = 0;
  for (size_t i = begin; i < end; ++i) {
    starts.push_back(column);
    column += Columns(points[i]);
  }
  starts.push_back(column);
  const size_t caretFrom = starts[position - begin];
  const size_t caretTo = std::max(caretFrom + 1, starts[std::min(position + length, end) - begin]);

  // The window: the whole line when it fits, else `width` columns that
  // start a third of the way before the caret (and hold its start).
  size_t first = begin, last = end;
  if (column > width) {
    const size_t want = caretFrom > width / 3 ? caretFrom - width / 3 : 0;
    while (first < position && starts[first - begin] < want)
      ++first;
    last = first;
    while (last < end && starts[last + 1 - begin] - starts[first - begin] <= width)
      ++last;
  }
  const bool cutBefore = first > begin, cutAfter = last < end;

  std::string out = "  ";
  if (cutBefore) out += "…";
  for (size_t i = first; i < last; ++i)
    Encode(points[i] < 0x20 || points[i] == 0x7F ? U' ' : points[i], out);
  if (cutAfter) out += "…";
  out += "\n  ";
  const size_t shown = starts[first - begin] - (cutBefore ? 1 : 0);
  const size_t rightEdge = starts[last - begin] + (cutAfter ? 1 : 0) + 1;
  out.append(caretFrom - shown, ' ');
  const size_t caretEnd = std::min(caretTo, rightEdge);
  out.append(caretEnd > caretFrom ? caretEnd - caretFrom : 1, '^');
  return out;
}

}  // namespace exprengine
