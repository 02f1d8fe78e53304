#include "engine/scanners.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/char_classes.h"

namespace expr {
namespace {

// A copy of the text in a buffer of exactly its size, so that a read past the
// end is caught by the address sanitizer.
class ExactText {
 public:
  explicit ExactText(std::string_view s)
      : FData(new char[s.size() ? s.size() : 1]), FSize(s.size()) {
    s.copy(FData.get(), s.size());
  }
  std::string_view View() const { return {FData.get(), FSize}; }

 private:
  std::unique_ptr<char[]> FData;
  size_t FSize;
};

// Runs a scanner at `start` and gives the end position, or 0 when it failed.
template <typename Scan>
int32_t ScanAt(std::string_view text, int32_t start, Scan scan) {
  int32_t pos = start;
  if (!scan(text, pos)) {
    EXPECT_EQ(pos, start) << "a failing scanner moved: " << text;
    return 0;
  }
  EXPECT_GT(pos, start);
  EXPECT_LE(pos, static_cast<int32_t>(text.size()) + 1) << text;
  return pos;
}

template <typename Scan>
int32_t EndOf(std::string_view text, int32_t start, Scan scan) {
  const ExactText exact(text);
  return ScanAt(exact.View(), start, scan);
}

TEST(CharClasses, Members) {
  auto members = [](const TCharClass& set) {
    std::string s;
    for (int c = 0; c < 128; ++c)
      if (set[c]) s += static_cast<char>(c);
    return s;
  };
  EXPECT_EQ(members(IdentStartChars), "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(members(IdentChars),
            ".0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(members(NumberStartChars), "$.0123456789");
  EXPECT_EQ(members(BracketChars), "(),;[]");
  EXPECT_EQ(members(TwoCharOperStartChars), "!:<=>|");
  EXPECT_EQ(members(OperChars), "!%*+-/:<=>?\\");
  EXPECT_EQ(members(BlankChars), "\t\n\r ");
  EXPECT_EQ(members(CommentStartChars), "/{");
  EXPECT_EQ(members(StringStartChars), "\"#'");
  EXPECT_EQ(members(WideLeadChars), "");
  // Trail bytes: "@", the capital letters, "[\\]^_`", the small letters, "{|}~".
  EXPECT_EQ(members(WideTrailChars).size(), 127u - 64u);
  EXPECT_FALSE(WideTrailChars[0x3F]);
  EXPECT_FALSE(WideTrailChars[0x7F]);
  // Above 127 only the lead bytes 0x81..0xFE and the trail bytes belong to
  // a class.
  for (int c = 128; c < 256; ++c) {
    const TCharClass* all[] = {
        &IdentStartChars, &IdentChars, &NumberStartChars,  &BracketChars,    &TwoCharOperStartChars,
        &OperChars,       &BlankChars, &CommentStartChars, &StringStartChars};
    for (const TCharClass* set : all)
      EXPECT_FALSE((*set)[c]) << c;
    EXPECT_EQ(WideLeadChars[c], c >= 0x81 && c <= 0xFE) << c;
    EXPECT_EQ(WideTrailChars[c], c >= 0x80 && c <= 0xFE) << c;
  }
}

TEST(Scanners, HexDigitValue) {
  for (int c = 0; c < 256; ++c) {
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    EXPECT_EQ(HexDigitValue(static_cast<uint8_t>(c)), expected) << c;
  }
}

TEST(Scanners, TwoCharOper) {
  struct Row {
    const char* text;
    int32_t start;
    TExprOperType op;  // otNop: fails
  } rows[] = {
      {"a<=b", 2, otLE}, {"!=", 1, otNE},  {":=", 1, otAssign}, {"==", 1, otEqual},
      {">=", 1, otGE},   {"<>", 1, otNE},  {"||", 1, otStrAdd}, {"::", 1, otPrefix},
      {"=<", 1, otNop},  {"|=", 1, otNop}, {"|", 1, otNop},     {"a!", 2, otNop},
      {"a:", 2, otNop},  {"><", 1, otNop}, {"!!", 1, otNop},    {":>", 1, otNop},
      {"<=", 2, otNop},  // the = at the end has no second character
  };
  for (const Row& r : rows) {
    TExprOperType op = otXor;
    const int32_t end = EndOf(
        r.text, r.start, [&](std::string_view t, int32_t& p) { return ScanTwoCharOper(t, p, op); });
    if (r.op == otNop) {
      EXPECT_EQ(end, 0) << r.text;
      EXPECT_EQ(op, otXor) << r.text;
    } else {
      EXPECT_EQ(end, r.start + 2) << r.text;
      EXPECT_EQ(op, r.op) << r.text;
    }
  }
}

TEST(Scanners, Number) {
  struct Row {
    const char* text;
    int32_t length;
    bool isFloat;
  } rows[] = {
      {"12.5e-3", 7, true}, {"1E5", 1, false},       {"1e+5", 2, true},   {"$FF", 1, false},
      {"1.2.3", 5, true},   {"123456789", 9, false}, {"$12#3", 5, false}, {"1e-", 3, true},
      {"1e", 2, true},      {"7)", 1, false},        {".", 1, true},      {"0x1", 1, false},
      {"1e-e-5", 6, true},  {"9\xB4\xF3", 1, false},
  };
  for (const Row& r : rows) {
    bool isFloat = !r.isFloat;
    const int32_t end =
        EndOf(r.text, 1, [&](std::string_view t, int32_t& p) { return ScanNumber(t, p, isFloat); });
    EXPECT_EQ(end - 1, r.length) << r.text;
    EXPECT_EQ(isFloat, r.isFloat) << r.text;
  }
}

TEST(Scanners, Comment) {
  struct Row {
    std::string text;
    int32_t start;
    int32_t end;  // 0: fails
  } rows[] = {
      {"/* a */ 1", 1, 8},
      {"/*/ 1", 1, 6},  // unclosed: "/*/" does not close itself
      {"/**/", 1, 5},
      {"/*", 1, 3},
      {"/* *", 1, 5},
      {"{ a } 1", 1, 6},
      {"{ { } }", 1, 6},  // no nesting
      {"{", 1, 2},
      {"x{ a", 2, 5},
      {"// c\r\nx", 1, 6},  // ends with the CR; the position
                            // is on the LF
      {"// c\n\rx", 1, 6},  // ends with the LF; the position is on the CR
      {"// c\nx", 1, 5},    // the position is on the LF
      {"// c\rx", 1, 7},    // a lone CR does not end the line
      {"// c\rx\ny", 1, 7},
      {"//\n", 1, 3},
      {"//", 1, 3},
      {"// c\n\r", 1, 6},
      {"/ 1", 1, 0},
      {"/", 1, 0},
      {"a/", 2, 0},
      // A double-byte character is one unit: a trail byte "}" closes nothing.
      {"{\xAB\x7D * 100} 2", 1, 11},
      {"{\xAB\x7D", 1, 4},
      {"{\xAB}", 1, 4},     // "}" after a lead byte that has no trail byte
      {"{\xAB\xAB}}", 1, 5},  // the first "}" after the character closes it
      {"/*\xAB*/ 1", 1, 6},   // "*" is no trail byte
      {"//\xAB\n1", 1, 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EndOf(r.text, r.start, ScanComment), r.end) << r.text;
  }
}

TEST(Scanners, Idents) {
  struct Row {
    const char* text;
    int32_t start;
    int32_t asciiEnd;  // ScanIdent; 0: fails
    int32_t wideEnd;   // ScanWideIdent; 0: fails
  } rows[] = {
      {"abc.def_1", 1, 10, 10},
      {"x@1+", 1, 4, 4},
      {"a\xB4\xF3", 1, 2, 4},  // the ASCII identifier stops at a lead byte
      {"a\xB4\xF3", 2, 0, 4},
      {"\xB4\xF3"
       "a1",
       1, 0, 5},
      // A lead byte without a trail byte after it begins no character.
      {"\xB4", 1, 0, 0},
      {"a\xB4", 2, 0, 0},
      {"\xB4 +", 1, 0, 0},
      {"\xB4\x7F", 1, 0, 0},
      {"\xB4\xF3\xB4", 1, 0, 3},  // ... nor goes on with one
      {"\xB4\xF3\xB4 x", 1, 0, 3},
      // Lead bytes from 0x81, trail bytes from 0x40: "a" and "}" may be second bytes.
      {"\x81\x40", 1, 0, 3},
      {"\x82\x83=", 1, 0, 3},
      {"\x81\x61" "a", 1, 0, 4},
      {"\x81\x5C" "3", 1, 0, 4},
      {"\xAA\x7D", 1, 0, 3},
      {"\xB4\xF3\x80", 1, 0, 3},  // 0x80 ends it
      {"\xFE\xFE\xFE\xFE\xFE", 1, 0, 5},
      {"\xFF\xFF", 1, 0, 0},
      {"-a", 1, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EndOf(r.text, r.start, ScanIdent), r.asciiEnd) << r.text << " at " << r.start;
    EXPECT_EQ(EndOf(r.text, r.start, ScanWideIdent), r.wideEnd) << r.text << " at " << r.start;
  }
}

TEST(Scanners, String) {
  struct Row {
    std::string text;
    int32_t start;
    int32_t end;  // 0: fails
    std::string value;
  } rows[] = {
      {"'ab''cd'", 1, 9, "ab'cd"},
      {"'it''s'", 1, 8, "it's"},
      {"'ab'#13#10\"cd\"", 1, 15, "ab\r\ncd"},
      {"#$41#66", 1, 8, "AB"},
      {"#321", 1, 5, "A"},  // the code wraps to its low 8 bits
      {"#65#66", 1, 7, "AB"},
      {"#$4a", 1, 5, "J"},
      {"# x", 1, 2, std::string(1, '\0')},
      {"#$ x", 1, 3, std::string(1, '\0')},
      {"'a'$66", 1, 7, "aB"},
      {"\"\"", 1, 3, ""},
      {"'abc", 1, 5, "abc"},  // unclosed: runs to the end
      {"'abc'", 1, 6, "abc"},
      {"'a\"b'", 1, 6, "a\"b"},
      {"\"a''b\"x", 1, 7, "a''b"},
      {"'a''", 1, 4, "a'"},  // the last quote cannot open a segment
      {"'a'#", 1, 4, "a"},
      {"'a' 'b'", 1, 4, "a"},
      {"#4294967361", 1, 12, "A"},  // 2^32 + 65
      {"'", 1, 0, ""},
      {"x'", 2, 0, ""},
      {"#", 1, 0, ""},
  };
  for (const Row& r : rows) {
    std::string value = "untouched";
    const int32_t end = EndOf(
        r.text, r.start, [&](std::string_view t, int32_t& p) { return ScanString(t, p, value); });
    EXPECT_EQ(end, r.end) << r.text;
    EXPECT_EQ(value, r.end ? r.value : "untouched") << r.text;
  }
}

// Every scanner at every position of texts made of every byte value: no read
// outside the text, no move past length + 1, no move on failure.
TEST(Scanners, AnyBytesAnywhere) {
  std::string value;
  bool isFloat = false;
  TExprOperType op = otNop;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += (b < 64 ? 1 : 7)) {
      const std::string text = {static_cast<char>(a), static_cast<char>(b), '\'', '/'};
      for (size_t len = 1; len <= text.size(); ++len) {
        const ExactText exact(text.substr(0, len));
        const std::string_view t = exact.View();
        for (int32_t start = 1; start <= static_cast<int32_t>(len); ++start) {
          ScanAt(t, start, [&](auto s, int32_t& p) { return ScanTwoCharOper(s, p, op); });
          ScanAt(t, start, [&](auto s, int32_t& p) { return ScanNumber(s, p, isFloat); });
          ScanAt(t, start, ScanComment);
          ScanAt(t, start, ScanIdent);
          ScanAt(t, start, ScanWideIdent);
          ScanAt(t, start, [&](auto s, int32_t& p) { return ScanString(s, p, value); });
        }
      }
    }
  }
}

}  // namespace
}  // namespace expr
