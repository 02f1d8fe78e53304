/*
 * Tests of TVariantHash, a case-sensitive map from names to Variant values. Each key owns a value
 * slot with an index, and the slots can also be read and changed by that index. Setting a key that
 * already exists replaces its value in the same slot, and an empty key raises before anything
 * changes. A slot keeps its address while the table grows. TStableArray, the store behind the
 * slots, resets the slots it cuts off when it shrinks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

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
  // A took index 0 and B index 1, so LastValueIndex is the highest index in use: one less than the
  // number of values.
  EXPECT_EQ(vars.LastValueIndex(), 1);
  vars.SetValue("A", Variant::FromInt64(9));
  EXPECT_EQ(vars.LastValueIndex(), 1);  // replaced, not added
  vars.GetValue("A", read);
  EXPECT_EQ(read.Kind(), VarKind::Int64);
  EXPECT_EQ(read.IntValue(), 9);
  vars.GetValue("B", read);
  EXPECT_EQ(read.DoubleValue(), 2.5);
}

TEST(VariantHash, ForEachKeyVisitsEveryKeyOnceWithItsValue) {
  TVariantHash vars;
  // Growing the table must keep every key paired with its index; K7 is then set again to check
  // that a replace survives the growth.
  for (int i = 0; i < 300; ++i)  // enough keys for the table to grow
    vars.SetValue("K" + std::to_string(i), Variant::FromInt(i));
  vars.SetValue("K7", Variant::FromInt(-7));  // replaced in place
  std::map<std::string, int64_t> seen;
  vars.ForEachKey([&](std::string_view key, int32_t index) {
    // emplace returns false for its second member when the key is already in the map, so a key
    // visited twice fails here.
    EXPECT_TRUE(seen.emplace(std::string(key), vars.ValueAt(index).IntValue()).second) << key;
  });
  ASSERT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen["K0"], 0);
  EXPECT_EQ(seen["K7"], -7);
  EXPECT_EQ(seen["K299"], 299);
}

TEST(VariantHash, EmptyValueKeepsTheKey) {
  TVariantHash vars;
  vars.SetValue("X", Variant::FromInt(1));
  // Storing an Empty Variant keeps the key and its slot; it does not remove the key.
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
    // The message quotes the key as the caller passed it ("abc"), not the stored spelling ("ABC").
    EXPECT_EQ(e.Message(), "Key \"abc\" not found");
  }
  // A failed lookup leaves the output argument as it was; TryGetValue returns false instead of
  // raising.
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
  // -1 shows that none of the rejected calls created a value slot.
  EXPECT_EQ(vars.LastValueIndex(), -1);
}

TEST(VariantHash, ValueOperationsWorkByValueIndex) {
  TVariantHash vars;
  vars.SetValue("A", Variant::FromString("text"));  // index 0
  vars.SetValue("B", Variant::FromInt(2));          // index 1
  // The source index comes first: B then reads "text". ReleaseValue empties A's slot but keeps the
  // key.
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
  // With slots 0 to 4 in use, TakeValueIndex returns 5, one past the last.
  EXPECT_EQ(vars.TakeValueIndex(), 5);
  vars.EmptyValues();
  EXPECT_EQ(vars.LastValueIndex(), -1);
}

}  // namespace
}  // namespace expr

namespace expr {
namespace {

// Values never move: an address taken early still reads and writes the key's
// value after thousands of keys (many pages) were added.
TEST(VariantHash, ValuesKeepTheirAddress) {
  TVariantHash vars;
  // AddKey returns the key's index and adds an empty value only when the key is absent.
  const int32_t first = vars.AddKey("FIRST");
  EXPECT_EQ(vars.AddKey("FIRST"), first);  // found, not added again
  EXPECT_TRUE(vars.ValueAt(first).IsEmpty());
  Variant* const address = &vars.ValueAt(first);
  // 5000 keys spread over many pages, so storage that moved its values would leave the address
  // pointing at the wrong place.
  for (int i = 0; i < 5000; ++i)
    vars.SetValue("K" + std::to_string(i), Variant::FromInt(i));
  address->SetDouble(1.5);
  Variant read;
  vars.GetValue("FIRST", read);
  EXPECT_EQ(read.Kind(), VarKind::Double);
  EXPECT_EQ(read.DoubleValue(), 1.5);
  vars.SetValue("FIRST", Variant::FromString("x"));
  EXPECT_EQ(&vars.ValueAt(first), address);
  ASSERT_TRUE(address->IsString());
  EXPECT_EQ(address->StringValue(), "x");
  vars.GetValue("K4999", read);
  EXPECT_EQ(read.IntValue(), 4999);
  EXPECT_THROW(vars.AddKey(""), EHashInvalidKeyError);
}

TEST(VariantHash, StableArrayResetsWhatItCutsOff) {
  TStableArray<Variant> values;
  values.resize(70);
  Variant* const last = &values[69];
  last->SetInt(3);
  // Shrinking to 10 and growing to 80 keeps slot 69 at the same address, but it reads Empty: the
  // value cut off does not come back.
  values.resize(10);
  values.resize(80);
  EXPECT_EQ(&values[69], last);
  EXPECT_TRUE(values[69].IsEmpty());
  EXPECT_EQ(values.size(), 80u);
}

}  // namespace
}  // namespace expr
