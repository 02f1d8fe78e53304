// CalcColumns against SetVar and Calc row by row: the same values (to the
// bit), the same error at the same row with the rows before it written, and
// the same variables afterwards, for texts inside and outside the part of
// the language that is computed a block of rows at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "engine/native_code.h"
#include "eval_test_util.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;

// 700 rows: more than two blocks. b is 0 on some rows, big overflows a
// product on one row, odd holds a NaN on one row.
struct TData {
  static constexpr size_t kRows = 700;
  std::vector<double> A, B, C, Big, Odd;
  TData() {
    for (size_t i = 0; i < kRows; ++i) {
      A.push_back(static_cast<double>(i % 17) - 8 + 0.25 * static_cast<double>(i % 3));
      B.push_back(static_cast<double>(i % 11) - 5);
      C.push_back(static_cast<double>(i) * 0.001);
      Big.push_back(i == 613 ? 1e300 : static_cast<double>(i));
      Odd.push_back(i == 555 ? std::nan("") : 1.0);
    }
  }
  std::vector<TColumn> Columns() const {
    return {{"a", A.data()},
            {"b", B.data()},
            {"C", C.data()},
            {"big", Big.data()},
            {"odd", Odd.data()}};
  }
};

const TData& Data() {
  static const TData data;
  return data;
}

// The variables every engine starts with, and a function of its own.
void SetUp(TExprParser& engine) {
  engine.SetVar("rate", Variant::FromDouble(0.5));
  engine.SetVar("n", Variant::FromInt(3));
  engine.SetVar("s", Variant::FromString("text"));
  engine.AddFunction(
      "twice", 1, [](double x) { return 2 * x; }, ffPure);
  engine.AddFunction("halfimpure", 1, [](double x) { return x / 2; });
}

// What a run gave: the rows written, "error at row R: message" or "done",
// and the variables a, x and rate afterwards.
struct TOutcome {
  std::vector<double> Rows;
  std::string End;
};

TOutcome Outcome(const std::vector<double>& out, size_t upTo, const std::string& end,
                 TExprParser& engine) {
  TOutcome outcome{std::vector<double>(out.begin(), out.begin() + static_cast<ptrdiff_t>(upTo)),
                   end};
  for (const char* name : {"a", "x", "rate"})
    outcome.End += "; " + std::string(name) + " = " + DescribeVar(engine, name);
  return outcome;
}

// The first difference, "" when there is none; values compare to the bit.
std::string Difference(const TOutcome& got, const TOutcome& expected) {
  if (got.End != expected.End) return "got " + got.End + "\nexpected " + expected.End;
  for (size_t i = 0; i < got.Rows.size(); ++i) {
    if (std::bit_cast<uint64_t>(got.Rows[i]) != std::bit_cast<uint64_t>(expected.Rows[i]))
      return "row " + std::to_string(i) + ": got " + std::to_string(got.Rows[i]) + ", expected " +
             std::to_string(expected.Rows[i]);
  }
  return "";
}

// The engine set up, with the text parsed and, when asked, merged.
void Load(TExprParser& engine, const std::string& text, bool merge) {
  SetUp(engine);
  engine.SetText(text);
  engine.Parse();
  if (merge) engine.MergeConst();
}

TOutcome ByColumns(const std::string& text, bool merge, bool vectors = true) {
  TExprParser engine;
  Load(engine, text, merge);
  engine.SetCalcOptions({.ColumnVectors = vectors});
  std::vector<double> out(TData::kRows, -1.0);
  const std::vector<TColumn> columns = Data().Columns();
  try {  // the texts include unknown names: compared with Calc, which reads any text
    engine.CalcColumns(columns, TData::kRows, out.data(), TNameCheck::Lenient);
  } catch (const EExprRowError& e) {
    return Outcome(out, e.Row(), "error at row " + std::to_string(e.Row()) + ": " + e.Message(),
                   engine);
  }
  return Outcome(out, TData::kRows, "done", engine);
}

