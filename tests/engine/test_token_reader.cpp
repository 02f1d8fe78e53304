#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/expr_parser.h"
#include "engine/token_reader.h"

namespace expr {
namespace {

// One-line form of a node: what it is, then "pos,len", then its text in
// quotes when it has one. Operators show their name, with "/dt<n>" when they
// carry a data type; data shows its type; runs are "Run".
std::string Describe(const TExprNode& n) {
  std::string s;
  switch (n.Kind) {
    case nkNone:
      s = "Run";
      break;
    case nkIden:
      s = "Iden";
      break;
    case nkComment:
      s = "Comment";
      break;
    case nkOper:
      s = std::string(OperName(n.Oper));
      if (n.DataType != dtNone) s += "/dt" + std::to_string(n.DataType);
      break;
    case nkData: {
      static const char* const kTypes[] = {"dt0", "Var", "Func", "Int", "Int64", "Float", "Str"};
      s = n.DataType < 7 ? kTypes[n.DataType] : "dt?";
      break;
    }
    default:
      s = "Kind" + std::to_string(n.Kind);
  }
  s += " " + std::to_string(n.Pos) + "," + std::to_string(n.Len);
  if (!n.Text.empty()) s += " '" + n.Text.str() + "'";
  return s;
}

// Drives the reader the way the tree builder does and records every call:
// count 2 as "<slot 1> + <slot 0>", count 1 as the slot 0 node, count 0 as "-".
// The text lives in a buffer of its exact size, so that the address sanitizer
// catches a read past its end.
class TokenReader : public ::testing::Test {
 protected:
  std::vector<std::string> ReadAll(std::string_view source) {
    std::unique_ptr<char[]> buffer(new char[source.size() + 1]);
    source.copy(buffer.get(), source.size());
    const std::string_view text(buffer.get(), source.size());
    std::vector<std::string> calls;
    TExprNode slots[2];
    InitNode(slots[0]);
    InitNode(slots[1]);
    Pos = 1;
    while (Pos <= static_cast<int32_t>(text.size())) {
      const int32_t before = Pos;
      const int32_t count = TTokenReader(Parser.Idens()).Read(text, Pos, slots);
      EXPECT_GT(Pos, before);
      EXPECT_LE(Pos, static_cast<int32_t>(text.size()) + 2);
      for (int32_t i = 0; i < count; ++i) {
        const TExprNode& n = slots[count - 1 - i];
        EXPECT_GE(n.Pos, 1);
        EXPECT_LE(static_cast<int64_t>(n.Pos) + n.Len - 1, static_cast<int64_t>(text.size()));
      }
      if (count == 2) {
        calls.push_back(Describe(slots[1]) + " + " + Describe(slots[0]));
        InitNode(slots[1]);
      } else if (count == 1) {
        calls.push_back(Describe(slots[0]));
      } else {
        EXPECT_EQ(count, 0);
        calls.push_back("-");
      }
      LastSlot1 = Describe(slots[1]);
      if (count > 0) InitNode(slots[0]);
    }
    return calls;
  }

