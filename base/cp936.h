// Code page 936 (GBK) text: the 8-bit text of the engine. A lead byte
// 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F is one
// double-byte character; any other byte stands alone.
//
// Upper-casing changes only single-byte a..z and never touches either byte of
// a double-byte character. Name normalisation (for words, variables and
// function names) trims bytes 0..32 at both ends, then upper-cases.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/variant.h"  // Utf8ToCp936, Cp936ToUtf8

namespace expr {

void UpperCase936(std::string& text);
void LowerCase936(std::string& text);  // A..Z only, as UpperCase936
// The bytes of the character at text[pos], pos < text.size(): 2 for a lead
// byte with a byte after it, else 1.
size_t CharSize936(std::string_view text, size_t pos) noexcept;
std::string_view TrimBlanks(std::string_view text) noexcept;  // trims bytes 0..32
std::string NormalizeName(std::string_view name);

// A normalised name held in a small inline buffer, so that looking a name up
// needs no heap allocation unless the name is long.
class NormalName {
 public:
  explicit NormalName(std::string_view name);
  NormalName(const NormalName& other);
  NormalName& operator=(const NormalName& other);
  std::string_view View() const noexcept { return {FData, FLen}; }
  bool Empty() const noexcept { return FLen == 0; }

 private:
  void Assign(std::string_view normalised);  // stores a name already normalised

  static constexpr size_t kInline = 64;
  char FInline[kInline];
  std::string FHeap;
  const char* FData = FInline;
  size_t FLen = 0;
};

}  // namespace expr
