// How long the work-bench takes to show a large node array: the tree view,
// the listing, and both together with the layout and painting that follow.
// Runs the real window on Qt's offscreen platform unless told otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/expr_show.h"
#include "app/main_form.h"
#include "bench/large_text.h"
#include "engine/expr_parser.h"

namespace {

using namespace expr;

struct Fixture {
  Fixture() : tree(form.findChild<TTreeView*>("TreeView1")) {
    source = bench::LargeText(parser, 10000, 64);
    parser.SetText(source);
    parser.Parse();
    form.show();
    QApplication::processEvents();
  }
  TMainForm form;
  TTreeView* tree;
  TExprParser parser;
  std::string source;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void SetNodeCounter(benchmark::State& state, const Fixture& f) {
  state.counters["nodes"] = static_cast<double>(f.parser.Nodes().size());
}

void BM_ShowTree(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state)
    TExprShow::ShowTree(f.source, f.tree, f.parser.Nodes());
  SetNodeCounter(state, f);
}
BENCHMARK(BM_ShowTree)->Unit(benchmark::kMillisecond);

void BM_Listing(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state)
    f.form.ShowListing(f.source, f.parser.Nodes());
  SetNodeCounter(state, f);
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

// What the user waits for: both renderings, then the window's layout and paint.
void BM_RenderAndPaint(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    TExprShow::ShowTree(f.source, f.tree, f.parser.Nodes());
    f.form.ShowListing(f.source, f.parser.Nodes());
    f.form.repaint();
    QApplication::processEvents();
  }
  SetNodeCounter(state, f);
}
BENCHMARK(BM_RenderAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  expr::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