// The engine's text over `rows` rows of the columns, one Calc a row with the
// columns' values set as variables.
TOutcome RowByRow(TExprParser& engine, const std::vector<TColumn>& columns, size_t rows) {
  std::vector<double> out(rows, -1.0);
  Variant result;
  for (size_t row = 0; row < rows; ++row) {
    for (const TColumn& column : columns)
      engine.SetVar(column.Name, Variant::FromDouble(column.Values[row]));
    try {
      engine.Calc(result);
      out[row] = result.AsDouble();
    } catch (const Exception& e) {
      return Outcome(out, row, "error at row " + std::to_string(row) + ": " + e.Message(), engine);
    }
  }
  return Outcome(out, rows, "done", engine);
}

TOutcome ByRows(const std::string& text, bool merge) {
  TExprParser engine;
  Load(engine, text, merge);
  return RowByRow(engine, Data().Columns(), TData::kRows);
}

TEST(Columns, SameAsRowByRow) {
  AddExprLibrary(MathLibrary());
  const char* const texts[] = {
      // Computed a block at a time.
      "a * b * (1 - C)",
      "a + 1",
      "2 * a - b / 4 + 0.5",
      "(a + 1) * (b - 2) / (c + 3)",
      "a + b + c + 1 + 2",
      "3 * 4 + a",
      "2147483647 + 1 + a",
      "rate * a + n",
      "n * n + a",
      "a > b",
      "a <= b",
      "a = b",
      "a <> 0",
      "-a",
      "+a",
      "-(a - b)",
      "a >= 0 ? a : -a",
      "a < b ? 1 : 2.5",
      "a < b ? 1 : n",
      "(a < b ? 1 : 2.5) * a",
      "1 ? a : s",
      "twice(a) + sqrt(C)",
      "pow(a, 2) + abs(b)",
      "atan2(a, b)",
      "n",
      "42",
      "",
      "((a))",
      // Integer kinds as Calc keeps them: a truth value times an Integer is
      // an Integer, checked to stay within 32 bits.
      "(a > b) * 2 + n",
      "(a > b) * 2000000000 + (b > 0) * 2000000000",
      "(a > 0) * -0.0 + n",
      "int(a) + b",
      "int(big) * 2",
      "a * n - n",
      // Conditionals: nested, over an Integer condition, with a constant
      // condition, with an arm that fails only in rows that do not take it.
      "a > 0 ? (b > 0 ? 1.5 : b) : C",
      "n > 2 ? a : b",
      "2 > 1 ? a : a / 0",
      "b <> 0 ? a / b : 0",
      "a > 0 ? sqrt(a) : 0",
      "a > 0 ? n : 2",
      "a > 0 ? a : 0",
      "-(a > 0 ? a : 0)",
      "+(a > 0 ? 0 : a)",
      "(a > 0 ? a : 0) * 2",
      "(a > 0 ? a : 0) * 1.5 - (b > 0 ? 1 : b)",
      "(b > 0 ? b - 1 : 0) / (a > 0 ? 0 : 2)",
      "int(a > 0 ? a : 2) + sqrt(a > 0 ? 4 : C)",
      "a > 0 ? (b > 0 ? b : 1) : (b > 2 ? 2 : C)",
      "a > b ? a : b, C",
      "pow(a, b) + max(a, b)",
      "twice(twice(a)) > 4 ? twice(C) : -twice(b)",
      // A value that is not finite, passed on by some steps and stopped by
      // others (an overflow at big's row 613).
      "big * big > 0",
      "-(big * big) <= 0",
      "int(big * big) = 0",
      "1 / (big * big)",
      "big * big * 0",
      "big * big, a",
      "a > 0 ? big * big : 1",
      "(a > 0 ? big * big : 1) > 0",
      "(a > 100 ? big * big : 1) > 0",
      "atan(big * big)",
      "odd + 1 > 0",
      // Raising at some row.
      "a / b",
      "big * big",
      "sqrt(a)",
      "odd * 2",
      "odd > 0",
      "odd = 1",
      "-odd < 0",
      "(a > 0 ? odd : 2) = 1",
      "odd",
      "-odd",
      "twice(odd) > 1",
      "log(b + 5)",
      // Left to the exact path.
      "(a > b) + (b > C)",
      "x := a * 2",
      "x := x + 1, a",
      "a * 2, b",
      "int(a) + frac(b)",
      "halfimpure(a)",
      "a || ''",
      "a || 'x'",
      "s",
      "unknown + a",
      "a \\ 2",
      "1 \\ 0 + a",
      "twice()",
      "min(a, b, C)",
      "a > 0 and b > 0",
      "0.5 ? a : b",
  };
  for (const char* text : texts) {
    for (const bool merge : {false, true}) {
      const TOutcome rows = ByRows(text, merge);
      for (const bool vectors : {true, false}) {
        EXPECT_EQ(Difference(ByColumns(text, merge, vectors), rows), "")
            << text << (merge ? "  (merged)" : "") << (vectors ? "" : "  (no vector code)");
      }
    }
  }
  RemoveExprLibrary(MathLibrary());
}

