/*
 * Implements TVariantHash's look-ups. Each method makes one LocateKey call, then uses the bucket
 * and position it returns to read the key's record, either copying its value, reporting its index,
 * or adding a missing key.
 */
#include "hashes/variant_hash.h"

#include <string>

namespace expr {

bool TVariantHash::TryGetValue(std::string_view key, Variant& result) const {
  int32_t bucket = 0;
  int32_t position = 0;
  if (!LocateKey(key, bucket, position)) return false;
  const THashRecord& record = FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)];
  // result is written only on a hit, so a miss leaves it untouched.
  result = FValues[static_cast<size_t>(record.ValueIndex)];
  return true;
}

bool TVariantHash::FindIndex(std::string_view key, int32_t& index) const {
  int32_t bucket = 0;
  int32_t position = 0;
  if (!LocateKey(key, bucket, position)) return false;
  index = FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)].ValueIndex;
  return true;
}

int32_t TVariantHash::AddKey(std::string_view key) {
  int32_t bucket = 0;
  int32_t position = 0;
  if (LocateKey(key, bucket, position))
    return FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)].ValueIndex;
  // A new key takes the slot after the last value; resizing gives it T{}, and AddRecord reuses the
  // bucket LocateKey just computed.
  const int32_t index = TakeValueIndex();
  ResizeValues(index + 1);
  AddRecord(bucket, key, index);
  return index;
}

void TVariantHash::GetValue(std::string_view key, Variant& result) const {
  if (!TryGetValue(key, result)) {
    std::string message = "Key \"";
    message.append(key);
    message += "\" not found";
    throw EHashFindError(std::move(message));
  }
}

}  // namespace expr
