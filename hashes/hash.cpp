#include "hashes/hash.h"

#include <cstring>

namespace expr {

uint32_t HashKey(std::string_view key) {
  if (key.empty()) throw EHashInvalidKeyError("Key cannot be an empty string");
  uint32_t h = 0x12345670u;
  for (const char ch : key) {
    h = (h << 4) + static_cast<uint8_t>(ch);
    // The top four bits are ORed into bits 4..7 but, unlike the classic ELF
    // hash, not cleared. Written without a branch: ORing 0 changes nothing.
    h |= (h >> 24) & 0xF0u;
  }
  return h;
}

THash::THash() : FBucketBits(7), FBucketCount(1 << FBucketBits), FBucketMask(FBucketCount - 1) {
  FBuckets.resize(static_cast<size_t>(FBucketCount));
}

bool THash::HasKey(std::string_view key) const {
  int32_t bucket = 0;
  int32_t position = 0;
  return LocateKey(key, bucket, position);
}

bool THash::LocateKey(std::string_view key, int32_t& bucket, int32_t& position) const {
  if (key.empty()) HashKey(key);  // raises for the empty key
  const uint32_t spread = SpreadKey(key);
  bucket = BucketOf(spread);
  const std::vector<THashRecord>& records = FBuckets[static_cast<size_t>(bucket)];
  for (const THashRecord& record : records) {
    if (record.Spread == spread && record.KeyText == key) {
      position = static_cast<int32_t>(&record - records.data());
      return true;
    }
  }
  return false;
}

int32_t THash::TakeValueIndex() const {
  return LastValueIndex() + 1;
}

void THash::AddRecord(int32_t bucket, std::string_view key, int32_t valueIndex) {
  THashRecord& record = FBuckets[static_cast<size_t>(bucket)].emplace_back();
  record.KeyText = key;
  record.ValueIndex = valueIndex;
  record.KeyHash = HashKey(key);
  record.Spread = SpreadKey(key);
  if (++FKeyCount > FBucketCount) Grow();
}

// Twice the buckets; every record moves to the bucket its Spread now picks,
// keeping the order of the records within a bucket.
void THash::Grow() {
  std::vector<std::vector<THashRecord>> old = std::move(FBuckets);
  FBuckets = std::vector<std::vector<THashRecord>>(old.size() * 2);
  ++FBucketBits;
  FBucketCount *= 2;
  FBucketMask = FBucketCount - 1;
  for (std::vector<THashRecord>& records : old)
    for (THashRecord& record : records)
      FBuckets[static_cast<size_t>(BucketOf(record.Spread))].push_back(std::move(record));
}

}  // namespace expr
