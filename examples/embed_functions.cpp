// Functions from C++ callables, for one engine or, through a library, for
// every engine; and the maths library.
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "engine/expr_engine.h"

namespace {

void Show(expr::TExprParser& engine, const std::string& text) {
  expr::Variant result;
  try {
    engine.SetText(text);
    engine.Parse();
    engine.Calc(result);
    std::printf("%s  ->  %s\n", text.c_str(), result.AsString().c_str());
  } catch (const expr::Exception& e) {
    std::printf("%s  ->  error: %s\n", text.c_str(), e.Message().c_str());
  }
}

}  // namespace

int main() {
  expr::TExprParser engine;

  // A fixed count of doubles; ffPure lets constant merging fold a call.
  engine.AddFunction(
      "hypot", 2, [](double a, double b) { return std::hypot(a, b); }, expr::ffPure);

  // Doubles in, text out: a String (called as the values form is).
  engine.AddFunction("grade", 1,
                     [](double score) -> std::string { return score >= 50 ? "pass" : "fail"; });

  // Any count of values of any kind, evaluated before the call.
  engine.AddFunction("sum", expr::TArgCount::AtLeast(1), [](std::span<const expr::Variant> args) {
    expr::Variant total = args[0];
    for (const expr::Variant& arg : args.subspan(1))
      expr::VarAdd(total, arg, total);
    return total;
  });

  // Lazy: the arguments come unevaluated and the function evaluates what it
  // needs; here the first that is not empty.
  engine.AddFunction("coalesce", expr::TArgCount::AtLeast(1),
                     [](expr::TFunctionArgs& args, expr::Variant& result) {
                       for (int32_t i = 0; i < args.Count(); ++i) {
                         args.Calc(i, result);
                         if (!result.IsEmpty()) return;
                       }
                     });

  // Callables may capture.
  int calls = 0;
  engine.AddFunction("counter", 0, [&calls] { return ++calls; });

  // A library adds its functions to every engine.
  expr::TExprLibrary units;
  units.AddFunction(
      "km", 1, [](double miles) { return miles * 1.609344; }, expr::ffPure);
  expr::AddExprLibrary(units);
  expr::AddExprLibrary(expr::MathLibrary());

  for (const char* text :
       {"hypot(3, 4)", "grade(hypot(30, 40))", "sum(1, 2.5, 3)", "sum('a', 'b')",
        "coalesce(nothing, 7)", "counter() + counter()", "km(10)", "round(sqrt(2) * 100) / 100",
        "max(3, 9, 4)", "upper(substr('embedded', 1, 5))", "hypot(3)", "sum()", "sqrt(-1)"}) {
    Show(engine, text);
  }
  expr::RemoveExprLibrary(units);
  return 0;
}
