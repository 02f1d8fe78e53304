// One expression over every row of a CSV table. The first record names the
// columns; each later record binds them as variables of the engine (a cell
// that reads as a decimal number as a Double, any other cell as a String) and
// the engine's parsed text is evaluated. The table is written out again with
// one more column holding the result's text form. Cells are UTF-8 at both
// ends and code page 936 inside the engine.
//
// A row that fails (an evaluation error, a cell the engine's code page cannot
// hold, a field count other than the header's, an unclosed quote) is
// reported with its record number (the header is record 1) and written with
// an empty result; the other rows go on. Blank lines are copied through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/expr_parser.h"
#include "tools/csv_table.h"
#include "tools/progress.h"

namespace expr {

class TCsvCalc {
 public:
  // What went wrong in a row: its record number, the message (UTF-8) and the
  // place in the engine's text where evaluation failed (0 when none).
  using TRowError = std::function<void(int64_t record, const std::string& message, int32_t position,
                                       int32_t length)>;

  TCsvCalc(TExprParser& engine, std::FILE* in, std::FILE* out);

  // Reads the header and sets each column's variable to Empty, so that the
  // names are known to Diagnose before the rows run. False for an empty
  // input. A column name the engine's code page cannot hold raises
  // expr::Exception.
  bool ReadHeader();

  // Writes the header with the result column `resultName`, then evaluates
  // and writes every row. Returns the number of rows that failed.
  int64_t Run(std::string_view resultName, const TRowError& onError, TProgress* progress = nullptr);

  // The errno of a failed read of the input (which then ended there); 0 when
  // none.
  int ReadError() const noexcept { return FReader.ReadError(); }

 private:
  // Binds the row's cells; false with `error` set when a cell cannot be.
  bool Bind(std::string& error);
  void Flush();

  TExprParser& FEngine;
  TCsvReader FReader;
  std::FILE* FOut;
  std::vector<std::string> FHeader;  // as read, UTF-8
  std::vector<std::string> FNames;   // the variables, code page 936
  std::string FLineBreak;
  std::string FBuffer;  // output not yet written
  Variant FValue;
  Variant FResult;
  std::string FText;  // scratch: a cell or a result converted
};

// Whether `cell` reads as a decimal number (blanks around it allowed), and
// its value.
bool CsvNumber(std::string_view cell, double& value) noexcept;

}  // namespace expr
