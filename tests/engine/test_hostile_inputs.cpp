// Hostile texts: huge, deeply nested, long chains, many arguments, every byte
// value, unclosed comments and strings. Each must parse into a sound node array
// (the same checks the fuzz targets make) and evaluate, with and without
// constant merging, to its value or to one of the system's own errors. The
// running time stays linear in the text; the suite runs these under the
// sanitizers too, so a slip shows there as a hang or a report.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/variant.h"
#include "engine/expr_parser.h"
#include "tests/support/error_kinds.h"
#include "tests/support/node_array_checks.h"

namespace expr {
namespace {

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

class HostileInput : public ::testing::Test {
 protected:
  // Parses the text, checks the node array, then evaluates without and with
  // merging. Returns both outcomes as "<kind> <text>" or "error: <message>",
  // joined by " | ".
  std::string Run(const std::string& text) {
    engine_.SetText(text);
    const int32_t count = engine_.Parse();
    const std::string fault = checks::CheckParsedNodes(engine_.Nodes(), count, text.empty());
    EXPECT_EQ(fault, "") << "text of " << text.size() << " bytes starting " << Head(text);
    const std::string plain = Evaluate(false);
    return plain + " | " + Evaluate(true);
  }

  static std::string Head(std::string_view text) {
    return "\"" + std::string(text.substr(0, 24)) + "\"";
  }

  // An outcome that is the value itself or the nesting error.
  static bool ValueOrTooDeep(const std::string& outcome, const std::string& value) {
    return outcome == value || checks::IsDepthErrorMessage(outcome);
  }

  std::string Evaluate(bool merge) {
    try {
      if (merge) engine_.MergeConst();
      Variant result;
      engine_.Calc(result);
      std::string out = VarKindName(result.Kind());
      if (!result.IsEmpty()) out += " " + result.AsString();
      return out;
    } catch (const EVariantError& e) {
      EXPECT_TRUE(checks::IsVariantErrorMessage(e.Message())) << e.Message();
      return "error: " + e.Message();
    }
  }

  // Splits "plain | merged" and checks each half.
  static void ExpectEach(const std::string& both, const std::string& value) {
    const size_t cut = both.find(" | ");
    ASSERT_NE(cut, std::string::npos) << both;
    EXPECT_TRUE(ValueOrTooDeep(both.substr(0, cut), value)) << both;
    EXPECT_TRUE(ValueOrTooDeep(both.substr(cut + 3), value)) << both;
  }

