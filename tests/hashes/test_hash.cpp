#include "hashes/hash.h"

#include <gtest/gtest.h>

#include <string>

namespace expr {
namespace {

// Exposes the records and values that the base keeps protected.
class TProbeHash : public TIntegerHash {
 public:
  int32_t ValueOf(std::string_view key) const {
    int32_t bucket = -1;
    int32_t position = -1;
    if (!LocateKey(key, bucket, position)) return -999;
    return FValues[RecordOf(bucket, position).ValueIndex];
  }
  const THashRecord& RecordOf(int32_t bucket, int32_t position) const {
    return FBuckets[bucket][position];
  }
  size_t BucketSize(int32_t bucket) const { return FBuckets[bucket].size(); }
  size_t BucketCount() const { return FBuckets.size(); }
  int32_t Mask() const { return FBucketMask; }
};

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

TEST(HashKey, SingleByteIsBasePlusByteWith0x20ORed) {
  for (int c = 1; c < 256; ++c) {
    const std::string key(1, static_cast<char>(c));
    EXPECT_EQ(HashKey(key), (0x23456700u + static_cast<uint32_t>(c)) | 0x20u) << c;
  }
}

TEST(HashKey, EmptyKeyRaises) {
  try {
    HashKey("");
    FAIL() << "no exception";
  } catch (const EHashInvalidKeyError& e) {
    EXPECT_EQ(e.Message(), "Key cannot be an empty string");
  }
}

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

TEST(THash, FixedBuckets) {
  TProbeHash hash;
  EXPECT_EQ(hash.BucketCount(), 128u);
  EXPECT_EQ(hash.Mask(), 127);
  EXPECT_EQ(hash.TakeValueIndex(), 0);
}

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
    EXPECT_EQ(static_cast<uint32_t>(bucket), HashKey(keys[i]) & 127u);
  }
}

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

TEST(TIntegerHash, KeysSharingABucketAreToldApartByTheirBytes) {
  // "A" and "a" even share the whole hash (0x23456761); "\xE1" differs from
  // them only above the bucket bits.
  ASSERT_EQ(HashKey("A"), HashKey("a"));
  ASSERT_NE(HashKey("A"), HashKey("\xE1"));
  ASSERT_EQ(HashKey("A") & 127u, HashKey("\xE1") & 127u);
  TProbeHash hash;
  hash.SetValue("A", 1);
  hash.SetValue("a", 2);
  hash.SetValue("\xE1", 3);
  EXPECT_EQ(hash.BucketSize(97), 3u);
  EXPECT_EQ(hash.ValueOf("A"), 1);
  EXPECT_EQ(hash.ValueOf("a"), 2);
  EXPECT_EQ(hash.ValueOf("\xE1"), 3);
  int32_t bucket = -1;
  int32_t position = -1;
  ASSERT_TRUE(hash.LocateKey("\xE1", bucket, position));
  EXPECT_EQ(bucket, 97);
  EXPECT_EQ(position, 2);
}

TEST(TIntegerHash, MissingKeyLeavesThePositionAlone) {
  TProbeHash hash;
  hash.SetValue("A", 1);
  int32_t bucket = -1;
  int32_t position = 42;
  EXPECT_FALSE(hash.LocateKey("B", bucket, position));
  EXPECT_EQ(bucket, static_cast<int32_t>(HashKey("B") & 127u));
  EXPECT_EQ(position, 42);
}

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
