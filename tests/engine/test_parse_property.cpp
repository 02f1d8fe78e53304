// Generated texts: random bytes and random soups of the language's tokens.
// Whatever the text, the tree reached from node 0 must be safe to walk, the
// array must be what a second parse gives again, and the chain shortcut must
// give exactly what walking the sibling chain gives.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "engine/expr_parser.h"
#include "engine/tree_builder.h"
#include "tests/engine/tree_dump.h"

namespace expr {
namespace {

// Everything a node holds that the builder writes.
bool SameNodes(const TExprNodes& a, const TExprNodes& b, std::string& where) {
  // Sizes are compared first so that the loop can index both arrays.
  if (a.size() != b.size()) {
    where = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const TExprNode& x = a[i];
    const TExprNode& y = b[i];
    // Value is compared only as null or not null, so two non-null values that differ still count
    // as the same.
    if (x.Kind != y.Kind || x.Oper != y.Oper || x.DataType != y.DataType || x.Index != y.Index ||
        x.Pos != y.Pos || x.Len != y.Len || x.Text != y.Text || x.Left != y.Left ||
        x.Right != y.Right || x.Flags != y.Flags || x.Value.IsNull() != y.Value.IsNull()) {
      where = "node " + std::to_string(i);
      return false;
    }
  }
  return true;
}

// One engine and one reference builder are reused across every round, so each Check also shows
// that parsing leaves nothing behind that alters the next text; the fixed seed makes every run
// generate the same texts, and a failure can be reproduced.
class ParseProperty : public ::testing::Test {
 protected:
  // Each step uses ASSERT, so the first broken property ends the text's check before later steps
  // read a bad tree.
  void Check(const std::string& text) {
    engine.SetText(text);
    const int32_t count = engine.Parse();
    const TExprNodes& nodes = engine.Nodes();
    // An empty text gives no nodes at all, while any other text must fill exactly the array the
    // engine holds.
    if (text.empty()) {
      ASSERT_EQ(count, 0);
    } else {
      ASSERT_EQ(static_cast<size_t>(count), nodes.size()) << Quoted(text);
    }
    // Node 0 is skipped; from 1 up each node must record its own position.
    for (int32_t i = 1; i < count; ++i)
      ASSERT_EQ(nodes[static_cast<size_t>(i)].Index, i);
    ASSERT_EQ(test::TreeLinkError(nodes, count), "") << Quoted(text);

    std::string where;
    // The copy is needed because nodes refers into the engine's array, which the second Parse
    // rewrites.
    const TExprNodes first = nodes;
    engine.Parse();
    ASSERT_TRUE(SameNodes(first, engine.Nodes(), where)) << "reparse, " << where << Quoted(text);

    TExprNodes walked;
    // The reference reads through a TTokenReader over the engine's identifiers, so both parsers
    // know the same names and only their reading and tree building can differ.
    reference.Parse(TTokenReader(engine.Idens()), text, walked);
    ASSERT_TRUE(SameNodes(first, walked, where)) << "chain walk, " << where << Quoted(text);
  }

  static std::string Quoted(const std::string& text) { return " in «" + text + "»"; }

  // Only the reference walks the sibling chain; the engine keeps its shortcut, so a mismatch found
  // by Check points at the shortcut or at the engine's own reading.
  void SetUp() override { reference.SetChainWalk(true); }

  TExprParser engine;
  TTreeBuilder reference;
  std::mt19937 random{20240611};
};

TEST_F(ParseProperty, RandomBytes) {
  // Bytes weighted towards those that mean something to the lexer.
  constexpr std::string_view kMeaningful = "()[],;+-*/\\%!?:=<>|&^~'\"#$.e a1_\t\r\n";
  for (int round = 0; round < 1500; ++round) {
    // Lengths run from 0 to 39, so empty text comes up too.
    std::string text(random() % 40, ' ');
    // About one byte in three is any of the 256 values; the rest come from kMeaningful.
    for (char& c : text)
      c = random() % 3 == 0 ? static_cast<char>(random() % 256)
                            : kMeaningful[random() % kMeaningful.size()];
    // This stops the test at the first failing text instead of going on through the rest of the
    // 1500 rounds.
    ASSERT_NO_FATAL_FAILURE(Check(text));
  }
}

TEST_F(ParseProperty, RandomTokenSoups) {
  constexpr std::array<std::string_view, 36> kTokens = {
      "(",   ")",  "[",   "]",      ",",   ";",  "+",   "-",   "*",     "/", "?", ":",
      ":=",  "::", "not", "IsNull", "and", "or", "xor", "End", "a",     "b", "1", "2.5",
      "'x'", "f(", "g[",  "<>",     "=",   "||", "%",   "\\",  "/*c*/", "~", "!", "$1f"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // From 1 to 24 tokens, each followed by a space two times in three, so tokens also run
    // together, for example "a" then "b" reads as "ab".
    const int tokens = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < tokens; ++i) {
      text += kTokens[random() % kTokens.size()];
      if (random() % 3 != 0) text += ' ';
    }
    ASSERT_NO_FATAL_FAILURE(Check(text));
  }
}

// Parse reads names, numbers and operators itself; the reference takes every
// token from the token reader. Texts at the edges of what Parse reads itself.
TEST_F(ParseProperty, OwnReadingMatchesTheTokenReader) {
  // Texts at the edges of exponents, hex and character codes, comments, multi-character operators,
  // word operators, tabs and line ends, and bytes above 127.
  static constexpr const char* kTexts[] = {"1e-5 - 2",
                                           "1e",
                                           "1e-",
                                           "2.5e3e-1",
                                           "$1f + #65",
                                           "$",
                                           ".",
                                           "1..2",
                                           "2/",
                                           "a/b",
                                           "a//c\n+b",
                                           "a/*x*/b",
                                           "a /",
                                           "/",
                                           "{c} a",
                                           "a < b <= c <> d >= e",
                                           "a := b",
                                           "a :: b(1)",
                                           "a::",
                                           "!a != b",
                                           "|",
                                           "a || b |",
                                           "a and not b or c xor d",
                                           "x End y",
                                           "a ; b",
                                           "IsNull a",
                                           "f(1, -2)[3]",
                                           "'s' + \"t\"",
                                           "a\tb\r\nc",
                                           "\xB4\xF3 + 1",
                                           "a \x81 b",
                                           "_x1.y@z + 9",
                                           "1234567890 + 123456789 + $12345678"};
  for (const char* text : kTexts)
    ASSERT_NO_FATAL_FAILURE(Check(text));
}

// Texts that showed faults; each once broke the link guarantee or hung.
TEST_F(ParseProperty, Regressions) {
  // The tree links and the repeat parse are checked as for any generated text, so a return of one
  // of these faults is caught by Check.
  for (const char* text : {"( + ?", "+ ? * a", "( a :: not IsNull ? *", "- ? * ( + ?) * -",
                           "f( + , * ) ? : ;", "1 :: ? * 2", "( - ? : * a + b + c )"})
    ASSERT_NO_FATAL_FAILURE(Check(text));
}

}  // namespace
}  // namespace expr
