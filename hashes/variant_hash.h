// TVariantHash: the hash table whose values are Variants; the engine keeps its
// variables in one, keyed by the normalised name. A value never moves: its
// address stays valid for as long as the table lives, however many keys are
// added (the engine's variable handles point at values).
#pragma once

#include <string_view>
#include <vector>

#include "base/variant.h"
#include "hashes/hash.h"

namespace expr {

class TVariantHash : public TValueHash<Variant, TStableArray<Variant>> {
 public:
  // Copies the stored value out; raises EHashFindError ("Key \"%s\" not
  // found", with the key as passed) for a missing key.
  void GetValue(std::string_view key, Variant& result) const;
  // HasKey and GetValue in one look-up: false (result untouched) for a
  // missing key.
  bool TryGetValue(std::string_view key, Variant& result) const;
  // The index of a key's value (stable: keys are never removed, and replacing
  // a value keeps its index); false for a missing key.
  bool FindIndex(std::string_view key, int32_t& index) const;
  int32_t ValueCount() const noexcept { return static_cast<int32_t>(FValues.size()); }
  // The value at an index below ValueCount().
  const Variant& ValueAt(int32_t index) const noexcept {
    return FValues[static_cast<size_t>(index)];
  }
  Variant& ValueAt(int32_t index) noexcept { return FValues[static_cast<size_t>(index)]; }
  // The index of a key's value, adding the key with an Empty value when it is
  // missing; raises EHashInvalidKeyError for an empty key.
  int32_t AddKey(std::string_view key);
};

}  // namespace expr
