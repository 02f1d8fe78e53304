#include "front/source_map.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "base/cp936.h"

namespace expr {
namespace {

// The engine's text of an editor's text: code page 936, lines joined by CR LF.
std::string EngineText(const QString& text) {
  QString joined = text;
  joined.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return Utf8ToCp936(joined.toStdString());
}

TEST(SourceMap, EachCharacterOfTheEditorIsItsBytesInTheEngine) {
  const QString texts[] = {
      "",
      "abc := 1",
      QString::fromUtf8("变量 := '中文' + 1"),
      QString::fromUtf8("€1 + x€"),  // the euro sign is the one byte 0x80
      QString::fromUtf8("a :=\n\n 中\n"),
      QString::fromUtf8("\n\n"),
  };
  for (const QString& text : texts) {
    const std::string source = EngineText(text);
    const TSourceMap map(source);
    ASSERT_EQ(map.Chars(), text.size()) << text.toStdString();
    ASSERT_EQ(map.Bytes(), static_cast<int32_t>(source.size()));
    for (int32_t c = 0; c < map.Chars(); ++c) {
      const int32_t begin = map.ByteOf(c);
      const int32_t end = map.ByteOf(c + 1);
      const std::string bytes = source.substr(begin, end - begin);
      EXPECT_EQ(bytes, EngineText(text.mid(c, 1))) << text.toStdString() << " char " << c;
      // Every byte of the character leads back to it.
      for (int32_t b = begin; b < end; ++b)
        EXPECT_EQ(map.CharAt(b), c) << text.toStdString() << " byte " << b;
    }
  }
}

TEST(SourceMap, SpansOfBytesAndOfCharacters) {
  // 中 is bytes 0-1, ' ' 2, CR LF 3-4, 'x' 5, € 6, 文 7-8: nine bytes, six characters.
  const TSourceMap map(EngineText(QString::fromUtf8("中 \nx€文")));
  struct Case {
    TTextSpan bytes;
    TTextSpan chars;
  };
  const Case cases[] = {
      {{0, 2}, {0, 1}},   // 中
      {{1, 2}, {0, 1}},   // its second byte alone is still the whole character
      {{0, 1}, {0, 1}},   // so is its first
      {{3, 5}, {2, 3}},   // CR LF is the one line break
      {{4, 6}, {2, 4}},   // LF and x
      {{6, 7}, {4, 5}},   // €
      {{5, 9}, {3, 6}},   // x€文
      {{2, 2}, {1, 1}},   // empty stays empty, where it starts
      {{8, 8}, {5, 5}},   // empty inside 文: at 文
      {{7, 50}, {5, 6}},  // past the end: clipped
      {{9, 12}, {6, 6}},  // all past the end
      {{-4, 1}, {0, 1}},  // before the start
      {{5, 3}, {3, 3}},   // reversed: empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.CharSpan(c.bytes), c.chars) << c.bytes.Begin << ".." << c.bytes.End;
  }
  EXPECT_EQ(map.ByteSpan({0, 6}), (TTextSpan{0, 9}));
  EXPECT_EQ(map.ByteSpan({2, 3}), (TTextSpan{3, 5}));
  EXPECT_EQ(map.ByteSpan({5, 5}), (TTextSpan{7, 7}));
  EXPECT_EQ(map.ByteSpan({4, 99}), (TTextSpan{6, 9}));
  EXPECT_EQ(map.ByteSpan({-3, 1}), (TTextSpan{0, 2}));
}

TEST(SourceMap, BytesThatNoEditorTextMakes) {
  // A lead byte without a second byte that can follow it, and one at the
  // end, are characters of one byte, as the display decodes them.
  const TSourceMap map("\x81\x30\x61\r\r\n\xFE");  // \x81 0 a CR CR LF \xFE
  EXPECT_EQ(map.Chars(), 6);                       // \x81, 0, a, CR, CR LF, \xFE
  EXPECT_EQ(map.CharAt(1), 1);
  EXPECT_EQ(map.CharAt(3), 3);
  EXPECT_EQ(map.CharAt(5), 4);
  EXPECT_EQ(map.CharAt(6), 5);
}

}  // namespace
}  // namespace expr
