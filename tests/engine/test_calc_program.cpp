// Calc's compiled form against the tree walk: for generated texts, Calc run
// again and again (the first run walks the tree, the later ones run the
// program) must give what CalcNode gives on the root of the same tree, in
// kind, value and error, with the same assignments made.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "engine/native_code.h"
#include "engine/operations.h"
#include "engine/tree_facts.h"
#include "engine/word_table.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;
using test::TOpenEngine;

// The value or "error: " and the message.
template <typename F>
std::string Outcome(F&& run) {
  Variant result;
  try {
    run(result);
    return Describe(result);
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

class TTextMaker {
 public:
  explicit TTextMaker(uint32_t seed) : FRandom(seed) {}

  std::string Make(int depth) {
    if (depth <= 0 || Pick(4) == 0) return Leaf();
    switch (Pick(14)) {
      case 0:
      case 1:
      case 2:
        return "(" + Make(depth - 1) + Binary() + Make(depth - 1) + ")";
      case 3: {  // a chain of one operator, folded into one node
        const char* op = Pick(3) == 0 ? " - " : Pick(2) ? " + " : " * ";
        std::string text = Make(depth - 1);
        for (uint32_t n = 1 + Pick(3); n > 0; --n)
          text += op + Make(depth - 1);
        return "(" + text + ")";
      }
      case 4:
        return "(" + Make(depth - 1) + Comparison() + Make(depth - 1) + ")";
      case 5:
      case 6:
        return "(" + Make(depth - 1) + " ? " + Make(depth - 1) +
               (Pick(4) ? " : " + Make(depth - 1) : std::string()) + ")";
      case 7:
        return std::string(Pick(2) ? "-" : Pick(2) ? "+" : "!") + "(" + Make(depth - 1) + ")";
      case 8:
        return "(" + Make(depth - 1) + ", " + Make(depth - 1) + ")";
      case 9:
        return "(" + std::string(Pick(2) ? "q" : "r") + " := " + Make(depth - 1) + ")";
      case 10:
        return "(" + Make(depth - 1) + (Pick(2) ? " & " : " and ") + Make(depth - 1) + ")";
      case 11:
        return "max(" + Make(depth - 1) + ", " + Make(depth - 1) + ")";
      case 12:  // pure functions of doubles, with the maths library on the list
        return Pick(2) ? "sqrt(" + Make(depth - 1) + ")"
                       : "atan2(" + Make(depth - 1) + ", " + Make(depth - 1) + ")";
      default:
        return "int(" + Make(depth - 1) + ")";
    }
  }

 private:
  uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(FRandom); }

  std::string Leaf() {
    static const char* const kLeaves[] = {"0",
                                          "1",
                                          "7",
                                          "2147483647",
                                          "9223372036854775807",
                                          "99999999999999999999",
                                          "0.0",
                                          "1.5",
                                          "2.5",
                                          "1e308",
                                          "0.1",
                                          "'12'",
                                          "'x'",
                                          "''",
                                          "d",
                                          "e",
                                          "i",
                                          "big",
                                          "s",
                                          "t",
                                          "n",
                                          "q",
                                          "r",
                                          "unset",
                                          "pi",
                                          "b1",
                                          "f",
                                          "nan"};
    return kLeaves[Pick(sizeof kLeaves / sizeof kLeaves[0])];
  }
  const char* Binary() {
    static const char* const kOps[] = {" + ", " - ", " * ", " / ", " \\ ", " % "};
    return kOps[Pick(6)];
  }
  const char* Comparison() {
    static const char* const kOps[] = {" < ", " > ", " = ", " <> ", " <= ", " >= "};
    return kOps[Pick(6)];
  }

  std::mt19937 FRandom;
};

// The variables in one of several sets of kinds, the same in both engines.
void SetVariables(TExprParser& engine, int round) {
  const bool swap = round % 2 != 0;
  engine.SetVar("d", swap ? Variant::FromInt(3) : Variant::FromDouble(1.25));
  engine.SetVar("e", swap ? Variant::FromDouble(-1e308) : Variant::FromDouble(5.5));
  engine.SetVar("i", swap ? Variant::FromDouble(0.0) : Variant::FromInt(-4));
  engine.SetVar("big", Variant::FromInt64(swap ? INT64_MIN : INT64_MAX - 1));
  engine.SetVar("s", Variant::FromString(swap ? "2.5" : "12"));
  engine.SetVar("t", swap ? Variant::FromDouble(1e300) : Variant::FromString("x"));
  engine.SetVar("n", swap ? Variant::FromByte(1) : Variant::MakeNull());
  engine.SetVar("b1", Variant::FromByte(swap ? 0 : 1));
  engine.SetVar("f", Variant::FromDate(swap ? 2.5 : 40000.25));
  engine.SetVar("nan", Variant::FromDouble(swap ? std::nan("") : 0.5));
  if (round == 3) engine.SetVar("unset", Variant::FromDouble(2.0));  // a name becoming a variable
}

// The maths library on the list for as long as it lives.
struct TWithMaths {
  TWithMaths() { AddExprLibrary(MathLibrary()); }
  ~TWithMaths() { RemoveExprLibrary(MathLibrary()); }
  TWithMaths(const TWithMaths&) = delete;
  TWithMaths& operator=(const TWithMaths&) = delete;
};

TEST(CalcProgram, RepeatedCalcMatchesTheWalkOnGeneratedTexts) {
  const TWithMaths maths;
  TTextMaker maker(20240611);
  for (int n = 0; n < 600; ++n) {
    const std::string text = maker.Make(1 + n % 4);
    const bool merge = n % 3 == 0;
    TExprParser engine;
    TOpenEngine reference;
    for (TExprParser* e : {&engine, static_cast<TExprParser*>(&reference)}) {
      e->SetText(text);
      e->Parse();
      SetVariables(*e, 0);
    }
    const test::TPathAnswer everyPath =
        test::RunEveryPath(text, {.Setup = [](TExprParser& e) { SetVariables(e, 0); }});
    ASSERT_EQ(everyPath.Disagreement, "") << text;
    if (merge) {
      const std::string a = Outcome([&](Variant&) { engine.MergeConst(); });
      const std::string b = Outcome([&](Variant&) { reference.MergeConst(); });
      ASSERT_EQ(a, b) << text;
    }
    for (int round = 0; round < 6; ++round) {
      if (round >= 2) {
        SetVariables(engine, round);
        SetVariables(reference, round);
      }
      const std::string got = Outcome([&](Variant& r) { engine.Calc(r); });
      const std::string want = Outcome([&](Variant& r) {
        reference.CalcNode(reference.Nodes(), StartNode(reference.Nodes()), r);
      });
      ASSERT_EQ(got, want) << text << "  round " << round << (merge ? " (merged)" : "");
      for (const char* name : {"q", "r"})
        ASSERT_EQ(DescribeVar(engine, name), DescribeVar(reference, name)) << text << " " << name;
    }
  }
}

// Every path, the compiled form made once and then run while the variables
// change kind between runs (a Double becoming an Integer, a String, Null...).
TEST(CalcProgram, GeneratedTextsAgreeOnEveryPathAsKindsChange) {
  const TWithMaths maths;
  TTextMaker maker(20261217);
  const int count = 100000 / test::kSizeDivisor;
  for (int n = 0; n < count; ++n) {
    const std::string text = maker.Make(1 + n % 4);
    const test::TEveryPath paths{
        .Setup = [n](TExprParser& e) { SetVariables(e, n % 2); },
        .Runs = 4,
        .BeforeRun = [n](TExprParser& e, int run) { SetVariables(e, n + run); },
    };
    ASSERT_EQ(test::RunEveryPath(text, paths).Disagreement, "") << text;
  }
}

// Trees deeper than the program compiles itself: the deep part is walked
// where it stands, with the same value on every path.
TEST(CalcProgram, DeepTreesMatchTheWalk) {
  // A bracket and an operator per level.
  for (const int levels : {300, 8500, 100000 / test::kSizeDivisor}) {
    std::string text = std::string(static_cast<size_t>(levels), '(') + "d";
    double expected = 0.5;
    for (int i = 0; i < levels; ++i) {
      text += i % 2 ? " * 1)" : " + 1)";
      expected = i % 2 ? expected * 1 : expected + 1;
    }
    const test::TEveryPath setup{.Setup = test::SetVars({{"d", Variant::FromDouble(0.5)}})};
    EXPECT_EQ(test::CalcEveryPath(text, setup), Describe(Variant::FromDouble(expected))) << levels;
  }
}

// a..e Doubles 1.5 to 5.5, and Doubles and a String for the edge cases.
test::TEveryPath NumericVariables() {
  return {.Setup = test::SetVars({{"a", Variant::FromDouble(1.5)},
                                  {"b", Variant::FromDouble(2.5)},
                                  {"c", Variant::FromDouble(3.5)},
                                  {"d", Variant::FromDouble(4.5)},
                                  {"e", Variant::FromDouble(5.5)},
                                  {"huge", Variant::FromDouble(1e308)},
                                  {"zero", Variant::FromDouble(0.0)},
                                  {"inf", Variant::FromDouble(INFINITY)},
                                  {"nan", Variant::FromDouble(NAN)},
                                  {"nz", Variant::FromDouble(-0.0)},
                                  {"word", Variant::FromString("x")}})};
}

// The exact value and kind on the fast paths: doubles, a double with an
// integer, results that overflow or are no number, division by zero.
TEST(CalcProgram, FastPathsKeepKindsAndErrors) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"a * b + c * d - e", "Double 14"},
      {"(a + b) * (c - d) / (e + 1) + a * a - b", "Double -0.865384615384615"},
      {"a < b ? c : d", "Double 3.5"},
      {"a > b ? c : d", "Double 4.5"},
      {"a > b ? c", "Empty"},
      {"e + 1", "Double 6.5"},
      {"2 * 3", "Integer 6"},
      {"2147483647 + 1", "Int64 2147483648"},
      {"huge * huge", "error: Floating point overflow"},
      {"huge + huge", "error: Floating point overflow"},
      {"a / 0", "error: Division by zero"},
      {"a / zero", "error: Division by zero"},
      {"huge / 0.5", "error: Floating point overflow"},
      {"-a", "Double -1.5"},
      {"+(0 - a)", "Double 1.5"},
      {"!a", "Byte 0"},
      {"a = a, a <> b, a >= b", "Byte 0"},
      {"a <= a", "Byte 1"},
      // Parts of constants alone are computed once; int is resolved once.
      {"1+2*3-4/5", "Double 6.2"},
      {"1 + 2 * 3 - 4 \\ 0", "error: Division by zero"},
      {"int(a + int(b + int(c)))", "Double 6"},
      {"int(1.5) + a", "Double 2.5"},
      {"int(-a) - int(a < b)", "Double -2"},
      {"int(a, b)", "Double 1"},
      {"int(2147483647 + 1)", "Double 2147483648"},
      {"int(huge * huge)", "error: Floating point overflow"},
      {"int(word)", "error: Could not convert variant of type (String) into type (Double)"},
  };
  const test::TEveryPath vars = NumericVariables();
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, vars), row.Expected) << row.Text;
}