// A chain of many distinct constants, below and above the count the block
// program keeps a buffer for (beyond it the rows run one by one).
TEST(Columns, ManyConstantsGiveWhatRowsGive) {
  for (const int terms : {1000, 1100}) {
    std::string text = "a * 0.5";
    for (int k = 1; k <= terms; ++k)
      text += (k % 2 != 0 ? " + " : " - b * ") + std::to_string(k) + ".25";
    for (const bool merge : {false, true}) {
      EXPECT_EQ(Difference(ByColumns(text, merge), ByRows(text, merge)), "")
          << terms << " terms" << (merge ? "  (merged)" : "");
    }
  }
}

TEST(Columns, ErrorsNameTheRowAndKeepTheCause) {
  TExprParser engine;
  engine.SetText("10 / d");
  engine.Parse();
  const std::vector<double> d = {1, 2, 4, 0, 5};
  const TColumn columns[] = {{"d", d.data()}};
  std::vector<double> out(5, -1);
  try {
    engine.CalcColumns(columns, 5, out.data());
    FAIL() << "no error";
  } catch (const EExprRowError& e) {
    EXPECT_EQ(e.Row(), 3u);
    EXPECT_EQ(e.Message(), "Division by zero");
    EXPECT_EQ(e.Position(), 4);  // the "/"
    EXPECT_EQ(e.Length(), 1);
    EXPECT_EQ(e.MessageUtf8(), "Division by zero");
    EXPECT_THROW(std::rethrow_exception(e.Cause()), EVariantError);
  }
  EXPECT_EQ(out, (std::vector<double>{10, 5, 2.5, -1, -1}));
  EXPECT_EQ(DescribeVar(engine, "d"), "Double 0");  // as the failing row set it

  const TColumn noValues[] = {{"d", nullptr}};
  EXPECT_THROW(engine.CalcColumns(noValues, 1, out.data()), Exception);
  EXPECT_THROW(engine.CalcColumns(columns, 1, nullptr), Exception);
  const TColumn noName[] = {{" ", d.data()}};
  EXPECT_THROW(engine.CalcColumns(noName, 1, out.data()), EHashInvalidKeyError);
  engine.CalcColumns(noValues, 0, nullptr);  // no rows: nothing to read or write
}

