/*
 * Records where each character starts, as a list of first-byte offsets ending with the byte count,
 * and answers both directions from it: CharAt by binary search over the starts, ByteOf by indexing
 * them, and the span conversions by combining the two.
 */
#include "front/source_map.h"

#include <algorithm>

namespace expr {

TSourceMap::TSourceMap(std::string_view source) {
  const auto size = static_cast<int32_t>(source.size());
  FStarts.reserve(source.size() + 1);
  for (int32_t k = 0; k < size;) {
    FStarts.push_back(k);
    const auto c = static_cast<unsigned char>(source[k]);
    const auto next = k + 1 < size ? static_cast<unsigned char>(source[k + 1]) : 0;
    // The pairs that the display decodes as one character (a second byte
    // outside 0x40..0xFE leaves the lead byte a character of its own).
    const bool doubleByte = c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F;
    const bool lineBreak = c == '\r' && next == '\n';
    // Example: the bytes 'a', 0x81 0x40, CR LF give starts 0, 1, 3 and then 5, so Chars() is 3.
    k += doubleByte || lineBreak ? 2 : 1;
  }
  FStarts.push_back(size);
}

int32_t TSourceMap::CharAt(int32_t offset) const noexcept {
  if (offset <= 0) return 0;
  if (offset >= Bytes()) return Chars();
  // upper_bound finds the first start past offset, and the character before it holds the byte:
  // offset 2 in starts 0, 1, 3, 5 gives character 1.
  const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
  return static_cast<int32_t>(after - FStarts.begin()) - 1;
}

int32_t TSourceMap::ByteOf(int32_t index) const noexcept {
  return FStarts[static_cast<size_t>(std::clamp(index, 0, Chars()))];
}

TTextSpan TSourceMap::CharSpan(TTextSpan bytes) const noexcept {
  const int32_t first = CharAt(bytes.Begin);
  if (bytes.Empty()) return {first, first};
  return {first, std::clamp(CharAt(bytes.End - 1) + 1, first, Chars())};
}

TTextSpan TSourceMap::ByteSpan(TTextSpan chars) const noexcept {
  const int32_t begin = ByteOf(chars.Begin);
  return {begin, std::max(begin, ByteOf(chars.End))};
}

}  // namespace expr
