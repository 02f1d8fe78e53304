// Fills the work-bench's tree view and listing with a parsed text of 250,000
// nodes, a given number of times, each time with the layout and painting that
// follow: run under callgrind by bench/render_instructions.sh, which takes the
// difference of two pass counts so that start-up and parsing cancel out.
//
// Usage: render_loop <passes>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "app/expr_show.h"
#include "app/main_form.h"
#include "bench/large_text.h"
#include "engine/expr_parser.h"

namespace {

using namespace expr;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_loop <passes>\n");
    return 2;
  }
  const int passes = std::atoi(argv[1]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TMainForm form;
  auto* tree = form.findChild<TTreeView*>("TreeView1");
  TExprParser parser;
  const std::string source = bench::LargeText(parser, 250000, 1024);
  parser.SetText(source);
  parser.Parse();
  form.show();
  QApplication::processEvents();
  for (int k = 0; k < passes; ++k) {
    TExprShow::ShowTree(source, tree, parser.Nodes());
    form.ShowListing(source, parser.Nodes());
    form.repaint();
    QApplication::processEvents();
  }
  std::printf("%zu nodes, %d passes\n", parser.Nodes().size(), passes);
  return 0;
}
