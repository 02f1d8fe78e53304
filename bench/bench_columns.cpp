// One formula over many rows, the commonest embedding job: F1, price * qty *
// (1 - disc), over 1,000,000 rows of doubles, by
//   Columns/Ours          CalcColumns over the three columns
//   Columns/MuParserBulk  muparser's bulk mode, Eval(results, n), one thread
//   Columns/PlainLoop     a C++ loop over the arrays
// and F2, price > 100 ? price * 0.9 : price + sqrt(qty) (a conditional and a
// call of the maths library; price is spread over [1, 200), so that each arm
// takes about half the rows, in no order), by the same three:
//   Columns/OursF2, Columns/MuParserBulkF2, Columns/PlainLoopF2
//   PerRow/OursHandles    three variable handles set, then Calc, per row
//   PerRow/OursSetVar     three SetVar calls, then Calc, per row
//   PerRow/MuParser       three variables bound by pointer set, then Eval(), per row
// Every iteration is the whole 1,000,000 rows; the counters give the time per
// row and the heap allocations per row.
//
// `bench_columns --count NAME N` runs the row NAME N times outside the
// benchmark library, for callgrind: the difference between N = 2 and N = 1 is
// the cost of one pass (bench/columns.py does this).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"

namespace {

constexpr size_t kRows = 1000000;
constexpr const char* kText = "price * qty * (1 - disc)";
constexpr const char* kTextF2 = "price > 100 ? price * 0.9 : price + sqrt(qty)";

struct TData {
  std::vector<double> Price, Qty, Disc, Out;
  TData() : Price(kRows), Qty(kRows), Disc(kRows), Out(kRows) {
    uint64_t state = 12345;
    const auto next = [&state] {
      state = state * 6364136223846793005u + 1442695040888963407u;
      return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    for (size_t i = 0; i < kRows; ++i) {
      Price[i] = 1 + 199 * next();
      Qty[i] = static_cast<double>(1 + static_cast<int>(10 * next()));
      Disc[i] = 0.3 * next();
    }
  }
};

TData& Data() {
  static TData data;
  return data;
}

// One pass over all rows, made ready by its constructor.
template <const char* const& Text>
struct TOursColumns {
  expr::TExprParser Engine;
  TOursColumns() {
    Engine.SetText(Text);
    Engine.Parse();
  }
  void Pass() {
    TData& d = Data();
    const expr::TColumn columns[] = {
        {"price", d.Price.data()}, {"qty", d.Qty.data()}, {"disc", d.Disc.data()}};
    Engine.CalcColumns(columns, kRows, d.Out.data());
  }
};

struct TOursHandles {
  expr::TExprParser Engine;
  expr::TVarRef Price = Engine.VarRef("price");
  expr::TVarRef Qty = Engine.VarRef("qty");
  expr::TVarRef Disc = Engine.VarRef("disc");
  expr::Variant Result;
  TOursHandles() {
    Engine.SetText(kText);
    Engine.Parse();
  }
  void Pass() {
    TData& d = Data();
    for (size_t i = 0; i < kRows; ++i) {
      Price.Set(d.Price[i]);
      Qty.Set(d.Qty[i]);
      Disc.Set(d.Disc[i]);
      Engine.Calc(Result);
      d.Out[i] = Result.DoubleValue();
    }
  }
};

struct TOursSetVar {
  expr::TExprParser Engine;
  expr::Variant Result;
  TOursSetVar() {
    Engine.SetText(kText);
    Engine.Parse();
  }
  void Pass() {
    TData& d = Data();
    for (size_t i = 0; i < kRows; ++i) {
      Engine.SetVar("price", expr::Variant::FromDouble(d.Price[i]));
      Engine.SetVar("qty", expr::Variant::FromDouble(d.Qty[i]));
      Engine.SetVar("disc", expr::Variant::FromDouble(d.Disc[i]));
      Engine.Calc(Result);
      d.Out[i] = Result.DoubleValue();
    }
  }
};

template <const char* const& Text>
struct TPeerBulk {
  mu::Parser Parser;
  TPeerBulk() {
    TData& d = Data();
    Parser.DefineVar("price", d.Price.data());
    Parser.DefineVar("qty", d.Qty.data());
    Parser.DefineVar("disc", d.Disc.data());
    Parser.SetExpr(Text);
  }
  void Pass() { Parser.Eval(Data().Out.data(), static_cast<int>(kRows)); }
};

struct TPeerRows {
  mu::Parser Parser;
  double Price = 0, Qty = 0, Disc = 0;
  TPeerRows() {
    Parser.DefineVar("price", &Price);
    Parser.DefineVar("qty", &Qty);
    Parser.DefineVar("disc", &Disc);
    Parser.SetExpr(kText);
    Parser.Eval();  // the first Eval parses
  }
  void Pass() {
    TData& d = Data();
    for (size_t i = 0; i < kRows; ++i) {
      Price = d.Price[i];
      Qty = d.Qty[i];
      Disc = d.Disc[i];
      d.Out[i] = Parser.Eval();
    }
  }
};

struct TPlainLoop {
  void Pass() {
    TData& d = Data();
    const double* price = d.Price.data();
    const double* qty = d.Qty.data();
    const double* disc = d.Disc.data();
    double* out = d.Out.data();
    for (size_t i = 0; i < kRows; ++i)
      out[i] = price[i] * qty[i] * (1 - disc[i]);
  }
};

struct TPlainLoopF2 {
  void Pass() {
    TData& d = Data();
    const double* price = d.Price.data();
    const double* qty = d.Qty.data();
    double* out = d.Out.data();
    for (size_t i = 0; i < kRows; ++i)
      out[i] = price[i] > 100 ? price[i] * 0.9 : price[i] + std::sqrt(qty[i]);
  }
};

using TOursF1 = TOursColumns<kText>;
using TOursF2 = TOursColumns<kTextF2>;
using TPeerBulkF1 = TPeerBulk<kText>;
using TPeerBulkF2 = TPeerBulk<kTextF2>;

template <class TRow>
void Run(benchmark::State& state) {
  TRow row;
  row.Pass();  // warm: the first pass of a row may compile or grow buffers
  int64_t allocations = 0;
  for (auto _ : state) {
    const int64_t before = benchheap::gAllocations.load();
    row.Pass();
    allocations += benchheap::gAllocations.load() - before;
    benchmark::DoNotOptimize(Data().Out.data());
    benchmark::ClobberMemory();
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["ns_per_row"] =
      benchmark::Counter(passes * static_cast<double>(kRows),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_row"] =
      static_cast<double>(allocations) / (passes * static_cast<double>(kRows));
}

template <class TRow>
void Passes(int n) {
  TRow row;
  for (int i = 0; i < n; ++i)
    row.Pass();
}

// The rows by name, in the order of the table, for the benchmark library and
// for --count.
struct TNamedRow {
  const char* Name;
  void (*Bench)(benchmark::State&);
  void (*Count)(int);
};
template <class TRow>
constexpr TNamedRow Row(const char* name) {
  return {name, Run<TRow>, Passes<TRow>};
}
constexpr TNamedRow kRowsByName[] = {
    Row<TOursF1>("Columns/Ours"),
    Row<TPeerBulkF1>("Columns/MuParserBulk"),
    Row<TPlainLoop>("Columns/PlainLoop"),
    Row<TOursF2>("Columns/OursF2"),
    Row<TPeerBulkF2>("Columns/MuParserBulkF2"),
    Row<TPlainLoopF2>("Columns/PlainLoopF2"),
    Row<TOursHandles>("PerRow/OursHandles"),
    Row<TOursSetVar>("PerRow/OursSetVar"),
    Row<TPeerRows>("PerRow/MuParser"),
};

}  // namespace

int main(int argc, char** argv) {
  // muparser's bulk mode runs on OpenMP threads; the comparison is one
  // thread each, and the OpenMP runtime reads its setting when it loads: the
  // program starts itself again with it set (--count, which runs under
  // callgrind, must be given it).
  const char* threads = std::getenv("OMP_NUM_THREADS");
  const bool oneThread = threads != nullptr && std::strcmp(threads, "1") == 0;
  const bool count = argc == 4 && std::strcmp(argv[1], "--count") == 0;
  if (!oneThread) {
    if (count) {
      std::fprintf(stderr, "bench_columns: run --count with OMP_NUM_THREADS=1\n");
      return 2;
    }
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("bench_columns: execv");
    return 1;
  }
  // F2's sqrt is the maths library's.
  expr::AddExprLibrary(expr::MathLibrary());
  if (count) {
    for (const TNamedRow& row : kRowsByName) {
      if (std::strcmp(row.Name, argv[2]) != 0) continue;
      Data();
      row.Count(std::atoi(argv[3]));
      return 0;
    }
    std::fprintf(stderr, "bench_columns: no row %s\n", argv[2]);
    return 2;
  }
  for (const TNamedRow& row : kRowsByName)
    benchmark::RegisterBenchmark(row.Name, row.Bench)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
