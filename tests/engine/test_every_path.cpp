// The every-path helper itself: one answer where the paths agree, the runs
// when they differ from run to run, and a report naming the paths and the run
// where they disagree, in the value or in the variables left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/expr_parser.h"
#include "tests/support/every_path.h"

namespace expr {
namespace {

// An engine whose "tier()" tells the tier Calc may use (0 the walk, 1 the
// compiled program), whose "marktier()" puts it into the variable T and whose
// "raiseat()" raises an error placed at the tier's position plus one.
class TTierEngine : public TExprParser {
 public:
  TTierEngine() {
    AddIden("tier", wkFunc, 100);
    AddIden("marktier", wkFunc, 101);
    AddIden("raiseat", wkFunc, 102);
  }
  void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    const Variant tier = Variant::FromInt(CalcOptions().Tier == TCalcTier::Walk ? 0 : 1);
    if (code == 100) {
      result = tier;
    } else if (code == 101) {
      SetVar("t", tier);
      result = Variant::FromInt(0);
    } else if (code == 102) {
      Exception error("raised");
      error.SetPlace(1 + static_cast<int32_t>(tier.IntValue()), 1);
      throw error;
    } else {
      TExprParser::DoFunction(nodes, code, args, count, result);
    }
  }
};

TEST(EveryPath, OneAnswerTheRunsOrWhereThePathsDisagree) {
  const test::TEveryPath tiers{.MakeEngine = [] { return std::make_unique<TTierEngine>(); }};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"1 + 1", "Integer 2"},
      {"x := x + 1", "Integer 1 | Integer 2 | Integer 3"},
      // The column paths take up again from the row after an error.
      {"x := x + 1, 6 / (x - 2)", "Double -6 | error: Division by zero | Double 6"},
      {"tier()", "paths disagree on run 1 of \"tier()\": walk gives Integer 0, compiled gives "
                 "Integer 1"},
      {"marktier() + 5", "paths disagree on run 1 of \"marktier() + 5\": walk gives the "
                         "variables Integer 0, compiled gives the variables Integer 1"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, tiers), row.Expected) << row.Text;
  EXPECT_EQ(test::CalcEveryPath("raiseat()", tiers),
            "paths disagree on run 1 of \"raiseat()\": walk gives the place 1:1, compiled gives "
            "the place 2:1");

  const test::TEveryPath prelude{.MakeEngine = tiers.MakeEngine, .Prelude = {"y := tier()"}};
  EXPECT_EQ(test::CalcEveryPath("1", prelude),
            "paths disagree on prelude text 1 of \"1\": walk gives Integer 0, compiled gives "
            "Integer 1");
  const test::TPathAnswer answer = test::RunEveryPath("x := x + 1", {.Runs = 2});
  ASSERT_EQ(answer.Runs.size(), 2u);
  EXPECT_EQ(answer.Runs[1], "Integer 2");
}

}  // namespace
}  // namespace expr
