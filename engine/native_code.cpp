#include "engine/native_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/lane.h"
#include "engine/code_pages.h"

#if defined(__x86_64__) && defined(__linux__)
#define EXPR_NATIVE_X86 1
#endif

namespace expr {

#ifdef EXPR_NATIVE_X86

namespace {

// A Variant as the code reads it: the kind in the first byte, a Double's
// value at offset 8. Checked once against the type itself.
constexpr int32_t kKindOffset = 0;
constexpr int32_t kValueOffset = 8;

bool VariantLayoutHolds() noexcept {
  const double probe = 1.5;
  const Variant real = Variant::FromDouble(probe);
  const Variant truth = Variant::FromByte(1);
  unsigned char bytes[sizeof(Variant)];
  unsigned char truthBytes[sizeof(Variant)];
  std::memcpy(bytes, static_cast<const void*>(&real), sizeof bytes);
  std::memcpy(truthBytes, static_cast<const void*>(&truth), sizeof truthBytes);
  double stored;
  int64_t storedTruth;
  std::memcpy(&stored, bytes + kValueOffset, sizeof stored);
  std::memcpy(&storedTruth, truthBytes + kValueOffset, sizeof storedTruth);
  return sizeof(Variant) == 16 && bytes[kKindOffset] == static_cast<uint8_t>(VarKind::Double) &&
         stored == probe && truthBytes[kKindOffset] == static_cast<uint8_t>(VarKind::Byte) &&
         storedTruth == 1 && VarKind::String > VarKind::Date;
}

// Registers: the lane's stack value at depth d lives in xmm d, so the two
// arms of a conditional leave their value in the same register; xmm14 and
// xmm15 are scratch. rcx holds the address the variables are reached from,
// rdi the caller's double.
constexpr int kMaxDepth = 14;
constexpr int kScratch = 14;
constexpr int kScratch2 = 15;

// x86 condition codes.
enum TCond : uint8_t { cB = 2, cE = 4, cNE = 5, cBE = 6, cA = 7, cP = 0xA, cNP = 0xB };
// cmpsd predicates.
enum TPredicate : uint8_t { pEQ = 0, pLT = 1, pNEQ = 4, pNLT = 5 };

// The constants the code reads, after the code, 16-byte aligned.
// Slots are 8 bytes; the two masks take 16 each.
enum TPooled : int32_t { kSignMask = 0, kOne = 2, kAbsMask = 4, kMaxDouble = 6, kFirstDouble = 8 };

// Jump's condition for a plain jmp, and its target for the code that gives up.
constexpr int kAlways = -1;
constexpr int32_t kGiveUp = -1;

// An operand of an SSE instruction: a register, a variable's value, or a
// constant of the pool.
struct TOperand {
  enum TWhere : uint8_t { kReg, kVar, kPool, kOut } Where;
  // Register number, displacement from rcx, pool slot, or displacement from rdi.
  int32_t Index;
};

class TAssembler {
 public:
  std::vector<uint8_t> Code;

