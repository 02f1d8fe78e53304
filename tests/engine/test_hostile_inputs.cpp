// Hostile texts: huge, deeply nested, long chains, many arguments, many
// variables, every byte value, unclosed comments and strings. Each must parse
// into a sound node array (the same checks the fuzz targets make) and give one
// answer on every path, with and without constant merging. The running time
// stays linear in the text; the suite runs these under the sanitizers too, so
// a slip shows there as a hang or a report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/variant.h"
#include "engine/expr_parser.h"
#include "tests/support/error_kinds.h"
#include "tests/support/every_path.h"
#include "tests/support/node_array_checks.h"

namespace expr {
namespace {

using test::Describe;

// The sizes of this file, a tenth as large under the address sanitizer
// (test::kSizeDivisor).
constexpr size_t kTenMegabytes = (size_t{10} << 20) / test::kSizeDivisor;
constexpr size_t kMillion = 1000000 / test::kSizeDivisor;
constexpr size_t kDeep = 100000 / test::kSizeDivisor;

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

std::string Nested(size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close = ")") {
  return Repeat(open, depth) + std::string(inner) + Repeat(close, depth);
}

// The answer of every path, after checking the node array of the first parse.
std::string Answer(const std::string& text, test::TEveryPath options = {}) {
  options.AfterParse = [&text](const TExprParser& engine, int32_t parsed) {
    EXPECT_EQ(checks::CheckParsedNodes(engine.Nodes(), parsed, text.empty()), "")
        << "text of " << text.size() << " bytes starting \"" << text.substr(0, 24) << "\"";
  };
  const test::TPathAnswer answer = test::RunEveryPath(text, options);
  for (const std::string& run : answer.Runs) {
    if (run.starts_with("error: ")) {
      EXPECT_TRUE(checks::IsVariantErrorMessage(run.substr(7))) << run;
    }
  }
  return answer.Text();
}

std::string Double(double value) {
  return Describe(Variant::FromDouble(value));
}

TEST(HostileInput, TenMegabyteTexts) {
  // Lines of every kind of token, padded with a long comment, 10 MB in all:
  // one top-level sequence of three items a line, the last y := (x * 2 - 3) / 4.
  const std::string line = "x := x + 1, s := 'ab''c' || #65, y := (x * 2 - 3) / 4, " +
                           ("{" + std::string(900, 'c') + "}\r\n");
  const std::string text = Repeat(line, kTenMegabytes / line.size() + 1);
  ASSERT_GE(text.size(), kTenMegabytes);
  const double lines = static_cast<double>(text.size() / line.size());
  const test::TEveryPath startAtZero{.Setup = test::SetVars({{"x", Variant::FromInt(0)}})};
  EXPECT_EQ(Answer(text, startAtZero), Double((lines * 2 - 3) / 4) + " | " +
                                        Double((lines * 4 - 3) / 4) + " | " +
                                        Double((lines * 6 - 3) / 4));

  // A sum whose operators change at every term, 10 MB: a tree about a million
  // levels deep. The reference adds in the same order.
  const test::TEveryPath vars{.Setup = test::SetVars({{"a", Variant::FromDouble(1.25)},
                                                      {"b", Variant::FromDouble(0.5)},
                                                      {"c", Variant::FromDouble(2)},
                                                      {"d", Variant::FromDouble(0.25)}})};
  const std::string group = "+a+1.5-b*2.5+c+3.5-d*4.5";
  const size_t groups = kTenMegabytes / group.size() + 1;
  double sum = 0;
  for (size_t i = 0; i < groups; ++i) {
    sum += 1.25;
    sum += 1.5;
    sum -= 0.5 * 2.5;
    sum += 2;
    sum += 3.5;
    sum -= 0.25 * 4.5;
  }
  EXPECT_EQ(Answer("0" + Repeat(group, groups), vars), Double(sum));
}

TEST(HostileInput, MillionTermMixedChain) {
  // Mixed operators nest one level at each change between "+" and "-"; the
  // reference sums the products and quotients.
  std::string mixed = "1";
  int64_t sum = 0, term = 1;
  char pending = '+';  // the sign of the term being built
  static constexpr std::string_view kOps[] = {" - ", " + ", " - ", " * ", " + ", " \\ "};
  for (size_t i = 1; i < kMillion; ++i) {
    const std::string_view op = kOps[i % 6];
    const int digit = 1 + static_cast<int>(i % 9);
    mixed += op;
    mixed += static_cast<char>('0' + digit);
    if (op == " * " || op == " \\ ") {
      term = op == " * " ? term * digit : term / digit;
    } else {
      sum += pending == '+' ? term : -term;
      pending = op[1];
      term = digit;
    }
  }
  sum += pending == '+' ? term : -term;
  EXPECT_EQ(Answer(mixed), "Integer " + std::to_string(sum));
}

TEST(HostileInput, HundredThousandLevelsOfNesting) {
  const struct {
    std::string Text;
    const char* Expected;
  } cases[] = {
      {Nested(kDeep, "(", "1"), "Integer 1"},
      {Repeat("(", kDeep) + "1", "Integer 1"},  // the end of the text closes them
      {"1" + Repeat(")", kDeep), "Integer 1"},  // only closers: nothing more to do
      {Repeat("[", kDeep) + "1", "Empty"},
      {Repeat("f(", kDeep) + "1", "Empty"},
      {Repeat("-", kDeep) + "7", "Integer 7"},
      {Repeat("- ", kDeep - 1) + "7", "Integer -7"},
      {Repeat("!", kDeep) + "0", "Byte 0"},
      {Repeat("not ", kDeep - 1) + "0", "Byte 1"},
      {Repeat("+", kDeep) + "-7", "Integer 7"},
      {Nested(kDeep, "int(", "7.5"), "Double 7"},
      {Nested(kDeep, "if(1, ", "7"), "Integer 7"},
      {Nested(kDeep, "(1 ? ", "7 : 0"), "Integer 7"},
      {Nested(kDeep, "(0 ? 1 : ", "7"), "Integer 7"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(Answer(row.Text), row.Expected) << row.Text.substr(0, 24);
}

TEST(HostileInput, LongFlatChains) {
  // One operator: a single flat node whose children are all taken.
  EXPECT_EQ(Answer("1" + Repeat(" + 1", 2 * kDeep - 1)), "Integer " + std::to_string(2 * kDeep));
  // Joining must not copy what is joined so far for every further term.
  EXPECT_EQ(Answer("'a'" + Repeat(" || 'a'", kDeep - 1)), "String " + std::string(kDeep, 'a'));
  // Joined through a nested chain, merged as a whole: linear too.
  EXPECT_EQ(Answer("''" + Repeat("||1+'a'", kDeep / 2)), "String " + Repeat("1a", kDeep / 2));
}

TEST(HostileInput, ConditionalsInSequence) {
  // Every conditional's arms join at one step: the program is made in one
  // pass however many there are, on the second run and later ones.
  const auto setup = [](TExprParser& engine) {
    engine.SetVar("a", Variant::FromDouble(1.5));
    engine.SetVar("b", Variant::FromDouble(2));
  };
  const size_t copies = kDeep / 2;
  EXPECT_EQ(Answer("0" + Repeat("+(a<b?a:b)", copies), {.Setup = setup}),
            Double(1.5 * static_cast<double>(copies)));
  EXPECT_EQ(Answer("0" + Repeat("+(a>b?1:a<b?2:3)", copies), {.Setup = setup}),
            "Integer " + std::to_string(2 * copies));
}

TEST(HostileInput, HundredThousandArguments) {
  // Every argument reaches the function; "if" evaluates the first two.
  EXPECT_EQ(Answer("if(1, 2" + Repeat(", 3", kDeep - 2) + ")"), "Integer 2");
  EXPECT_EQ(Answer("fun1(" + Repeat("1, ", kDeep - 1) + "1)"), "Empty");
  EXPECT_EQ(Answer("case(" + Repeat("0 : 1, ", kDeep - 1) + "2)"), "Integer 2");
  // A top-level sequence of as many items: the value of the last one.
  EXPECT_EQ(Answer(Repeat("1, ", 200) + Repeat("2, ", kDeep - 201) + "3"), "Integer 3");
}

TEST(HostileInput, HundredThousandVariables) {
  // Names of several spellings, many alike but for a few bytes inside: set
  // in one text, then all read back, in linear time.
  static constexpr std::string_view kSpellings[] = {"item_%_price", "X%Y", "_%", "v.%.total",
                                                    "\xCA\xFD\xC1\xBF%"};
  const auto name = [](size_t i) {
    std::string spelling(kSpellings[i % std::size(kSpellings)]);
    spelling.replace(spelling.find('%'), 1, std::to_string(i));
    return spelling;
  };
  constexpr size_t kNames = kDeep;
  std::string set;
  std::string read = "0";
  for (size_t i = 0; i < kNames; ++i) {
    set += name(i) + " := " + std::to_string(i) + ", ";
    read += " + " + name(i);
  }
  const int64_t sum = static_cast<int64_t>(kNames * (kNames - 1) / 2);
  EXPECT_EQ(Answer(set + read), (sum > INT32_MAX ? "Int64 " : "Integer ") + std::to_string(sum));
}

TEST(HostileInput, EveryByteAloneAndRepeated) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (size_t times : {size_t{1}, size_t{2}, size_t{3}, size_t{10000}}) {
      const std::string answer = Answer(std::string(times, c));
      EXPECT_FALSE(answer.starts_with("paths disagree")) << answer;
    }
  }
}

TEST(HostileInput, UnclosedCommentsAndStringsOfOneMegabyte) {
  const std::string body(1024 * 1024, 'z');
  for (std::string_view opener : {"/*", "{", "//"}) {
    SCOPED_TRACE(opener);
    EXPECT_EQ(Answer("7 + " + std::string(opener) + body), "Integer 7");
    EXPECT_EQ(Answer(std::string(opener) + body), "Empty");
  }
  for (std::string_view quote : {"'", "\""}) {
    SCOPED_TRACE(quote);
    EXPECT_EQ(Answer(std::string(quote) + body), "String " + body);
  }
  // An odd run of quotes: each pair after the first quote is one doubled
  // quote, and the last quote, alone at the end, starts no segment.
  const std::string quotes(512 * 1024, '\'');
  EXPECT_EQ(Answer("'" + quotes + quotes), "String " + quotes);
  EXPECT_EQ(Answer(Repeat("#65", 350000)), "String " + std::string(350000, 'A'));
}

}  // namespace
}  // namespace expr
