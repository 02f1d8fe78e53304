// UTF-8 at the edge: texts, names and strings in and out are UTF-8; inside,
// the engine works in code page 936.
#include <cstdio>

#include "engine/expr_engine.h"

int main() {
  expr::TExprParser engine;
  engine.SetVarUtf8("单价", expr::Variant::FromDouble(2.5));
  engine.SetVarUtf8("名称", expr::Variant::FromString("苹果"));
  expr::TVarRef qty = engine.VarRefUtf8("数量");
  qty.Set(4);
  engine.AddFunctionUtf8("含税", 1, [](double price) { return price * 1.13; });

  engine.SetTextUtf8("总价 := 单价 * 数量, 名称 || '：' || 总价 || ' 元'");
  engine.Parse();
  expr::Variant result;
  engine.CalcUtf8(result);
  std::printf("%s\n", result.StringValue().c_str());

  expr::Variant total;
  engine.GetVarUtf8("总价", total);
  std::printf("总价 = %s\n", total.AsString().c_str());

  // Messages quote engine text; MessageUtf8() gives them in UTF-8.
  for (const char* text : {"含税()", "'\xF0\x9F\x98\x80'"}) {
    try {
      engine.SetTextUtf8(text);
      engine.Parse();
      engine.CalcUtf8(result);
    } catch (const expr::Exception& e) {
      std::printf("error: %s\n", e.MessageUtf8().c_str());
    }
  }

  // Describe gives the whole text to print: the message and the line with
  // a caret under the place. Positions count bytes of the engine's text;
  // PlaceInText counts characters.
  engine.SetTextUtf8("净额 := 120 / (1 - 1)");
  engine.Parse();
  try {
    engine.CalcUtf8(result);
  } catch (const expr::Exception& e) {
    std::printf("%s\n", expr::Describe(e, engine.Text()).c_str());
    const expr::TTextPlace place = expr::PlaceInText(engine.Text(), e.Position());
    std::printf("byte %d, line %d, column %d\n", e.Position(), place.Line, place.Column);
  }
  return 0;
}
