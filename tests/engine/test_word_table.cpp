/*
 * Checks the engine's word table, which maps a word to a kind and a code. Lookups trim blanks and
 * ignore ASCII case, and a later registration of a word replaces the earlier one. TWordEngine
 * republishes the protected Idens so the tests can reach the table. FindValue, in contrast, looks
 * up the raw key, which shows that stored keys are upper case. Each stored value holds the kind
 * above bit 24 and the code below it.
 */
#include "engine/word_table.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/expr_parser.h"

namespace expr {
namespace {

// Opens the engine's word table to the tests.
class TWordEngine : public TExprParser {
 public:
  using TExprParser::Idens;
};

// Each test gets a newly built engine, so words added in one test never reach another.
class WordTable : public ::testing::Test {
 protected:
  // "kind,code" of a word.
  std::string Find(std::string_view word) {
    // Starting at -1 shows that FindIden always writes the code: every "0,0" row proves that a
    // miss resets it to 0.
    int32_t code = -1;
    const uint8_t kind = Engine.FindIden(word, code);
    // kind is a uint8_t, so std::to_string prints it as a number, for example "1", and not as a
    // character.
    return std::to_string(kind) + "," + std::to_string(code);
  }

  TWordEngine Engine;
};

TEST_F(WordTable, OperatorWordsAndFunctionNames) {
  struct Row {
    std::string word;
    const char* found;  // "kind,code"
  } rows[] = {
      {"and", "1,29"},
      {"AND", "1,29"},
      {"And", "1,29"},
      {" And", "1,29"},
      {"And\t", "1,29"},
      {"\t and \r\n", "1,29"},
      {"add", "1,1"},
      {"sub", "1,2"},
      {"MUL", "1,3"},
      {"div", "1,4"},
      {"plus", "1,5"},
      {"minus", "1,6"},
      {"mod", "1,7"},
      {"fdiv", "1,8"},
      {"not", "1,9"},
      {"strcat", "1,13"},
      {"assign", "1,14"},
      {"isnull", "1,23"},
      {"or", "1,30"},
      {"xor", "1,31"},
      {"end", "1,32"},
      {"\xB4\xF3\xD3\xDA", "1,17"},
      {"\xD0\xA1\xD3\xDA", "1,18"},
      {"\xB5\xC8\xD3\xDA", "1,19"},
      {"\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA", "1,20"},
      {"\xD0\xA1\xD3\xDA\xB5\xC8\xD3\xDA", "1,21"},
      {"\xB2\xBB\xB5\xC8\xD3\xDA", "1,22"},
      // registered after the operator words, so "ifthen" is a function
      {"IfThen", "3,4"},
      {"ifthen", "3,4"},
      {"if", "3,4"},
      {"now", "3,1"},
      {"Tick", "3,2"},
      {"case", "3,3"},
      {"Switch", "3,3"},
      {"int", "3,5"},
      {"frac", "3,6"},
      {"str", "3,7"},
      {"PI", "3,8"},
      // no word
      {"", "0,0"},
      {"   ", "0,0"},
      {"\t\r\n", "0,0"},
      {std::string("\0\x01 ", 3), "0,0"},
      {"fun1", "0,0"},
      {"an d", "0,0"},
      {"\xB4\xF3", "0,0"},
      {"(", "0,0"},
  };
  // The whitespace rows show trimming at both ends, while "an d" shows that blanks inside a word
  // are kept and make it a different word.
  for (const Row& r : rows)
    EXPECT_EQ(Find(r.word), r.found) << r.word;
}

// Value indexes start at 0, so 32 registered words leave the last index at 31.
TEST_F(WordTable, BuiltTableHoldsThirtyTwoKeys) {
  EXPECT_EQ(Engine.Idens().LastValueIndex(), 31);
}

// A stored key is upper case, so "ADD" is found and "Add" is not. The value packs kind 1 and code
// 1 as (1 << 24) + 1. A miss sets value to 0.
TEST_F(WordTable, FindValueDoesNotNormalise) {
  int32_t value = -1;
  ASSERT_TRUE(Engine.Idens().FindValue("ADD", value));
  EXPECT_EQ(value, (1 << 24) + 1);
  EXPECT_FALSE(Engine.Idens().FindValue("Add", value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(Engine.Idens().FindValue(" ADD", value));
  ASSERT_TRUE(Engine.Idens().FindValue("IFTHEN", value));
  EXPECT_EQ(value, (3 << 24) + 4);
}

// After "pi" is added as an operator, the function PI is replaced. The trimmed " pi " is the same
// key, so no new index is taken. 0xFFFFFF is the largest code that fits below the kind byte, and
// it reads back whole.
TEST_F(WordTable, LaterRegistrationWins) {
  Engine.AddIden("pi", wkOper, 5);
  EXPECT_EQ(Find("PI"), "1,5");
  Engine.AddIden(" pi ", wkOper, 5);  // the same entry again changes nothing
  EXPECT_EQ(Find("pi"), "1,5");
  EXPECT_EQ(Engine.Idens().LastValueIndex(), 31);
  Engine.AddIden(" \t", wkFunc, 9);  // empty after trimming: dropped, no error
  EXPECT_EQ(Engine.Idens().LastValueIndex(), 31);
  Engine.AddIden("Max", wkFunc, 0xFFFFFF);
  EXPECT_EQ(Find("max"), "3,16777215");
}

// OperWords is indexed by operator type. Brackets, separators and prefix markers have an empty
// word, so the parser cannot spell them. OperName only labels a failure.
TEST(OperWords, OnlyTheListedOperatorsHaveWords) {
  const TExprOperType without[] = {otNop,     otLeft,     otRight,    otFunLeft, otNext,
                                   otVarLeft, otGetArray, otVarRight, otPrefix,  otFix};
  for (const TExprOperType op : without)
    EXPECT_EQ(OperWords[op], "") << OperName(op);
  EXPECT_EQ(OperWords[otIfThen], "IfThen");
  EXPECT_EQ(OperWords[otStrAdd], "StrCat");
  EXPECT_EQ(OperWords[otNE], "\xB2\xBB\xB5\xC8\xD3\xDA");
}

}  // namespace
}  // namespace expr
