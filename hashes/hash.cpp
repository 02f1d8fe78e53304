#include "hashes/hash.h"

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
  const uint32_t h = HashKey(key);
  bucket = static_cast<int32_t>(h & static_cast<uint32_t>(FBucketMask));
  const std::vector<THashRecord>& records = FBuckets[static_cast<size_t>(bucket)];
  for (const THashRecord& record : records) {
    if (record.KeyHash == h && record.KeyText == key) {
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
}

}  // namespace expr
