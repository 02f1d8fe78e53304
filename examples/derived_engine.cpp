// An engine with functions of its own: a class derived from TExprParser
// registers the new names in its word table as functions (kind wkFunc) with
// codes of its choosing, and overrides DoFunction to compute them. Codes it
// does not know go on to the built-in functions, so "if", "int", "pi" and the
// rest keep working.
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "engine/expr_engine.h"

namespace {

class TStatsEngine : public expr::TExprParser {
 public:
  TStatsEngine() {
    AddIden("sum", expr::wkFunc, kSum);
    AddIden("avg", expr::wkFunc, kAvg);
    AddIden("sqr", expr::wkFunc, kSqr);
  }

  // The virtual constructor: engines made from this one know the same functions.
  std::unique_ptr<expr::TExprParser> Create() const override {
    return std::make_unique<TStatsEngine>();
  }

  // The arguments arrive unevaluated, as node indexes; each function decides
  // which ones to evaluate. A function that computes nothing (here: sum and
  // avg without arguments) leaves the result as it was, which reads as Empty.
  void DoFunction(const expr::TExprNodes& nodes, int32_t code, const expr::TArgList& args,
                  int32_t count, expr::Variant& result) override {
    switch (code) {
      case kSum:
      case kAvg: {
        if (count == 0) return;
        expr::Variant total;
        expr::Variant item;
        CalcNode(nodes, args[0], total);
        for (int32_t i = 1; i < count; ++i) {
          CalcNode(nodes, args[i], item);
          expr::VarAdd(total, item, total);
        }
        if (code == kAvg) expr::VarFloatDiv(total, expr::Variant::FromInt(count), total);
        result = std::move(total);
        return;
      }
      case kSqr: {
        if (count == 0) return;
        expr::Variant value;
        CalcNode(nodes, args[0], value);
        expr::VarMul(value, value, result);
        return;
      }
      default:
        TExprParser::DoFunction(nodes, code, args, count, result);
    }
  }

 private:
  // Built-in functions use the codes 1..8; ours stay clear of them.
  static constexpr int32_t kSum = 101;
  static constexpr int32_t kAvg = 102;
  static constexpr int32_t kSqr = 103;
};

void Show(expr::TExprParser& engine, const std::string& text) {
  std::cout << text << "  ->  ";
  try {
    engine.SetText(text);
    engine.Parse();
    expr::Variant result;
    engine.Calc(result);
    std::cout << (result.IsEmpty() ? "(empty)" : result.AsString()) << '\n';
  } catch (const expr::Exception& e) {
    std::cout << "error: " << e.Message() << '\n';
  }
}

}  // namespace

int main() {
  TStatsEngine engine;
  for (const char* text :
       {"sum(1, 2, 3, 4)", "avg(1, 2, 3, 6)", "avg(1, 2)", "sqr(1.5)", "x := sqr(4), sum(x, 1)",
        "if(avg(2, 4) > 2, 'above', 'not above')", "int(pi * 100)", "SUM()", "avg(1, 2) / 0"}) {
    Show(engine, text);
  }

  // A second engine made through the first knows its functions but has
  // variables of its own.
  std::unique_ptr<expr::TExprParser> other = engine.Create();
  Show(*other, "sqr(3) + isnull x");
  return 0;
}
