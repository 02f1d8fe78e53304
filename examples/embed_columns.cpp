// Column evaluation: one text over whole columns of doubles at once.
#include <cstdio>

#include "engine/expr_engine.h"

int main() {
  expr::AddExprLibrary(expr::MathLibrary());
  expr::TExprParser engine;
  engine.SetText("price * qty * (1 - disc)");
  engine.Parse();

  const double price[] = {2.5, 10, 4, 8};
  const double qty[] = {4, 1, 3, 0};
  const double disc[] = {0, 0.5, 0.25, 0.1};
  const expr::TColumn columns[] = {{"price", price}, {"qty", qty}, {"disc", disc}};
  double total[4];
  engine.CalcColumns(columns, 4, total);
  for (double value : total)
    std::printf("%g\n", value);

  // An error names its row; the rows before it are written.
  engine.SetText("price / qty");
  engine.Parse();
  double each[4] = {};
  try {
    engine.CalcColumns(columns, 4, each);
  } catch (const expr::EExprRowError& e) {
    std::printf("row %zu: %s (rows before: %g %g %g)\n", e.Row(), e.Message().c_str(), each[0],
                each[1], each[2]);
  }

  // Anything the language can say works too, row by row: here a string
  // and an assignment that the variables keep.
  engine.SetText("n := n + 1, len(str(price)) + n");
  engine.Parse();
  engine.CalcColumns(columns, 4, each);
  std::printf("%g %g %g %g\n", each[0], each[1], each[2], each[3]);
  expr::Variant n;
  engine.GetVar("n", n);
  std::printf("n: %s\n", n.AsString().c_str());
  return 0;
}
