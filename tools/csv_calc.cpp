/*
 * Runs one expression over a CSV table. ReadHeader picks the delimiter, binds a variable for each
 * named column and records in FBound which header column each variable reads; Run must come after
 * it, writing the header with a result column and then evaluating each record. Output gathers in
 * FBuffer and is written once it reaches kFlushAt bytes, and also before each error report. On the
 * Columns path, when the engine says the columns give doubles, rows whose bound cells are all
 * numbers collect into a block of up to kBlockRows rows for CalcColumns. Any other row first runs
 * the pending block, then goes through Bind and Calc alone.
 */
#include "tools/csv_calc.h"

#include <exception>
#include <limits>

#include "base/cp936.h"
#include "base/exception.h"
#include "base/textconv.h"

namespace expr {

namespace {

// FBuffer is written out once it holds at least this many bytes; the check follows each row and
// each pass of a block.
constexpr size_t kFlushAt = 1 << 16;

bool IsAscii(std::string_view text) noexcept {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The record's cells as they are written out, each followed by the
// delimiter before the result.
void AppendCells(std::string& out, const std::vector<std::string>& cells, size_t count,
                 char delimiter) {
  for (size_t i = 0; i < count; ++i) {
    AppendCsvField(out, cells[i], delimiter);
    out += delimiter;
  }
}

// The cell as the engine's text: ASCII as it is, anything else converted.
std::string_view EngineText(const std::string& utf8, std::string& scratch) {
  // ASCII reads alike in UTF-8 and code page 936, so the cell is returned as it is; otherwise the
  // view points into `scratch` and holds only until `scratch` changes.
  if (IsAscii(utf8)) return utf8;
  scratch = Utf8ToCp936(utf8);
  return scratch;
}

}  // namespace

bool CsvNumber(std::string_view cell, double& value) noexcept {
  // Only spaces and tabs are trimmed, so " 3.5\t" reads as 3.5.
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
    cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
    cell.remove_suffix(1);
  if (cell.empty()) {
    value = std::numeric_limits<double>::quiet_NaN();  // a missing number
    return true;
  }
  return TryStrToFloat(cell, value);
}

TCsvCalc::TCsvCalc(TExprParser& engine, std::FILE* in, std::FILE* out, TPath path)
    : FEngine(engine), FReader(in), FOut(out), FPath(path) {}

bool TCsvCalc::ReadHeader() {
  FGuessed = false;
  if (FDelimiter != 0) {
    FReader.SetDelimiter(FDelimiter);
  } else {
    // With no delimiter set, the buffered start of the input is examined before Next consumes any
    // of it; FGuessed is true only for a tab or a semicolon.
    FReader.SetDelimiter(GuessDelimiter(FReader.Ahead(), FTabs, FSemicolons));
    FGuessed = FReader.Delimiter() != ',';
  }
  if (!FReader.Next()) return false;
  // Only the first FieldCount strings belong to this record; Fields() may hold more.
  FHeader.assign(FReader.Fields().begin(),
                 FReader.Fields().begin() + static_cast<std::ptrdiff_t>(FReader.FieldCount()));
  // The header's line break ends every line written, the header and result line included.
  FLineBreak = FReader.LineBreak();
  FNames.clear();
  FBound.clear();
  FColumns.clear();
  for (const std::string& header : FHeader) {
    // Each header is converted to code page 936 before it is named; a conversion that throws
    // leaves ReadHeader by that exception.
    const std::string written = Utf8ToCp936(header);
    std::string name = ColumnVariableName(FEngine, written);
    if (name.empty()) continue;  // a column without a name binds nothing
    // Binding the name to an empty Variant makes it known to Diagnose before any row runs.
    FEngine.SetVar(name, Variant());
    FColumns.push_back({std::string(TrimBlanks(written)), name});
    FNames.push_back(std::move(name));
    // The header's index comes from its address in FHeader; headers "a", "", "b" give FBound 0 and
    // 2, since the unnamed column is skipped.
    FBound.push_back(static_cast<size_t>(&header - FHeader.data()));
  }
  return true;
}

// Each bound cell becomes a Double when CsvNumber reads it (NaN when blank), otherwise a code page
// 936 String; FValue is reused for every cell.
bool TCsvCalc::Bind(std::string& error) {
  const std::vector<std::string>& cells = FReader.Fields();
  for (size_t i = 0; i < FNames.size(); ++i) {
    const std::string& cell = cells[FBound[i]];
    double number = 0;
    if (CsvNumber(cell, number)) {
      FValue.SetDouble(number);
    } else {
      try {
        FValue.SetString(EngineText(cell, FText));
      } catch (const std::exception& e) {
        // The message names the header as read, in UTF-8.
        error = "column \"" + FHeader[FBound[i]] + "\": " + e.what();
        return false;
      }
    }
    FEngine.SetVar(FNames[i], FValue);
  }
  return true;
}

void TCsvCalc::Flush() {
  std::fwrite(FBuffer.data(), 1, FBuffer.size(), FOut);
  FBuffer.clear();
}

// The output so far is written before the error is reported, so that the two
// streams interleave as the rows came.
void TCsvCalc::Fail(int64_t record, const TRowError& onError, const std::string& message,
                    int32_t position, int32_t length) {
  ++FFailed;
  if (FProgress) FProgress->Clear();
  Flush();
  std::fflush(FOut);
  onError(record, message, position, length);
}

bool TCsvCalc::TakeIntoBlock() {
  const size_t count = FReader.FieldCount();
  // A record is for the block only when its field count matches the header's, its quotes are
  // closed and every bound cell is a number.
  if (count != FHeader.size() || FReader.Unclosed()) return false;
  const std::vector<std::string>& cells = FReader.Fields();
  const size_t row = FBlockCount;
  // Cells are stored by column: column i's value for row r is at i * kBlockRows + r, so each
  // column is one contiguous run. A cell that fails here may already have written its slot, which
  // the next row taken overwrites, since FBlockCount does not advance.
  for (size_t i = 0; i < FNames.size(); ++i)
    if (!CsvNumber(cells[FBound[i]], FBlockCells[i * kBlockRows + row])) return false;
  if (!FOnlyResult && FPlainNumbers) {
    const char delimiter = Delimiter();
    for (size_t i = 0; i < count; ++i) {
      FBlockText += cells[i];
      FBlockText += delimiter;
    }
  } else if (!FOnlyResult) {
    AppendCells(FBlockText, cells, count, Delimiter());
  }
  // Row r's output before its result runs from FBlockTextEnds[r - 1] (0 for row 0) to
  // FBlockTextEnds[r].
  FBlockTextEnds[row] = FBlockText.size();
  FBlockRecords[row] = FReader.Record();
  ++FBlockCount;
  return true;
}

void TCsvCalc::RunBlock(const TRowError& onError) {
  size_t written = 0;  // rows of the block written out
  const auto writeRow = [&](size_t row, bool withResult) {
    const size_t start = row == 0 ? 0 : FBlockTextEnds[row - 1];
    FBuffer.append(FBlockText, start, FBlockTextEnds[row] - start);
    if (withResult) {
      if (FPlainNumbers) {
        AppendG15(FBuffer, FBlockResults[row]);  // a Double's text form
      } else {
        FResult.SetDouble(FBlockResults[row]);
        FText.clear();
        FResult.AppendText(FText);
        AppendCsvField(FBuffer, FText, Delimiter());
      }
      FBuffer += FLineBreak;
    }
    written = row + 1;
  };
  std::vector<TColumn> columns(FNames.size());
  // After a failing row, CalcColumns is started again from the row after it: in a block of 10 that
  // fails at row 3, rows 0 to 2 get results, row 3 an empty one, and the next pass begins at row
  // 4.
  while (written < FBlockCount) {
    const size_t first = written;
    for (size_t c = 0; c < FNames.size(); ++c)
      columns[c] = {FNames[c], FBlockCells.data() + c * kBlockRows + first};
    // The rows go as Calc would take them: the text is checked, if at all,
    // by the caller before the first row.
    try {
      FEngine.CalcColumns(columns, FBlockCount - first, FBlockResults.data() + first,
                          TNameCheck::Lenient);
      for (size_t row = first; row < FBlockCount; ++row)
        writeRow(row, true);
    } catch (const EExprRowError& e) {
      // e.Row() counts from the first row of this pass, not of the block.
      const size_t failed = first + e.Row();
      for (size_t row = first; row < failed; ++row)
        writeRow(row, true);
      writeRow(failed, false);
      Fail(FBlockRecords[failed], onError, Cp936ToUtf8(e.Message()), e.Position(), e.Length());
      // The failed row was written without a line break; this ends its line with the result left
      // empty.
      FBuffer += FLineBreak;
    }
    if (FBuffer.size() >= kFlushAt) Flush();
  }
  FBlockCount = 0;
  FBlockText.clear();
}

int64_t TCsvCalc::Run(std::string_view resultName, const TRowError& onError, TProgress* progress) {
  const char delimiter = Delimiter();
  for (const std::string& name : FHeader) {
    // With only the result written, the header line holds just `resultName`.
    if (FOnlyResult) break;
    AppendCsvField(FBuffer, name, delimiter);
    FBuffer += delimiter;
  }
  AppendCsvField(FBuffer, resultName, delimiter);
  FBuffer += FLineBreak;

  FProgress = progress;
  FFailed = 0;
  if (FPath == TPath::Columns && !FNames.empty()) {
    const std::vector<std::string_view> names(FNames.begin(), FNames.end());
    // Blocks are taken only when the engine reports that these columns give doubles.
    FBlocks = FEngine.ColumnsGiveDoubles(names);
  }
  // Numbers and their text forms are made of these characters only; with
  // any other delimiter they never need quotes.
  FPlainNumbers =
      std::string_view("0123456789+-.eE \tnaif").find(delimiter) == std::string_view::npos;
  if (FBlocks) {
    FBlockCells.resize(FNames.size() * kBlockRows);
    FBlockRecords.resize(kBlockRows);
    FBlockTextEnds.resize(kBlockRows);
    FBlockResults.resize(kBlockRows);
  }

  int64_t rows = 0;
  std::string error;
  while (FReader.Next()) {
    // Rows are counted only when there is a progress display, and only records with fields; it is
    // updated every 256 of them.
    if (progress && FReader.FieldCount() > 0 && (++rows & 255) == 0)
      progress->Update(FReader.BytesRead(), rows);
    if (FBlocks) {
      if (TakeIntoBlock()) {
        if (FBlockCount == kBlockRows) RunBlock(onError);
        continue;
      }
      RunBlock(onError);  // the rows before this one come first
    }
    const int64_t record = FReader.Record();
    const size_t count = FReader.FieldCount();
    // A blank line is copied as a blank line.
    if (count == 0) {
      FBuffer += FLineBreak;
      continue;
    }
    // The cells are written even for a row that then fails, so its line keeps them with an empty
    // result.
    if (!FOnlyResult) AppendCells(FBuffer, FReader.Fields(), count, delimiter);
    if (FReader.Unclosed()) {
      Fail(record, onError, "a quoted field is not closed", 0, 0);
    } else if (count != FHeader.size()) {
      Fail(record, onError,
           std::to_string(count) + (count == 1 ? " field" : " fields") + " where the header has " +
               std::to_string(FHeader.size()),
           0, 0);
    } else if (!Bind(error)) {
      Fail(record, onError, error, 0, 0);
    } else {
      try {
        FEngine.Calc(FResult);
        FText.clear();
        FResult.AppendText(FText);
        // A result with non-ASCII text is converted back to UTF-8 for the output.
        AppendCsvField(FBuffer, IsAscii(FText) ? FText : Cp936ToUtf8(FText), delimiter);
      } catch (const Exception& e) {
        Fail(record, onError, Cp936ToUtf8(e.Message()), e.Position(), e.Length());
      }
    }
    FBuffer += FLineBreak;
    if (FBuffer.size() >= kFlushAt) Flush();
  }
  // Rows left in the block at the end of the input are run before the last flush.
  if (FBlocks) RunBlock(onError);
  Flush();
  std::fflush(FOut);
  return FFailed;
}

}  // namespace expr
