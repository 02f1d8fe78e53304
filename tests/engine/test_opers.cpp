/*
 * Pins down the operator table: for each of the 33 TExprOperType values its name, priority and
 * class predicates, then the results of CompareOper, IsPrefixOper, CanFollowOper and IsChainOper
 * on chosen pairs. ClassesOf folds the six class predicates into one letter string, so a row
 * states them all at once. Values from 33 to 255 are checked as well, since the type is one byte
 * and any of them can be cast in.
 */
#include "engine/expr_oper.h"

#include <gtest/gtest.h>

#include <string>

namespace expr {
namespace {

// Lets the tests reach values that have no enumerator.
constexpr TExprOperType Op(int value) {
  return static_cast<TExprOperType>(value);
}

// Class letters: P prefix, N need-left, U unary, O open, C close, h chain.
std::string ClassesOf(TExprOperType op) {
  // Letters are appended in a fixed order, so a row must list them in that order, for example
  // "PUO" and not "OPU".
  std::string s;
  if (IsPrefixClassOper(op)) s += 'P';
  if (IsNeedLeftOper(op)) s += 'N';
  if (IsUnaryOper(op)) s += 'U';
  if (IsOpenOper(op)) s += 'O';
  if (IsCloseOper(op)) s += 'C';
  if (IsChainClassOper(op)) s += 'h';
  return s;
}

TEST(Opers, NamesPrioritiesAndClasses) {
  struct Row {
    TExprOperType op;
    const char* name;
    int32_t priority;
    const char* classes;
  } rows[] = {
      {otNop, "otNop", 0, ""},
      {otAdd, "otAdd", 100, "PNh"},
      {otSub, "otSub", 100, "PNh"},
      {otMul, "otMul", 200, "Nh"},
      {otDiv, "otDiv", 200, "N"},
      {otPlus, "otPlus", 300, "PU"},
      {otMinus, "otMinus", 300, "PU"},
      {otMod, "otMod", 200, "N"},
      {otFloatDiv, "otFloatDiv", 200, "N"},
      {otNot, "otNot", 300, "PU"},
      {otIfThen, "otIfThen", 20, ""},
      {otLeft, "otLeft", 400, "PUO"},
      {otRight, "otRight", 30, "NC"},
      {otStrAdd, "otStrAdd", 100, "Nh"},
      {otAssign, "otAssign", 50, "N"},
      {otFunLeft, "otFunLeft", 400, "PUO"},
      {otNext, "otNext", 40, "N"},
      {otGreat, "otGreat", 80, "N"},
      {otLess, "otLess", 80, "N"},
      {otEqual, "otEqual", 80, "N"},
      {otGE, "otGE", 80, "N"},
      {otLE, "otLE", 80, "N"},
      {otNE, "otNE", 80, "N"},
      {otIsNull, "otIsNull", 300, "PU"},
      {otVarLeft, "otVarLeft", 500, "PUO"},
      {otGetArray, "otGetArray", 500, "PUO"},
      {otVarRight, "otVarRight", 30, "NC"},
      {otPrefix, "otPrefix", 1000, ""},
      {otFix, "otFix", 60, "N"},
      {otAnd, "otAnd", 70, "Nh"},
      {otOr, "otOr", 70, "Nh"},
      {otXor, "otXor", 70, "N"},
      {otEnd, "otEnd", 10, "NC"},
  };
  // With 33 rows and the check that each row's operator equals its position, any added or
  // reordered enumerator fails here.
  ASSERT_EQ(std::size(rows), 33u);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(static_cast<size_t>(r.op), i);
    EXPECT_EQ(OperName(r.op), r.name);
    EXPECT_EQ(OperPriority(r.op), r.priority) << r.name;
    EXPECT_EQ(ClassesOf(r.op), r.classes) << r.name;
  }
  // One byte means values up to 255 can exist, which the next test covers.
  EXPECT_EQ(sizeof(TExprOperType), 1u);
}

TEST(Opers, ValuesAboveEnd) {
  // Priorities are taken modulo 128; 33..127 have none.
  EXPECT_EQ(OperPriority(Op(130)), 100);
  EXPECT_EQ(OperPriority(Op(128 + otPrefix)), 1000);
  EXPECT_EQ(OperPriority(Op(33)), 0);
  EXPECT_EQ(OperPriority(Op(127)), 0);
  EXPECT_EQ(OperPriority(Op(255)), 0);
  // An unknown value has no name and no class, is never a prefix, may follow otAdd, and never
  // chains.
  for (int v = 33; v < 256; ++v) {
    EXPECT_EQ(OperName(Op(v)), "") << v;
    EXPECT_EQ(ClassesOf(Op(v)), "") << v;
    EXPECT_FALSE(IsPrefixOper(Op(v), otSub)) << v;
    EXPECT_TRUE(CanFollowOper(otAdd, Op(v))) << v;
    EXPECT_FALSE(IsChainOper(Op(v), Op(v))) << v;
  }
}

// For two ordinary operators the result is the top's priority minus the current one's, so otPrefix
// against otAdd gives 1000 - 100 = 900 and otIfThen against otFix gives 20 - 60 = -40; pairs with
// brackets, otNext or unary operators give only -1, 0 or 1, and otNext after otNext gives -1
// although the priorities are equal.
TEST(Opers, CompareOper) {
  struct Row {
    TExprOperType top, cur;
    int32_t result;
  } rows[] = {
      {otAdd, otMul, -100},  {otMul, otAdd, 100},     {otAdd, otSub, 0},
      {otSub, otSub, 0},     {otAssign, otAssign, 0}, {otFix, otFix, 0},
      {otNext, otNext, -1},  {otMul, otNext, 1},      {otNext, otRight, 1},
      {otNext, otAdd, -1},   {otLeft, otRight, 1},    {otLeft, otAdd, -1},
      {otLeft, otEnd, 1},    {otLeft, otNext, -1},    {otFunLeft, otVarRight, 1},
      {otAdd, otMinus, -1},  {otMul, otLeft, -1},     {otNot, otNot, -1},
      {otRight, otLeft, -1}, {otIfThen, otFix, -40},  {otIfThen, otIfThen, 0},
      {otFix, otIfThen, 40}, {otPrefix, otAdd, 900},  {otAnd, otEqual, -10},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CompareOper(r.top, r.cur), r.result) << OperName(r.top) << " " << OperName(r.cur);
  }
}