// By default a text must read as written, the columns' names counting as
// known: a mistyped column name or a skipped operator raises before any row,
// leaving the output and the variables untouched. Lenient evaluates it as
// Calc would.
TEST(Columns, StrictNamesRefuseATextBeforeAnyRow) {
  struct Case {
    const char* Text;
    const char* Refused;  // the first finding's "position:length kind", "" for none
    size_t Findings;
  };
  const Case cases[] = {
      {"price * qty", "", 0},
      {"Price * QTY + keep", "", 0},           // names as SetVar matches them; a variable
      {"total := price * qty, total", "", 0},  // a name the text assigns
      {"price * qtty", "9:4 dkUnknownName", 1},
      {"prices * qtty", "1:6 dkUnknownName", 2},
      {"price ** 2", "8:1 dkMissingOperand", 1},
      {"price > 1 & qty < 3", "11:1 dkSkippedText", 2},
      {"nosuchfn(price)", "1:8 dkNotAFunction", 1},
      {"price; qty", "8:3 dkAfterEnd", 1},
  };
  const std::vector<double> price = {2, 3};
  const std::vector<double> qty = {10, 20};
  const TColumn columns[] = {{"price", price.data()}, {" qty", qty.data()}};
  for (const Case& c : cases) {
    TExprParser engine;
    engine.SetVar("keep", Variant::FromInt(0));
    engine.SetText(c.Text);
    engine.Parse();
    std::vector<double> out(2, -1);
    std::string refused;
    size_t findings = 0;
    try {
      engine.CalcColumns(columns, 2, out.data());
    } catch (const EExprTextError& e) {
      refused = std::to_string(e.Position()) + ":" + std::to_string(e.Length()) + " " +
                std::string(DiagnosticKindName(e.Findings().front().Kind));
      findings = e.Findings().size();
      EXPECT_EQ(out, (std::vector<double>{-1, -1})) << c.Text << ": no row is written";
      EXPECT_EQ(DescribeVar(engine, "price"), "missing") << c.Text;  // not even made
      // No rows: the text is refused all the same.
      EXPECT_THROW(engine.CalcColumns(columns, 0, nullptr), EExprTextError) << c.Text;
    }
    EXPECT_EQ(refused, c.Refused) << c.Text;
    EXPECT_EQ(findings, c.Findings) << c.Text;
    // Lenient: every text runs, as Calc reads it.
    engine.CalcColumns(columns, 2, out.data(), TNameCheck::Lenient);
    EXPECT_NE(out[1], -1) << c.Text;
  }
}