  void Byte(int value) { Code.push_back(static_cast<uint8_t>(value)); }
  void Int32(int32_t value) {
    for (int i = 0; i < 4; ++i)
      Byte((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  }
  size_t Here() const noexcept { return Code.size(); }

  // An SSE instruction: prefix (0 for none), the opcode after 0x0F (two
  // bytes for 0x3A xx), `reg` in ModRM.reg and `operand` in ModRM.rm; an
  // immediate byte when `imm` >= 0.
  void Sse(int prefix, int opcode, int reg, TOperand operand, int imm = -1, int opcode2 = -1) {
    if (prefix != 0) Byte(prefix);
    const int rm = operand.Where == TOperand::kReg ? operand.Index : 0;
    const int rex = ((reg >> 3) << 2) | (rm >> 3);
    if (rex != 0) Byte(0x40 | rex);
    Byte(0x0F);
    Byte(opcode);
    if (opcode2 >= 0) Byte(opcode2);
    switch (operand.Where) {
      case TOperand::kReg:
        Byte(0xC0 | ((reg & 7) << 3) | (rm & 7));
        break;
      case TOperand::kVar:
        Byte(0x80 | ((reg & 7) << 3) | 1);  // [rcx + disp32]
        Int32(operand.Index);
        break;
      case TOperand::kPool:
        Byte(((reg & 7) << 3) | 5);  // [rip + disp32]
        FPoolFixups.push_back({Here(), operand.Index, imm >= 0 ? 1 : 0});
        Int32(0);
        break;
      case TOperand::kOut:
        Byte(0x40 | ((reg & 7) << 3) | 7);  // [rdi + disp8]
        Byte(operand.Index);
        break;
    }
    if (imm >= 0) Byte(imm);
  }
  void MovSd(int reg, TOperand from) {
    if (from.Where == TOperand::kReg) {
      if (from.Index != reg) Sse(0x66, 0x28, reg, from);  // movapd
    } else {
      Sse(0xF2, 0x10, reg, from);
    }
  }
  // Jumps to lane step `target`, or kGiveUp; `cond` kAlways for a plain jmp.
  void Jump(int cond, int32_t target) {
    if (cond == kAlways) {
      Byte(0xE9);
    } else {
      Byte(0x0F);
      Byte(0x80 | cond);
    }
    FJumpFixups.push_back({Here(), target});
    Int32(0);
  }

  // Resolves the jumps and the pool's addresses; the pool's constants follow.
  void Finish(const std::vector<size_t>& stepAt, size_t giveUpAt, size_t poolAt) {
    const auto patch = [this](size_t at, int64_t value) {
      const auto rel = static_cast<int32_t>(value);
      for (int i = 0; i < 4; ++i)
        Code[at + static_cast<size_t>(i)] =
            static_cast<uint8_t>((static_cast<uint32_t>(rel) >> (8 * i)) & 0xFF);
    };
    for (const TJumpFixup& fixup : FJumpFixups) {
      const size_t to =
          fixup.Target == kGiveUp ? giveUpAt : stepAt[static_cast<size_t>(fixup.Target)];
      patch(fixup.At, static_cast<int64_t>(to) - static_cast<int64_t>(fixup.At + 4));
    }
    for (const TPoolFixup& fixup : FPoolFixups) {
      const size_t to = poolAt + 8 * static_cast<size_t>(fixup.Slot);
      patch(fixup.At, static_cast<int64_t>(to) -
                          static_cast<int64_t>(fixup.At + 4 + static_cast<size_t>(fixup.Tail)));
    }
  }

 private:
  struct TJumpFixup {
    size_t At;
    int32_t Target;
  };
  struct TPoolFixup {
    size_t At;
    int32_t Slot;  // in 8-byte units
    int32_t Tail;  // bytes of the instruction after the displacement
  };
  std::vector<TJumpFixup> FJumpFixups;
  std::vector<TPoolFixup> FPoolFixups;
};

}  // namespace

bool TNativeCode::Enabled() noexcept {
  static const bool enabled = [] {
    const char* off = std::getenv("EXPR_NO_NATIVE");
    return !(off != nullptr && std::strcmp(off, "1") == 0) && VariantLayoutHolds();
  }();
  return enabled;
}

// The generator: one walk over the lane, the stack's depth and, for each
// value on it, whether arithmetic made it (and so must be finite where it
// could vanish; see the header).
class TNativeBuilder {
 public:
  explicit TNativeBuilder(const TLaneView& lane) : FLane(lane) {}

  bool Generate();
  TAssembler Asm;
  std::vector<double> Pool;  // from slot kFirstDouble (in 8-byte units) on
  std::vector<size_t> StepAt;
  size_t GiveUpAt = 0;
  size_t UnguardedAt = 0;  // where the code starts past the kind checks

 private:
  using TStep = TLaneDefs::TLaneStep;
  const TLaneView& FLane;
  std::vector<bool> FMade;         // by depth: arithmetic made the value
  std::vector<uint8_t> FJoinMade;  // by lane step: 1 made, 2 not made, 0 no jump lands
  std::vector<bool> FTarget;       // by lane step: a branch or a jump lands there
  bool FFused = false;             // the last comparison took the branch after it
  const Variant* FBase = nullptr;

