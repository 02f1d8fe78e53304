// Many variables: a new engine sets N distinct names and reads each of them
// back, through SetVar/GetVar and through a text that assigns them all and
// then adds them up. The names come in several spellings, many alike but for
// a few bytes in the middle. Linear work keeps the time per name flat from
// 10,000 to 100,000 names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/expr_parser.h"

namespace {

std::vector<std::string> Names(size_t count) {
  static const char* const kSpellings[] = {"item_%_price", "X%Y", "_%", "v.%.total"};
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = kSpellings[i % std::size(kSpellings)];
    name.replace(name.find('%'), 1, std::to_string(i));
    names.push_back(std::move(name));
  }
  return names;
}

void BM_SetThenGetVariables(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    expr::TExprParser engine;
    for (size_t i = 0; i < names.size(); ++i)
      engine.SetVar(names[i], expr::Variant::FromInt(static_cast<int32_t>(i)));
    expr::Variant value;
    for (const std::string& name : names) {
      engine.GetVar(name, value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SetThenGetVariables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AssignThenReadInText(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += names[i] + " := " + std::to_string(i) + ", ";
  text += "0";
  for (const std::string& name : names)
    text += " + " + name;
  for (auto _ : state) {
    expr::TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    expr::Variant result;
    engine.Calc(result);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AssignThenReadInText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