TEST(Columns, NamesOutputAndVariablesAfterwards) {
  TExprParser engine;
  engine.SetVar("keep", Variant::FromInt(7));
  engine.SetText("Price * qty + keep");
  engine.Parse();
  const std::vector<double> price = {1, 2, 3};
  const std::vector<double> qty = {10, 20, 30};
  const std::vector<double> other = {100, 200, 300};
  // Names are matched as SetVar matches them; of two alike, the last counts.
  const TColumn columns[] = {
      {" PRICE", other.data()}, {"qty", qty.data()}, {"price", price.data()}};
  std::vector<double> out(3);
  engine.CalcColumns(columns, 3, out.data());
  EXPECT_EQ(out, (std::vector<double>{17, 47, 97}));
  EXPECT_EQ(DescribeVar(engine, "price"), "Double 3");
  EXPECT_EQ(DescribeVar(engine, "qty"), "Double 30");
  EXPECT_EQ(DescribeVar(engine, "keep"), "Integer 7");

  // The output may be an input: each row reads its values before writing.
  std::vector<double> values(1000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<double>(i);
  engine.SetText("v * 2 + 1");
  engine.Parse();
  const TColumn in[] = {{"v", values.data()}};
  engine.CalcColumns(in, values.size(), values.data());
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(values[i], 2.0 * static_cast<double>(i) + 1) << i;
}

// Texts whose columns once differed from Calc, through every path (the
// columns also with the output over the column a reads): the sign of a zero
// negated after a conditional that mixes an Integer with a Double.
TEST(Columns, EveryPathAgreesOnMixedKindsAndTheOutputOverAColumn) {
  AddExprLibrary(MathLibrary());
  const test::TEveryPath paths{
      .Setup = test::SetVars({{"a", Variant::FromDouble(1)}, {"z", Variant::FromDouble(-0.0)}})};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      // The walk negates the Integer 0 to 0, a Double 0 to -0.
      {"atan2(-(a > 0 ? 0 : a), -1)", "Double 3.14159265358979"},
      {"atan2(-(a < 0 ? a : 0), -1)", "Double 3.14159265358979"},
      {"atan2(-(a > 0 ? -z : 0), -1)", "Double -3.14159265358979"},
      {"atan2(-(a > 0 ? 0 : a) * 1.5, -1)", "Double 3.14159265358979"},
      {"atan2(+(a > 0 ? z : 1), -1)", "Double -3.14159265358979"},
      {"1 / -(a > 0 ? 0 : a)", "error: Division by zero"},
      // The output over the column a: each row reads a before writing it.
      {"a * 10", "Double 10"},
      {"a * 10 + a", "Double 11"},
      {"(a > 0 ? a : 0) - 1", "Double 0"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
  RemoveExprLibrary(MathLibrary());
}

// The run in doubles over blocks, through every path: the kinds the
// compiled program keeps (Integers, truth values) and the steps it gives up
// on, with the variables as columns.
TEST(Columns, EveryPathAgreesOnTheKindsOfTheRunInDoubles) {
  AddExprLibrary(MathLibrary());
  const test::TEveryPath paths{.Setup = test::SetVars({{"a", Variant::FromDouble(2.5)},
                                                       {"b", Variant::FromDouble(-0.0)},
                                                       {"n", Variant::FromInt(3)}})};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"(a > b) * 2 + n", "Integer 5"},
      {"(a > b) * 2000000000 + (a > 0) * 2000000000", "Int64 4000000000"},
      {"(a < b) * -5", "Integer 0"},
      {"atan2((a < b) * -5, -1)", "Double 3.14159265358979"},
      {"atan2(b * 5, -1)", "Double -3.14159265358979"},
      {"int(a) + n", "Double 5"},
      {"int(-a) * 0", "Double -0"},
      {"a > 0 ? (b < 0 ? 1.5 : b) : n", "Double -0"},
      {"a > 0 ? n : 2", "Integer 3"},
      {"a > 0 ? a : n", "Double 2.5"},
      {"n > 2 ? a : b", "Double 2.5"},
      {"2 > 1 ? a : a / 0", "Double 2.5"},
      {"a < 0 ? a / b : a", "Double 2.5"},
      {"a > 0 ? a / b : a", "error: Division by zero"},
      {"a > b, n * a", "Double 7.5"},
      {"pow(a, 2) + max(a, n)", "Double 9.25"},
      {"sqrt(b) + 1", "Double 1"},
      {"sqrt(-a) + 1", "error: Invalid floating point operation"},
      {"a = 2.5", "Byte 1"},
      // An Integer in some rows and a Double in others.
      {"a > 0 ? a : 0", "Double 2.5"},
      {"a < 0 ? a : 0", "Integer 0"},
      {"-(a < 0 ? a : 0)", "Integer 0"},
      {"(a < 0 ? a : 0) * 2", "Integer 0"},
      {"atan2((a < 0 ? a : 0) * -1.5, -1)", "Double -3.14159265358979"},
      {"atan2((a < 0 ? 1.5 : n) - 3, -1)", "Double 3.14159265358979"},
      {"sqrt(a < 0 ? a : n) > 1", "Byte 1"},
      {"a > 0 ? (a > 1 ? n : a) : 2", "Integer 3"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, paths), row.Expected) << row.Text;
  RemoveExprLibrary(MathLibrary());
}

// Rows made for the vector code's groups of four rows, a pattern of 11
// rows repeated: a is above 0 in some rows and not in others; d is 0 in
// the third row of the second group; f holds a NaN and g holds 0 where a is
// not above 0; z is -0 in odd rows and 0 in even ones.
struct TGroupData {
  static constexpr size_t kRows = 11 * 25;  // more than a block
  std::vector<double> A, D, F, G, Z;
  TGroupData() {
    const double a[11] = {1, -2, 3, -4, 5, 6, -7, 8, 9, -10, 11};
    const double d[11] = {1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 11};
    for (size_t i = 0; i < kRows; ++i) {
      const size_t k = i % 11;
      A.push_back(a[k]);
      D.push_back(i < 11 ? d[k] : d[k] + 1);  // one zero divisor, in row 6
      F.push_back(a[k] > 0 ? 1.5 * static_cast<double>(k) : std::nan(""));
      G.push_back(a[k] > 0 ? static_cast<double>(k + 1) : 0.0);
      Z.push_back(k % 2 != 0 ? -0.0 : 0.0);
    }
  }
  std::vector<TColumn> Columns() const {
    return {{"a", A.data()}, {"d", D.data()}, {"f", F.data()}, {"g", G.data()}, {"z", Z.data()}};
  }
};

