// The word table skips normalising and hashing a word when no stored word has
// its length and first byte; words added at any time must still be found.
#include <gtest/gtest.h>

#include <string>

#include "engine/expr_parser.h"

namespace expr {
namespace {

TEST(WordFilter, WordsAddedLaterAreFoundInAnyCase) {
  const std::string longWord(70, 'q');
  const struct {
    std::string added;
    std::string looked;
  } cases[] = {
      {"x", "X"},
      {"x", " x\t"},
      {"Y", "y"},
      {longWord, "Q" + std::string(69, 'q')},
      {"\xB0\xA1z", "\xB0\xA1Z"},
      {"zz", "zZ"},
  };
  for (const auto& c : cases) {
    TExprParser engine;
    int32_t code = -1;
    EXPECT_EQ(engine.FindIden(c.looked, code), wkNone) << c.looked;
    engine.AddIden(c.added, wkOper, otMul);
    EXPECT_EQ(engine.FindIden(c.looked, code), wkOper) << c.looked;
    EXPECT_EQ(code, otMul);
  }
  // A word of the same length and first byte as a stored one, but not stored.
  TExprParser engine;
  engine.AddIden("zz", wkOper, otMul);
  engine.AddIden(longWord, wkOper, otMul);
  int32_t code = -1;
  EXPECT_EQ(engine.FindIden("ZY", code), wkNone);
  EXPECT_EQ(engine.FindIden("Q" + std::string(70, 'q'), code), wkNone);
}

TEST(WordFilter, AOneLetterOperatorWordTakesEffectInParse) {
  TExprParser engine;
  engine.SetText("6 x 7");
  Variant result;
  engine.AddIden("x", wkOper, otMul);
  engine.Parse();
  engine.Calc(result);
  EXPECT_EQ(result.AsInt32(), 42);
}

}  // namespace
}  // namespace expr
