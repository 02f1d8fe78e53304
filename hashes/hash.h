// String-keyed hash tables with 128 fixed buckets. THash owns the keys; each
// key record names its value by index in a values array that a subclass owns
// and types. Keys are compared byte for byte, only added or replaced, and
// values are kept in insertion order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace expr {

class EHashError : public Exception {
 public:
  using Exception::Exception;
};
class EHashFindError : public EHashError {  // "Key \"%s\" not found"
 public:
  using EHashError::EHashError;
};
class EHashInvalidKeyError : public EHashError {  // "Key cannot be an empty string"
 public:
  using EHashError::EHashError;
};

struct THashRecord {
  uint32_t KeyHash = 0;
  int32_t ValueIndex = 0;
  std::string KeyText;
};

// Raises EHashInvalidKeyError for an empty key.
uint32_t HashKey(std::string_view key);

class THash {
 public:
  THash();
  virtual ~THash() = default;

  bool HasKey(std::string_view key) const;
  bool LocateKey(std::string_view key, int32_t& bucket, int32_t& position) const;
  int32_t TakeValueIndex() const;

  // The value operations, in slot order.
  virtual void ReleaseValue(int32_t index) = 0;
  virtual void CopyValue(int32_t from, int32_t to) = 0;
  virtual void ResizeValues(int32_t count) = 0;
  virtual void EmptyValues() = 0;
  virtual int32_t LastValueIndex() const = 0;

 protected:
  // Adds a record for a key known to be absent.
  void AddRecord(int32_t bucket, std::string_view key, int32_t valueIndex);

  std::vector<std::vector<THashRecord>> FBuckets;
  int32_t FBucketBits;
  int32_t FBucketCount;
  int32_t FBucketMask;
};

class TIntegerHash : public THash {
 public:
  void SetValue(std::string_view key, int32_t value);

  void ReleaseValue(int32_t index) override;
  void CopyValue(int32_t from, int32_t to) override;
  void ResizeValues(int32_t count) override;
  void EmptyValues() override;
  int32_t LastValueIndex() const override;

 protected:
  std::vector<int32_t> FValues;
};

}  // namespace expr