// CalcColumns over the first `rows` rows, with or without the vector code.
TOutcome GroupsByColumns(const std::string& text, size_t rows, bool vectors) {
  static const TGroupData data;
  TExprParser engine;
  engine.SetText(text);
  engine.Parse();
  engine.SetCalcOptions({.ColumnVectors = vectors});
  std::vector<double> out(rows, -1.0);
  try {
    engine.CalcColumns(data.Columns(), rows, out.data(), TNameCheck::Lenient);
  } catch (const EExprRowError& e) {
    return Outcome(out, e.Row(), "error at row " + std::to_string(e.Row()) + ": " + e.Message(),
                   engine);
  }
  return Outcome(out, rows, "done", engine);
}

// The same row by row.
TOutcome GroupsByRows(const std::string& text, size_t rows) {
  static const TGroupData data;
  TExprParser engine;
  engine.SetText(text);
  engine.Parse();
  return RowByRow(engine, data.Columns(), rows);
}

// What the vector code meets: arms that would fail only in rows that do not
// take them, checks inside arms, NaNs and signed zeros through blends, an
// error in one row of a group; over row counts with and without rows after
// the last whole group, and beyond a block.
const char* const kGroupTexts[] = {
    "a * d * (1 - g)",
    "a > 100 ? a * 0.9 : a + sqrt(d)",
    "a > 0 ? 1 / g : 2",                     // an arm not taken divides by 0
    "a <= 0 ? 2 : a / g",                    //
    "a > 0 ? f * 2 : 0",                     // a NaN in an arm not taken
    "a > 0 ? f : -1",                        //
    "a > 0 ? (f > 3 ? f / g : 1 / g) : -g",  // nested
    "a > 0 ? (f > 3 ? 2 : d / g) : (a < -5 ? 1 / g : 3)",
    "a > 0 ? sqrt(a) : sqrt(-a)",           // sqrt below 0 in rows not taken
    "a > -100 ? 1 : (a * 1e308 * 10 > 0)",  // a check inside the arm not taken
    "a > 0 ? 1 : (a * 1e308 * 10 > 0)",     // the same where rows take it
    "1 / d",                                // row 6: the third of its group
    "a / (d - 6) + 1",                      // row 5
    "f + 1 > 0 ? 1 : 0",                    // a NaN made by arithmetic, compared
    "a > 0 ? z : -z",                       // -0 through a blend
    "-(a > 0 ? z : a)",
    "+(a > 0 ? z : -z)",
    "atan2(-(a > 0 ? z : -z), -1)",
    "+a * z",
    "f >= 1",
    "f <= 100",
    "f <> 1",
    "f = f",
    "f < 5",
    "f > 5",
    "(a > 0) * 2.5 + (f = f)",
    "a ? f : 2",  // a condition that is no comparison
    "f ? 1 : 2",  // a NaN condition
    "int(a / 3) + 0.5",
    "a * 1e300 * 1e10 < 0 ? 1 : 2",
    "a / 0.5 - d * d / 3 + g",
};

TEST(Columns, VectorCodeGivesWhatRowsGive) {
  AddExprLibrary(MathLibrary());
  for (const char* text : kGroupTexts) {
    for (const size_t rows : {size_t{4}, size_t{11}, size_t{264}, TGroupData::kRows}) {
      const TOutcome expected = GroupsByRows(text, rows);
      for (const bool vectors : {true, false}) {
        EXPECT_EQ(Difference(GroupsByColumns(text, rows, vectors), expected), "")
            << text << ", " << rows << " rows" << (vectors ? "" : " (no vector code)");
      }
    }
  }
  RemoveExprLibrary(MathLibrary());
}

