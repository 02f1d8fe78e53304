// The table through CalcColumns a block at a time gives what it gives row by
// row: the same output bytes and the same errors at the same records.
#include "tools/csv_calc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/expr_library.h"

namespace expr {
namespace {

struct TRun {
  std::string Out;
  std::vector<std::string> Errors;  // "<record> <position>:<length> <message>"
  int64_t Failed = 0;
};

TRun RunTable(const std::string& text, const std::string& csv, TCsvCalc::TPath path,
              char delimiter = 0) {
  TExprParser engine;
  std::FILE* in = fmemopen(const_cast<char*>(csv.data()), csv.size(), "r");
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  TRun run;
  {
    TCsvCalc table(engine, in, out, path);
    table.SetDelimiter(delimiter);
    EXPECT_TRUE(table.ReadHeader());
    engine.SetText(text);
    engine.Parse();
    run.Failed = table.Run("result", [&](int64_t record, const std::string& message,
                                         int32_t position, int32_t length) {
      run.Errors.push_back(std::to_string(record) + " " + std::to_string(position) + ":" +
                           std::to_string(length) + " " + message);
    });
  }
  std::fclose(in);
  std::fclose(out);
  run.Out.assign(buffer, size);
  std::free(buffer);
  return run;
}

// Rows 2.. of price, qty, disc: numbers of every sign and size, zeros, and
// now and then a row the blocks cannot take (a text cell, a blank line, a
// short row), so that blocks start and end everywhere, also at their size.
std::string Table(size_t rows) {
  std::string csv = "price,qty,disc\r\n";
  for (size_t i = 0; i < rows; ++i) {
    const double price = static_cast<double>(i % 97) * 1.25 - 20;
    const double qty = static_cast<double>(i % 13);  // 0 every 13th row
    const std::string disc = i % 7 == 0 ? "0.5" : i % 11 == 0 ? "1e308" : "0.125";
    if (i % 5000 == 4999)
      csv += "\r\n";
    else if (i % 4500 == 4499)
      csv += "1,2\r\n";
    else if (i % 3001 == 3000)
      csv += "abc," + std::to_string(qty) + "," + disc + "\r\n";
    else
      csv += std::to_string(price) + "," + std::to_string(qty) + "," + disc + "\r\n";
  }
  return csv;
}

TEST(CsvCalc, BlocksGiveWhatRowsGive) {
  const struct {
    const char* Text;
    bool Blocks;  // whether numeric rows go through CalcColumns
  } cases[] = {
      {"price * qty * (1 - disc)", true},
      {"price / qty", true},        // division by zero every 13th row
      {"disc * 10 * price", true},  // overflow where disc is 1e308
      {"price > qty", true},        // truth values
      {"qty > 3 ? price : -price", true},
      {"sqrt(qty) + price", true},  // a pure function of doubles
      {"int(price)", true},         // the built-in int gives a Double
      {"-(qty > 3)", false},        // an Integer 0 or -1
      {"qty * 2", true},
      {"(qty > 3) * 2", false},        // an Integer
      {"qty > 3 ? price : 0", false},  // an Integer in some rows
      {"(qty > 3 ? price : 0) * 1.5", true},
      {"str(price) || 'x'", false},
      {"price", true},
      // An Integer 0 negated is 0, a Double 0 negated -0: not in blocks.
      {"atan2(-(qty > 0 ? 0 : price), -1)", false},
  };
  const std::string csv = Table(10000);
  AddExprLibrary(MathLibrary());  // as exprcalc does
  for (const auto& c : cases) {
    TExprParser probe;
    probe.SetText(c.Text);
    probe.Parse();
    const std::string_view names[] = {"price", "qty", "disc"};
    EXPECT_EQ(probe.ColumnsGiveDoubles(names), c.Blocks) << c.Text;

    const TRun rows = RunTable(c.Text, csv, TCsvCalc::TPath::RowByRow);
    const TRun blocks = RunTable(c.Text, csv, TCsvCalc::TPath::Columns);
    EXPECT_EQ(blocks.Out, rows.Out) << c.Text;
    EXPECT_EQ(blocks.Errors, rows.Errors) << c.Text;
    EXPECT_EQ(blocks.Failed, rows.Failed) << c.Text;
    EXPECT_GT(rows.Failed, 0) << c.Text;  // the short rows at least
  }
  RemoveExprLibrary(MathLibrary());
}

// A column without a name and empty cells (missing numbers) go through the
// blocks as they go row by row.
TEST(CsvCalc, UnnamedColumnsAndEmptyCellsByBlocksAsByRows) {
  std::string csv = "price,,qty, \n";
  for (size_t i = 0; i < 3000; ++i) {
    const std::string price = i % 101 == 7 ? "" : i % 103 == 9 ? " " : std::to_string(i % 37);
    csv += price + "," + (i % 2 == 0 ? "x" : "") + "," + std::to_string(i % 5) + ",y\n";
  }
  for (const char* text : {"price * qty", "qty", "price > 3 ? 1 : qty"}) {
    const TRun rows = RunTable(text, csv, TCsvCalc::TPath::RowByRow);
    const TRun blocks = RunTable(text, csv, TCsvCalc::TPath::Columns);
    EXPECT_EQ(blocks.Out, rows.Out) << text;
    EXPECT_EQ(blocks.Errors, rows.Errors) << text;
    EXPECT_EQ(blocks.Out.substr(0, 19), "price,,qty, ,result") << text;
  }
  // A missing price fails the product at its row, and only there.
  const TRun run = RunTable("price * qty", csv, TCsvCalc::TPath::Columns);
  EXPECT_EQ(run.Failed, 30 + 30);  // rows 7 + 101k and 9 + 103k (k < 30) of 3000
  ASSERT_FALSE(run.Errors.empty());
  EXPECT_EQ(run.Errors.front(), "9 7:1 Invalid floating point operation");
}

// A delimiter that can stand in a number or in its text form ("1.5", "-2",
// "1e+20", "nan", " 3") quotes the cells and results that hold it, in blocks
// as row by row; one that cannot (a semicolon) quotes none of them.
TEST(CsvCalc, DelimitersInsideNumbers) {
  const struct {
    char Delimiter;
    const char* Text;
    const char* Csv;
    const char* Expected;
  } cases[] = {
      {'.', "a / b", "a.b\n1.2\n\"1.5\".4\n", "a.b.result\n1.2.\"0.5\"\n\"1.5\".4.\"0.375\"\n"},
      {'e', "a * b * 1e10", "aeb\n\"1e10\"e1\n", "aebe\"result\"\n\"1e10\"e1e\"1e+20\"\n"},
      {'-', "a - b", "a-b\n1-3\n", "a-b-result\n1-3-\"-2\"\n"},
      {' ', "a + b", "a b\n\" 1\" 2\n", "a b result\n\" 1\" 2 3\n"},
      {'n', "a", "anb\n\"\"n1\n", "anbnresult\nn1n\"nan\"\n"},
      {'5', "a * b", "a5b\n\"5\"5\"15\"\n", "a5b5result\n\"5\"5\"15\"5\"75\"\n"},
      {';', "a * b", "a;b\n1.5;-2\n", "a;b;result\n1.5;-2;-3\n"},
  };
  for (const auto& c : cases) {
    std::string csv = c.Csv;
    const TRun blocks = RunTable(c.Text, csv, TCsvCalc::TPath::Columns, c.Delimiter);
    EXPECT_EQ(blocks.Out, c.Expected) << c.Delimiter;
    // Many rows, so that they fill blocks, against the same rows one by one.
    const std::string body = csv.substr(csv.find('\n') + 1);
    for (int i = 0; i < 5000; ++i)
      csv += body;
    const TRun rows = RunTable(c.Text, csv, TCsvCalc::TPath::RowByRow, c.Delimiter);
    const TRun many = RunTable(c.Text, csv, TCsvCalc::TPath::Columns, c.Delimiter);
    EXPECT_EQ(many.Out, rows.Out) << c.Delimiter;
    EXPECT_EQ(many.Errors, rows.Errors) << c.Delimiter;
  }
}

}  // namespace
}  // namespace expr