// Machine code gives what the lane gives or lets the lane run: values that
// arithmetic makes infinite or no number wherever they could vanish (a
// divisor, a comparison, a value dropped, either arm), infinities and NaNs
// that variables hold, signed zeros, conditionals inside conditions, more
// values at once than it keeps in registers.
TEST(CalcProgram, NativeCodeGivesWhatTheLaneGives) {
  std::string deep = "a";
  for (int i = 0; i < 20; ++i)
    deep = "(a + " + deep + ")";
  const struct {
    std::string Text;
    const char* Expected;
  } cases[] = {
      {"inf > 1", "Byte 1"},
      {"1 / inf", "Double 0"},
      {"a / (huge * 10)", "error: Floating point overflow"},
      {"a / (b - b)", "error: Division by zero"},
      {"inf + 1", "error: Floating point overflow"},
      {"huge * 10 > 1", "error: Floating point overflow"},
      {"1 < huge * 10 ? a : b", "error: Floating point overflow"},
      {"huge * 10, a", "error: Floating point overflow"},
      {"int(huge * 10) + 1", "error: Floating point overflow"},
      {"a < b ? huge * 10 : c", "error: Floating point overflow"},
      {"a > b ? huge * 10 : c", "Double 3.5"},
      {"nan = nan", "Byte 0"},
      {"nan <> nan", "Byte 1"},
      {"nan < a, nan > a", "Byte 0"},
      {"nan >= a", "Byte 1"},
      {"nan <= a ? c : d", "Double 3.5"},
      {"nan = a ? c : d", "Double 4.5"},
      {"nan <> a ? c : d", "Double 3.5"},
      {"nan > a ? c : d", "Double 4.5"},
      {"a >= b ? c : d", "Double 4.5"},
      {"a <= b ? c : d", "Double 3.5"},
      {"a = a ? c : d", "Double 3.5"},
      // Equal operands, branching and not.
      {"a > a ? c : d", "Double 4.5"},
      {"a < a ? c : d", "Double 4.5"},
      {"a >= a ? c : d", "Double 3.5"},
      {"a <= a ? c : d", "Double 3.5"},
      {"a <> a ? c : d", "Double 4.5"},
      {"a > a", "Byte 0"},
      {"a < a", "Byte 0"},
      {"a >= a", "Byte 1"},
      {"a <= a", "Byte 1"},
      {"a <> a", "Byte 0"},
      {"b > a", "Byte 1"},
      {"b <= a", "Byte 0"},
      {"+nz", "Double -0"},
      {"-nz", "Double 0"},
      {"+(0 - a) * -1", "Double -1.5"},
      {"int(-a)", "Double -1"},
      {"a < b ? (c < d ? 1.5 : 2.5) : (c > d ? 3.5 : 4.5)", "Double 1.5"},
      {"(a > b ? c < d : c > d) ? 1.5 : 2.5", "Double 2.5"},
      {"a > b ? c : a < b ? d : 0.5", "Double 4.5"},
      {"(a < b) + 1.5", "Double 2.5"},
      {deep, "Double 31.5"},
      // Integers and truth values keep an integer kind while they fit in 32 bits.
      {"a < b ? 1 : 2", "Integer 1"},
      {"(a < b) + (c > d)", "Integer 1"},
      {"-(a < b ? 3 : 4) * 2", "Integer -6"},
      {"-(a < b ? 0 : 1)", "Integer 0"},
      {"(a < b) * 2147483647 + 1", "Int64 2147483648"},
      {"-((a < b) * -2147483647 - 1)", "Int64 2147483648"},
      {"(a < b) * 65536 * 65536", "Int64 4294967296"},
      {"(a < b) / 2", "Double 0.5"},
      {"(a < b) + 0.5", "Double 1.5"},
      {"a > b ? 1 : 2.5", "Double 2.5"},
      {"int((a < b) + 1)", "Double 2"},
      {"1 / ((a < b) - 1)", "error: Division by zero"},
  };
  const test::TEveryPath vars = NumericVariables();
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, vars), row.Expected) << row.Text;

  // Variables changing kind between runs: each run checks them all again.
  const test::TEveryPath changing{
      .Setup = vars.Setup,
      .Runs = 5,
      .BeforeRun =
          [](TExprParser& engine, int run) {
            const Variant values[] = {Variant::FromDouble(4.5), Variant::FromInt(4),
                                      Variant::FromString("4"), Variant::FromDouble(4.5),
                                      Variant()};
            engine.SetVar("d", values[run]);
          },
  };
  EXPECT_EQ(test::CalcEveryPath("a * b + c * d - 5.5", changing),
            "Double 14 | Double 12.25 | Double 12.25 | Double 14 | Double -1.75");
}

