// The operators' priorities and classes, and the five tests the tree builder
// ranks operators with (the operators themselves: engine/expr_parser.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/expr_parser.h"

namespace expr {

// The operator table and the tests are inline: the tree builder asks them
// several times for every token.
namespace oper_detail {

// Class bits of an operator.
inline constexpr uint8_t kOpen = 1;       // OpenOpers: opens a bracket or call
inline constexpr uint8_t kClose = 2;      // CloseOpers: closes one, or ends the text
inline constexpr uint8_t kUnary = 4;      // UnaryOpers: takes one operand
inline constexpr uint8_t kPrefix = 8;     // PrefixOpers: may begin an operand
inline constexpr uint8_t kNeedLeft = 16;  // NeedLeftOpers: needs something before it
inline constexpr uint8_t kChain = 32;     // ChainOpers: repeated use collects into one node

struct OperInfo {
  std::string_view Name;
  int32_t Priority;
  uint8_t Classes;
};

inline constexpr uint8_t P = kPrefix, N = kNeedLeft, U = kUnary, O = kOpen, C = kClose, Ch = kChain;

// Indexed by TExprOperType.
inline constexpr std::array<OperInfo, 33> kOpers = {{
    {"otNop", 0, 0},
    {"otAdd", 100, P | N | Ch},
    {"otSub", 100, P | N | Ch},
    {"otMul", 200, N | Ch},
    {"otDiv", 200, N},
    {"otPlus", 300, P | U},
    {"otMinus", 300, P | U},
    {"otMod", 200, N},
    {"otFloatDiv", 200, N},
    {"otNot", 300, P | U},
    {"otIfThen", 20, 0},
    {"otLeft", 400, P | U | O},
    {"otRight", 30, N | C},
    {"otStrAdd", 100, N | Ch},
    {"otAssign", 50, N},
    {"otFunLeft", 400, P | U | O},
    {"otNext", 40, N},
    {"otGreat", 80, N},
    {"otLess", 80, N},
    {"otEqual", 80, N},
    {"otGE", 80, N},
    {"otLE", 80, N},
    {"otNE", 80, N},
    {"otIsNull", 300, P | U},
    {"otVarLeft", 500, P | U | O},
    {"otGetArray", 500, P | U | O},
    {"otVarRight", 30, N | C},
    {"otPrefix", 1000, 0},
    {"otFix", 60, N},
    {"otAnd", 70, N | Ch},
    {"otOr", 70, N | Ch},
    {"otXor", 70, N},
    {"otEnd", 10, N | C},
}};
static_assert(kOpers.size() == otEnd + 1, "one entry per operator value");

// The tests below read these per-byte tables: one load each, no range check.
// Every value of the type has an entry: classes 0 above otEnd, and the
// priority of op % 128 (so 128 + otAdd ranks as otAdd).
constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> table{};
  for (size_t op = 0; op <= otEnd; ++op)
    table[op] = kOpers[op].Classes;
  return table;
}
constexpr std::array<int16_t, 256> MakePriorityTable() {
  std::array<int16_t, 256> table{};
  for (size_t v = 0; v < 256; ++v)
    table[v] = v % 128 <= otEnd ? static_cast<int16_t>(kOpers[v % 128].Priority) : int16_t{0};
  return table;
}
inline constexpr std::array<uint8_t, 256> kClassOf = MakeClassTable();
inline constexpr std::array<int16_t, 256> kPriorityOf = MakePriorityTable();

constexpr bool HasClass(TExprOperType op, uint8_t bits) noexcept {
  return (kClassOf[op] & bits) != 0;
}

}  // namespace oper_detail

// Class membership (OpenOpers, CloseOpers, UnaryOpers, PrefixOpers,
// NeedLeftOpers, ChainOpers); false for values above otEnd.
constexpr bool IsOpenOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kOpen);
}
constexpr bool IsCloseOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kClose);
}
constexpr bool IsUnaryOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kUnary);
}
constexpr bool IsPrefixClassOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kPrefix);
}
constexpr bool IsNeedLeftOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kNeedLeft);
}
constexpr bool IsChainClassOper(TExprOperType op) noexcept {
  return oper_detail::HasClass(op, oper_detail::kChain);
}

constexpr int32_t OperPriority(TExprOperType op) noexcept {
  return oper_detail::kPriorityOf[op];
}

// Later steps override earlier ones.
constexpr int32_t CompareOper(TExprOperType top, TExprOperType cur) noexcept {
  int32_t r = OperPriority(top) - OperPriority(cur);
  if (cur == otNext) r = 1;
  if (top == otNext) r = -1;
  if (IsOpenOper(top)) r = -1;
  if (IsCloseOper(cur)) r = 1;
  if (IsUnaryOper(cur)) r = -1;
  return r;
}

// With cur = otNop: does prev take one operand? Otherwise: is cur, right
// after prev, in prefix position?
constexpr bool IsPrefixOper(TExprOperType prev, TExprOperType cur) noexcept {
  if (cur == otNop) return IsUnaryOper(prev);
  if (!IsPrefixClassOper(cur)) return false;
  return prev != otRight && prev != otVarRight && prev != otPrefix && prev < otEnd;
}

constexpr bool CanFollowOper(TExprOperType prev, TExprOperType cur) noexcept {
  return !(IsNeedLeftOper(cur) && !IsOpenOper(prev) && !IsCloseOper(prev));
}

constexpr bool IsChainOper(TExprOperType a, TExprOperType b) noexcept {
  return a == b && IsChainClassOper(a);
}

}  // namespace expr
