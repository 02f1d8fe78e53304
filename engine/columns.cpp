// Column evaluation: CalcColumns, which runs the block program
// (engine/column_plan.h) where it can and Calc row by row elsewhere.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp936.h"
#include "engine/column_plan.h"
#include "engine/engine_state.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "engine/library_view.h"

namespace expr {

namespace {

// Keeps the libraries alive while a plan may call their functions.
class TEnteredView {
 public:
  explicit TEnteredView(TLibraryView& view) : FView(view) { FView.Enter(); }
  ~TEnteredView() { FView.Leave(); }
  TEnteredView(const TEnteredView&) = delete;
  TEnteredView& operator=(const TEnteredView&) = delete;

 private:
  TLibraryView& FView;
};

}  // namespace

EExprRowError::EExprRowError(size_t row, const Exception& cause, std::exception_ptr original)
    : Exception(cause.Message()),
      FRow(row),
      FMessageUtf8(cause.MessageUtf8()),
      FCause(std::move(original)) {
  SetPlace(cause.Position(), cause.Length());
}

bool TExprParser::ColumnsGiveDoubles(std::span<const std::string_view> names) {
  static constexpr double kNoValues = 0.0;  // building a plan reads no values
  std::vector<std::string> keys;
  keys.reserve(names.size());
  std::vector<TColumnPlan::TSource> sources;
  sources.reserve(names.size());
  for (const std::string_view name : names)
    keys.push_back(NormalizeName(name));
  for (const std::string& key : keys)
    sources.push_back({key, &kNoValues});
  if (!FState->LibraryView) FState->LibraryView = std::make_unique<TLibraryView>();
  const TEnteredView entered(*FState->LibraryView);
  TColumnPlan plan;
  return plan.Build(*FState, sources) && plan.GivesDoubles();
}

TColumnsReport TExprParser::CalcColumns(std::span<const TColumn> columns, size_t rows,
                                        double* out, TMissing missing, TNameCheck check) {
  if (check == TNameCheck::Strict) {
    std::vector<std::string_view> bound;
    bound.reserve(columns.size());
    for (const TColumn& column : columns)
      bound.push_back(column.Name);
    std::vector<TDiagnostic> findings = Diagnose(bound);
    if (!findings.empty()) throw EExprTextError(std::move(findings));
  }
  TColumnsReport report;
  if (rows == 0) return report;
  if (out == nullptr) throw Exception("CalcColumns has no output array");
  std::vector<std::string> keys;
  std::vector<TVarRef> refs;
  keys.reserve(columns.size());
  refs.reserve(columns.size());
  for (const TColumn& column : columns) {
    if (column.Values == nullptr)
      throw Exception("Column \"" + std::string(column.Name) + "\" has no values");
    refs.push_back(VarRef(column.Name));
    keys.push_back(NormalizeName(column.Name));
  }
  std::vector<TColumnPlan::TSource> sources;
  for (size_t c = 0; c < columns.size(); ++c)
    sources.push_back({keys[c], columns[c].Values});

  if (!FState->LibraryView) FState->LibraryView = std::make_unique<TLibraryView>();
  const TEnteredView entered(*FState->LibraryView);

  const bool propagate = missing == TMissing::Propagate;
  // The columns the text reads (of two named alike, the last), by name in
  // the tree: a NaN in one of them makes a row missing.
  std::vector<size_t> read;
  if (propagate) {
    std::vector<bool> reads(columns.size(), false);
    for (const TExprNode& node : FState->Nodes) {
      if (node.Kind != nkData || node.DataType != dtVar) continue;
      const NormalName key(NodeSpelling(FState->Text, node));
      for (size_t c = keys.size(); !key.Empty() && c-- > 0;) {
        if (keys[c] == key.View()) {
          reads[c] = true;
          break;
        }
      }
    }
    for (size_t c = 0; c < columns.size(); ++c)
      if (reads[c]) read.push_back(c);
  }
  const auto giveNaN = [&](size_t row, const Exception* cause, size_t column) {
    out[row] = std::numeric_limits<double>::quiet_NaN();
    if (report.Rows++ > 0) return;
    report.FirstRow = row;
    if (cause != nullptr) {
      report.Message = cause->Message();
      report.MessageUtf8 = cause->MessageUtf8();
      report.Position = cause->Position();
      report.Length = cause->Length();
    } else {
      report.Message = "Missing value in column \"" + std::string(columns[column].Name) + "\"";
      report.MessageUtf8 = Cp936ToUtf8(report.Message);
    }
  };

  const auto setRow = [&](size_t row) {
    for (size_t c = 0; c < columns.size(); ++c)
      refs[c].Set(columns[c].Values[row]);
  };
  Variant result;
  const auto exact = [&](size_t begin, size_t end) {
    for (size_t row = begin; row < end; ++row) {
      setRow(row);
      if (propagate) {
        const auto nan = std::find_if(read.begin(), read.end(), [&](size_t c) {
          return std::isnan(columns[c].Values[row]);
        });
        if (nan != read.end()) {
          giveNaN(row, nullptr, *nan);
          continue;
        }
      }
      try {
        Calc(result);
        out[row] = result.AsDouble();
      } catch (const Exception& e) {
        if (!propagate) throw EExprRowError(row, e, std::current_exception());
        giveNaN(row, &e, 0);
      }
    }
  };
  // Whether a column the text reads holds a NaN in the block.
  const auto anyMissing = [&](size_t begin, size_t count) {
    for (const size_t c : read) {
      const double* values = columns[c].Values + begin;
      bool nan = false;
      for (size_t i = 0; i < count; ++i)
        nan |= values[i] != values[i];
      if (nan) return true;
    }
    return false;
  };

  // Row by row, a row reads its cells before it writes its result. An output
  // that starts inside a column, after its first value, writes cells that
  // later rows read: only the rows in order give what they read then.
  for (const TColumn& column : columns) {
    if (column.Values < out && out < column.Values + rows) {
      exact(0, rows);
      return report;
    }
  }
  // Otherwise no row reads a cell an earlier row wrote, and the last row's
  // cells are those it reads, before anything is written over them.
  std::vector<double> last(columns.size());
  for (size_t c = 0; c < columns.size(); ++c)
    last[c] = columns[c].Values[rows - 1];

  TColumnPlan plan;
  if (!plan.Build(*FState, sources)) {
    exact(0, rows);
    return report;
  }
  // The plan may write straight into `out` unless it overlaps a column (a
  // block given up is run again from the columns, and sets every column's
  // variable).
  bool direct = true;
  for (const TColumn& column : columns)
    if (column.Values < out + rows && out < column.Values + rows) direct = false;
  // The vector code writes `out` itself, and so only where it overlaps no
  // column; it takes the whole groups of four rows of a block, the loops
  // over the block the rest, or the block where it gives up.
  const bool vectors = direct && rows >= TColumnPlan::kVectorWidth &&
                       FOptions.Tier == TCalcTier::Native && FOptions.ColumnVectors &&
                       plan.BuildVectors();
  for (size_t begin = 0; begin < rows; begin += TColumnPlan::kBlock) {
    const size_t count = std::min(TColumnPlan::kBlock, rows - begin);
    if (propagate && anyMissing(begin, count)) {
      exact(begin, begin + count);
      continue;
    }
    size_t from = begin;
    const size_t whole = count - count % TColumnPlan::kVectorWidth;
    if (vectors && whole > 0 && plan.RunVectors(begin, whole, out)) from += whole;
    if (from < begin + count && !plan.Run(from, begin + count - from, out, direct))
      exact(from, begin + count);
  }
  for (size_t c = 0; c < columns.size(); ++c)  // as row by row would leave them
    refs[c].Set(last[c]);
  return report;
}

}  // namespace expr
