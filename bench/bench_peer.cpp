// The engine against muparser and fparser, in one run: one-shot work (new
// text, parse and one evaluation), parse only, repeated evaluation (unmerged
// and merged), the parse cost per byte of long sums, and the peak memory of
// parsing 1 MB.
//
// Benchmark names are <Group>/<Engine>/<Text>; bench/ratios.py pairs the
// Ours rows of a group with the peers' and prints their ratios.
#include <benchmark/benchmark.h>

#include <fparser.hh>
#include <muParser.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/peer_texts.h"
#include "engine/expr_parser.h"

namespace {

using bench::TPeerText;

std::string SumText(size_t bytes) {
  static const char* names[] = {"a", "b", "c", "d", "e"};
  std::string s = "a";
  for (size_t i = 1; s.size() < bytes; ++i) {
    s += " + ";
    s += names[i % 5];
  }
  return s;
}

void BindOurs(expr::TExprParser& engine) {
  for (int i = 0; i < 5; ++i)
    engine.SetVar(bench::kNames[i], expr::Variant::FromDouble(bench::kValues[i]));
}

struct PeerParser {
  mu::Parser parser;
  double vars[5];
  PeerParser() {
    for (int i = 0; i < 5; ++i) {
      vars[i] = bench::kValues[i];
      parser.DefineVar(bench::kNames[i], &vars[i]);
    }
  }
};

// fparser reads the variables from an array, in the order they are declared.
struct FParser {
  FunctionParser parser;
  double vars[5];
  FParser() { std::copy(std::begin(bench::kValues), std::end(bench::kValues), vars); }
  bool Parse(const std::string& text) { return parser.Parse(text, "a,b,c,d,e") < 0; }
};

// One-shot: a new text each time, parsed and evaluated once.
// Each iteration alternates between the text and the text after a blank, so
// that nothing computed for the previous text (literals, variable look-ups,
// at their old positions) can be reused: every iteration sees a new text.
// Both engines get the same two texts.
std::string Shifted(const std::string& text) {
  return " " + text;
}

void OneShotOurs(benchmark::State& state, const TPeerText* c) {
  expr::TExprParser engine;
  BindOurs(engine);
  expr::Variant result;
  const std::string texts[2] = {c->Ours, Shifted(c->Ours)};
  size_t i = 0;
  for (auto _ : state) {
    engine.SetText(texts[i++ & 1]);
    engine.Parse();
    engine.Calc(result);
    benchmark::DoNotOptimize(result);
  }
}

void OneShotPeer(benchmark::State& state, const TPeerText* c) {
  PeerParser p;
  const std::string texts[2] = {c->MuParser, Shifted(c->MuParser)};
  size_t i = 0;
  for (auto _ : state) {
    p.parser.SetExpr(texts[i++ & 1]);
    double v = p.parser.Eval();
    benchmark::DoNotOptimize(v);
  }
}

void ParseOurs(benchmark::State& state, const TPeerText* c) {
  expr::TExprParser engine;
  engine.SetText(c->Ours);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.Parse());
}

void CalcOurs(benchmark::State& state, const TPeerText* c, bool merged) {
  expr::TExprParser engine;
  BindOurs(engine);
  engine.SetText(c->Ours);
  engine.Parse();
  if (merged) engine.MergeConst();
  expr::Variant result;
  for (auto _ : state) {
    engine.Calc(result);
    benchmark::DoNotOptimize(result);
  }
}

void OneShotFParser(benchmark::State& state, const TPeerText* c) {
  FParser p;
  const std::string texts[2] = {c->FParser, Shifted(c->FParser)};
  size_t i = 0;
  for (auto _ : state) {
    p.Parse(texts[i++ & 1]);
    double v = p.parser.Eval(p.vars);
    benchmark::DoNotOptimize(v);
  }
}

void CalcFParser(benchmark::State& state, const TPeerText* c) {
  FParser p;
  if (!p.Parse(c->FParser)) {
    state.SkipWithError("fparser refuses the text");
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    double v = p.parser.Eval(p.vars);
    benchmark::DoNotOptimize(v);
  }
}

