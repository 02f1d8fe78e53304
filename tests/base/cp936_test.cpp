#include "base/cp936.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/exception.h"

namespace expr {
namespace {

TEST(UpperCase936, OnlySingleByteLetters) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"abc", "ABC"},
      {"aBc1_z{", "ABC1_Z{"},
      {"\xB4\xF3\xD3\xDA", "\xB4\xF3\xD3\xDA"},  // 大于
      // The second byte of a double-byte character may be an ASCII letter.
      {"\x81\x61x", "\x81\x61X"},
      {"\xB4\x7A\xB4\x61", "\xB4\x7A\xB4\x61"},
      {"a\xFE\x62"
       "c",
       "A\xFE\x62"
       "C"},
      {"x\x81", "X\x81"},  // a lead byte at the very end
      // 0x80 and 0xFF begin no double-byte character.
      {"\x80"
       "a",
       "\x80"
       "A"},
      {"\xFF"
       "a",
       "\xFF"
       "A"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    UpperCase936(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(NameNormalisation, TrimThenUpperCase) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"  abc\t\r\n", "ABC"},
      {std::string("\0\x01 a b\x20", 6), "A B"},
      {"\x21x\x7F", "\x21X\x7F"},  // 33 and 127 are no blanks
      {" \xB4\x61 ", "\xB4\x61"},
      {"   ", ""},
      {"", ""},
      {std::string(100, 'q') + " ", std::string(100, 'Q')},  // beyond the inline buffer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeName(c.name), c.expected) << c.name;
    const NormalName normal(c.name);
    EXPECT_EQ(normal.View(), c.expected) << c.name;
    EXPECT_EQ(normal.Empty(), c.expected.empty());
  }
  EXPECT_EQ(TrimBlanks(" \x01x y\x1F"), "x y");
}

TEST(NameNormalisation, NormalNameCopiesOwnTheirText) {
  for (size_t length : {5u, 64u, 65u, 300u}) {
    auto original = std::make_unique<NormalName>(std::string(length, 'k'));
    NormalName copy(*original);
    NormalName assigned(" other ");
    assigned = *original;
    original.reset();  // the copies must not point into it
    EXPECT_EQ(copy.View(), std::string(length, 'K'));
    EXPECT_EQ(assigned.View(), std::string(length, 'K'));
  }
}

// The six operator words, their UTF-8 form and their code-page-936 bytes.
TEST(Cp936Conversion, OperatorWordsRoundTrip) {
  struct Case {
    const char* utf8;
    const char* cp936;
  } cases[] = {
      {"大于", "\xB4\xF3\xD3\xDA"},
      {"小于", "\xD0\xA1\xD3\xDA"},
      {"等于", "\xB5\xC8\xD3\xDA"},
      {"大于等于", "\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA"},
      {"小于等于", "\xD0\xA1\xD3\xDA\xB5\xC8\xD3\xDA"},
      {"不等于", "\xB2\xBB\xB5\xC8\xD3\xDA"},
      {"x 大于 1;", "x \xB4\xF3\xD3\xDA 1;"},
      {"€", "\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp936(c.utf8), c.cp936) << c.utf8;
    EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8) << c.utf8;
  }
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(Utf8ToCp936(withZero), withZero);
  EXPECT_EQ(Cp936ToUtf8(withZero), withZero);
}

std::string EncodeError(const std::string& utf8) {
  try {
    Utf8ToCp936(utf8);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(Cp936Conversion, UnwritableCharacterIsNamed) {
  EXPECT_EQ(EncodeError("smile 😀"), "The character U+1F600 (😀) cannot be written in code page 936");
  EXPECT_EQ(EncodeError("大于\u0915"),
            "The character U+0915 (\u0915) cannot be written in code page 936");
  // Malformed UTF-8 is reported as such, with the byte and its position.
  EXPECT_EQ(EncodeError("ab\xFF"),
            "The text is not valid UTF-8: byte 0xFF at position 3 begins no character");
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE5\xA4", "\xF4\x90\x80\x80", "\x80"})
    EXPECT_NE(EncodeError(bad).find("not valid UTF-8"), std::string::npos) << bad;
}

TEST(Cp936Conversion, DecodingNeverFails) {
  struct Case {
    std::string cp936;
    std::string utf8;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},                      // 0xFF is no character
      {"a\xB4", "a\uFFFD"},       // a lead byte cut off at the end
      {"\x81\x20x", "\uFFFD x"},  // a lead byte without a valid second byte
      {"\xB4\xF3\xFF\xD3\xDA", "大\uFFFD于"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8) << c.cp936;

  // Any bytes decode to valid UTF-8, and each piece between replacement
  // characters encodes back.
  std::string all;
  for (int lead = 0; lead < 256; lead += 3) {
    for (int next = 0; next < 256; next += 5) {
      all += static_cast<char>(lead);
      all += static_cast<char>(next);
    }
  }
  const std::string utf8 = Cp936ToUtf8(all);
  const std::string replacement = "\uFFFD";
  size_t pieces = 0;
  for (size_t begin = 0; begin <= utf8.size(); ++pieces) {
    size_t end = utf8.find(replacement, begin);
    if (end == std::string::npos) end = utf8.size();
    EXPECT_NO_THROW(Utf8ToCp936(utf8.substr(begin, end - begin))) << "piece at " << begin;
    begin = end + replacement.size();
  }
  EXPECT_GT(pieces, 100u);
}

}  // namespace
}  // namespace expr