  TExprParser Parser;
  int32_t Pos = 0;
  std::string LastSlot1;  // slot 1 after the last call
};

using Calls = std::vector<std::string>;

TEST_F(TokenReader, DefaultText) {
  EXPECT_EQ(ReadAll("abc := fun1(2 + 3, 4 * 5, 6 - 7);"),
            (Calls{"Iden 1,3", "otAssign 5,2", "Iden 8,4", "otLeft 12,1", "Int 13,1", "otAdd 15,1",
                   "Int 17,1", "otNext 18,1", "Int 20,1", "otMul 22,1", "Int 24,1", "otNext 25,1",
                   "Int 27,1", "otSub 29,1", "Int 31,1", "otRight 32,1", "otEnd 33,1"}));
}

TEST_F(TokenReader, Tokens) {
  struct Row {
    std::string text;
    Calls calls;
  } rows[] = {
      // numbers
      {"123456789", {"Int 1,9"}},
      {"1234567890", {"Int64 1,10"}},
      {"$123456789", {"Int64 1,10"}},
      {"1e-5", {"Float 1,4"}},
      {"1E5", {"Int 1,1", "Iden 2,2"}},
      {"1e+5", {"Float 1,2", "otAdd 3,1", "Int 4,1"}},
      {"$FF", {"Int 1,1", "Iden 2,2"}},
      {".5", {"Float 1,2"}},
      // strings
      {"'abc'", {"Str 1,5 'abc'"}},
      {"\"a\"#66'c'", {"Str 1,9 'aBc'"}},
      {"'and'", {"Str 1,5 'and'"}},  // quoted text is never an operator word
      // operators, brackets, two-character operators and their fall-backs
      {"a<=b", {"Iden 1,1", "otLE 2,2", "Iden 4,1"}},
      {"=<", {"otEqual 1,1", "otLess 2,1"}},
      {"!", {"otNot 1,1"}},
      {"a:", {"Iden 1,1", "otFix 2,1"}},
      {"a::b", {"Iden 1,1", "otPrefix 2,2", "Iden 4,1"}},
      {"x||y", {"Iden 1,1", "otStrAdd 2,2", "Iden 4,1"}},
      {"[]?%\\*/",
       {"otVarLeft 1,1", "otVarRight 2,1", "otIfThen 3,1", "otMod 4,1", "otDiv 5,1", "otMul 6,1",
        "otFloatDiv 7,1"}},
      {"1/2", {"Int 1,1", "otFloatDiv 2,1", "Int 3,1"}},
      {"a<>b != c", {"Iden 1,1", "otNE 2,2", "Iden 4,1", "otNE 6,2", "Iden 9,1"}},
      // identifiers
      {"abc.def_1 x@1", {"Iden 1,9", "Iden 11,3"}},
      {"a\xB4\xF3", {"Iden 1,1", "Iden 2,2"}},
      {"\xB4\xF3"
       "a1",
       {"Iden 1,4"}},
      {"\x82\x83 := 2", {"Iden 1,2", "otAssign 4,2", "Int 7,1"}},  // lead bytes from 0x81
      {"\x81\x61 + a", {"Iden 1,2", "otAdd 4,1", "Iden 6,1"}},       // "a" as a trail byte
      {"\x9F@", {"Iden 1,2"}},
      // A lead byte without a trail byte after it is an unrecognised byte.
      {"x \xB4", {"Iden 1,1", "-"}},
      {"\xB4 x", {"Run 1,1 '\xB4'", "Iden 3,1"}},
      {"\xB4+1", {"Run 1,1 '\xB4' + otAdd 2,1", "Int 3,1"}},
      {"a\xB4\x7F\xB4\xF3", {"Iden 1,1", "Run 2,2 '\xB4\x7F' + Iden 4,2"}},
      {"\xB4\x7F\xB4\xF3", {"Run 1,2 '\xB4\x7F' + Iden 3,2"}},
      // white space only, and runs
      {" \t\r\n", {"-"}},
      {"~~a", {"Run 1,2 '~~' + Iden 3,1"}},
      {"~~ a", {"Run 1,2 '~~'", "Iden 4,1"}},
      {"x ~~1.5", {"Iden 1,1", "Run 3,2 '~~' + Float 5,3"}},
      {"a ~", {"Iden 1,1", "-"}},
      {"a~", {"Iden 1,1", "-"}},
      {"&^`}~\x7F\x80\xFF|", {"-"}},
      {"| a", {"Run 1,1 '|'", "Iden 3,1"}},
      {"@a", {"Run 1,1 '@' + Iden 2,1"}},
      {"'", {"-"}},  // a quote as the last byte is unrecognised
      {"a'", {"Iden 1,1", "-"}},
      {"#", {"-"}},
      {"$", {"Int 1,1"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadAll(r.text), r.calls) << r.text;
}

TEST_F(TokenReader, OperatorWords) {
  struct Row {
    std::string text;
    Calls calls;
  } rows[] = {
      {"a and b", {"Iden 1,1", "otAnd 3,3", "Iden 7,1"}},
      {"AND", {"otAnd 1,3"}},
      {"And", {"otAnd 1,3"}},
      {"not Xor Or End", {"otNot 1,3", "otXor 5,3", "otOr 9,2", "otEnd 12,3"}},
      {"IsNull StrCat Assign FDiv",
       {"otIsNull 1,6", "otStrAdd 8,6", "otAssign 15,6", "otFloatDiv 22,4"}},
      {"a \xB4\xF3\xD3\xDA b", {"Iden 1,1", "otGreat 3,4", "Iden 8,1"}},
      {"\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA", {"otGE 1,8"}},
      {"\xB2\xBB\xB5\xC8\xD3\xDA", {"otNE 1,6"}},
      // glued to other characters the word is part of an identifier
      {"a\xB4\xF3\xD3\xDA"
       "b",
       {"Iden 1,1", "Iden 2,5"}},
      {"Andy and_", {"Iden 1,4", "Iden 6,4"}},
      // function names and IfThen stay identifiers
      {"IfThen ifthen if pi", {"Iden 1,6", "Iden 8,6", "Iden 15,2", "Iden 18,2"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadAll(r.text), r.calls) << r.text;
}

TEST_F(TokenReader, OnlyOperatorCodesOneToThirtyTwoBecomeOperators) {
  Parser.AddIden("nada", wkOper, 0);
  Parser.AddIden("far", wkOper, 33);
  Parser.AddIden("semi", wkOper, otEnd);
  Parser.AddIden("fn", wkFunc, otAdd);
  EXPECT_EQ(ReadAll("nada far semi fn"),
            (Calls{"Iden 1,4", "Iden 6,3", "otEnd 10,4", "Iden 15,2"}));
}

TEST_F(TokenReader, Comments) {
  struct Row {
    std::string text;
    Calls calls;
  } rows[] = {
      {"/* c */ 1+2", {"Comment 1,7", "Int 9,1", "otAdd 10,1", "Int 11,1"}},
      {"{ a } 1", {"Comment 1,5", "Int 7,1"}},
      {"// c\n1", {"Comment 1,4", "Int 6,1"}},
      // A comment ending with the CR of CR LF does not count: the next token
      // replaces it in the same call.
      {"// c\r\n1", {"Int 7,1"}},
      {"// c\n\r1", {"Int 7,1"}},    // ends with the LF
      {"// c\r1", {"Comment 1,6"}},  // a lone CR does not end it
      {"// c \n1", {"Int 7,1"}},     // ends with a blank
      // the replacing operator keeps the comment's data type
      {"// c\r\n+1", {"otAdd/dt6 7,1", "Int 8,1"}},
      {"// c\r\nand", {"otAnd 7,3"}},
      // at the end of the text the uncounted comment is returned after all
      {"1 // c\r\n", {"Int 1,1", "Comment 3,5"}},
      {"/* a ", {"Comment 1,5"}},
      {"'abc ", {"Str 1,5 'abc '"}},
      // an unrecognised byte counts the uncounted token and is dropped
      {"// c\r\n~1", {"Comment 1,5", "Int 8,1"}},
      // a run reported with an uncounted token: only slot 0 is taken
      {"~~// c\r\n1", {"Comment 3,5", "Int 9,1"}},
      {"/ 1", {"otFloatDiv 1,1", "Int 3,1"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadAll(r.text), r.calls) << r.text;
}

TEST_F(TokenReader, PositionAfterTheLastCall) {
  ReadAll("1 // c\r\n");
  EXPECT_EQ(Pos, 10);  // length + 2
  ReadAll("a ~");
  EXPECT_EQ(Pos, 5);
  ReadAll("abc");
  EXPECT_EQ(Pos, 4);
}

TEST_F(TokenReader, UnreadRunStaysInSlotOne) {
  EXPECT_EQ(ReadAll("~~// c\r\n"), (Calls{"Comment 3,5", "-"}));
  EXPECT_EQ(LastSlot1, "Run 1,2 '~~'");
}

TEST_F(TokenReader, UncountedTokensEndingInWhiteSpace) {
  struct Row {
    std::string text;
    Calls calls;
  } rows[] = {
      // The operator that replaces the comment keeps its data type.
      {"// c \r\n+1", {"otAdd/dt6 8,1", "Int 9,1"}},
      {"'a \t", {"Str 1,4 'a \t'"}},
      {"{ a \n", {"Comment 1,5"}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadAll(r.text), r.calls) << r.text;
}

TEST_F(TokenReader, EmptyTextReadsNothing) {
  TExprNode slots[2];
  InitNode(slots[0]);
  InitNode(slots[1]);
  int32_t pos = 1;
  EXPECT_EQ(TTokenReader(Parser.Idens()).Read("", pos, slots), 0);
  EXPECT_EQ(pos, 1);
}

// Every byte value at every position of short texts, and random texts built
// from the interesting bytes: the reader always ends, moves forward, stays
// inside the text and reports extents inside it (checked by ReadAll).
TEST_F(TokenReader, AnyBytes) {
  const std::string tails[] = {"", "a", " ", "'", "//", "\r\n", "\xB4"};
  for (int c = 0; c < 256; ++c) {
    for (const std::string& tail : tails) {
      const std::string ch(1, static_cast<char>(c));
      ReadAll(ch + tail);
      ReadAll(tail + ch);
      ReadAll("x" + ch + tail + ch);
    }
  }
  const std::string alphabet = "aZ_0e.$#'\"/{}*-+<>=!:|;()[],\r\n\t ~@\xA0\xB4\xFF\x80";
  std::mt19937 rng(12345);
  for (int i = 0; i < 2000; ++i) {
    std::string text(rng() % 24, ' ');
    for (char& ch : text)
      ch = alphabet[rng() % alphabet.size()];
    ReadAll(text);
  }
}

}  // namespace
}  // namespace expr