  TExprParser engine_;
};

TEST_F(HostileInput, TenMegabyteText) {
  // Lines of every kind of token, padded with a long comment, 10 MB in all.
  const std::string line = "x := x + 1, s := 'ab''c' || #65, y := (x * 2 - 3) / 4, " +
                           ("{" + std::string(900, 'c') + "}\r\n");
  const std::string text = Repeat(line, 10 * 1024 * 1024 / line.size() + 1);
  ASSERT_GE(text.size(), 10u * 1024 * 1024);
  engine_.SetVar("x", Variant::FromInt(0));
  // One top-level sequence of three items a line, evaluated once before and
  // once after merging; the last item is y := (x * 2 - 3) / 4. A sequence
  // may be cut to its first 201 items (67 lines) or evaluated whole.
  const auto outcome = [](int64_t lines) {
    return "Double " + Variant::FromDouble((lines * 2.0 - 3) / 4).AsString() + " | Double " +
           Variant::FromDouble((lines * 4.0 - 3) / 4).AsString();
  };
  const std::string both = Run(text);
  const int64_t lines = static_cast<int64_t>(text.size() / line.size());
  EXPECT_TRUE(both == outcome(67) || both == outcome(lines)) << both;
}

TEST_F(HostileInput, HundredThousandNestedBrackets) {
  ExpectEach(Run(Repeat("(", 100000) + "1" + Repeat(")", 100000)), "Integer 1");
  // Unclosed: the end of the text closes them.
  ExpectEach(Run(Repeat("(", 100000) + "1"), "Integer 1");
  // Only closers: nothing to evaluate.
  EXPECT_EQ(Run("1" + Repeat(")", 100000)), "Integer 1 | Integer 1");
  ExpectEach(Run(Repeat("[", 100000) + "1"), "Empty");
  ExpectEach(Run(Repeat("f(", 100000) + "1"), "Empty");
}

TEST_F(HostileInput, HundredThousandPrefixSigns) {
  ExpectEach(Run(Repeat("-", 100000) + "7"), "Integer 7");
  ExpectEach(Run(Repeat("- ", 99999) + "7"), "Integer -7");
  ExpectEach(Run(Repeat("!", 100000) + "0"), "Byte 0");
  ExpectEach(Run(Repeat("+", 100000) + "-7"), "Integer 7");
}

TEST_F(HostileInput, LongFlatChains) {
  // One operator: a single flat node, whose children evaluation takes all or
  // only the first 201 of.
  const std::string total = Run("1" + Repeat(" + 1", 199999));
  EXPECT_TRUE(total == "Integer 201 | Integer 201" || total == "Integer 200000 | Integer 200000")
      << total;
  // Joining must not copy what is joined so far for every further term.
  const std::string joined = Run("'a'" + Repeat(" || 'a'", 99999));
  const auto all = [](size_t n) {
    return "String " + std::string(n, 'a') + " | String " + std::string(n, 'a');
  };
  EXPECT_TRUE(joined == all(201) || joined == all(100000)) << joined.substr(0, 40);
}

TEST_F(HostileInput, MillionTermMixedChain) {
  // Mixed operators nest one level at each change between "+" and "-", far
  // deeper than evaluation goes. Merging folds from the leaves up and so
  // reaches the value; the reference sums the products and quotients.
  std::string mixed = "1";
  int64_t sum = 0, term = 1;
  char pending = '+';  // the sign of the term being built
  static constexpr std::string_view kOps[] = {" - ", " + ", " - ", " * ", " + ", " \\ "};
  for (int i = 1; i < 1000000; ++i) {
    const std::string_view op = kOps[i % 6];
    const int digit = 1 + i % 9;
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
  const std::string both = Run(mixed);
  const size_t cut = both.find(" | ");
  EXPECT_TRUE(ValueOrTooDeep(both.substr(0, cut), "Integer " + std::to_string(sum))) << both;
  EXPECT_TRUE(ValueOrTooDeep(both.substr(cut + 3), "Integer " + std::to_string(sum))) << both;
}

TEST_F(HostileInput, HundredThousandArguments) {
  // Only the first 201 arguments are collected; "if" uses the first two.
  EXPECT_EQ(Run("if(1, 2" + Repeat(", 3", 99998) + ")"), "Integer 2 | Integer 2");
  EXPECT_EQ(Run("fun1(" + Repeat("1, ", 99999) + "1)"), "Empty | Empty");
  // A top-level sequence of as many items: the value of the last item
  // evaluated, item 201 or the last one.
  EXPECT_EQ(Run(Repeat("1, ", 200) + Repeat("2, ", 99799) + "2"), "Integer 2 | Integer 2");
}

TEST_F(HostileInput, EveryByteAloneAndRepeated) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (size_t times : {size_t{1}, size_t{2}, size_t{3}, size_t{10000}}) {
      SCOPED_TRACE("byte " + std::to_string(b) + " x " + std::to_string(times));
      Run(std::string(times, c));  // Run checks the array and the errors
    }
  }
}

TEST_F(HostileInput, UnclosedCommentsAndStringsOfOneMegabyte) {
  const std::string body(1024 * 1024, 'z');
  for (std::string_view opener : {"/*", "{", "//"}) {
    SCOPED_TRACE(opener);
    EXPECT_EQ(Run("7 + " + std::string(opener) + body), "Integer 7 | Integer 7");
    EXPECT_EQ(Run(std::string(opener) + body), "Empty | Empty");
  }
  for (std::string_view quote : {"'", "\""}) {
    SCOPED_TRACE(quote);
    EXPECT_EQ(Run(std::string(quote) + body), "String " + body + " | String " + body);
  }
  // An odd run of quotes: each pair after the first quote is one doubled
  // quote, and the last quote, alone at the end, starts no segment.
  const std::string quotes(512 * 1024, '\'');
  EXPECT_EQ(Run("'" + quotes + quotes), "String " + quotes + " | String " + quotes);
  const std::string codes = Repeat("#65", 350000);
  EXPECT_EQ(Run(codes),
            "String " + std::string(350000, 'A') + " | String " + std::string(350000, 'A'));
}

}  // namespace
}  // namespace expr
