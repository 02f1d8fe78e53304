// Evaluates a few texts with the installed engine and prints one result per
// line; an error prints its message instead.
#include <iostream>

#include "engine/expr_engine.h"

int main() {
  expr::TExprParser engine;
  for (const char* text : {"x := 2 + 3 * 4", "x \\ 5, x % 5", "'n' || x", "1 \\ 0"}) {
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
  return 0;
}
