// Excerpt, PlaceInText and Describe: a place shown under its line, cut to a
// window around it in a long line with the caret still under the place; a
// byte position told as line and character column; an error told whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_engine.h"

namespace expr {
namespace {

// The code points of well-formed UTF-8.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    out.push_back(code);
    i += length;
  }
  return out;
}

// The terminal columns a line of UTF-8 takes.
size_t Columns(std::string_view utf8) {
  size_t columns = 0;
  for (const char32_t code : CodePoints(utf8))
    columns += IsWideChar(code) ? 2 : 1;
  return columns;
}

// The rest of a line of UTF-8 from the terminal column `column` (from 0).
std::string_view FromColumn(std::string_view utf8, size_t column) {
  size_t at = 0;
  for (size_t columns = 0; at < utf8.size() && columns < column;) {
    size_t next = at + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
      ++next;
    columns += Columns(utf8.substr(at, next - at));
    at = next;
  }
  return utf8.substr(at);
}

// The terminal column (from 0) where `needle` starts in a line of UTF-8.
size_t ColumnOf(std::string_view line, std::string_view needle) {
  const size_t at = line.find(needle);
  return at == std::string_view::npos ? std::string_view::npos : Columns(line.substr(0, at));
}

struct Shown {
  std::string Line;   // without the indent
  std::string Caret;  // without the indent
};

// Splits an excerpt into its two lines, checking its shape.
Shown Split(const std::string& excerpt) {
  Shown shown;
  const size_t first = excerpt.find('\n');
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(excerpt.substr(0, 2), "  ");
  EXPECT_EQ(excerpt.substr(first + 1, 2), "  ");
  EXPECT_EQ(excerpt.find('\n', first + 1), excerpt.size() - 1) << "two lines";
  shown.Line = excerpt.substr(2, first - 2);
  shown.Caret = excerpt.substr(first + 3, excerpt.size() - first - 4);
  return shown;
}