// IsFinite and its form for runs, NotFiniteBit, give the C library's answer
// at the edges and on random bit patterns (every exponent, any sign and
// payload).
TEST(CalcProgram, FiniteTestAndItsRunFormAgree) {
  using Limits = std::numeric_limits<double>;
  std::vector<double> values = {0.0, -0.0, 1.0, Limits::max(), -Limits::max(), Limits::min()};
  for (const double x :
       {Limits::denorm_min(), Limits::infinity(), Limits::quiet_NaN(), Limits::signaling_NaN()}) {
    values.push_back(x);
    values.push_back(-x);
  }
  std::mt19937_64 random(28);
  for (int i = 0; i < 20000; ++i)
    values.push_back(std::bit_cast<double>(random()));
  for (uint64_t exponent = 0; exponent <= 0x7FF; ++exponent)
    values.push_back(std::bit_cast<double>((exponent << 52) | (random() & 0x800FFFFFFFFFFFFF)));
  for (const double x : values) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    EXPECT_EQ(IsFinite(x), std::isfinite(x)) << std::hex << bits;
    EXPECT_EQ((NotFiniteBit(x) & kNotFinite) == 0, std::isfinite(x)) << std::hex << bits;
  }
}

// The edges of the doubles on every path: a result is finite exactly when
// its exponent is not all ones (the largest doubles are, the infinities and
// NaN are not, the denormals are), int rounds toward 0 whatever the tier
// (the machine code's roundsd included) and keeps the sign of a -0, and a
// value of an integer kind never holds a -0.
TEST(CalcProgram, EdgeDoublesGiveOneAnswerOnEveryPath) {
  using Limits = std::numeric_limits<double>;
  const test::TEveryPath vars{
      .Setup = test::SetVars({{"a", Variant::FromDouble(1.5)},
                              {"b", Variant::FromDouble(2.5)},
                              {"max", Variant::FromDouble(Limits::max())},
                              {"nmax", Variant::FromDouble(-Limits::max())},
                              {"pinf", Variant::FromDouble(Limits::infinity())},
                              {"ninf", Variant::FromDouble(-Limits::infinity())},
                              {"nan", Variant::FromDouble(Limits::quiet_NaN())},
                              {"den", Variant::FromDouble(Limits::denorm_min())},
                              {"nden", Variant::FromDouble(-Limits::denorm_min())},
                              {"tiny", Variant::FromDouble(Limits::min() / 4)},
                              {"half", Variant::FromDouble(-0.5)},
                              {"big", Variant::FromDouble(4503599627370495.5)}})};
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      // Finite results, the largest and the smallest included.
      {"max + 0", "Double 1.79769313486232e+308"},
      {"nmax * 1", "Double -1.79769313486232e+308"},
      {"max - max", "Double 0"},
      {"max + nmax", "Double 0"},
      {"den + 0", "Double 4.94065645841247e-324"},
      {"nden * 1", "Double -4.94065645841247e-324"},
      {"den * 0.5", "Double 0"},
      {"nden * 0.5", "Double -0"},
      {"tiny * 4", "Double 2.2250738585072e-308"},
      {"den / max", "Double 0"},
      {"(den + nden) * a", "Double 0"},
      // Results that are not finite, from finite operands and from others.
      {"max * 2", "error: Floating point overflow"},
      {"nmax - max", "error: Floating point overflow"},
      {"max / den", "error: Floating point overflow"},
      {"1 / den", "error: Floating point overflow"},
      {"pinf - 1", "error: Floating point overflow"},
      {"ninf + 1", "error: Floating point overflow"},
      {"pinf - pinf", "error: Invalid floating point operation"},
      {"nan + 1", "error: Invalid floating point operation"},
      {"nan * 0", "error: Invalid floating point operation"},
      {"max * 2 > 1 ? a : b", "error: Floating point overflow"},
      {"a < b ? max * a : b", "error: Floating point overflow"},
      // Comparisons take them as they are.
      {"pinf > max", "Byte 1"},
      {"ninf < nmax", "Byte 1"},
      {"nan < max, nan > max", "Byte 0"},
      {"den > 0", "Byte 1"},
      {"nden < 0", "Byte 1"},
      {"nden = 0", "Byte 0"},
      {"nden * 0.5 = 0", "Byte 1"},
      {"pinf > 1 ? max : nmax", "Double 1.79769313486232e+308"},
      // int: toward 0, a -0 kept, the edges as they are.
      {"int(b)", "Double 2"},
      {"int(-b)", "Double -2"},
      {"int(half)", "Double -0"},
      {"int(nden)", "Double -0"},
      {"int(den)", "Double 0"},
      {"int(big) = big - 0.5", "Byte 1"},
      {"int(-big) = 0.5 - big", "Byte 1"},
      {"int(big) = big", "Byte 0"},
      {"int(max)", "Double 1.79769313486232e+308"},
      {"int(nmax)", "Double -1.79769313486232e+308"},
      {"int(pinf)", "Double inf"},
      {"int(ninf)", "Double -inf"},
      {"int(nan)", "Double nan"},
      {"int(max * 2)", "error: Floating point overflow"},
      {"int(half) * a", "Double -0"},
      {"int(a) + int(half)", "Double 1"},
      // An integer kind has no -0, though the doubles it is computed in do.
      {"(a > b) * -1", "Integer 0"},
      {"-(a > b)", "Integer 0"},
      {"(a > b) * -5 + 0", "Integer 0"},
      {"a < b ? (a > b) * -1 : 1", "Integer 0"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(test::CalcEveryPath(row.Text, vars), row.Expected) << row.Text;
}

// The machine code is entered past its kind checks while no variable has
// come to hold anything but a Double since they last passed: every way of
// writing a variable must make it check again.
TEST(CalcProgram, EveryWriteOfAVariableIsSeenByTheMachineCode) {
  using TWrite = void (*)(TExprParser&, const Variant&);
  const struct {
    const char* Way;
    TWrite Write;
  } ways[] = {
      {"SetVar", [](TExprParser& e, const Variant& v) { e.SetVar("d", v); }},
      {"SetVarUtf8", [](TExprParser& e, const Variant& v) { e.SetVarUtf8("d", v); }},
      {"TVarRef::Set(const Variant&)", [](TExprParser& e, const Variant& v) { e.VarRef("d").Set(v); }},
      {"TVarRef::Set(Variant&&)",
       [](TExprParser& e, const Variant& v) { e.VarRefUtf8("d").Set(Variant(v)); }},
      {"TVarRef::Set(double), then another way",
       [](TExprParser& e, const Variant& v) {
         if (v.Kind() == VarKind::Double) {
           e.VarRef("d").Set(v.DoubleValue());
         } else {
           e.SetVar("d", v);
         }
       }},
  };
  const Variant values[] = {Variant::FromDouble(4.5), Variant::FromInt(4),
                            Variant::FromDouble(6.5), Variant::FromString("4"),
                            Variant::FromDouble(4.5), Variant(),
                            Variant::FromByte(1),     Variant::FromDouble(0.5)};
  for (const auto& way : ways) {
    const test::TEveryPath changing{
        .Setup = NumericVariables().Setup,
        .Runs = 8,
        .BeforeRun = [&](TExprParser& engine, int run) { way.Write(engine, values[run]); },
    };
    EXPECT_EQ(test::CalcEveryPath("a * b + c * d - 5.5", changing),
              "Double 14 | Double 12.25 | Double 21 | Double 12.25 | Double 14 | "
              "Double -1.75 | Double 1.75 | Double 0")
        << way.Way;
  }
}

// Which texts run as machine code, and a result holding a String before.
TEST(CalcProgram, NativeCodeIsMadeForTheNumericPart) {
  const bool enabled = TNativeCode::Enabled();
  const char* const env = std::getenv("EXPR_NO_NATIVE");
  if (env != nullptr && std::string(env) == "1") {
    EXPECT_FALSE(enabled);
  }
  const struct {
    const char* Text;
    bool Native;
  } cases[] = {
      {"a * b + c * d - e", true},
      {"(a + b) * (c - d) / (e + 1) + a * a - b", true},
      {"a < b ? c : d", true},
      {"int(a + int(b + int(c)))", true},
      {"-a <> +b", true},
      {"1 + 2 * 3 - 4 / 5", false},  // a constant
      {"a and b", false},
      {"a \\ b", false},
      {"max(a, b)", false},
      {"x := a + 1", false},
  };
  for (const auto& row : cases) {
    for (const TCalcTier tier : {TCalcTier::Native, TCalcTier::Compiled}) {
      TExprParser engine;
      for (const char* name : {"a", "b", "c", "d", "e"})
        engine.SetVar(name, Variant::FromDouble(2.5));
      engine.SetText(row.Text);
      engine.Parse();
      engine.SetCalcOptions({.Tier = tier});
      Variant result = Variant::FromString("a string the result held before");
      engine.Calc(result);
      EXPECT_FALSE(engine.RunsNativeCode()) << row.Text;  // the first Calc walks
      const std::string first = Describe(result);
      result = Variant::FromString("another string");
      engine.Calc(result);
      EXPECT_EQ(Describe(result), first) << row.Text;
      EXPECT_EQ(engine.RunsNativeCode(), enabled && row.Native && tier == TCalcTier::Native)
          << row.Text;
      engine.SetVar("b", Variant::FromInt(2));  // no longer what the code was made for
      Variant again;
      engine.Calc(again);
      EXPECT_EQ(engine.RunsNativeCode(), enabled && row.Native && tier == TCalcTier::Native);
    }
  }
}

// A program made for one tree steps aside for a changed one: a node or the
// text changed by a derived engine, a new text, a merge, a variable added.
TEST(CalcProgram, ChangedTreeOrTextIsSeen) {
  TOpenEngine engine;
  engine.SetVar("a", Variant::FromInt(10));
  engine.SetVar("b", Variant::FromInt(3));
  engine.SetVar("c", Variant::FromInt(100));
  engine.SetText("a + b");
  engine.Parse();
  const auto calc = [&] { return Outcome([&](Variant& r) { engine.Calc(r); }); };
  EXPECT_EQ(calc(), "Integer 13");
  EXPECT_EQ(calc(), "Integer 13");
  int32_t add = 0;
  for (const TExprNode& node : engine.Nodes())
    if (node.Kind == nkOper && node.Oper == otAdd) add = node.Index;
  ASSERT_GT(add, 0);
  engine.EditNodes()[static_cast<size_t>(add)].Oper = otSub;
  EXPECT_EQ(calc(), "Integer 7");
  EXPECT_EQ(calc(), "Integer 7");
  engine.EditText()[4] = 'c';  // «a + c», the same length
  EXPECT_EQ(calc(), "Integer -90");
  EXPECT_EQ(calc(), "Integer -90");
  engine.EditNodes()[static_cast<size_t>(add)].Left = -1;
  EXPECT_EQ(calc(), "Empty");

  engine.SetText("(2 * 3) + 1 + x");
  engine.Parse();
  EXPECT_EQ(calc(), "Integer 7");  // x is no variable yet: Empty
  EXPECT_EQ(calc(), "Integer 7");
  engine.SetVar("x", Variant::FromDouble(0.5));
  EXPECT_EQ(calc(), "Double 7.5");
  engine.MergeConst();
  EXPECT_EQ(calc(), "Double 7.5");
  for (TExprNode& node : engine.EditNodes())
    if (node.Flags & nfMerged) node.Value = Variant::FromInt(100);
  const std::string walked =
      Outcome([&](Variant& r) { engine.CalcNode(engine.Nodes(), StartNode(engine.Nodes()), r); });
  EXPECT_EQ(walked, "Double 101.5");
  EXPECT_EQ(calc(), walked);
  EXPECT_EQ(calc(), walked);

  // Assignments run on every run, in order, before a later error.
  engine.SetText("k := k + 1, k / 0");
  engine.Parse();
  for (int run = 1; run <= 3; ++run) {
    EXPECT_EQ(calc(), "error: Division by zero");
    EXPECT_EQ(DescribeVar(engine, "k"), "Integer " + std::to_string(run));
  }
}

// A call is resolved when the program is made: a word added later, or a
// derived engine with an int of its own, is what Calc then reaches.
class TOwnIntEngine : public TExprParser {
 public:
  void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args, int32_t count,
                  Variant& result) override {
    if (code == bfInt)
      result.SetInt(42);
    else
      TExprParser::DoFunction(nodes, code, args, count, result);
  }
};

TEST(CalcProgram, CallsFollowTheWordTableAndTheEngine) {
  TExprParser engine;
  engine.SetVar("a", Variant::FromDouble(2.75));
  engine.SetText("int(a) + 1");
  engine.Parse();
  const auto calc = [&] { return Outcome([&](Variant& r) { engine.Calc(r); }); };
  EXPECT_EQ(calc(), "Double 3");
  EXPECT_EQ(calc(), "Double 3");
  engine.AddIden("int", wkFunc, bfFrac);
  EXPECT_EQ(calc(), "Double 1.75");
  EXPECT_EQ(calc(), "Double 1.75");

  const test::TEveryPath own{.MakeEngine = [] { return std::make_unique<TOwnIntEngine>(); },
                             .Setup = test::SetVars({{"a", Variant::FromDouble(2.75)}})};
  EXPECT_EQ(test::CalcEveryPath("int(a) + 1", own), "Integer 43");
}

}  // namespace
}  // namespace expr
