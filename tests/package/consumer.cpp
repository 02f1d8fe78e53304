// Evaluates a few texts with the installed engine and prints one result per
// line (an error prints its message instead); then uses a variable handle, a
// function from a lambda, the maths library and column evaluation.
#include <iostream>

#include "engine/expr_engine.h"

namespace {

void Show(expr::TExprParser& engine, const char* text) {
  expr::Variant result;
  try {
    engine.SetText(text);
    engine.Parse();
    engine.Calc(result);
    std::cout << result.AsString() << '\n';
  } catch (const expr::Exception& e) {
    std::cout << e.Message() << '\n';
  }
}

}  // namespace

int main() {
  expr::TExprParser engine;
  for (const char* text : {"x := 2 + 3 * 4", "x \\ 5, x % 5", "'n' || x", "1 \\ 0"})
    Show(engine, text);

  expr::TVarRef rate = engine.VarRef("rate");
  rate.Set(0.5);
  engine.AddFunction("cube", 1, [](double v) { return v * v * v; });
  expr::AddExprLibrary(expr::MathLibrary());
  for (const char* text : {"x * rate", "cube(rate * 4)", "sqrt(x + 2) + max(1, 5)"})
    Show(engine, text);

  engine.SetText("a * 2 + rate");
  engine.Parse();
  const double a[] = {1, 2, 3};
  const expr::TColumn columns[] = {{"a", a}};
  double out[3];
  engine.CalcColumns(columns, 3, out);
  std::cout << out[0] << ' ' << out[1] << ' ' << out[2] << '\n';
  return 0;
}
