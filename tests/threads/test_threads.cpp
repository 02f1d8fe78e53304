// Engines on four threads at once, sharing function libraries while the list
// of libraries changes under them. scripts/test.sh also runs this program
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"

namespace expr {
namespace {

constexpr int kThreads = 4;

// Each thread: its own engine, handles, a function of its own, the shared
// libraries and CalcColumns; every result is checked.
void Work(int id, int rounds, std::atomic<int>& failures) {
  TExprParser engine;
  engine.AddFunction(
      "own", 1, [id](double x) { return x + id; }, ffPure);
  TVarRef x = engine.VarRef("x");
  engine.SetText("sqrt(x * x) + twice(x) + own(0)");
  engine.Parse();
  Variant result;
  // And a text each thread runs as machine code of its own.
  TExprParser numeric;
  TVarRef y = numeric.VarRef("y");
  numeric.SetText("y * 2 < 0 ? y / 4 : -y");
  numeric.Parse();
  std::vector<double> column(300);
  std::vector<double> out(column.size());
  for (int round = 0; round < rounds; ++round) {
    x.Set(round);
    engine.Calc(result);
    if (result.AsDouble() != 3.0 * round + id) ++failures;
    y.Set(static_cast<double>(round % 2 != 0 ? -round - id : round + id));
    numeric.Calc(result);
    if (result.AsDouble() != (round % 2 != 0 ? (-round - id) / 4.0 : -(round + id))) ++failures;

    // A function that comes and goes with its library: a value or Empty.
    engine.SetText("extra(" + std::to_string(round) + ")");
    engine.Parse();
    engine.Calc(result);
    if (!result.IsEmpty() && result.AsDouble() != round * 10.0) ++failures;
    engine.SetText("sqrt(x * x) + twice(x) + own(0)");
    engine.Parse();

    if (round % 50 == 0) {
      for (size_t i = 0; i < column.size(); ++i)
        column[i] = static_cast<double>(i);
      const TColumn columns[] = {{"x", column.data()}};
      engine.CalcColumns(columns, column.size(), out.data());
      for (size_t i = 0; i < column.size(); ++i)
        if (out[i] != 3.0 * static_cast<double>(i) + id) ++failures;
    }
  }
}

TEST(Threads, EnginesShareLibrariesWhileTheListChanges) {
  TExprLibrary shared;
  shared.AddFunction(
      "twice", 1, [](double x) { return 2 * x; }, ffPure);
  AddExprLibrary(shared);
  AddExprLibrary(MathLibrary());

  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id)
    threads.emplace_back([id, &failures] { Work(id, 400, failures); });

  // Meanwhile libraries are made, listed, taken off and destroyed.
  std::thread changer([&done] {
    while (!done.load()) {
      auto extra = std::make_unique<TExprLibrary>();
      extra->AddFunction(
          "extra", 1, [](double x) { return 10 * x; }, ffPure);
      AddExprLibrary(*extra);
      std::this_thread::yield();
      AddExprLibrary(MathLibrary());  // moves to the end: the list changes again
      extra.reset();                  // takes itself off the list
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  done.store(true);
  changer.join();
  EXPECT_EQ(failures.load(), 0);
  RemoveExprLibrary(MathLibrary());
  RemoveExprLibrary(shared);
}

// A library being destroyed waits for a call of its function that another
// thread has begun; calls that begin later no longer find it.
TEST(Threads, RemovingALibraryWaitsForItsRunningCalls) {
  struct TSlowLibrary : TExprLibrary {
    std::string Tag = "slow";
    std::atomic<bool> Entered{false};
    std::atomic<bool> Returned{false};
    TSlowLibrary() {
      AddFunction("slow", 0, [this](std::span<const Variant>) {
        Entered.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Returned.store(true);
        return Tag;  // read after the wait: the library must still be alive
      });
    }
  };
  auto library = std::make_unique<TSlowLibrary>();
  AddExprLibrary(*library);
  Variant result;
  std::thread caller([&result] {
    TExprParser engine;
    engine.SetText("slow()");
    engine.Parse();
    engine.Calc(result);
  });
  while (!library->Entered.load())
    std::this_thread::yield();
  RemoveExprLibrary(*library);  // waits for the call
  const bool returnedBeforeRemoval = library->Returned.load();
  library.reset();
  caller.join();
  EXPECT_TRUE(returnedBeforeRemoval);
  ASSERT_TRUE(result.IsString());
  EXPECT_EQ(result.StringValue(), "slow");

  TExprParser engine;
  engine.SetText("slow()");
  engine.Parse();
  engine.Calc(result);
  EXPECT_TRUE(result.IsEmpty());
}

}  // namespace
}  // namespace expr
