// Time of one Calc, as the work-bench's repeated "Calc Tree" runs it: the
// default text, a constant expression and an expression over five variables,
// each on the tree as parsed and on the tree after MergeConst; Calc of very
// deep trees and MergeConst of long string chains, per byte and per term.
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

// A sum whose operator changes at every term, «a+1.5-b*2.5+c+3.5-d*4.5+…»,
// of 100 KB to 10 MB: a tree about as deep as the text has terms, walked on
// stack segments of its own. Linear work keeps the time per byte flat.
std::string MixedSum(size_t bytes) {
  static const char* const kGroup = "+a+1.5-b*2.5+c+3.5-d*4.5";
  std::string text = "0";
  while (text.size() < bytes)
    text += kGroup;
  return text;
}

void BM_CalcDeepMixedSum(benchmark::State& state) {
  const std::string text = MixedSum(static_cast<size_t>(state.range(0)));
  expr::TExprParser engine;
  for (const char* name : {"a", "b", "c", "d"})
    engine.SetVar(name, expr::Variant::FromDouble(1.25));
  engine.SetText(text);
  engine.Parse();
  expr::Variant result;
  for (auto _ : state) {
    engine.Calc(result);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CalcDeepMixedSum)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

// MergeConst of a constant string chain «''||1+'a'||1+'a'…» whose strings
// grow with every term: each folded part keeps only its own value, so the
// time per term stays flat.
void BM_MergeGrowingStrings(benchmark::State& state) {
  std::string text = "''";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += "||1+'a'";
  expr::TExprParser engine;
  engine.SetText(text);
  for (auto _ : state) {
    state.PauseTiming();
    engine.Parse();
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.MergeConst());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MergeGrowingStrings)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
