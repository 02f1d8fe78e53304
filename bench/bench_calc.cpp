// Time of one Calc, as the work-bench's repeated "Calc Tree" runs it: the
// default text, a constant expression and an expression over five variables,
// each on the tree as parsed and on the tree after MergeConst.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expr_parser.h"

namespace {

const char* const kTexts[] = {
    "abc := fun1(2 + 3, 4 * 5, 6 - 7);",
    "1 + 2 * 3 - 4 / 5",
    "a * b + c * d - e",
};

void BM_Calc(benchmark::State& state) {
  const char* text = kTexts[state.range(0)];
  const bool merge = state.range(1) != 0;
  expr::TExprParser engine;
  engine.SetVar("a", expr::Variant::FromInt(2));
  engine.SetVar("b", expr::Variant::FromInt(3));
  engine.SetVar("c", expr::Variant::FromDouble(1.5));
  engine.SetVar("d", expr::Variant::FromInt(4));
  engine.SetVar("e", expr::Variant::FromInt(5));
  engine.SetText(text);
  engine.Parse();
  if (merge) engine.MergeConst();
  expr::Variant result;
  for (auto _ : state) {
    engine.Calc(result);
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(std::string(merge ? "merged: " : "parsed: ") + text);
}
BENCHMARK(BM_Calc)->ArgsProduct({{0, 1, 2}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
