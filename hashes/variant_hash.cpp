#include "hashes/variant_hash.h"

#include <string>

namespace expr {

bool TVariantHash::TryGetValue(std::string_view key, Variant& result) const {
  int32_t bucket = 0;
  int32_t position = 0;
  if (!LocateKey(key, bucket, position)) return false;
  const THashRecord& record = FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)];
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

void TVariantHash::GetValue(std::string_view key, Variant& result) const {
  if (!TryGetValue(key, result)) {
    std::string message = "Key \"";
    message.append(key);
    message += "\" not found";
    throw EHashFindError(std::move(message));
  }
}

void TVariantHash::SetValue(std::string_view key, const Variant& value) {
  int32_t bucket = 0;
  int32_t position = 0;
  if (LocateKey(key, bucket, position)) {
    const THashRecord& record =
        FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)];
    FValues[static_cast<size_t>(record.ValueIndex)] = value;
    return;
  }
  const int32_t index = TakeValueIndex();
  if (index > LastValueIndex()) ResizeValues(index + 1);
  FValues[static_cast<size_t>(index)] = value;
  AddRecord(bucket, key, index);
}

void TVariantHash::ReleaseValue(int32_t index) {
  FValues[static_cast<size_t>(index)].Clear();
}

void TVariantHash::CopyValue(int32_t from, int32_t to) {
  FValues[static_cast<size_t>(to)] = FValues[static_cast<size_t>(from)];
}

void TVariantHash::ResizeValues(int32_t count) {
  FValues.resize(static_cast<size_t>(count));
}

void TVariantHash::EmptyValues() {
  FValues.clear();
}

int32_t TVariantHash::LastValueIndex() const {
  return static_cast<int32_t>(FValues.size()) - 1;
}

}  // namespace expr