TEST(Excerpt, ALongLineIsCutToAWindowAroundThePlace) {
  struct Case {
    const char* Text;  // UTF-8; positions count its code page 936 bytes
    int32_t Position;
    int32_t Length;
    int32_t Columns;
    const char* Shown;
  };
  const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 columns
  const std::string chinese = [] {
    std::string text;
    for (int i = 0; i < 30; ++i)
      text += "中";
    return text;
  }();
  const Case cases[] = {
      // A line that fits is shown whole.
      {letters, 20, 3, 36, "  abcdefghijklmnopqrstuvwxyz0123456789\n                     ^~~\n"},
      // At the start: cut on the right only.
      {letters, 1, 1, 20, "  abcdefghijklmnopqr\u2026\n  ^\n"},
      // In the middle: a third of the room before the place, the rest after.
      {letters, 20, 3, 20, "  \u2026nopqrstuvwxyz01234\u2026\n         ^~~\n"},
      // Near the end, and just past it: the room the line leaves after the
      // place goes before it; a place running past the end is marked to it.
      {letters, 36, 5, 20, "  \u2026stuvwxyz0123456789\n                    ^\n"},
      {letters, 37, 1, 20, "  \u2026stuvwxyz0123456789\n                     ^\n"},
      // Wide characters take two columns of the window and of the caret line.
      {chinese.c_str(), 31, 2, 20, "  \u2026中中中中中中中中中\u2026\n   \u3000\u3000\u3000^~\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Excerpt(Utf8ToCp936(c.Text), c.Position, c.Length, c.Columns), c.Shown)
        << c.Text << " @" << c.Position;
  }
}

// Lines of a megabyte and more: each excerpt is at most the window wide, the
// caret stands under the marked character, and the lines around do not show.
TEST(Excerpt, PlacesInLinesOfMegabytes) {
  const size_t half = size_t{1} << 20;
  struct Case {
    std::string Before;  // code page 936
    std::string After;
  };
  const std::string wide = Utf8ToCp936("中");
  std::string chineseRun;
  for (size_t i = 0; i < half / 2; ++i)
    chineseRun += wide;
  const Case cases[] = {
      {std::string(half, 'a'), std::string(half, 'b')},
      {"", std::string(half, 'b')},
      {std::string(half, 'a'), ""},
      {chineseRun, chineseRun},                          // lead bytes alone before the place
      {"x\n" + chineseRun + " a", "b \n" + chineseRun},  // a blank shortly before it
      {chineseRun + "\tab", "\r\n"},
      {std::string(half, ')') + wide + "c", std::string(half, '(')},
  };
  for (const Case& c : cases) {
    const std::string text = c.Before + "#" + c.After;
    const auto position = static_cast<int32_t>(c.Before.size() + 1);
    const Shown shown = Split(Excerpt(text, position, 1));
    EXPECT_LE(Columns(shown.Line), static_cast<size_t>(kExcerptColumns));
    EXPECT_EQ(ColumnOf(shown.Line, "#"), ColumnOf(shown.Caret, "^")) << shown.Line;
    EXPECT_EQ(shown.Line.find('\n'), std::string::npos);
    EXPECT_EQ(shown.Line.find('\r'), std::string::npos);
    EXPECT_EQ(shown.Caret.find('~'), std::string::npos);
    // Cut exactly where the line goes on beyond the window.
    const size_t lineBefore = c.Before.rfind('\n');
    EXPECT_EQ(shown.Line.starts_with("\u2026"),
              (lineBefore == std::string::npos ? c.Before.size()
                                               : c.Before.size() - lineBefore - 1) > 200)
        << shown.Line;
    const size_t lineAfter = c.After.find_first_of("\r\n");
    EXPECT_EQ(shown.Line.ends_with("\u2026"),
              (lineAfter == std::string::npos ? c.After.size() : lineAfter) > 200)
        << shown.Line;
  }
}

// Many places along one line of 4 MB: every excerpt stays small and right.
TEST(Excerpt, AThousandPlacesInOneLongLine) {
  std::string text;
  const std::string unit = Utf8ToCp936("x1+中 ");  // 6 bytes, 6 columns
  while (text.size() < (size_t{4} << 20))
    text += unit;
  for (size_t position = 1; position <= text.size(); position += 599 * unit.size()) {
    const std::string excerpt = Excerpt(text, static_cast<int32_t>(position), 3);
    const Shown shown = Split(excerpt);
    EXPECT_LT(excerpt.size(), 400u);
    EXPECT_LE(Columns(shown.Line), static_cast<size_t>(kExcerptColumns));
    // The place is an "x1+" whose "+" the caret's tildes reach.
    const size_t caret = ColumnOf(shown.Caret, "^");
    EXPECT_EQ(shown.Caret.substr(shown.Caret.find('^')), "^~~");
    EXPECT_TRUE(FromColumn(shown.Line, caret).starts_with("x1+")) << position << shown.Line;
  }
}

TEST(PlaceInText, LineAndCharacterColumnOfABytePosition) {
  struct Case {
    const char* Text;  // UTF-8
    int32_t Position;  // in code page 936 bytes
    TTextPlace Expected;
  };
  const Case cases[] = {
      {"1 + x", 5, {1, 5, 4}},
      {"中文 + x", 8, {1, 6, 5}},  // each Chinese character is two bytes, one character
      {"a\n中x", 5, {2, 2, 3}},    // after a line break, columns count from 1 again
      {"a\r\nb", 4, {2, 1, 3}},    // CR is a character of the line before
      {"abc", 4, {1, 4, 3}},       // just past the end
      {"abc", 5, {0, 0, 0}},       // outside
      {"abc", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TTextPlace place = PlaceInText(Utf8ToCp936(c.Text), c.Position);
    EXPECT_EQ(place.Line, c.Expected.Line) << c.Text << " @" << c.Position;
    EXPECT_EQ(place.Column, c.Expected.Column) << c.Text << " @" << c.Position;
    EXPECT_EQ(place.Offset, c.Expected.Offset) << c.Text << " @" << c.Position;
  }
}

TEST(Describe, TheMessageTheRowAndTheExcerpt) {
  const std::string text = Utf8ToCp936("中 := 1 + 1 / 0");
  Exception placed("Division by zero");
  placed.SetPlace(13, 1);
  Exception unplaced("Division by zero");
  const EExprRowError row(41, placed, nullptr);
  const ETextConversionError utf8("\"€\" has no code page 936 form");
  struct Case {
    const Exception* Error;
    const char* Expected;
  };
  const Case cases[] = {
      {&placed, "Division by zero\n  中 := 1 + 1 / 0\n  \u3000          ^"},
      {&unplaced, "Division by zero"},
      {&row, "row 41: Division by zero\n  中 := 1 + 1 / 0\n  \u3000          ^"},
      {&utf8, "\"€\" has no code page 936 form"},  // a message in UTF-8 already
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(*c.Error, text), c.Expected);
}

}  // namespace
}  // namespace expr
