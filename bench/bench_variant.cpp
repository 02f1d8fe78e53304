// Costs of the Variant operations the evaluator runs in its loops, with the
// number of heap allocations per operation ("allocs" counter).
#include <benchmark/benchmark.h>

#include <string>

#include "base/variant.h"
#include "bench/alloc_counter.h"

namespace {

using expr::Variant;

// Runs body once per iteration and reports the allocations per iteration.
template <typename Body>
void RunCounted(benchmark::State& state, Body body) {
  const int64_t before = benchheap::gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state)
    body();
  const int64_t allocations = benchheap::gAllocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_IntegerAdd(benchmark::State& state) {
  Variant a = Variant::FromInt(12345), b = Variant::FromInt(678), r;
  RunCounted(state, [&] {
    benchmark::DoNotOptimize(a);
    expr::VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_IntegerAdd);

// The evaluator's accumulator pattern: the result is also the left operand.
void BM_IntegerAddInPlace(benchmark::State& state) {
  Variant acc = Variant::FromInt(0), one = Variant::FromInt(1);
  RunCounted(state, [&] {
    expr::VarAdd(acc, one, acc);
    if (acc.IntValue() > 1000000000) acc.SetInt(0);
    benchmark::DoNotOptimize(acc);
  });
}
BENCHMARK(BM_IntegerAddInPlace);

void BM_IntegerCopy(benchmark::State& state) {
  Variant a = Variant::FromInt64(1234567890123), r;
  RunCounted(state, [&] {
    benchmark::DoNotOptimize(a);
    r = a;
    Variant copy(r);
    benchmark::DoNotOptimize(copy);
  });
}
BENCHMARK(BM_IntegerCopy);

// Integer and Byte meet in the slow path of the rules.
void BM_MixedIntegerAdd(benchmark::State& state) {
  Variant a = Variant::FromByte(1), b = Variant::FromInt64(5), r;
  RunCounted(state, [&] {
    benchmark::DoNotOptimize(a);
    expr::VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_MixedIntegerAdd);

void BM_IntegerCompare(benchmark::State& state) {
  Variant a = Variant::FromInt(3), b = Variant::FromDouble(3.5);
  RunCounted(state, [&] {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(expr::VarLess(a, b));
  });
}
BENCHMARK(BM_IntegerCompare);

void BM_DoubleAdd(benchmark::State& state) {
  Variant a = Variant::FromDouble(1.25), b = Variant::FromDouble(2.5), r;
  RunCounted(state, [&] {
    benchmark::DoNotOptimize(a);
    expr::VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_DoubleAdd);

// Joining into a result that already holds a String reuses its buffer.
void BM_StringJoin(benchmark::State& state) {
  Variant a = Variant::FromString("left part "), b = Variant::FromString("right part");
  Variant r = Variant::FromString("");
  RunCounted(state, [&] {
    expr::VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_StringJoin);

// A fresh result each time: one allocation for the joined text.
void BM_StringJoinFresh(benchmark::State& state) {
  Variant a = Variant::FromString("left part "), b = Variant::FromString("right part");
  RunCounted(state, [&] {
    Variant r = a + b;
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_StringJoinFresh);

// Arg 0: a short decimal (3.25); 1: a value whose shortest form needs 17
// digits (0.1 + 0.2), which "%.15g" rounds.
void BM_TextFormDouble(benchmark::State& state) {
  Variant a = Variant::FromDouble(state.range(0) == 0 ? 3.25 : 0.1 + 0.2);
  std::string out;
  RunCounted(state, [&] {
    out.clear();
    a.AppendText(out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_TextFormDouble)->Arg(0)->Arg(1);

void BM_TextFormInteger(benchmark::State& state) {
  Variant a = Variant::FromInt(-1234567);
  std::string out;
  RunCounted(state, [&] {
    out.clear();
    a.AppendText(out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_TextFormInteger);

void BM_TextFormDate(benchmark::State& state) {
  Variant a = Variant::FromDate(45000.5);
  std::string out;
  RunCounted(state, [&] {
    out.clear();
    a.AppendText(out);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_TextFormDate);

void BM_StringAsNumber(benchmark::State& state) {
  Variant a = Variant::FromString(" 12.5 "), b = Variant::FromInt(1), r;
  RunCounted(state, [&] {
    expr::VarAdd(a, b, r);
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_StringAsNumber);

}  // namespace

BENCHMARK_MAIN();
