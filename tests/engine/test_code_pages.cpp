// The machine code's pages: many programs share them, places are reused,
// a forked child keeps the code it runs whatever the parent does next, and a
// host that traps floating-point exceptions meets none in the code.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/code_pages.h"
#include "engine/expr_parser.h"
#include "engine/native_code.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

size_t ProcessMappings() {
  std::ifstream maps("/proc/self/maps");
  size_t lines = 0;
  for (std::string line; std::getline(maps, line);)
    ++lines;
  return lines;
}

// An engine whose text runs as machine code from its second Calc on.
std::unique_ptr<TExprParser> NativeEngine(const std::string& text, double a) {
  auto engine = std::make_unique<TExprParser>();
  engine->SetVar("a", Variant::FromDouble(a));
  engine->SetText(text);
  engine->Parse();
  Variant result;
  engine->Calc(result);
  engine->Calc(result);
  return engine;
}

double CalcDouble(TExprParser& engine) {
  Variant result;
  engine.Calc(result);
  return result.AsDouble();
}

TEST(CodePages, ManyProgramsShareFewMappingsAndReusePlaces) {
  if (!TNativeCode::Enabled()) GTEST_SKIP() << "no machine code on this machine";
  constexpr int kEngines = 4000 / test::kSizeDivisor;
  const size_t mappingsBefore = ProcessMappings();
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<TExprParser>> engines;
    for (int i = 0; i < kEngines; ++i) {
      engines.push_back(NativeEngine("a * 2 + " + std::to_string(i), 1.5));
      ASSERT_TRUE(engines.back()->RunsNativeCode()) << i;
    }
    for (int i = 0; i < kEngines; ++i)
      ASSERT_EQ(CalcDouble(*engines[static_cast<size_t>(i)]), 3.0 + i) << i;
    // A few pages hold them all: one mapping each, whatever the count of
    // programs; the second round takes the places the first gave back.
    EXPECT_LE(CodeMappings(), 2u) << "round " << round;
    EXPECT_LT(ProcessMappings(), mappingsBefore + 50) << "round " << round;
  }
}

TEST(CodePages, LargeProgramsGetAndGiveBackMappingsOfTheirOwn) {
  if (!TNativeCode::Enabled()) GTEST_SKIP() << "no machine code on this machine";
  std::string text = "a";
  double expected = 1;
  for (int i = 0; i < 6000; ++i) {
    text += " + a * " + std::to_string(i % 7);
    expected += i % 7;
  }
  const size_t before = CodeMappings();
  {
    auto engine = NativeEngine(text, 1.0);
    ASSERT_TRUE(engine->RunsNativeCode());
    EXPECT_EQ(CalcDouble(*engine), expected);
  }
  EXPECT_LE(CodeMappings(), before);
}

// A program of hundreds of thousands of steps runs in the lane: making its
// code would cost more than its runs gain.
TEST(CodePages, HugeProgramsRunWithoutMachineCode) {
  std::string text = "a";
  for (int i = 0; i < 300000; ++i)
    text += "+1";
  auto engine = NativeEngine(text, 0.5);
  EXPECT_FALSE(engine->RunsNativeCode());
  EXPECT_EQ(CalcDouble(*engine), 300000.5);
}

// The child of fork() runs the code it had, even after the parent gave the
// place to another program; the parent's code is untouched by the child's.
TEST(CodePages, ForkedChildKeepsTheCodeItRuns) {
  if (!TNativeCode::Enabled()) GTEST_SKIP() << "no machine code on this machine";
  auto engine = NativeEngine("a * 2 + 1.5", 10);
  ASSERT_TRUE(engine->RunsNativeCode());
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    if (read(toChild[0], &go, 1) != 1) _exit(3);
    // The parent has now made other code in the place of this program.
    const double mine = CalcDouble(*engine);
    // New code made here lands in the child's own pages.
    auto other = NativeEngine("a * 100 - 1", 10);
    const bool ok = mine == 21.5 && CalcDouble(*other) == 999 && engine->RunsNativeCode();
    if (write(toParent[1], &go, 1) != 1) _exit(4);
    _exit(ok ? 0 : 1);
  }
  // Give the place back and take it again at once, for other code.
  engine->SetText("a * 3 - 7");
  engine->Parse();
  EXPECT_EQ(CalcDouble(*engine), 23.0);
  EXPECT_EQ(CalcDouble(*engine), 23.0);
  EXPECT_TRUE(engine->RunsNativeCode());
  const char go = 1;
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  char done = 0;
  ASSERT_EQ(read(toParent[0], &done, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CalcDouble(*engine), 23.0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
    close(fd);
}

// With division by zero and invalid operations trapped, every path gives
// what it gives without the traps: the code tests a divisor before it
// divides and a value's magnitude without arithmetic on it.
TEST(CodePagesDeathTest, HostTrapsMeetNoExceptionInTheCode) {
  const char* const texts[] = {
      "1 / a",            // a is 0
      "b / (a * c)",      // a zero divisor made by arithmetic
      "b / (c - c)",      //
      "b / (big * big)",  // an infinite divisor
      "big * big + b",    // an infinite result
      "(big * big) < b ? b : c",
      "b / c + c / b",
  };
  const auto setup = [](TExprParser& engine) {
    engine.SetVar("a", Variant::FromDouble(0));
    engine.SetVar("b", Variant::FromDouble(3));
    engine.SetVar("c", Variant::FromDouble(1.5));
    engine.SetVar("big", Variant::FromDouble(1e300));
  };
  std::vector<std::string> untrapped;
  for (const char* text : texts)
    untrapped.push_back(test::RunEveryPath(text, {.Setup = setup}).Text());
  EXPECT_EXIT(
      {
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        int differ = 0;
        for (size_t i = 0; i < std::size(texts); ++i)
          differ += test::RunEveryPath(texts[i], {.Setup = setup}).Text() != untrapped[i];
        std::exit(differ);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(untrapped[0], "error: Division by zero");
}

}  // namespace
}  // namespace expr
