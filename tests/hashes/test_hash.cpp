/*
 * Tests HashKey and the integer hash table. Each record keeps KeyText, KeyHash, Spread and
 * ValueIndex, and its value lives in FValues at ValueIndex, which is given out in insertion order.
 * TProbeHash reaches the protected buckets and values to check where records sit. The tests cover
 * empty-key rejection, bucket doubling, spread over buckets, case-sensitive keys and direct
 * value-slot operations.
 */
#include "hashes/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace expr {
namespace {

// Exposes the records and values that the base keeps protected.
class TProbeHash : public TIntegerHash {
 public:
  // -999 marks a missing key; no test stores that value.
  int32_t ValueOf(std::string_view key) const {
    int32_t bucket = -1;
    int32_t position = -1;
    if (!LocateKey(key, bucket, position)) return -999;
    return FValues[RecordOf(bucket, position).ValueIndex];
  }
  // No bounds check is made, so bucket and position must come from a successful LocateKey.
  const THashRecord& RecordOf(int32_t bucket, int32_t position) const {
    return FBuckets[bucket][position];
  }
  size_t BucketSize(int32_t bucket) const { return FBuckets[bucket].size(); }
  size_t BucketCount() const { return FBuckets.size(); }
  // The tests check that this always equals BucketCount() - 1, for example 127 with 128 buckets.
  int32_t Mask() const { return FBucketMask; }
  // Returns the most records held in any one bucket; the spread test bounds it.
  size_t LongestBucket() const {
    size_t longest = 0;
    for (const std::vector<THashRecord>& records : FBuckets)
      longest = std::max(longest, records.size());
    return longest;
  }
};

// "A" traces as 0x23456700 + 0x41 = 0x23456741, then ORing 0x20 gives 0x23456761.
TEST(HashKey, KnownValues) {
  struct Case {
    std::string key;
    uint32_t hash;
  } cases[] = {
      {"A", 0x23456761u},
      {"ABC", 0x45676763u},
      // Long enough for the top bits to fold down several times; they are
      // ORed in and never cleared (the classic ELF hash would give 0x0EECDEFA).
      {"ABCDEFGHIJ", 0x7EFEFEFAu},
      {"\xB4\xF3\xD3\xDA", 0x567C455Au},  // bytes are taken unsigned
  };
  for (const Case& c : cases)
    EXPECT_EQ(HashKey(c.key), c.hash) << c.key;
}

// For byte 1, 0x23456701 | 0x20 gives 0x23456721. Bytes that already have bit 0x20 set, such as
// 'a' (0x61), are unchanged by the OR.
TEST(HashKey, SingleByteIsBasePlusByteWith0x20ORed) {
  for (int c = 1; c < 256; ++c) {
    const std::string key(1, static_cast<char>(c));
    EXPECT_EQ(HashKey(key), (0x23456700u + static_cast<uint32_t>(c)) | 0x20u) << c;
  }
}

// Only the exact message is compared; catching a different type would let the exception escape and
// fail the test.
TEST(HashKey, EmptyKeyRaises) {
  try {
    HashKey("");
    FAIL() << "no exception";
  } catch (const EHashInvalidKeyError& e) {
    EXPECT_EQ(e.Message(), "Key cannot be an empty string");
  }
}

// Each operation throws before storing anything, so the table stays empty.
TEST(THash, EveryKeyOperationRejectsTheEmptyKey) {
  TProbeHash hash;
  int32_t bucket = 0;
  int32_t position = 0;
  EXPECT_THROW(hash.HasKey(""), EHashInvalidKeyError);
  EXPECT_THROW(hash.LocateKey("", bucket, position), EHashInvalidKeyError);
  EXPECT_THROW(hash.SetValue("", 1), EHashInvalidKeyError);
  EXPECT_EQ(hash.LastValueIndex(), -1);  // nothing changed
  // The family is caught through its bases.
  EXPECT_THROW(hash.HasKey(""), EHashError);
  EXPECT_THROW(hash.HasKey(""), Exception);
}

// The table starts with 128 buckets. 128 keys still fit, and key 129 doubles the count. The count
// doubles again at keys 257, 513, 1025, 2049 and 4097, so 5000 keys need 8192 buckets. Moving
// records between buckets keeps each ValueIndex.
TEST(THash, BucketsDoubleWhenTheKeysOutnumberThem) {
  TProbeHash hash;
  EXPECT_EQ(hash.BucketCount(), 128u);
  EXPECT_EQ(hash.Mask(), 127);
  EXPECT_EQ(hash.TakeValueIndex(), 0);
  const auto key = [](int i) { return "k" + std::to_string(i); };
  for (int i = 0; i < 128; ++i)
    hash.SetValue(key(i), i);
  EXPECT_EQ(hash.BucketCount(), 128u);
  hash.SetValue(key(128), 128);
  EXPECT_EQ(hash.BucketCount(), 256u);
  EXPECT_EQ(hash.Mask(), 255);
  for (int i = 129; i < 5000; ++i)
    hash.SetValue(key(i), i);
  EXPECT_EQ(hash.BucketCount(), 8192u);
  // Every key keeps its value and its value index, in insertion order.
  for (int i = 0; i < 5000; ++i) {
    int32_t bucket = -1;
    int32_t position = -1;
    ASSERT_TRUE(hash.LocateKey(key(i), bucket, position)) << i;
    EXPECT_EQ(hash.RecordOf(bucket, position).ValueIndex, i);
    EXPECT_EQ(hash.ValueOf(key(i)), i);
  }
  EXPECT_EQ(hash.LastValueIndex(), 4999);
}

// Keys alike in all but a few bytes, where HashKey keeps little of what
// differs: a hundred thousand of each shape, with no long bucket.
TEST(THash, KeysSpreadOverTheBuckets) {
  // 100000 keys pass 65536, so the table ends with 131072 buckets. Each shape changes only a few
  // middle or end bytes, yet no bucket may exceed 12 records.
  for (const char* shape : {"item_%_price", "%", "prefix_shared_by_every_key_%", "\xB5\xC8%\xD3\xDA"}) {
    TProbeHash hash;
    for (int i = 0; i < 100000; ++i) {
      std::string name = shape;
      name.replace(name.find('%'), 1, std::to_string(i));
      hash.SetValue(name, i);
    }
    EXPECT_EQ(hash.BucketCount(), 131072u) << shape;
    EXPECT_LE(hash.LongestBucket(), 12u) << shape;
  }
}

// Unlike the word table, keys here are neither trimmed nor case-folded. TakeValueIndex reports the
// next index, one past LastValueIndex.
TEST(TIntegerHash, KeysAreCaseSensitiveAndIndexedInInsertionOrder) {
  TProbeHash hash;
  hash.SetValue("abc", 1);
  hash.SetValue("ABC", 2);
  hash.SetValue("x", 3);
  EXPECT_EQ(hash.ValueOf("abc"), 1);
  EXPECT_EQ(hash.ValueOf("ABC"), 2);
  EXPECT_EQ(hash.ValueOf("x"), 3);
  EXPECT_FALSE(hash.HasKey("Abc"));
  EXPECT_FALSE(hash.HasKey("abc "));
  EXPECT_EQ(hash.LastValueIndex(), 2);
  EXPECT_EQ(hash.TakeValueIndex(), 3);

  const char* keys[] = {"abc", "ABC", "x"};
  for (int32_t i = 0; i < 3; ++i) {
    int32_t bucket = -1;
    int32_t position = -1;
    ASSERT_TRUE(hash.LocateKey(keys[i], bucket, position));
    const THashRecord& record = hash.RecordOf(bucket, position);
    EXPECT_EQ(record.ValueIndex, i);
    EXPECT_EQ(record.KeyText, keys[i]);
    EXPECT_EQ(record.KeyHash, HashKey(keys[i]));
    EXPECT_EQ(record.Spread, SpreadKey(keys[i]));
  }
}

// Replacing a key keeps its first index 0 and adds no record, so the bucket size stays 1 and the
// last index stays 1.
TEST(TIntegerHash, SettingAnExistingKeyReplacesInPlace) {
  TProbeHash hash;
  hash.SetValue("a", 10);
  hash.SetValue("b", 20);
  hash.SetValue("a", 30);
  EXPECT_EQ(hash.ValueOf("a"), 30);
  EXPECT_EQ(hash.ValueOf("b"), 20);
  EXPECT_EQ(hash.LastValueIndex(), 1);
  int32_t bucket = -1;
  int32_t position = -1;
  ASSERT_TRUE(hash.LocateKey("a", bucket, position));
  EXPECT_EQ(hash.RecordOf(bucket, position).ValueIndex, 0);
  EXPECT_EQ(hash.BucketSize(bucket), 1u);
}

// Keys "k0", "k1" and so on are probed on an empty table, and LocateKey still names a bucket on a
// miss. The first three keys that share k0's bucket are kept. Inserted into a new table, they take
// positions 0 to 2 in insertion order.
TEST(TIntegerHash, KeysSharingABucketAreToldApartByTheirBytes) {
  // "A" and "a" share the whole HashKey (0x23456761), and the bucket does
  // not come from it; three keys that share a bucket, found by search.
  ASSERT_EQ(HashKey("A"), HashKey("a"));
  TProbeHash probe;
  std::vector<std::string> keys;
  int32_t shared = -1;
  for (int i = 0; keys.size() < 3; ++i) {
    const std::string key = "k" + std::to_string(i);
    int32_t bucket = -1;
    int32_t position = -1;
    probe.LocateKey(key, bucket, position);
    if (shared < 0) shared = bucket;
    if (bucket == shared) keys.push_back(key);
  }
  TProbeHash hash;
  for (int32_t i = 0; i < 3; ++i)
    hash.SetValue(keys[i], i + 1);
  EXPECT_EQ(hash.BucketSize(shared), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hash.ValueOf(keys[i]), i + 1);
    int32_t bucket = -1;
    int32_t position = -1;
    ASSERT_TRUE(hash.LocateKey(keys[i], bucket, position));
    EXPECT_EQ(bucket, shared);
    EXPECT_EQ(position, i);
  }
  EXPECT_FALSE(hash.HasKey("k"));
}

