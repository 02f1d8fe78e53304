#include <gtest/gtest.h>

#include <string>

#include "hashes/variant_hash.h"

namespace expr {
namespace {

TEST(VariantHash, StoresCopiesAndReplacesInPlace) {
  TVariantHash vars;
  Variant value = Variant::FromString("first");
  vars.SetValue("A", value);
  value = Variant::FromInt(7);  // the caller's copy changes, the stored one not
  Variant read;
  vars.GetValue("A", read);
  ASSERT_TRUE(read.IsString());
  EXPECT_EQ(read.StringValue(), "first");

  vars.SetValue("B", Variant::FromDouble(2.5));
  EXPECT_EQ(vars.LastValueIndex(), 1);
  vars.SetValue("A", Variant::FromInt64(9));
  EXPECT_EQ(vars.LastValueIndex(), 1);  // replaced, not added
  vars.GetValue("A", read);
  EXPECT_EQ(read.Kind(), VarKind::Int64);
  EXPECT_EQ(read.IntValue(), 9);
  vars.GetValue("B", read);
  EXPECT_EQ(read.DoubleValue(), 2.5);
}

TEST(VariantHash, EmptyValueKeepsTheKey) {
  TVariantHash vars;
  vars.SetValue("X", Variant::FromInt(1));
  vars.SetValue("X", Variant());
  EXPECT_TRUE(vars.HasKey("X"));
  Variant read = Variant::FromInt(5);
  vars.GetValue("X", read);
  EXPECT_TRUE(read.IsEmpty());
}

TEST(VariantHash, KeysAreCaseSensitive) {
  TVariantHash vars;
  vars.SetValue("X", Variant::FromInt(1));
  vars.SetValue("x", Variant::FromInt(2));
  Variant read;
  vars.GetValue("X", read);
  EXPECT_EQ(read.IntValue(), 1);
  vars.GetValue("x", read);
  EXPECT_EQ(read.IntValue(), 2);
}

TEST(VariantHash, MissingKeyRaisesWithTheKeyAsPassed) {
  TVariantHash vars;
  vars.SetValue("ABC", Variant::FromInt(1));
  Variant read = Variant::FromInt(42);
  try {
    vars.GetValue("abc", read);
    FAIL() << "no error";
  } catch (const EHashFindError& e) {
    EXPECT_EQ(e.Message(), "Key \"abc\" not found");
  }
  EXPECT_EQ(read.IntValue(), 42);  // left as it was
  EXPECT_FALSE(vars.TryGetValue("abc", read));
  EXPECT_EQ(read.IntValue(), 42);
}

TEST(VariantHash, EmptyKeyRaisesBeforeAnythingChanges) {
  TVariantHash vars;
  Variant read;
  EXPECT_THROW(vars.SetValue("", Variant::FromInt(1)), EHashInvalidKeyError);
  EXPECT_THROW(vars.GetValue("", read), EHashInvalidKeyError);
  EXPECT_THROW(vars.HasKey(""), EHashInvalidKeyError);
  EXPECT_EQ(vars.LastValueIndex(), -1);
}

TEST(VariantHash, ValueOperationsWorkByValueIndex) {
  TVariantHash vars;
  vars.SetValue("A", Variant::FromString("text"));  // index 0
  vars.SetValue("B", Variant::FromInt(2));          // index 1
  vars.CopyValue(0, 1);
  vars.ReleaseValue(0);
  Variant read;
  vars.GetValue("B", read);
  ASSERT_TRUE(read.IsString());
  EXPECT_EQ(read.StringValue(), "text");
  vars.GetValue("A", read);
  EXPECT_TRUE(read.IsEmpty());
  vars.ResizeValues(5);
  EXPECT_EQ(vars.LastValueIndex(), 4);
  EXPECT_EQ(vars.TakeValueIndex(), 5);
  vars.EmptyValues();
  EXPECT_EQ(vars.LastValueIndex(), -1);
}

}  // namespace
}  // namespace expr