void CalcPeer(benchmark::State& state, const TPeerText* c) {
  PeerParser p;
  p.parser.SetExpr(c->MuParser);
  p.parser.Eval();  // the first Eval parses
  for (auto _ : state) {
    double v = p.parser.Eval();
    benchmark::DoNotOptimize(v);
  }
}

// Parse cost per byte of E4-shaped texts.
// The steady cost of a repeated parse, as the work-bench's timing run repeats
// it: one untimed parse first, so that the 1 MB row (a handful of iterations)
// does not mostly time the node array's first growth into fresh memory.
// PerByteFirst/Ours times that first parse of a new engine on its own.
void PerByteOurs(benchmark::State& state) {
  expr::TExprParser engine;
  engine.SetText(SumText(static_cast<size_t>(state.range(0))));
  engine.Parse();
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.Parse());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PerByteFirstOurs(benchmark::State& state) {
  const std::string text = SumText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<expr::TExprParser>();
    engine->SetText(text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine->Parse());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PerBytePeer(benchmark::State& state) {
  PeerParser p;
  const std::string text = SumText(static_cast<size_t>(state.range(0)));
  try {
    p.parser.SetExpr(text);
    p.parser.Eval();
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(("muparser refuses the text: " + e.GetMsg()).c_str());
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    p.parser.SetExpr(text);
    benchmark::DoNotOptimize(p.parser.Eval());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Peak heap of a new engine given the 1 MB text and parsing it: the engine's
// own copy of the text, its tables and the node array, above what was in use
// before (the benchmark's copy of the text).
void PeakMemoryOurs(benchmark::State& state) {
  const std::string text = SumText(1 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    size_t before = benchheap::gBytesNow;
    benchheap::gBytesPeak = benchheap::gBytesNow;
    state.ResumeTiming();
    {
      expr::TExprParser engine;
      engine.SetText(text);
      engine.Parse();
    }
    state.counters["peak_MB"] =
        static_cast<double>(benchheap::gBytesPeak - before) / (1024.0 * 1024.0);
  }
}

void RegisterAll() {
  const std::vector<TPeerText>& texts = bench::PeerTexts();
  for (const TPeerText& c : texts) {
    const std::string n = c.Name;
    benchmark::RegisterBenchmark(("OneShot/Ours/" + n).c_str(), OneShotOurs, &c);
    if (!c.MuParser.empty())
      benchmark::RegisterBenchmark(("OneShot/MuParser/" + n).c_str(), OneShotPeer, &c);
    if (!c.FParser.empty())
      benchmark::RegisterBenchmark(("OneShot/FParser/" + n).c_str(), OneShotFParser, &c);
  }
  for (const TPeerText& c : texts) {
    const std::string n = c.Name;
    benchmark::RegisterBenchmark(("Parse/Ours/" + n).c_str(), ParseOurs, &c);
  }
  for (const TPeerText& c : texts) {
    const std::string n = c.Name;
    benchmark::RegisterBenchmark(("Calc/Ours/" + n).c_str(), CalcOurs, &c, false);
    benchmark::RegisterBenchmark(("CalcMerged/Ours/" + n).c_str(), CalcOurs, &c, true);
    if (!c.MuParser.empty()) {
      benchmark::RegisterBenchmark(("Calc/MuParser/" + n).c_str(), CalcPeer, &c);
      benchmark::RegisterBenchmark(("CalcMerged/MuParser/" + n).c_str(), CalcPeer, &c);
    }
    if (!c.FParser.empty())
      benchmark::RegisterBenchmark(("Calc/FParser/" + n).c_str(), CalcFParser, &c);
  }
  for (int64_t bytes : {int64_t{1} << 10, int64_t{100} << 10, int64_t{1} << 20}) {
    benchmark::RegisterBenchmark("PerByte/Ours", PerByteOurs)->Arg(bytes);
    benchmark::RegisterBenchmark("PerByte/MuParser", PerBytePeer)->Arg(bytes);
    benchmark::RegisterBenchmark("PerByteFirst/Ours", PerByteFirstOurs)->Arg(bytes);
  }
  benchmark::RegisterBenchmark("PeakMemory/Ours/1MB", PeakMemoryOurs)->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
