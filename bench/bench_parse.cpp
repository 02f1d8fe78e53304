// Cost of TExprParser::Parse on one engine, repeated as the work-bench's
// timing run repeats it: the default text, a 1 KB and a 1 MB expression. The
// 1 MB text is the 1 KB one's pattern 1024 times over, so its time per parse
// should stay near 1024 times the 1 KB one (the parse is linear: a long "+"
// chain is appended to in constant time). "allocs" counts heap allocations
// per parse; a repeated parse reuses the node array and the stacks.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expr_parser.h"
#include "bench/alloc_counter.h"

namespace {

// One top-level "+" chain of calls, brackets, products, comparisons and a
// conditional, `size` bytes long give or take a term.
std::string MakeExpression(size_t size) {
  static const char* const kTerms[] = {
      "fun1(2 + 3, 4 * 5, 6 - 7)", "(abc - 1) * 2", "x[i + 1]", "-y / 3", "'text'",
      "(a > 1 ? b : c)",           "max(p, q, r)",  "n % 7",    "1.5e3",  "not z",
  };
  std::string text = "0";
  for (size_t i = 0; text.size() < size; ++i) {
    text += " + ";
    text += kTerms[i % std::size(kTerms)];
  }
  return text;
}

void RunParse(benchmark::State& state, const std::string& text) {
  expr::TExprParser engine;
  engine.SetText(text);
  engine.Parse();  // the first parse grows the array and the stacks
  int32_t count = 0;
  const int64_t before = benchheap::gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    count = engine.Parse();
    benchmark::DoNotOptimize(count);
  }
  const int64_t allocations = benchheap::gAllocations.load(std::memory_order_relaxed) - before;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["nodes"] = count;
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_ParseDefaultText(benchmark::State& state) {
  RunParse(state, "abc := fun1(2 + 3, 4 * 5, 6 - 7);");
}
BENCHMARK(BM_ParseDefaultText);

void BM_Parse1KB(benchmark::State& state) {
  RunParse(state, MakeExpression(1 << 10));
}
BENCHMARK(BM_Parse1KB);

void BM_Parse1MB(benchmark::State& state) {
  RunParse(state, MakeExpression(1 << 20));
}
BENCHMARK(BM_Parse1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
