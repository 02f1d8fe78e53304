// One expression over every row of a CSV table. The first record names the
// columns (a column whose name is empty or blank binds no variable; a name
// that the language does not read as one name binds the variable that
// tools/column_names.h makes of it, "unit price" unit_price); each
// later record binds them as variables of the engine (a cell that reads as a
// decimal number as a Double, an empty or blank cell as a missing number, a
// Double NaN, any other cell as a String) and the engine's parsed text is
// evaluated. The table is written out again with
// one more column holding the result's text form. Cells are UTF-8 at both
// ends and code page 936 inside the engine. The fields are separated by a
// comma, or by the delimiter given, or by the one the header line shows
// (GuessDelimiter: a tab or a semicolon when it has no comma); the output
// uses the input's.
//
// A row that fails (an evaluation error, a cell the engine's code page cannot
// hold, a field count other than the header's, an unclosed quote) is
// reported with its record number (the header is record 1) and written with
// an empty result; the other rows go on. Blank lines are copied through.
//
// Runs of rows whose cells are all numbers go through CalcColumns a block at
// a time when the text gives a number in every row there; the output and the
// errors are the same as row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/expr_engine.h"
#include "tools/column_names.h"
#include "tools/csv_table.h"
#include "tools/progress.h"

namespace expr {

class TCsvCalc {
 public:
  // What went wrong in a row: its record number, the message (UTF-8) and the
  // place in the engine's text where evaluation failed (0 when none).
  using TRowError = std::function<void(int64_t record, const std::string& message, int32_t position,
                                       int32_t length)>;

  // Columns: blocks of numeric rows through CalcColumns where they give the
  // same results; RowByRow: every row through Calc.
  enum class TPath : uint8_t { Columns, RowByRow };

  TCsvCalc(TExprParser& engine, std::FILE* in, std::FILE* out, TPath path = TPath::Columns);

  // The separator of fields, in and out; 0 (the default): a comma unless
  // the header line shows another (DelimiterGuessed). Set before ReadHeader.
  void SetDelimiter(char delimiter) noexcept { FDelimiter = delimiter; }
  char Delimiter() const noexcept { return FReader.Delimiter(); }
  // Whether ReadHeader chose a separator other than the comma from the
  // header line, and the tabs and semicolons it saw there.
  bool DelimiterGuessed() const noexcept { return FGuessed; }
  size_t HeaderTabs() const noexcept { return FTabs; }
  size_t HeaderSemicolons() const noexcept { return FSemicolons; }

  // Reads the header and sets each column's variable to Empty, so that the
  // names are known to Diagnose before the rows run. False for an empty
  // input. A column name the engine's code page cannot hold raises
  // expr::Exception.
  bool ReadHeader();

  // The columns that bind a variable: each header (blanks around it
  // trimmed) and its variable, code page 936, in the table's order.
  const std::vector<TColumnName>& Columns() const noexcept { return FColumns; }

  // Writes the header with the result column `resultName`, then evaluates
  // and writes every row. Returns the number of rows that failed.
  int64_t Run(std::string_view resultName, const TRowError& onError, TProgress* progress = nullptr);

  // Writes the result column alone, one line a record (an empty one for a
  // row that fails or a blank line), in place of the table with it.
  void SetOnlyResult(bool onlyResult) noexcept { FOnlyResult = onlyResult; }

  // The errno of a failed read of the input (which then ended there); 0 when
  // none.
  int ReadError() const noexcept { return FReader.ReadError(); }

 private:
  static constexpr size_t kBlockRows = 4096;

  // Binds the row's cells; false with `error` set when a cell cannot be.
  bool Bind(std::string& error);
  // Takes the current record into the block when its cells are all numbers;
  // false when it is not for the block.
  bool TakeIntoBlock();
  // Evaluates and writes the rows of the block, reporting those that fail.
  void RunBlock(const TRowError& onError);
  void Fail(int64_t record, const TRowError& onError, const std::string& message, int32_t position,
            int32_t length);
  void Flush();

  TExprParser& FEngine;
  TCsvReader FReader;
  std::FILE* FOut;
  std::vector<std::string> FHeader;   // as read, UTF-8
  std::vector<std::string> FNames;    // the variables, code page 936
  std::vector<TColumnName> FColumns;  // the headers that bind them
  std::vector<size_t> FBound;         // each variable's column in the header
  std::string FLineBreak;
  std::string FBuffer;  // output not yet written
  Variant FValue;
  Variant FResult;
  std::string FText;  // scratch: a cell or a result converted
  TPath FPath;
  char FDelimiter = 0;
  bool FGuessed = false;
  size_t FTabs = 0;
  size_t FSemicolons = 0;
  bool FBlocks = false;  // numeric rows go through CalcColumns
  bool FOnlyResult = false;
  bool FPlainNumbers = false;  // no number's text holds the delimiter
  TProgress* FProgress = nullptr;
  int64_t FFailed = 0;

  // The block: its rows' cells by column (kBlockRows a column), each row's
  // record number and output up to its result, and the results.
  size_t FBlockCount = 0;
  std::vector<double> FBlockCells;
  std::vector<int64_t> FBlockRecords;
  std::string FBlockText;
  std::vector<size_t> FBlockTextEnds;
  std::vector<double> FBlockResults;
};

// Whether `cell` reads as a decimal number (blanks around it allowed), and
// its value; an empty or blank cell reads as a missing number (NaN).
bool CsvNumber(std::string_view cell, double& value) noexcept;

}  // namespace expr
