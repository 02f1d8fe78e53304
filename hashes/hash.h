// String-keyed hash tables. THash owns the keys; each key record names its
// value by index in a values array that a subclass owns and types. Keys are
// compared byte for byte, only added or replaced, and values are kept in
// insertion order.
//
// A key's bucket comes from SpreadKey, a hash of all its bytes, not from
// HashKey, whose value depends on little more than the last eight bytes (the
// record keeps it all the same). The table starts with 128 buckets and
// doubles them whenever the keys outnumber them, so a look-up scans about
// one record however many keys there are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace expr {

struct THashRecord {
  uint32_t KeyHash = 0;  // HashKey(KeyText)
  int32_t ValueIndex = 0;
  uint32_t Spread = 0;   // SpreadKey(KeyText)
  std::string KeyText;
};

// Raises EHashInvalidKeyError for an empty key.
uint32_t HashKey(std::string_view key);
// A hash in which every byte of the key moves every bit: it picks the bucket.
// The bytes are read as the digits of a number in base 33 (exact for keys of
// up to twelve bytes), which a multiplication then spreads over the top bits.
inline uint32_t SpreadKey(std::string_view key) noexcept {
  uint64_t h = key.size();
  for (const char c : key)
    h = h * 33 + static_cast<uint8_t>(c);
  return static_cast<uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32);
}

class THash {
 public:
  THash();
  virtual ~THash() = default;

  bool HasKey(std::string_view key) const;
  bool LocateKey(std::string_view key, int32_t& bucket, int32_t& position) const;
  // Calls visit(key, valueIndex) for every key, in no particular order.
  template <typename F>
  void ForEachKey(F&& visit) const {
    for (const std::vector<THashRecord>& bucket : FBuckets)
      for (const THashRecord& record : bucket)
        visit(std::string_view(record.KeyText), record.ValueIndex);
  }
  int32_t TakeValueIndex() const;

  // The value operations, in slot order.
  virtual void ReleaseValue(int32_t index) = 0;
  virtual void CopyValue(int32_t from, int32_t to) = 0;
  virtual void ResizeValues(int32_t count) = 0;
  virtual void EmptyValues() = 0;
  virtual int32_t LastValueIndex() const = 0;

 protected:
  // Adds a record for a key known to be absent, whose LocateKey gave `bucket`.
  void AddRecord(int32_t bucket, std::string_view key, int32_t valueIndex);
  int32_t BucketOf(uint32_t spread) const noexcept {
    return static_cast<int32_t>((spread * 0x9E3779B1u) >> (32 - FBucketBits));
  }

  std::vector<std::vector<THashRecord>> FBuckets;
  int32_t FBucketBits;
  int32_t FBucketCount;
  int32_t FBucketMask;
  int32_t FKeyCount = 0;

 private:
  void Grow();
};

// A growable array whose elements never move: they live in pages of 64 that
// are kept until the array is destroyed, so the address of an element stays
// valid as the array grows, shrinks and grows again.
template <typename T>
class TStableArray {
 public:
  size_t size() const noexcept { return FSize; }
  T& operator[](size_t i) noexcept { return FPages[i >> kPageBits][i & kPageMask]; }
  const T& operator[](size_t i) const noexcept { return FPages[i >> kPageBits][i & kPageMask]; }
  // New elements start as T{}; elements cut off are reset to T{}.
  void resize(size_t count) {
    while (FPages.size() << kPageBits < count)
      FPages.push_back(std::make_unique<T[]>(size_t{1} << kPageBits));
    for (size_t i = count; i < FSize; ++i)
      (*this)[i] = T{};
    FSize = count;
  }
  void clear() { resize(0); }

 private:
  static constexpr size_t kPageBits = 6;
  static constexpr size_t kPageMask = (size_t{1} << kPageBits) - 1;
  std::vector<std::unique_ptr<T[]>> FPages;
  size_t FSize = 0;
};

// The value half shared by the typed tables: values of type T in a `Values`
// array (std::vector, or TStableArray where values must not move), a key's
// value at its record's index, new keys appended.
template <typename T, typename Values = std::vector<T>>
class TValueHash : public THash {
 public:
  void SetValue(std::string_view key, const T& value) {
    int32_t bucket = 0;
    int32_t position = 0;
    if (LocateKey(key, bucket, position)) {
      const THashRecord& record =
          FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)];
      FValues[static_cast<size_t>(record.ValueIndex)] = value;
      return;
    }
    const int32_t index = TakeValueIndex();
    ResizeValues(index + 1);
    FValues[static_cast<size_t>(index)] = value;
    AddRecord(bucket, key, index);
  }

  void ReleaseValue(int32_t index) override { FValues[static_cast<size_t>(index)] = T{}; }
  void CopyValue(int32_t from, int32_t to) override {
    FValues[static_cast<size_t>(to)] = FValues[static_cast<size_t>(from)];
  }
  void ResizeValues(int32_t count) override { FValues.resize(static_cast<size_t>(count)); }
  void EmptyValues() override { FValues.clear(); }
  int32_t LastValueIndex() const override { return static_cast<int32_t>(FValues.size()) - 1; }

 protected:
  Values FValues;
};

class TIntegerHash : public TValueHash<int32_t> {};

}  // namespace expr