// With division by zero and invalid operations trapped, the vector code
// gives what it gives without the traps: it tests a divisor and an argument
// of sqrt before it uses them, and compares only quietly. (Whole groups of
// rows alone: the loops over the rest compute both arms as they stand, and
// so `sqrt(-a)` in a row that does not take it traps there.)
TEST(ColumnsDeathTest, VectorCodeMeetsNoTrappedException) {
#if defined(__x86_64__) && defined(__linux__)
  if (!__builtin_cpu_supports("avx2") || !TNativeCode::Enabled())
    GTEST_SKIP() << "no vector code on this machine";
#else
  GTEST_SKIP() << "no vector code on this machine";
#endif
  AddExprLibrary(MathLibrary());
  std::vector<std::string> untrapped;
  const auto run = [](const char* text) {
    std::string all;
    for (const size_t rows : {size_t{8}, size_t{264}}) {
      const TOutcome outcome = GroupsByColumns(text, rows, true);
      all += outcome.End + ":";
      for (const double value : outcome.Rows)
        all += " " + std::to_string(std::bit_cast<uint64_t>(value));
      all += "\n";
    }
    return all;
  };
  const char* const texts[] = {
      "a > 0 ? 1 / g : 2",
      "a > 0 ? f * 2 : 0",
      "a > 0 ? sqrt(a) : sqrt(-a)",
      "a > 0 ? (f > 3 ? f / g : 1 / g) : -g",
      "f >= 1",
      "f ? 1 : 2",
      "a > 0 ? z : -z",
  };
  for (const char* text : texts)
    untrapped.push_back(run(text));
  EXPECT_EXIT(
      {
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        int differ = 0;
        for (size_t i = 0; i < std::size(texts); ++i)
          differ += run(texts[i]) != untrapped[i];
        std::exit(differ);
      },
      ::testing::ExitedWithCode(0), "");
  RemoveExprLibrary(MathLibrary());
}

// An output that overlaps a column it reads, at every offset from two rows
// before to two rows after it: the values and the variable afterwards are
// those of SetVar and Calc row by row, reading the array as it stands.
TEST(Columns, OutputOverlappingAColumnGivesWhatRowsGive) {
  constexpr size_t kRows = 600;  // more than two blocks
  constexpr ptrdiff_t kMargin = 2;
  for (const char* text : {"v * 2 + 1", "v * 2 + w", "v / w"}) {
    for (ptrdiff_t offset = -kMargin; offset <= kMargin; ++offset) {
      const auto fill = [&] {
        std::vector<double> buffer(kRows + 2 * kMargin);
        for (size_t i = 0; i < buffer.size(); ++i)
          buffer[i] = static_cast<double>(i % 7);
        return buffer;
      };
      std::vector<double> w(kRows, 3.0);
      w[kRows - 5] = 0;  // a division by zero near the end
      std::vector<double> byColumns = fill();
      std::vector<double> byRows = fill();
      TExprParser columnsEngine, rowsEngine;
      std::string columnsEnd = "done", rowsEnd = "done";
      for (TExprParser* engine : {&columnsEngine, &rowsEngine}) {
        engine->SetText(text);
        engine->Parse();
      }
      {
        double* v = byColumns.data() + kMargin;
        const TColumn columns[] = {{"v", v}, {"w", w.data()}};
        try {
          columnsEngine.CalcColumns(columns, kRows, v + offset);
        } catch (const EExprRowError& e) {
          columnsEnd = std::to_string(e.Row()) + ": " + e.Message();
        }
      }
      {
        double* v = byRows.data() + kMargin;
        Variant result;
        for (size_t row = 0; row < kRows; ++row) {
          rowsEngine.SetVar("v", Variant::FromDouble(v[row]));
          rowsEngine.SetVar("w", Variant::FromDouble(w[row]));
          try {
            rowsEngine.Calc(result);
          } catch (const Exception& e) {
            rowsEnd = std::to_string(row) + ": " + e.Message();
            break;
          }
          v[static_cast<ptrdiff_t>(row) + offset] = result.AsDouble();
        }
      }
      const std::string where = std::string(text) + " at offset " + std::to_string(offset);
      EXPECT_EQ(columnsEnd, rowsEnd) << where;
      EXPECT_EQ(DescribeVar(columnsEngine, "v"), DescribeVar(rowsEngine, "v")) << where;
      if (columnsEnd == "done") {
        EXPECT_EQ(byColumns, byRows) << where;
      }
    }
  }
}

