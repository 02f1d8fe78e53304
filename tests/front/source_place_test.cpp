// The caret display: the line of the place and a caret line whose caret
// stands at the place's column counted in characters.
#include <gtest/gtest.h>

#include <string>

#include "base/cp936.h"
#include "front/source_place.h"

namespace expr {
namespace {

TEST(SourcePlace, CaretStandsUnderThePlace) {
  struct Case {
    const char* Text;  // UTF-8; positions count its code page 936 bytes
    int32_t Position;
    int32_t Length;
    const char* Shown;
  };
  const Case cases[] = {
      {"1 +* 2", 4, 1, "  1 +* 2\n     ^\n"},
      {"xx + 1", 1, 2, "  xx + 1\n  ^~\n"},
      {"1 + 2", 6, 1, "  1 + 2\n       ^\n"},  // just past the end
      {"a\tb ?", 5, 1, "  a\tb ?\n   \t  ^\n"},
      // Two lines: the place's own line, columns from its start.
      {"1 +\n* 2", 5, 1, "  * 2\n  ^\n"},
      {"1 +\r\n22 33", 9, 2, "  22 33\n     ^~\n"},
      // A place that runs on past its line is marked to the line's end.
      {"(1 +\n2", 1, 6, "  (1 +\n  ^~~~\n"},
      // Chinese characters: 2 bytes each in the engine, 3 in UTF-8, one
      // character and two columns on a terminal; under them the caret line
      // has the ideographic space U+3000, as wide.
      {"'中文' +* 2", 9, 1, "  '中文' +* 2\n   \u3000\u3000   ^\n"},
      {"x := 中文 * 2", 6, 4, "  x := 中文 * 2\n       ^~~~\n"},
      {"", 0, 0, ""},
      {"abc", 0, 1, ""},
      {"abc", 5, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowSourcePlace(Utf8ToCp936(c.Text), c.Position, c.Length), c.Shown) << c.Text;
  }
}

TEST(SourcePlace, WideCharacters) {
  for (const char32_t wide : {U'中', U'字', U'，', U'가', U'の', U'\U00020000'})
    EXPECT_TRUE(IsWideChar(wide)) << static_cast<uint32_t>(wide);
  for (const char32_t narrow : {U'a', U'é', U'Ж', U'α', U'\u00A0', U'ｱ'})
    EXPECT_FALSE(IsWideChar(narrow)) << static_cast<uint32_t>(narrow);
}

}  // namespace
}  // namespace expr
