// Variable handles: one formula evaluated for many rows, the host writing
// each row's values through handles, with no name looked up per row.
#include <cstdio>

#include "engine/expr_engine.h"

int main() {
  expr::TExprParser engine;
  expr::TVarRef price = engine.VarRef("price");
  expr::TVarRef qty = engine.VarRef("qty");
  engine.SetVar("discount", expr::Variant::FromDouble(0.1));  // the same for every row
  engine.SetText("price * qty * (1 - discount)");
  engine.Parse();

  const double prices[] = {2.5, 10, 4};
  const double quantities[] = {4, 1, 3};
  expr::Variant result;
  for (int row = 0; row < 3; ++row) {
    price.Set(prices[row]);
    qty.Set(quantities[row]);
    engine.Calc(result);
    std::printf("row %d: %s\n", row, result.AsString().c_str());
  }

  // A handle, SetVar, GetVar and the text all see the one variable.
  engine.SetVar("QTY", expr::Variant::FromInt(7));
  std::printf("qty: %s\n", qty.Get().AsString().c_str());
  engine.SetText("qty := qty + 1");
  engine.Parse();
  engine.Calc(result);
  std::printf("qty: %s\n", qty.Get().AsString().c_str());

  // Errors are exceptions derived from expr::Exception.
  price.Set(expr::Variant::FromString("n/a"));
  engine.SetText("price * 2");
  engine.Parse();
  try {
    engine.Calc(result);
  } catch (const expr::Exception& e) {
    std::printf("error: %s\n", e.Message().c_str());
  }
  return 0;
}
