/*
 * Keeps a table from normalised words to packed entries, with the kind in the top byte and the
 * code in the low 24 bits. Add normalises a word, packs its entry and hands it to SetValue, which
 * stores it in the base hash and marks the key's length and first byte for MayHold. Find trims the
 * word, rejects it early through MayHold, then normalises, looks it up and unpacks the entry.
 * BuiltInWordKind answers from the static lists, not from any table.
 */
#include "engine/word_table.h"

#include "base/cp936.h"

namespace expr {

// Indexed by operator value. Add skips the empty entries, so those operators get no word.
const std::array<std::string_view, otEnd + 1> OperWords = {
    "",                                  // otNop
    "Add",                               // otAdd
    "Sub",                               // otSub
    "Mul",                               // otMul
    "Div",                               // otDiv
    "Plus",                              // otPlus
    "Minus",                             // otMinus
    "Mod",                               // otMod
    "FDiv",                              // otFloatDiv
    "Not",                               // otNot
    "IfThen",                            // otIfThen; the function "ifthen" takes its key
    "",                                  // otLeft
    "",                                  // otRight
    "StrCat",                            // otStrAdd
    "Assign",                            // otAssign
    "",                                  // otFunLeft
    "",                                  // otNext
    "\xB4\xF3\xD3\xDA",                  // otGreat: "greater than"
    "\xD0\xA1\xD3\xDA",                  // otLess: "less than"
    "\xB5\xC8\xD3\xDA",                  // otEqual: "equal to"
    "\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA",  // otGE: "greater than or equal to"
    "\xD0\xA1\xD3\xDA\xB5\xC8\xD3\xDA",  // otLE: "less than or equal to"
    "\xB2\xBB\xB5\xC8\xD3\xDA",          // otNE: "not equal to"
    "IsNull",                            // otIsNull
    "",                                  // otVarLeft
    "",                                  // otGetArray
    "",                                  // otVarRight
    "",                                  // otPrefix
    "",                                  // otFix
    "And",                               // otAnd
    "Or",                                // otOr
    "Xor",                               // otXor
    "End",                               // otEnd
};

bool TIdenHash::FindValue(std::string_view key, int32_t& value) const {
  int32_t bucket = 0;
  int32_t position = 0;
  // LocateKey gives the bucket and the slot within it. The record there holds an index into
  // FValues, not the value itself.
  if (!LocateKey(key, bucket, position)) {
    value = 0;
    return false;
  }
  const THashRecord& record = FBuckets[static_cast<size_t>(bucket)][static_cast<size_t>(position)];
  value = FValues[static_cast<size_t>(record.ValueIndex)];
  return true;
}

void TIdenHash::SetValue(std::string_view key, int32_t value) {
  TIntegerHash::SetValue(key, value);
  // Reading key[0] needs a non-empty key. Add meets this by returning early on an empty normalised
  // word.
  const auto first = static_cast<uint8_t>(key[0]);
  // The length is capped at 63 because shifting a 64-bit value by 64 is undefined. Every key of 63
  // bytes or more shares bit 63; "AND" sets bit 3.
  FLengths |= uint64_t{1} << (key.size() < 63 ? key.size() : 63);
  // A byte from 0 to 255 picks one of four 64-bit words and one bit in it: 'A' (65) sets bit 1 of
  // FFirsts[1].
  FFirsts[first >> 6] |= uint64_t{1} << (first & 63);
}

uint8_t TIdenHash::Find(std::string_view word, int32_t& code) const {
  code = 0;
  const std::string_view trimmed = TrimBlanks(word);
  // MayHold reads word[0], so the empty check must come first. The filter rejects most absent
  // words before any normalising is paid for.
  if (trimmed.empty() || !MayHold(trimmed)) return wkNone;
  const NormalName key(trimmed);
  int32_t value = 0;
  if (!FindValue(key.View(), value)) return wkNone;
  const uint32_t entry = static_cast<uint32_t>(value);
  // Unpacking: an entry of 2 * 2^24 + 5 gives code 5 and kind 2.
  code = static_cast<int32_t>(entry & 0xFFFFFFu);
  return static_cast<uint8_t>(entry >> 24);
}

void TIdenHash::Add(std::string_view word, uint8_t kind, int32_t code) {
  const NormalName key(word);
  if (key.Empty()) return;
  // The code must stay below 2^24, or it would carry into the kind byte.
  const uint32_t entry = (static_cast<uint32_t>(kind) << 24) + static_cast<uint32_t>(code);
  SetValue(key.View(), static_cast<int32_t>(entry));
}

void TIdenHash::AddOperWords() {
  for (int32_t op = otNop; op <= otEnd; ++op) Add(OperWords[static_cast<size_t>(op)], wkOper, op);
}

namespace {

struct TBuiltInFunction {
  std::string_view Word;
  int32_t Code;
};
constexpr TBuiltInFunction kFunctions[] = {
    {"now", bfNow},   {"tick", bfTick},   {"case", bfCase}, {"switch", bfCase}, {"if", bfIf},
    {"ifthen", bfIf}, {"int", bfInt},     {"frac", bfFrac}, {"str", bfStr},     {"pi", bfPi},
};

}  // namespace

void TIdenHash::AddFunctions() {
  for (const TBuiltInFunction& f : kFunctions) Add(f.Word, wkFunc, f.Code);
}

// Scans the constant lists on each call, normalising every word, so words added later through Add
// never count. Functions are checked first, so "ifthen" reports wkFunc, which matches the entry
// AddFunctions leaves in the table.
uint8_t BuiltInWordKind(std::string_view key) {
  for (const TBuiltInFunction& f : kFunctions)
    if (NormalName(f.Word).View() == key) return wkFunc;
  for (const std::string_view word : OperWords)
    if (!word.empty() && NormalName(word).View() == key) return wkOper;
  return wkNone;
}

}  // namespace expr
