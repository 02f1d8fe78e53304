// TSourceMap: where the characters of the engine's text lie, for an editor
// that holds the same text in Unicode.
//
// The engine addresses its text (code page 936) by byte; an editor addresses
// the text it was made from by UTF-16 unit. Every character that code page
// 936 can hold lies in the Basic Multilingual Plane, so it is one UTF-16 unit
// in the editor and one byte (ASCII, the euro sign 0x80) or two (a lead byte
// 0x81..0xFE and its second byte) in the engine; a line break is one unit in
// the editor and CR LF in the engine. A character outside the BMP (two UTF-16
// units) never reaches the engine: code page 936 has no way to write it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace expr {

// A part of a text, [Begin, End), 0-based; empty when End <= Begin.
struct TTextSpan {
  int32_t Begin = 0;
  int32_t End = 0;

  bool Empty() const noexcept { return End <= Begin; }
  // Whether `inner` lies within; an empty `inner` may lie at either end.
  bool Holds(TTextSpan inner) const noexcept { return Begin <= inner.Begin && inner.End <= End; }
  friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

class TSourceMap {
 public:
  // `source` is the engine's text, made from the editor's text with each line
  // break written as CR LF.
  explicit TSourceMap(std::string_view source);

  int32_t Chars() const noexcept { return static_cast<int32_t>(FStarts.size()) - 1; }
  int32_t Bytes() const noexcept { return FStarts.back(); }

  // The character that holds byte `offset`; 0 before the text, Chars() past it.
  int32_t CharAt(int32_t offset) const noexcept;
  // The first byte of character `index`, clamped to 0..Bytes().
  int32_t ByteOf(int32_t index) const noexcept;

  // The characters that hold any byte of `bytes`; an empty span stays empty
  // at the character where it starts.
  TTextSpan CharSpan(TTextSpan bytes) const noexcept;
  // The bytes of the characters in `chars`.
  TTextSpan ByteSpan(TTextSpan chars) const noexcept;

 private:
  std::vector<int32_t> FStarts;  // the first byte of each character, then the byte count
};

}  // namespace expr