// A miss sets bucket to the key's target bucket but leaves position unchanged, and a later insert
// lands in that same bucket.
TEST(TIntegerHash, MissingKeyLeavesThePositionAlone) {
  TProbeHash hash;
  hash.SetValue("A", 1);
  int32_t bucket = -1;
  int32_t position = 42;
  EXPECT_FALSE(hash.LocateKey("B", bucket, position));
  EXPECT_EQ(position, 42);
  // The bucket named is the one the key goes to.
  hash.SetValue("B", 2);
  int32_t found = -1;
  ASSERT_TRUE(hash.LocateKey("B", found, position));
  EXPECT_EQ(found, bucket);
}

// A key may contain a zero byte and has no length limit. Keys are compared over their full length,
// so a shorter prefix does not match.
TEST(TIntegerHash, KeysWithAnyBytesAndLength) {
  TProbeHash hash;
  const std::string zero("a\0b", 3);
  const std::string longKey(1000, 'k');
  hash.SetValue(zero, 1);
  hash.SetValue(longKey, 2);
  EXPECT_EQ(hash.ValueOf(zero), 1);
  EXPECT_EQ(hash.ValueOf(longKey), 2);
  EXPECT_FALSE(hash.HasKey("a"));
  EXPECT_FALSE(hash.HasKey(std::string(999, 'k')));
}

// ResizeValues(3) fills indexes 0 to 2 before any key exists, so "k" takes index 3. CopyValue(3,
// 0) copies 7 into slot 0, and ReleaseValue(3) leaves slot 3 reading 0. Copying back restores 7.
// EmptyValues drops every slot, so LastValueIndex becomes -1.
TEST(TIntegerHash, ValueOperations) {
  TProbeHash hash;
  hash.ResizeValues(3);
  EXPECT_EQ(hash.LastValueIndex(), 2);
  hash.SetValue("k", 7);  // takes index 3
  EXPECT_EQ(hash.LastValueIndex(), 3);
  hash.CopyValue(3, 0);
  hash.ReleaseValue(3);
  EXPECT_EQ(hash.ValueOf("k"), 0);
  hash.CopyValue(0, 3);
  EXPECT_EQ(hash.ValueOf("k"), 7);
  hash.EmptyValues();
  EXPECT_EQ(hash.LastValueIndex(), -1);
}

}  // namespace
}  // namespace expr
