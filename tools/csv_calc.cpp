#include "tools/csv_calc.h"

#include <exception>

#include "base/cp936.h"
#include "base/exception.h"
#include "base/textconv.h"

namespace expr {

namespace {

constexpr size_t kFlushAt = 1 << 16;

bool IsAscii(std::string_view text) noexcept {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The cell as the engine's text: ASCII as it is, anything else converted.
std::string_view EngineText(const std::string& utf8, std::string& scratch) {
  if (IsAscii(utf8)) return utf8;
  scratch = Utf8ToCp936(utf8);
  return scratch;
}

}  // namespace

bool CsvNumber(std::string_view cell, double& value) noexcept {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
    cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
    cell.remove_suffix(1);
  return TryStrToFloat(cell, value);
}

TCsvCalc::TCsvCalc(TExprParser& engine, std::FILE* in, std::FILE* out)
    : FEngine(engine), FReader(in), FOut(out) {}

bool TCsvCalc::ReadHeader() {
  if (!FReader.Next()) return false;
  FHeader.assign(FReader.Fields().begin(),
                 FReader.Fields().begin() + static_cast<std::ptrdiff_t>(FReader.FieldCount()));
  FLineBreak = FReader.LineBreak();
  FNames.clear();
  for (const std::string& name : FHeader) {
    FNames.push_back(Utf8ToCp936(name));
    FEngine.SetVar(FNames.back(), Variant());
  }
  return true;
}

bool TCsvCalc::Bind(std::string& error) {
  const std::vector<std::string>& cells = FReader.Fields();
  for (size_t i = 0; i < FNames.size(); ++i) {
    double number = 0;
    if (CsvNumber(cells[i], number)) {
      FValue.SetDouble(number);
    } else {
      try {
        FValue.SetString(EngineText(cells[i], FText));
      } catch (const std::exception& e) {
        error = "column \"" + FHeader[i] + "\": " + e.what();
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

int64_t TCsvCalc::Run(std::string_view resultName, const TRowError& onError, TProgress* progress) {
  for (const std::string& name : FHeader) {
    AppendCsvField(FBuffer, name);
    FBuffer += ',';
  }
  AppendCsvField(FBuffer, resultName);
  FBuffer += FLineBreak;

  int64_t failed = 0;
  int64_t rows = 0;
  std::string error;
  const auto fail = [&](const std::string& message, int32_t position, int32_t length) {
    ++failed;
    if (progress) progress->Clear();
    Flush();
    std::fflush(FOut);
    onError(FReader.Record(), message, position, length);
  };
  while (FReader.Next()) {
    const size_t count = FReader.FieldCount();
    if (count == 0) {
      FBuffer += FLineBreak;
      continue;
    }
    const std::vector<std::string>& cells = FReader.Fields();
    for (size_t i = 0; i < count; ++i) {
      AppendCsvField(FBuffer, cells[i]);
      FBuffer += ',';
    }
    if (FReader.Unclosed()) {
      fail("a quoted field is not closed", 0, 0);
    } else if (count != FNames.size()) {
      fail(std::to_string(count) + (count == 1 ? " field" : " fields") + " where the header has " +
               std::to_string(FNames.size()),
           0, 0);
    } else if (!Bind(error)) {
      fail(error, 0, 0);
    } else {
      try {
        FEngine.Calc(FResult);
        FText.clear();
        FResult.AppendText(FText);
        AppendCsvField(FBuffer, IsAscii(FText) ? FText : Cp936ToUtf8(FText));
      } catch (const Exception& e) {
        fail(Cp936ToUtf8(e.Message()), e.Position(), e.Length());
      }
    }
    FBuffer += FLineBreak;
    if (FBuffer.size() >= kFlushAt) Flush();
    if (progress && (++rows & 255) == 0) progress->Update(FReader.BytesRead(), rows);
  }
  Flush();
  std::fflush(FOut);
  return failed;
}

}  // namespace expr
