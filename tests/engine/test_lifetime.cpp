// Lifetimes: a function library that outlives the list of libraries, and an
// engine asked to change its text while it evaluates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

class TAnswerLibrary : public TExprLibrary {
 public:
  TAnswerLibrary() { AddFunction("answer", 1); }
  void DoFunction(TExprParser&, int32_t, const TArgList&, int32_t, Variant& result) override {
    result = Variant::FromInt(42);
  }
};

// Made before main, so destroyed after everything made later, the list of
// libraries included when that list is an ordinary static object.
TAnswerLibrary gNamespaceLibrary;

// Registered, used, and left registered when the process exits: its
// destructor takes it off the list during static destruction, which must
// find the list still there (the sanitizer build reports a use after free
// and the exit code is not 0 otherwise).
TEST(Lifetime, ALibraryAtNamespaceScopeIsDestroyedSafelyAtExit) {
  EXPECT_EXIT(
      {
        AddExprLibrary(gNamespaceLibrary);
        TExprParser engine;
        const bool answered = test::RunText(engine, "answer()") == "Integer 42";
        std::exit(answered ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// A derived engine whose functions change its own text, parse it again or
// merge it while it evaluates.
class TRetextEngine : public TExprParser {
 public:
  TRetextEngine() {
    AddIden("retext", wkFunc, 100);
    AddIden("reparse", wkFunc, 101);
    AddIden("remerge", wkFunc, 102);
  }
  void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    switch (code) {
      case 100:
        SetText("1 + 1");
        Parse();
        result = Variant::FromInt(1);
        return;
      case 101:
        Parse();
        return;
      case 102:
        MergeConst();
        return;
      default:
        TExprParser::DoFunction(nodes, code, args, count, result);
    }
  }
};

TEST(Lifetime, ChangingTheTextWhileEvaluatingRaises) {
  const test::TEveryPath retext{.MakeEngine = [] { return std::make_unique<TRetextEngine>(); }};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"'name' := retext()", "error: SetText cannot run while the engine is evaluating"},
      {"retext[1]", "error: SetText cannot run while the engine is evaluating"},
      {"x := 1, if(1, 2, retext)", "Integer 2"},
      {"x := 1, if(0, 2, retext)", "error: SetText cannot run while the engine is evaluating"},
      {"reparse(1) + 1", "error: Parse cannot run while the engine is evaluating"},
      {"remerge(1) + 1", "error: MergeConst cannot run while the engine is evaluating"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, retext), row.Expected) << row.Text;

  // The engine keeps its text and tree, and goes on working.
  TRetextEngine engine;
  EXPECT_EQ(test::RunText(engine, "2 * retext()"),
            "error: SetText cannot run while the engine is evaluating");
  EXPECT_EQ(engine.Text(), "2 * retext()");
  Variant result;
  EXPECT_THROW(engine.Calc(result), Exception);
  EXPECT_EQ(test::RunText(engine, "2 * 3"), "Integer 6");
  engine.SetText("1 + 2");  // not evaluating any more
  const int32_t parsed = engine.Parse();
  EXPECT_EQ(parsed, static_cast<int32_t>(engine.Nodes().size()));
  EXPECT_GT(parsed, 1);
}

}  // namespace
}  // namespace expr
