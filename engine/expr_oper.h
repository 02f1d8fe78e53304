// The operators of the language, their priorities and classes, and the five
// tests the tree builder ranks operators with.
#pragma once

#include <cstdint>
#include <string_view>

namespace expr {

enum TExprOperType : uint8_t {
  otNop, otAdd, otSub, otMul, otDiv, otPlus, otMinus, otMod, otFloatDiv, otNot, otIfThen,
  otLeft, otRight, otStrAdd, otAssign, otFunLeft, otNext, otGreat, otLess, otEqual, otGE,
  otLE, otNE, otIsNull, otVarLeft, otGetArray, otVarRight, otPrefix, otFix, otAnd, otOr,
  otXor, otEnd
};

// The declared identifier of an operator value ("otAdd"); "" above otEnd.
std::string_view OperName(TExprOperType op) noexcept;

int32_t OperPriority(TExprOperType op) noexcept;
int32_t CompareOper(TExprOperType top, TExprOperType cur) noexcept;
bool IsPrefixOper(TExprOperType prev, TExprOperType cur) noexcept;
bool CanFollowOper(TExprOperType prev, TExprOperType cur) noexcept;
bool IsChainOper(TExprOperType a, TExprOperType b) noexcept;

// Class membership (OpenOpers, CloseOpers, UnaryOpers, PrefixOpers,
// NeedLeftOpers, ChainOpers); false for values above otEnd.
bool IsOpenOper(TExprOperType op) noexcept;
bool IsCloseOper(TExprOperType op) noexcept;
bool IsUnaryOper(TExprOperType op) noexcept;
bool IsPrefixClassOper(TExprOperType op) noexcept;
bool IsNeedLeftOper(TExprOperType op) noexcept;
bool IsChainClassOper(TExprOperType op) noexcept;

}  // namespace expr
