// exprcalc --csv without the process: a table of a million rows read, bound
// row by row, evaluated and written out again (to /dev/null), as cells per
// second. One table of numbers only (three columns, "a * b + c") and one with
// a column of strings as well ("name || ': ' || (a + b)"). The row count is
// the argument; the 10,000-row runs serve callgrind, whose instruction counts
// divided by the rows are the stable figure on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/expr_parser.h"
#include "tools/csv_calc.h"

namespace {

std::string MakeTable(int64_t rows, bool withNames) {
  std::string table = withNames ? "name,a,b,c\n" : "a,b,c\n";
  for (int64_t i = 0; i < rows; ++i) {
    if (withNames) table += "item" + std::to_string(i % 1000) + ",";
    table += std::to_string(i % 997) + "," + std::to_string(i % 89) + ".5," +
             std::to_string(i % 13) + "\n";
  }
  return table;
}

void RunTable(benchmark::State& state, bool withNames, const char* expression,
              expr::TCsvCalc::TPath path = expr::TCsvCalc::TPath::Columns) {
  const int64_t rows = state.range(0);
  std::string table = MakeTable(rows, withNames);
  std::FILE* sink = std::fopen("/dev/null", "w");
  int64_t failed = 0;
  for (auto _ : state) {
    std::FILE* in = fmemopen(table.data(), table.size(), "r");
    expr::TExprParser engine;
    expr::TCsvCalc calc(engine, in, sink, path);
    calc.ReadHeader();
    engine.SetText(expression);
    engine.Parse();
    failed += calc.Run("result", [](int64_t, const std::string&, int32_t, int32_t) {});
    std::fclose(in);
  }
  std::fclose(sink);
  if (failed != 0) state.SkipWithError("rows failed");
  const int64_t cells = rows * (withNames ? 4 : 3);
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["ns/row"] = benchmark::Counter(
      static_cast<double>(rows * state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_CsvNumbers(benchmark::State& state) {
  RunTable(state, false, "a * b + c");
}
BENCHMARK(BM_CsvNumbers)->Arg(1000000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same table with every row through Calc, as tables with text cells go.
void BM_CsvNumbersRowByRow(benchmark::State& state) {
  RunTable(state, false, "a * b + c", expr::TCsvCalc::TPath::RowByRow);
}
BENCHMARK(BM_CsvNumbersRowByRow)->Arg(1000000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CsvNumbersAndStrings(benchmark::State& state) {
  RunTable(state, true, "name || ': ' || (a + b)");
}
BENCHMARK(BM_CsvNumbersAndStrings)->Arg(1000000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
