// Throughput of the token reader: ReadToken over a 1 MB text of typical
// expressions, driven the way the tree builder drives it (slots returned to
// their initial state after each token).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/expr_parser.h"
#include "engine/token_reader.h"

namespace {

std::string MakeText(size_t size) {
  static const char* const kPieces[] = {
      "abc",
      "fun1(",
      "x1",
      "total.sum",
      "_tmp",
      "\xB4\xF3\xD3\xDA",
      "and",
      "Or",
      "not",
      "ifthen(",
      "12",
      "3.25",
      "1e-5",
      "$FF",
      "123456789012",
      "'text'",
      "\"a\"\"b\"",
      "'x'#13#10",
      "+",
      "-",
      "*",
      "/",
      ":=",
      "<=",
      "<>",
      "(",
      ")",
      ",",
      "[",
      "]",
      "?",
      ":",
      "\xC3\xFB\xB3\xC6",
      "\xB2\xBB\xB5\xC8\xD3\xDA",
      "// note\r\n",
      "{c}",
  };
  std::mt19937 rng(20240601);
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    text += kPieces[rng() % std::size(kPieces)];
    text += rng() % 8 == 0 ? "\n" : " ";
  }
  text.resize(size);
  return text;
}

void BM_ReadToken(benchmark::State& state) {
  const std::string text = MakeText(1 << 20);
  expr::TExprParser parser;
  const expr::TTokenReader reader(parser.Idens());
  expr::TExprNode slots[2];
  int64_t tokens = 0;
  for (auto _ : state) {
    expr::InitNode(slots[0]);
    expr::InitNode(slots[1]);
    int32_t pos = 1;
    const int32_t len = static_cast<int32_t>(text.size());
    while (pos <= len) {
      const int32_t count = reader.Read(text, pos, slots);
      tokens += count;
      benchmark::DoNotOptimize(slots[0].Pos);
      if (count == 2) expr::InitNode(slots[1]);
      if (count > 0) expr::InitNode(slots[0]);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadToken)->Unit(benchmark::kMillisecond);

// One word-table look-up as the reader makes it for every identifier: a miss
// (most names), an operator word and a Chinese operator word.
void BM_FindIden(benchmark::State& state) {
  static const std::string_view kWords[] = {"total.sum", "and", "\xB4\xF3\xD3\xDA", "x1"};
  const std::string_view word = kWords[state.range(0)];
  expr::TExprParser parser;
  for (auto _ : state) {
    int32_t code = 0;
    benchmark::DoNotOptimize(parser.FindIden(word, code));
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_FindIden)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
