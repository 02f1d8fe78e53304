// Variable handles and the UTF-8 entry points.
#include <gtest/gtest.h>

#include <string>

#include "base/cp936.h"
#include "engine/expr_parser.h"
#include "eval_test_util.h"

namespace expr {
namespace {

using test::Describe;
using test::DescribeVar;

TEST(Handles, HandlesSetVarGetVarAndTheTextShareOneValue) {
  TExprParser engine;
  engine.SetVar("price", Variant::FromInt(2));
  TVarRef price = engine.VarRef("  PRICE ");
  EXPECT_EQ(Describe(price.Get()), "Integer 2");  // an existing variable keeps its value
  price.Set(2.5);
  EXPECT_EQ(DescribeVar(engine, "Price"), "Double 2.5");
  engine.SetVar("price", Variant::FromString("dear"));
  EXPECT_EQ(Describe(price.Get()), "String dear");
  price.Set(Variant::FromInt64(7));
  EXPECT_EQ(test::RunText(engine, "price := price * 2"), "Int64 14");
  EXPECT_EQ(Describe(price.Get()), "Int64 14");

  // A handle on a name not yet set makes the variable, Empty: from then on
  // the bare name reads it rather than calling the function of that name.
  TVarRef pi = engine.VarRef("pi");
  EXPECT_TRUE(pi.Get().IsEmpty());
  EXPECT_EQ(test::RunText(engine, "pi"), "Empty");
  EXPECT_EQ(test::RunText(engine, "pi()"), "Double 3.14159265358979");
  EXPECT_THROW(engine.VarRef(" \t"), EHashInvalidKeyError);
}

// The way a host evaluates one text for many rows: handles set, Calc run,
// with the compiled program in use from the second Calc on.
TEST(Handles, RepeatedCalcSeesEveryNewValue) {
  TExprParser engine;
  TVarRef price = engine.VarRef("price");
  TVarRef qty = engine.VarRef("qty");
  TVarRef disc = engine.VarRef("disc");
  engine.SetText("price * qty * (1 - disc)");
  engine.Parse();
  Variant result;
  for (int row = 0; row < 200; ++row) {
    price.Set(1.5 + row);
    qty.Set(row % 7);
    disc.Set(row % 3 == 0 ? 0.25 : 0.0);
    // New variables now and then: the handles and the compiled program stay
    // valid however the table grows.
    if (row % 50 == 49) {
      for (int i = 0; i < 100; ++i)
        engine.SetVar("filler" + std::to_string(row) + "_" + std::to_string(i), Variant());
    }
    engine.Calc(result);
    ASSERT_EQ(result.Kind(), VarKind::Double) << row;
    EXPECT_EQ(result.DoubleValue(), (1.5 + row) * (row % 7) * (1 - (row % 3 == 0 ? 0.25 : 0.0)))
        << row;
  }
  price.Set(Variant::FromString("x"));  // not a Double: the general path, same error
  EXPECT_THROW(engine.Calc(result), EVariantError);
}

TEST(Utf8, TextNamesAndStringsConvertAtTheEdge) {
  TExprParser engine;
  engine.SetVarUtf8("单价", Variant::FromDouble(2.5));
  engine.SetVarUtf8("名称", Variant::FromString("苹果"));
  TVarRef qty = engine.VarRefUtf8("数量");
  qty.Set(4);
  engine.SetTextUtf8("总价 := 单价 * 数量, 名称 || ':' || 总价");
  engine.Parse();
  Variant result;
  engine.CalcUtf8(result);
  ASSERT_TRUE(result.IsString());
  EXPECT_EQ(result.StringValue(), "苹果:10");

  // The same variables under their code page 936 names.
  EXPECT_EQ(DescribeVar(engine, Utf8ToCp936("总价")), "Double 10");
  Variant name;
  engine.GetVar(Utf8ToCp936("名称"), name);
  EXPECT_EQ(name.StringValue(), Utf8ToCp936("苹果"));
  engine.GetVarUtf8("名称", name);
  EXPECT_EQ(name.StringValue(), "苹果");

  // Nothing found: Empty, whatever the value held.
  Variant missing = Variant::FromString("无");
  engine.GetVarUtf8("没有", missing);
  EXPECT_TRUE(missing.IsEmpty());
  engine.GetVarUtf8("pi", missing);
  EXPECT_EQ(Describe(missing), "Double 3.14159265358979");
}

TEST(Utf8, WhatCannotBeConvertedRaisesAndChangesNothing) {
  TExprParser engine;
  engine.SetTextUtf8("1 + 1");
  engine.Parse();
  try {
    engine.SetTextUtf8("'\xF0\x9F\x98\x80'");
    FAIL() << "no error";
  } catch (const ETextConversionError& e) {
    EXPECT_NE(e.MessageUtf8().find("\xF0\x9F\x98\x80"), std::string::npos) << e.MessageUtf8();
  }
  EXPECT_EQ(engine.Text(), "1 + 1");
  EXPECT_THROW(engine.SetVarUtf8("x", Variant::FromString("\xF0\x9F\x98\x80")),
               ETextConversionError);
  EXPECT_EQ(DescribeVar(engine, "x"), "missing");
  EXPECT_THROW(engine.VarRefUtf8("\xFF"), ETextConversionError);  // not UTF-8 at all

  // An engine error quoting engine text reads in UTF-8 through MessageUtf8.
  engine.SetVarUtf8("数量", Variant::FromString("多"));
  engine.SetTextUtf8("数量 * 2");
  engine.Parse();
  Variant result;
  try {
    engine.Calc(result);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.MessageUtf8(), "Could not convert variant of type (String) into type (Double)");
  }
  EHashFindError missing("Key \"" + Utf8ToCp936("数量") + "\" not found");
  EXPECT_EQ(missing.MessageUtf8(), "Key \"数量\" not found");
}

}  // namespace
}  // namespace expr