  TOperand Var(const Variant* variable, int32_t offset) const {
    const intptr_t delta = reinterpret_cast<intptr_t>(variable) - reinterpret_cast<intptr_t>(FBase);
    return {TOperand::kVar, static_cast<int32_t>(delta + offset)};
  }
  TOperand Constant(double value) {
    Pool.push_back(value);
    return {TOperand::kPool, kFirstDouble + static_cast<int32_t>(Pool.size()) - 1};
  }
  int Depth() const noexcept { return static_cast<int>(FMade.size()); }
  bool Push(bool made) {
    if (Depth() >= kMaxDepth) return false;
    FMade.push_back(made);
    return true;
  }
  // Gives up unless the value in `reg` is finite (IsFinite's rule, in
  // engine/operations.h): its magnitude compared with the largest double.
  // Only quiet operations: a host that traps floating-point exceptions
  // meets none here (inf - inf would be one).
  void RequireFinite(int reg) {
    Asm.MovSd(kScratch, {TOperand::kReg, reg});
    Asm.Sse(0x66, 0x54, kScratch, {TOperand::kPool, kAbsMask});    // andpd
    Asm.Sse(0x66, 0x2E, kScratch, {TOperand::kPool, kMaxDouble});  // ucomisd
    Asm.Jump(cA, kGiveUp);
    Asm.Jump(cP, kGiveUp);
  }
  // Gives up where `divisor` is 0 (or a NaN), before the division: the lane
  // refuses a zero divisor before it divides, and so a host that traps
  // division by zero never meets one here.
  void RequireDivisor(TOperand divisor) {
    Asm.Sse(0x66, 0x57, kScratch, {TOperand::kReg, kScratch});  // xorpd
    Asm.Sse(0x66, 0x2E, kScratch, divisor);                     // ucomisd
    Asm.Jump(cE, kGiveUp);
  }
  bool End();
  bool Call(const TStep& step);
  void LoadBase();
  bool Binary(size_t index);
  bool Compare(int family, int x, TOperand y, size_t index);
};

bool TNativeBuilder::Generate() {
  const std::span<const TStep> lane = FLane.Steps;
  // Every variable read, checked for a Double once at the start; all are
  // reached from the first one's address.
  std::vector<const Variant*> variables;
  for (const TStep& step : lane) {
    for (const Variant* variable : {step.VarA, step.VarB})
      if (variable != nullptr &&
          std::find(variables.begin(), variables.end(), variable) == variables.end())
        variables.push_back(variable);
  }
  if (!variables.empty()) {
    FBase = variables.front();
    for (const Variant* variable : variables) {
      const intptr_t delta =
          reinterpret_cast<intptr_t>(variable) - reinterpret_cast<intptr_t>(FBase);
      if (delta < std::numeric_limits<int32_t>::min() / 2 ||
          delta > std::numeric_limits<int32_t>::max() / 2)
        return false;
    }
    const auto loadBase = [this] { LoadBase(); };
    loadBase();
    for (const Variant* variable : variables) {
      Asm.Byte(0x80);  // cmp byte [rcx + disp32], Double
      Asm.Byte(0x80 | (7 << 3) | 1);
      Asm.Int32(Var(variable, kKindOffset).Index);
      Asm.Byte(static_cast<int>(VarKind::Double));
      Asm.Jump(cNE, kGiveUp);
    }
    // The unguarded entry: the base again, for a caller that comes in here.
    UnguardedAt = Asm.Here();
    loadBase();
  }
  FTarget.assign(lane.size(), false);
  for (const TStep& step : lane)
    if (step.Code == TLaneDefs::lBranch || step.Code == TLaneDefs::lJump)
      FTarget[static_cast<size_t>(step.A)] = true;
  FJoinMade.assign(lane.size(), 0);
  StepAt.assign(lane.size(), 0);
  for (size_t i = 0; i < lane.size(); ++i) {
    StepAt[i] = Asm.Here();
    if (FJoinMade[i] != 0 && !FMade.empty()) FMade.back() = FMade.back() || FJoinMade[i] == 1;
    const TStep& step = lane[i];
    const int top = Depth() - 1;
    switch (step.Code) {
      case TLaneDefs::lEnd:
        if (!End()) return false;
        break;
      case TLaneDefs::lVar:
        if (!Push(false)) return false;
        Asm.MovSd(top + 1, Var(step.VarA, kValueOffset));
        break;
      case TLaneDefs::lConst:
        if (!Push(false)) return false;
        Asm.MovSd(top + 1, Constant(step.K));
        break;
      case TLaneDefs::lPop:
        if (FMade.back()) RequireFinite(top);
        FMade.pop_back();
        break;
      case TLaneDefs::lBranch:
        // A truth value, 1 or 0.
        Asm.Sse(0x66, 0x57, kScratch, {TOperand::kReg, kScratch});  // xorpd
        Asm.Sse(0x66, 0x2E, top, {TOperand::kReg, kScratch});       // ucomisd
        Asm.Jump(cE, step.A);
        FMade.pop_back();
        break;
      case TLaneDefs::lJump: {
        // A jump to the end ends here instead: one taken jump less on the
        // conditional's first arm.
        if (lane[static_cast<size_t>(step.A)].Code == TLaneDefs::lEnd) {
          if (!End()) return false;
          FMade.pop_back();
          break;
        }
        uint8_t& join = FJoinMade[static_cast<size_t>(step.A)];
        join = join == 1 || FMade.back() ? 1 : 2;
        Asm.Jump(kAlways, step.A);
        FMade.pop_back();
        break;
      }
      case TLaneDefs::lPlus: {
        // Only a value below 0 is negated: -0 and a NaN stay as they are.
        Asm.Sse(0x66, 0x57, kScratch, {TOperand::kReg, kScratch});  // xorpd
        Asm.Sse(0x66, 0x2E, kScratch, {TOperand::kReg, top});       // ucomisd
        Asm.Byte(0x76);                                             // jbe past the xorpd
        const size_t skip = Asm.Here();
        Asm.Byte(0);
        Asm.Sse(0x66, 0x57, top, {TOperand::kPool, kSignMask});
        Asm.Code[skip] = static_cast<uint8_t>(Asm.Here() - skip - 1);
        break;
      }
      case TLaneDefs::lMinus:
        Asm.Sse(0x66, 0x57, top, {TOperand::kPool, kSignMask});  // xorpd
        break;
      case TLaneDefs::lTrunc:
        if (!__builtin_cpu_supports("sse4.1")) return false;
        // roundsd, rounding as TruncToWhole does.
        Asm.Sse(0x66, 0x3A, top, {TOperand::kReg, top}, 3, kRoundsdTowardZero);
        break;
      case TLaneDefs::lCall:
        if (!Call(step)) return false;
        break;
      default:
        if (!Binary(i)) return false;
        if (FFused) {  // the branch after the comparison is done
          FFused = false;
          StepAt[++i] = Asm.Here();
        }
        break;
    }
  }
  GiveUpAt = Asm.Here();
  Asm.Byte(0x31);  // xor eax, eax
  Asm.Byte(0xC0);
  Asm.Byte(0xC3);
  return true;
}

void TNativeBuilder::LoadBase() {
  Asm.Byte(0x48);  // mov rcx, imm64
  Asm.Byte(0xB9);
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(FBase));
  for (int i = 0; i < 8; ++i)
    Asm.Byte(static_cast<int>((address >> (8 * i)) & 0xFF));
}

// A call of a pure function: every value on the stack is stored below the
// return address (the calling convention keeps no xmm register), the
// arguments in order; TLaneDefs::CallFromCode computes the function, NaN
// where the lane would give up; the values are loaded again, the function's
// value in place of its arguments. rdi (the result) and rcx (the variables'
// base) are kept around the call.
bool TNativeBuilder::Call(const TStep& step) {
  const int count = FLane.Callees[static_cast<size_t>(step.A)].Count;
  const int depth = Depth();
  if (count < 1 || count > depth) return false;
  // A function may make a finite value of one that is not (atan2 of an
  // infinity): an argument made by arithmetic must be finite here.
  for (int reg = depth - count; reg < depth; ++reg)
    if (FMade[static_cast<size_t>(reg)]) RequireFinite(reg);
  const int frame = (depth * 8 + 15) / 16 * 16;  // keeps rsp 16-aligned after `push rdi`
  const auto imm64 = [this](const void* pointer) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
    for (int i = 0; i < 8; ++i)
      Asm.Byte(static_cast<int>((address >> (8 * i)) & 0xFF));
  };
  // movsd between xmm`reg` and [rsp + disp8]: 0x11 stores, 0x10 loads.
  const auto stack = [this](int opcode, int reg, int offset) {
    Asm.Byte(0xF2);
    if (reg >= 8) Asm.Byte(0x44);
    Asm.Byte(0x0F);
    Asm.Byte(opcode);
    Asm.Byte(0x44 | ((reg & 7) << 3));  // [rsp + disp8]
    Asm.Byte(0x24);
    Asm.Byte(offset);
  };
  Asm.Byte(0x57);  // push rdi
  for (const int byte : {0x48, 0x83, 0xEC})  // sub rsp, frame
    Asm.Byte(byte);
  Asm.Byte(frame);
  for (int reg = 0; reg < depth; ++reg)
    stack(0x11, reg, 8 * reg);
  for (const int byte : {0x48, 0x8D, 0x74, 0x24})  // lea rsi, [rsp + first argument]
    Asm.Byte(byte);
  Asm.Byte(8 * (depth - count));
  Asm.Byte(0x48);  // mov rdi, imm64
  Asm.Byte(0xBF);
  imm64(&FLane.Callees[static_cast<size_t>(step.A)]);
  Asm.Byte(0x48);  // mov rax, imm64
  Asm.Byte(0xB8);
  imm64(reinterpret_cast<const void*>(&TLaneDefs::CallFromCode));
  Asm.Byte(0xFF);  // call rax
  Asm.Byte(0xD0);
  const int result = depth - count;
  stack(0x11, 0, 8 * result);  // the value, from xmm0
  for (int reg = 0; reg <= result; ++reg)
    stack(0x10, reg, 8 * reg);
  for (const int byte : {0x48, 0x83, 0xC4})  // add rsp, frame
    Asm.Byte(byte);
  Asm.Byte(frame);
  Asm.Byte(0x5F);  // pop rdi
  if (FBase != nullptr) LoadBase();
  for (int i = 0; i < count; ++i)
    FMade.pop_back();
  FMade.push_back(false);
  RequireFinite(result);  // NaN: the lane runs, and finds why
  return true;
}

// Writes the one value on the stack to the result and returns 1.
bool TNativeBuilder::End() {
  // An Integer result stays with the lane, as do its checks (lFits).
  if (Depth() != 1 || FLane.Integer) return false;
  if (FMade[0]) RequireFinite(0);
  // A result holding a String or an Array is let go by the lane.
  Asm.Byte(0x80);  // cmp byte [rdi], Date
  Asm.Byte(0x3F);
  Asm.Byte(static_cast<int>(VarKind::Date));
  Asm.Jump(cA, kGiveUp);
  Asm.Byte(0xC6);  // mov byte [rdi], kind
  Asm.Byte(0x07);
  if (FLane.Truth) {
    Asm.Byte(static_cast<int>(VarKind::Byte));
    for (const int byte : {0xF2, 0x48, 0x0F, 0x2C, 0xC0})  // cvttsd2si rax, xmm0
      Asm.Byte(byte);
    Asm.Byte(0x48);  // mov [rdi + 8], rax
    Asm.Byte(0x89);
    Asm.Byte(0x47);
    Asm.Byte(kValueOffset);
  } else {
    Asm.Byte(static_cast<int>(VarKind::Double));
    Asm.Sse(0xF2, 0x11, 0, {TOperand::kOut, kValueOffset});  // movsd [rdi + 8], xmm0
  }
  Asm.Byte(0xB8);  // mov eax, 1
  Asm.Int32(1);
  Asm.Byte(0xC3);
  return true;
}

// A step of two operands: its form puts the first in a register and names
// the second; then the operation.
bool TNativeBuilder::Binary(size_t index) {
  const std::span<const TStep> lane = FLane.Steps;
  const TStep& step = lane[index];
  // An operation of one operand that has no instructions here: no machine code.
  if (step.Code < TLaneDefs::lTwo) return false;
  const int code = step.Code - TLaneDefs::lTwo;
  const auto family = static_cast<TLaneDefs::TLaneTwo>(code / TLaneDefs::kLaneForms);
  const int form = code % TLaneDefs::kLaneForms;
  TOperand y{};
  bool yMade = false;
  switch (form) {
    case TLaneDefs::fStack:
      y = {TOperand::kReg, Depth() - 1};
      yMade = FMade.back();
      FMade.pop_back();
      break;
    case TLaneDefs::fVar:
      y = Var(step.VarA, kValueOffset);
      break;
    case TLaneDefs::fConst:
      y = Constant(step.K);
      break;
    case TLaneDefs::fVarVar:
      if (!Push(false)) return false;
      Asm.MovSd(Depth() - 1, Var(step.VarA, kValueOffset));
      y = Var(step.VarB, kValueOffset);
      break;
    default:  // fVarConst
      if (!Push(false)) return false;
      Asm.MovSd(Depth() - 1, Var(step.VarA, kValueOffset));
      y = Constant(step.K);
      break;
  }
  const int x = Depth() - 1;
  if (!TLaneDefs::LaneCompares(family)) {
    // A divisor made by arithmetic that is not finite would vanish in the
    // quotient (x / inf is 0); any other operand that is not finite stays in
    // the result, which the next check meets.
    int opcode = 0;
    switch (family) {
      case TLaneDefs::tAdd:
        opcode = 0x58;  // addsd
        break;
      case TLaneDefs::tSub:
        opcode = 0x5C;  // subsd
        break;
      case TLaneDefs::tMul:
        opcode = 0x59;  // mulsd
        break;
      case TLaneDefs::tFloatDiv:
        opcode = 0x5E;  // divsd
        if (yMade) RequireFinite(y.Index);
        if (!(y.Where == TOperand::kPool && step.K != 0)) RequireDivisor(y);
        break;
      default:
        return false;  // an operation this code has no instruction for
    }
    Asm.Sse(0xF2, opcode, x, y);
    FMade.back() = true;
    return true;
  }
  if (FMade.back()) RequireFinite(x);
  if (yMade) RequireFinite(y.Index);
  return Compare(family, x, y, index);
}

// A comparison of the value in register x with y: fused with the branch
// that follows it (when no jump lands on that branch), else a truth value
// 1 or 0 in x.
bool TNativeBuilder::Compare(int comparison, int x, TOperand y, size_t index) {
  enum : int {
    kGreat = TLaneDefs::tGreat,
    kLess = TLaneDefs::tLess,
    kEqual = TLaneDefs::tEqual,
    kGE = TLaneDefs::tGE,
    kLE = TLaneDefs::tLE,
    kNE = TLaneDefs::tNE,
  };
  const std::span<const TStep> lane = FLane.Steps;
  const bool fuse = index + 1 < lane.size() && lane[index + 1].Code == TLaneDefs::lBranch &&
                    !FTarget[index + 1];
  const auto inRegister = [this](TOperand operand) {
    if (operand.Where == TOperand::kReg) return operand.Index;
    Asm.MovSd(kScratch2, operand);
    return kScratch2;
  };
  const TOperand xOperand{TOperand::kReg, x};
  if (fuse) {
    // ucomisd p, q sets "above" when p > q, both ordered; unordered sets
    // ZF, PF and CF. The branch goes to the else arm when the test fails.
    const int32_t elseAt = lane[index + 1].A;
    switch (comparison) {
      case kGreat:  // y < x
        Asm.Sse(0x66, 0x2E, x, y);
        Asm.Jump(cBE, elseAt);
        break;
      case kLess:  // x < y
        Asm.Sse(0x66, 0x2E, inRegister(y), xOperand);
        Asm.Jump(cBE, elseAt);
        break;
      case kGE:  // !(x < y)
        Asm.Sse(0x66, 0x2E, inRegister(y), xOperand);
        Asm.Jump(cA, elseAt);
        break;
      case kLE:  // !(y < x)
        Asm.Sse(0x66, 0x2E, x, y);
        Asm.Jump(cA, elseAt);
        break;
      case kEqual:  // x == y
        Asm.Sse(0x66, 0x2E, x, y);
        Asm.Jump(cP, elseAt);
        Asm.Jump(cNE, elseAt);
        break;
      default: {  // kNE: !(x == y)
        Asm.Sse(0x66, 0x2E, x, y);
        Asm.Byte(0x7A);  // jp past the je
        Asm.Byte(6);
        Asm.Jump(cE, elseAt);
        break;
      }
    }
    FMade.pop_back();
    FFused = true;
    return true;
  }
  // cmpsd leaves all ones or all zeros; the mask of 1.0 makes the truth value.
  switch (comparison) {
    case kGreat:  // y < x
    case kLE: {   // !(y < x)
      Asm.MovSd(kScratch, y);
      Asm.Sse(0xF2, 0xC2, kScratch, xOperand, comparison == kGreat ? pLT : pNLT);
      Asm.MovSd(x, {TOperand::kReg, kScratch});
      break;
    }
    default: {
      const int predicate = comparison == kLess    ? pLT
                            : comparison == kEqual ? pEQ
                            : comparison == kGE    ? pNLT
                                                   : pNEQ;
      Asm.Sse(0xF2, 0xC2, x, y, predicate);
      break;
    }
  }
  Asm.Sse(0x66, 0x54, x, {TOperand::kPool, kOne});  // andpd
  FMade.back() = false;
  return true;
}

// Beyond this many steps a program gets no machine code: making it costs
// more than its runs gain (a text of megabytes, evaluated a few times), and
// the lane runs it at a steady cost per step.
constexpr size_t kMaxNativeSteps = size_t{1} << 18;

bool TNativeCode::Build(const TLaneView& lane) {
  Clear();
  if (!Enabled() || lane.Steps.empty() || lane.Steps.size() > kMaxNativeSteps) return false;
  TNativeBuilder builder(lane);
  if (!builder.Generate()) return false;
  TAssembler& code = builder.Asm;
  while (code.Here() % 16 != 0)
    code.Byte(0xCC);
  const size_t poolAt = code.Here();
  code.Finish(builder.StepAt, builder.GiveUpAt, poolAt);
  const uint64_t sign = uint64_t{1} << 63;
  const double one = 1.0;
  uint64_t oneBits;
  std::memcpy(&oneBits, &one, sizeof oneBits);
  const double largest = std::numeric_limits<double>::max();
  uint64_t largestBits;
  std::memcpy(&largestBits, &largest, sizeof largestBits);
  std::vector<uint64_t> pool = {sign, 0, oneBits, 0, ~sign, ~sign, largestBits, 0};
  for (const double value : builder.Pool) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    pool.push_back(bits);
  }
  std::vector<uint8_t>& bytes = code.Code;
  bytes.resize(poolAt + 8 * pool.size());
  std::memcpy(bytes.data() + poolAt, pool.data(), 8 * pool.size());
  const uint8_t* place = PlaceCode(bytes.data(), bytes.size());
  if (place == nullptr) return false;
  FPages = place;
  FSize = bytes.size();
  // Code is never written through these addresses: the pages are mapped
  // read+execute only.
  auto* const start = const_cast<uint8_t*>(place);
  FEntry = reinterpret_cast<TNativeEntry>(start);
  FUnguarded = reinterpret_cast<TNativeEntry>(start + builder.UnguardedAt);
  return true;
}

void TNativeCode::Clear() noexcept {
  ReleaseCode(static_cast<const uint8_t*>(FPages), FSize);
  FPages = nullptr;
  FSize = 0;
  FEntry = nullptr;
  FUnguarded = nullptr;
}

#else  // no native code on this machine

bool TNativeCode::Enabled() noexcept {
  return false;
}
bool TNativeCode::Build(const TLaneView&) {
  return false;
}
void TNativeCode::Clear() noexcept {}

#endif

}  // namespace expr
