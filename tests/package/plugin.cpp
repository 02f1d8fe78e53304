// A shared object that carries the engine inside it. Built against the static
// libraries this links only when they are position-independent.
#include <string>

#include "engine/expr_engine.h"

extern "C" int PluginEvaluate(const char* text, char* out, int size) {
  expr::TExprParser engine;
  std::string value;
  try {
    engine.SetText(text);
    engine.Parse();
    expr::Variant result;
    engine.Calc(result);
    value = result.AsString();
  } catch (const expr::Exception& e) {
    value = "error: " + e.Message();
  }
  if (size <= 0) return 0;
  const int length =
      static_cast<int>(value.size()) < size ? static_cast<int>(value.size()) : size - 1;
  value.copy(out, static_cast<size_t>(length));
  out[length] = '\0';
  return length;
}
