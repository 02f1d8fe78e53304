// Threads: one engine per thread; the libraries are shared by all of them.
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/expr_engine.h"

int main() {
  expr::AddExprLibrary(expr::MathLibrary());

  double sums[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &sums] {
      expr::TExprParser engine;  // this thread's own
      expr::TVarRef n = engine.VarRef("n");
      engine.SetVar("scale", expr::Variant::FromInt(t + 1));
      engine.SetText("sqrt(n) * scale");
      engine.Parse();
      expr::Variant result;
      for (int i = 1; i <= 10000; ++i) {
        n.Set(i);
        engine.Calc(result);
        sums[t] += result.AsDouble();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    std::printf("thread %d: %.6f\n", t, sums[t]);
  return 0;
}
