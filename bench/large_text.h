// A large text for the rendering benchmarks: top-level items
// «xK + K * (yK - 4) / zK», joined by commas, until the engine's array holds
// at least `count` nodes. The text is parsed after every `checkEvery` items
// to see whether it is long enough.
#pragma once

#include <cstddef>
#include <string>

#include "engine/expr_parser.h"

namespace bench {

inline std::string LargeText(expr::TExprParser& parser, size_t count, int checkEvery) {
  std::string text;
  for (int k = 0;; ++k) {
    const std::string n = std::to_string(k);
    if (k > 0) text += ", ";
    text += "x" + n + " + " + n + " * (y" + n + " - 4) / z" + n;
    if (k % checkEvery == checkEvery - 1) {
      parser.SetText(text);
      if (static_cast<size_t>(parser.Parse()) >= count) return text;
    }
  }
}

}  // namespace bench