// TMissing::Propagate against Calc row by row: a row with a NaN in a column
// the text reads gives NaN unevaluated, a row that raises gives NaN; the
// report counts them and names the first with its error and place.
TEST(Columns, PropagateGivesNaNForMissingAndFailingRows) {
  AddExprLibrary(MathLibrary());
  const struct {
    const char* Text;
    size_t FirstRow;  // of the rows given NaN
    const char* Error;
  } cases[] = {
      {"a / b", 5, "Division by zero at 3:1"},  // b is 0 every 11th row from row 5
      {"odd * 2", 555, "Missing value in column \"odd\" at 0:0"},
      {"odd > 0 ? a : b", 555, "Missing value in column \"odd\" at 0:0"},
      {"sqrt(a) + odd", 0, "Invalid floating point operation at 1:4"},
      {"big * big", 613, "Floating point overflow at 5:1"},
      {"a * 2, b", 0, ""},                              // row by row, nothing missing
      {"x := a / b, x", 5, "Division by zero at 8:1"},  // row by row, with an assignment
      {"a * 2", 0, ""},                                 // odd is not read
  };
  const std::vector<TColumn> columns = Data().Columns();
  for (const auto& c : cases) {
    TExprParser engine, rowsEngine;
    Load(engine, c.Text, false);
    Load(rowsEngine, c.Text, false);
    std::vector<double> out(TData::kRows, -1.0);
    const TColumnsReport report =
        engine.CalcColumns(columns, TData::kRows, out.data(), TMissing::Propagate);
    // The rows as Calc gives them, NaN where a column read holds one or
    // where Calc raises.
    const bool readsOdd = std::string(c.Text).find("odd") != std::string::npos;
    size_t expectedRows = 0;
    Variant result;
    for (size_t row = 0; row < TData::kRows; ++row) {
      for (const TColumn& column : columns)
        rowsEngine.SetVar(column.Name, Variant::FromDouble(column.Values[row]));
      double expected = std::numeric_limits<double>::quiet_NaN();
      if (!(readsOdd && std::isnan(Data().Odd[row]))) {
        try {
          rowsEngine.Calc(result);
          expected = result.AsDouble();
        } catch (const Exception&) {
        }
      }
      if (std::isnan(expected)) ++expectedRows;
      ASSERT_EQ(std::bit_cast<uint64_t>(out[row]), std::bit_cast<uint64_t>(expected))
          << c.Text << " row " << row;
    }
    EXPECT_EQ(report.Rows, expectedRows) << c.Text;
    if (report.Rows > 0) {
      EXPECT_EQ(report.FirstRow, c.FirstRow) << c.Text;
      EXPECT_EQ(report.Message + " at " + std::to_string(report.Position) + ":" +
                    std::to_string(report.Length),
                c.Error)
          << c.Text;
    } else {
      EXPECT_EQ(std::string(""), c.Error) << c.Text;
    }
    for (const char* name : {"a", "odd", "x"})
      EXPECT_EQ(DescribeVar(engine, name), DescribeVar(rowsEngine, name)) << c.Text;
  }
  RemoveExprLibrary(MathLibrary());

  // Under TMissing::Raise a NaN that reaches arithmetic raises at its row.
  TExprParser engine;
  Load(engine, "odd * 2", false);
  std::vector<double> out(TData::kRows);
  try {
    engine.CalcColumns(columns, TData::kRows, out.data(), TMissing::Raise);
    FAIL() << "no error";
  } catch (const EExprRowError& e) {
    EXPECT_EQ(e.Row(), 555u);
    EXPECT_EQ(e.Message(), "Invalid floating point operation");
  }
}

}  // namespace
}  // namespace expr
