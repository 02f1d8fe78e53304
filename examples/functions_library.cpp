// A function library: "max", "min" and "len" for every engine of the program.
// The library registers its names with codes of its own and computes them in
// DoFunction; once added to the process-wide list, any engine that meets one
// of the names calls it. The engine's built-in names always come first.
#include <cstdint>
#include <iostream>
#include <string>

#include "engine/expr_engine.h"

namespace {

class TListLibrary : public expr::TExprLibrary {
 public:
  TListLibrary() {
    AddFunction("max", kMax);
    AddFunction("min", kMin);
    AddFunction("len", kLen);
  }

  // The arguments are node indexes of the calling engine's tree, evaluated
  // here only as needed. Leaving the result untouched means "nothing computed";
  // the call then reads as Empty.
  void DoFunction(expr::TExprParser& engine, int32_t code, const expr::TArgList& args,
                  int32_t count, expr::Variant& result) override {
    if (count == 0) return;
    switch (code) {
      case kMax:
      case kMin: {
        expr::Variant best;
        expr::Variant item;
        engine.CalcNode(engine.Nodes(), args[0], best);
        for (int32_t i = 1; i < count; ++i) {
          engine.CalcNode(engine.Nodes(), args[i], item);
          if (code == kMax ? expr::VarGreater(item, best) : expr::VarLess(item, best)) {
            best = item;
          }
        }
        result = std::move(best);
        return;
      }
      case kLen: {
        expr::Variant value;
        engine.CalcNode(engine.Nodes(), args[0], value);
        result = expr::Variant::FromInt(static_cast<int32_t>(value.AsString().size()));
        return;
      }
    }
  }

  // The same arguments always give the same value, and nothing else
  // happens: MergeConst may fold a call whose arguments are constant.
  bool IsPureFunction(int32_t) const override { return true; }

 private:
  static constexpr int32_t kMax = 1;
  static constexpr int32_t kMin = 2;
  static constexpr int32_t kLen = 3;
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
  TListLibrary library;
  expr::AddExprLibrary(library);

  expr::TExprParser engine;
  for (const char* text :
       {"max(3, 9, 4)", "min(3, 9, 4)", "MAX(2.5, 1) * 2", "max('pear', 'apple')", "len('hello')",
        "len(12345) + len('')", "name := 'Ada', max(len(name), 2)",
        "if(min(4, 2) = 2, 'two', 'other')", "min()", "max(1, 'x')"}) {
    Show(engine, text);
  }

  // Off the list, the names are unknown again: the call reads as Empty.
  expr::RemoveExprLibrary(library);
  Show(engine, "max(3, 9, 4)");
  return 0;
}