// With a real cur the question is whether cur stands where an operand is expected after prev:
// after otNE it does, but after otRight a closing bracket has just ended an operand, so otSub is
// binary there.
TEST(Opers, IsPrefixOper) {
  struct Row {
    TExprOperType prev, cur;
    bool result;
  } rows[] = {
      // cur in prefix position after prev
      {otNE, otSub, true},
      {otAssign, otSub, true},
      {otNop, otGetArray, true},
      {otNop, otAdd, true},
      {otLeft, otNot, true},
      {otNext, otMinus, true},
      {otRight, otSub, false},
      {otVarRight, otSub, false},
      {otPrefix, otSub, false},
      {otEnd, otAdd, false},
      {otNop, otMul, false},
      {otAdd, otRight, false},
      // with cur = otNop: does prev take one operand?
      {otIsNull, otNop, true},
      {otGetArray, otNop, true},
      {otMinus, otNop, true},
      {otNext, otNop, false},
      {otSub, otNop, false},
      {otNop, otNop, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsPrefixOper(r.prev, r.cur), r.result) << OperName(r.prev) << " " << OperName(r.cur);
  }
}

// Two binary operators in a row are refused (otAdd then otMul), while a unary one may follow a
// binary one (otMul then otMinus); otEnd cannot come first, after otNop.
TEST(Opers, CanFollowOper) {
  struct Row {
    TExprOperType prev, cur;
    bool result;
  } rows[] = {
      {otAdd, otMul, false},    {otNext, otNext, false},    {otNop, otEnd, false},
      {otMinus, otAdd, false},  {otAnd, otNot, true},       {otLeft, otRight, true},
      {otMul, otMinus, true},   {otRight, otAdd, true},     {otEnd, otEnd, true},
      {otFunLeft, otEnd, true}, {otVarRight, otNext, true}, {otAdd, otIfThen, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CanFollowOper(r.prev, r.cur), r.result) << OperName(r.prev) << " " << OperName(r.cur);
  }
}

// All 33 × 33 pairs: only the six operators marked 'h' chain, and each only with itself, so otAdd
// with otSub is false despite their equal priority.
TEST(Opers, IsChainOper) {
  for (int a = 0; a <= otEnd; ++a) {
    for (int b = 0; b <= otEnd; ++b) {
      const bool chain = a == b && (a == otAdd || a == otSub || a == otMul || a == otStrAdd ||
                                    a == otAnd || a == otOr);
      EXPECT_EQ(IsChainOper(Op(a), Op(b)), chain) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace expr
