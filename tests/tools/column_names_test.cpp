// Column headers as variables: the name each header binds, the distance that
// makes a name "close", and what the findings of a text gain from the
// columns of a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_engine.h"
#include "tools/column_names.h"

namespace expr {
namespace {

TEST(ColumnNames, AHeaderThatIsNoNameBindsTheNameMadeOfIt) {
  struct Case {
    const char* Header;  // UTF-8
    const char* Name;    // UTF-8; "" binds nothing
  };
  const Case cases[] = {
      // Names stay as they are (blanks around them trimmed).
      {"qty", "qty"},
      {" qty\t", "qty"},
      {"a.b_c@1", "a.b_c@1"},
      {"净额", "净额"},
      {"净额2.x", "净额2.x"},
      {"IfThen", "IfThen"},
      // Characters that cannot be in a name become "_".
      {"unit price", "unit_price"},
      {"net-qty", "net_qty"},
      {"Price (EUR)", "Price__EUR_"},
      {"a::b", "a__b"},
      {"x'y", "x_y"},
      {"%", "_"},
      {"单价 (元)", "单价__元_"},
      // After an ASCII letter a Chinese character cannot stand in a name.
      {"Price单价", "Price__"},
      // A first character that cannot begin a name gets a "_" before it.
      {"2024", "_2024"},
      {"1st", "_1st"},
      {".5", "_.5"},
      {"@x", "_@x"},
      // Operator words, in either language and any case, get a "_" after.
      {"end", "end_"},
      {"End", "End_"},
      {"and", "and_"},
      {"mod", "mod_"},
      {"大于", "大于_"},
      // No name at all.
      {"", ""},
      {"  ", ""},
  };
  TExprParser engine;
  for (const Case& c : cases) {
    const std::string name = ColumnVariableName(engine, Utf8ToCp936(c.Header));
    EXPECT_EQ(Cp936ToUtf8(name), c.Name) << c.Header;
    // Whatever it is made of, the name reads as one name of the language.
    if (!name.empty()) {
      EXPECT_TRUE(ReadsAsName(engine, name)) << c.Header;
    }
  }
}

TEST(ColumnNames, DistanceCountsEditsOfCharactersCaseAside) {
  struct Case {
    const char* A;  // UTF-8
    const char* B;
    size_t Distance;
  };
  const Case cases[] = {
      {"qty", "qty", 0},     {"qty", "QTY", 0}, {"qty", "qtty", 1},  {"qyt", "qty", 1},
      {"price", "prcie", 1}, {"abc", "", 3},    {"", "", 0},         {"kitten", "sitting", 3},
      {"ca", "abc", 3},      {"净额", "净", 1}, {"数量", "量数", 1}, {"单价", "单位", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameDistance(Utf8ToCp936(c.A), Utf8ToCp936(c.B)), c.Distance) << c.A << " " << c.B;
    EXPECT_EQ(NameDistance(Utf8ToCp936(c.B), Utf8ToCp936(c.A)), c.Distance) << c.B << " " << c.A;
  }
}

// The findings of `text` over a table of the columns `headers` (UTF-8), as
// exprcalc reports them: one "position:length message" a line.
std::string Findings(const std::vector<const char*>& headers, const char* text) {
  TExprParser engine;
  std::vector<TColumnName> columns;
  for (const char* header : headers) {
    const std::string written = Utf8ToCp936(header);
    const std::string name = ColumnVariableName(engine, written);
    engine.SetVar(name, Variant());
    columns.push_back({written, name});
  }
  engine.SetTextUtf8(text);
  engine.Parse();
  std::vector<TDiagnostic> found = engine.Diagnose();
  SuggestColumns(engine, columns, found);
  std::string out;
  for (const TDiagnostic& finding : found)
    out += std::to_string(finding.Position) + ":" + std::to_string(finding.Length) + " " +
           Cp936ToUtf8(finding.Message) + "\n";
  return out;
}

TEST(ColumnNames, FindingsNameTheColumnsATextMayHaveMeant) {
  struct Case {
    std::vector<const char*> Headers;
    const char* Text;
    const char* Findings;
  };
  const Case cases[] = {
      // A slip of the keyboard: one edit in a short name, two in a longer.
      {{"price", "qty"},
       "price * qtty",
       "9:4 \"qtty\" is neither a variable nor a function; it reads as empty; did you mean qty?\n"},
      {{"unit price", "qty"},
       "unit_prcie * qty",
       "1:10 \"unit_prcie\" is neither a variable nor a function; it reads as empty; did you mean "
       "unit_price (the column \"unit price\")?\n"},
      {{"sales 2024", "sales 2023", "cost"},
       "sales_2025 - cost",
       "1:10 \"sales_2025\" is neither a variable nor a function; it reads as empty; did you mean "
       "sales_2024 (the column \"sales 2024\") or sales_2023 (the column \"sales 2023\")?\n"},
      {{"数量"},
       "数良 * 2",
       "1:4 \"数良\" is neither a variable nor a function; it reads as empty; did you mean "
       "数量?\n"},
      // Too far, or a name of one character: nothing is suggested.
      {{"a", "qty"},
       "b + total",
       "1:1 \"b\" is neither a variable nor a function; it reads as empty\n"
       "5:5 \"total\" is neither a variable nor a function; it reads as empty\n"},
      // A header spelled as written names its column at the first finding it
      // touches: the text reads net - qty, unit and price apart.
      {{"net-qty", "price"},
       "net-qty * price",
       "1:3 \"net\" is neither a variable nor a function; it reads as empty; did you mean net_qty "
       "(the column \"net-qty\")?\n"
       "5:3 \"qty\" is neither a variable nor a function; it reads as empty\n"},
      {{"unit price", "qty"},
       "qty * Unit Price",
       "12:5 Expected an operator before \"Price\"; the values on either side are not joined; did "
       "you mean unit_price (the column \"unit price\")?\n"
       "12:5 \"Price\" is neither a variable nor a function; it reads as empty\n"},
      {{"end", "a"},
       "end * 2",
       "5:3 The text ends at \"end\"; \"* 2\" after it is ignored; did you mean end_ (the column "
       "\"end\")?\n"},
      {{"end", "a"},
       "a * end",
       "3:1 Expected an operand after \"*\"; it is dropped; did you mean end_ (the column "
       "\"end\")?\n"},
      // Where no finding touches it, the header gets a finding of its own:
      // "end" alone ends the text at once, and x-y is x - y, both columns.
      {{"end"}, "end", "1:3 \"end\" here is not the column \"end\", whose name is end_\n"},
      {{"END", "a"}, "a end", "3:3 \"END\" here is not the column \"END\", whose name is END_\n"},
      {{"x-y", "x", "y"}, "x-y", "1:3 \"x-y\" here is not the column \"x-y\", whose name is x_y\n"},
      // Another operator word is that operator where it reads as one, and
      // names its column where it does not.
      {{"大于", "b"},
       "b 大于 1 or 大于 > 1",
       "13:4 Expected an operand before \"大于\"; \"or\" is dropped; did you mean 大于_ (the "
       "column \"大于\")?\n"
       "18:1 Expected an operand before \">\"; \"大于\" is dropped\n"},
      {{"and", "a"}, "a and 1", ""},
      // Only where it reads as names and operators: not in a string or a
      // comment, not as a part of a longer name, not spaced otherwise.
      {{"x-y", "x", "y", "yz"}, "'x-y' || {x-y} x - y", ""},
      {{"x-y", "x", "yz"}, "x-yz", ""},
      {{"end", "end2"}, "end2 + 1", ""},
      {{"大于", "b"}, "大于_ + b", ""},
      // Bound names read as written: no findings.
      {{"unit price", "net-qty", "end", "2024"}, "unit_price * net_qty + end_ - _2024", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Findings(c.Headers, c.Text), c.Findings) << c.Text;
}

}  // namespace
}  // namespace expr
