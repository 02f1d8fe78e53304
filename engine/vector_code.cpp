// The column plan's vector code (engine/column_plan.h): its steps as AVX2
// machine code that runs a block's rows four at a time.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/code_pages.h"
#include "engine/column_plan.h"
#include "engine/engine_state.h"
#include "engine/native_code.h"
#include "engine/operations.h"

#if defined(__x86_64__) && defined(__linux__)
#define EXPR_VECTOR_X86 1
#endif

namespace expr {

void TColumnPlan::TPlacedCode::Reset(const uint8_t* place, size_t size) noexcept {
  ReleaseCode(FPlace, FSize);
  FPlace = place;
  FSize = size;
}

#ifdef EXPR_VECTOR_X86

namespace {

// Vector registers: ymm15 gathers the flags of the rows the code gives up
// on; ymm0 .. ymm14 hold values, masks and temporaries as the builder gives
// them out.
constexpr int kFlags = 15;
constexpr int kRegisters = 15;

// General registers: rdi the columns' addresses, rsi the constants, rdx out,
// rcx the bytes of the rows, rax the offset of the group of rows; r8 .. r10
// the first kHeldColumns columns' addresses, r11 any other's for the one
// instruction that reads it.
enum TGeneral : int { rAX = 0, rCX = 1, rDX = 2, rSI = 6, rDI = 7, r8 = 8, r11 = 11 };
constexpr size_t kHeldColumns = 3;

// The code's own constants, kVectorWidth copies each, before the plan's.
enum TSlot : int32_t { sSign, sAbs, sOne, sLargest, sAllOnes, sZero, sFirstConstant };
constexpr size_t kOwnSlots = sFirstConstant;

// vcmppd predicates, every one quiet: a NaN operand raises nothing. Each is
// the rule of operations.h for doubles x, y (x the first operand).
enum TPredicate : int {
  kEqualOQ = 0x00,     // x == y
  kNotEqualUQ = 0x04,  // !(x == y)
  kLessOQ = 0x11,      // x < y
  kNotLessUQ = 0x15,   // !(x < y)
  kNotLEUQ = 0x16,     // !(x <= y)
  kNotGreatUQ = 0x1A,  // !(y < x)
  kGreatOQ = 0x1E,     // y < x
};

// The r/m operand of an instruction: a register, or memory at [Base + Index]
// (Index >= 0) or [Base + Disp].
struct TRm {
  bool IsReg = true;
  int Reg = 0;
  int Base = 0;
  int Index = -1;
  int32_t Disp = 0;
};
TRm Reg(int reg) {
  return {true, reg, 0, -1, 0};
}
TRm Memory(int base, int index, int32_t disp) {
  return {false, 0, base, index, disp};
}

// Opcode maps of the VEX prefix.
enum TMap : int { m0F = 1, m0F38 = 2, m0F3A = 3 };

class TVectorAssembler {
 public:
  std::vector<uint8_t> Code;

  void Byte(int value) { Code.push_back(static_cast<uint8_t>(value)); }
  void Bytes(std::initializer_list<int> values) {
    for (const int value : values)
      Byte(value);
  }
  void Int32(int32_t value) {
    for (int i = 0; i < 4; ++i)
      Byte(static_cast<int>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
  }
  size_t Here() const noexcept { return Code.size(); }

  // A 256-bit instruction of prefix 66 in the three-byte VEX form: `reg` in
  // ModRM.reg, `source` the first source (VEX.vvvv; 0 where there is none,
  // which encodes as none), `rm` the last operand; an immediate byte when
  // `imm` >= 0.
  void Vex(TMap map, int opcode, int reg, int source, TRm rm, int imm = -1) {
    const int base = rm.IsReg ? rm.Reg : rm.Base;
    const int index = rm.IsReg || rm.Index < 0 ? 0 : rm.Index;
    Byte(0xC4);
    Byte((((~reg >> 3) & 1) << 7) | (((~index >> 3) & 1) << 6) | (((~base >> 3) & 1) << 5) | map);
    Byte(((~source & 15) << 3) | 0x4 | 0x1);  // W0, 256 bits, prefix 66
    Byte(opcode);
    if (rm.IsReg) {
      Byte(0xC0 | ((reg & 7) << 3) | (rm.Reg & 7));
    } else if (rm.Index >= 0) {  // [base + index]: the base is none of rbp, r13
      Byte(((reg & 7) << 3) | 4);
      Byte(((rm.Index & 7) << 3) | (rm.Base & 7));
    } else {  // [base + disp32]: the base is none of rsp, r12
      Byte(0x80 | ((reg & 7) << 3) | (rm.Base & 7));
      Int32(rm.Disp);
    }
    if (imm >= 0) Byte(imm);
  }
  void Load(int reg, TRm rm) { Vex(m0F, 0x10, reg, 0, rm); }           // vmovupd
  void Store(TRm memory, int reg) { Vex(m0F, 0x11, reg, 0, memory); }  // vmovupd
  void And(int to, int x, TRm y) { Vex(m0F, 0x54, to, x, y); }         // vandpd
  void AndNot(int to, int x, TRm y) { Vex(m0F, 0x55, to, x, y); }      // vandnpd: ~x & y
  void Or(int to, int x, TRm y) { Vex(m0F, 0x56, to, x, y); }          // vorpd
  void Xor(int to, int x, TRm y) { Vex(m0F, 0x57, to, x, y); }         // vxorpd
  void Compare(int to, int x, TRm y, int predicate) { Vex(m0F, 0xC2, to, x, y, predicate); }
  // to = mask ? y : x, lane by lane (the mask's sign bit).
  void Blend(int to, int x, TRm y, int mask) { Vex(m0F3A, 0x4B, to, x, y, mask << 4); }
};

}  // namespace

// The builder: one pass over the plan's steps, the arms of a conditional
// each under the mask of the rows that take them.
class TVectorBuilder {
 public:
  using TStep = TColumnPlan::TStep;
  using TRef = TColumnPlan::TRef;

  explicit TVectorBuilder(TColumnPlan& plan) : FPlan(plan) {}
  bool Generate();
  TVectorAssembler Asm;

 private:
  TColumnPlan& FPlan;
  std::vector<int> FRegOf;                      // by buffer: its register, or -1
  std::vector<int32_t> FConsumer;               // by step: the step that reads its value, or -1
  std::vector<std::vector<int32_t>> FArmsFrom;  // by step: the selects whose arms start there
  std::vector<bool> FMask;                      // by buffer: its register holds a mask
  bool FBusy[kRegisters] = {};
  bool FFailed = false;
  bool FFlags = false;  // the code sets flags somewhere
  int FSelection = -1;  // the mask of the rows the code being made is for; -1: all

  int Take() {
    for (int reg = 0; reg < kRegisters; ++reg) {
      if (!FBusy[reg]) {
        FBusy[reg] = true;
        return reg;
      }
    }
    FFailed = true;  // more values at once than registers: no vector code
    return 0;
  }
  void Give(int reg) { FBusy[reg] = false; }
  bool IsStep(const TRef& ref) const noexcept {
    return ref.Index >= 0 && ref.Index != TColumnPlan::kNone && !ref.Constant;
  }
  // The operand as memory or its register; a column's address is put in
  // r11 first where no register holds it (so at most one such operand per
  // instruction, the last).
  TRm Operand(const TRef& ref);
  // The operand in a register the step may write: a step's value is read
  // once, by this step; anything else is loaded into a register of its own.
  int InRegister(const TRef& ref) {
    if (IsStep(ref)) return FRegOf[static_cast<size_t>(ref.Index)];
    const int reg = Take();
    Asm.Load(reg, Operand(ref));
    return reg;
  }
  // The step's operand is read: its register is free again.
  void Done(const TRef& ref) {
    if (!IsStep(ref)) return;
    int& reg = FRegOf[static_cast<size_t>(ref.Index)];
    if (reg >= 0) Give(reg);
    reg = -1;
  }
  TRm Constant(TSlot slot) const { return Memory(rSI, -1, static_cast<int32_t>(slot) * 32); }
  // Gives the block up where a lane of `mask` is set in a row the code is
  // for. The mask's register is written.
  void Flag(int mask) {
    if (FSelection >= 0) Asm.And(mask, mask, Reg(FSelection));
    Asm.Or(kFlags, kFlags, Reg(mask));
    FFlags = true;
  }
  // IsFinite's rule: the magnitude at most the largest double, quietly.
  void RequireFinite(int reg) {
    const int scratch = Take();
    Asm.And(scratch, reg, Constant(sAbs));
    Asm.Compare(scratch, scratch, Constant(sLargest), kNotLEUQ);
    Flag(scratch);
    Give(scratch);
  }
  bool Range(int32_t begin, int32_t end);
  void Conditional(int32_t select);
  bool Step(int32_t index);
  void Made(int32_t index, int reg);
};

TRm TVectorBuilder::Operand(const TRef& ref) {
  if (IsStep(ref)) return Reg(FRegOf[static_cast<size_t>(ref.Index)]);
  if (ref.Constant) {
    // Each distinct constant has its own buffer; its vector follows the
    // code's own in the same order as the buffers are numbered.
    return Memory(rSI, -1,
                  (sFirstConstant + ref.Index) * static_cast<int32_t>(TColumnPlan::kVectorWidth) *
                      static_cast<int32_t>(sizeof(double)));
  }
  const auto source = static_cast<size_t>(-1 - ref.Index);
  std::vector<size_t>& columns = FPlan.FVectorColumns;
  size_t slot = 0;
  while (slot < columns.size() && columns[slot] != source)
    ++slot;
  if (slot == columns.size()) columns.push_back(source);
  if (slot < kHeldColumns) return Memory(r8 + static_cast<int>(slot), rAX, 0);
  Asm.Bytes({0x4C, 0x8B, 0x9F});  // mov r11, [rdi + disp32]
  Asm.Int32(static_cast<int32_t>(slot * sizeof(double)));
  return Memory(r11, rAX, 0);
}

// The steps begin .. end - 1; a conditional whose arms start at a step is
// made whole there.
bool TVectorBuilder::Range(int32_t begin, int32_t end) {
  for (int32_t k = begin; k < end && !FFailed; ++k) {
    int32_t select = -1;
    for (const int32_t candidate : FArmsFrom[static_cast<size_t>(k)])
      if (candidate < end && candidate > select) select = candidate;  // the outermost
    if (select < 0 && FPlan.FSteps[static_cast<size_t>(k)].Code == TColumnPlan::kSelect)
      select = k;  // a select whose arms have no steps
    if (select >= 0) {
      Conditional(select);
      k = select;
    } else if (!Step(k)) {
      FFailed = true;
      return false;
    }
  }
  return !FFailed;
}

// The select's condition as a mask, its arms under their masks, the blend.
void TVectorBuilder::Conditional(int32_t select) {
  const TStep& step = FPlan.FSteps[static_cast<size_t>(select)];
  int mask;
  if (IsStep(step.C) && FMask[static_cast<size_t>(step.C.Index)]) {
    // A comparison made for this select left its mask.
    mask = FRegOf[static_cast<size_t>(step.C.Index)];
    FRegOf[static_cast<size_t>(step.C.Index)] = -1;
  } else {
    // Any other condition holds where it is not 0 (a NaN too, as c != 0).
    const int value = InRegister(step.C);
    Done(step.C);
    Give(value);
    mask = Take();
    Asm.Compare(mask, value, Constant(sZero), kNotEqualUQ);
  }
  const int outer = FSelection;
  if (step.ThenBegin < select) {
    int then = mask;
    if (outer >= 0) {
      then = Take();
      Asm.And(then, mask, Reg(outer));
    }
    FSelection = then;
    Range(step.ThenBegin, step.ElseBegin);
    if (then != mask) Give(then);
    const int otherwise = Take();
    if (outer >= 0)
      Asm.AndNot(otherwise, mask, Reg(outer));
    else
      Asm.Xor(otherwise, mask, Constant(sAllOnes));
    FSelection = otherwise;
    Range(step.ElseBegin, select);
    Give(otherwise);
    FSelection = outer;
  }
  if (FFailed) return;
  const int otherwise = InRegister(step.B);
  const TRm then = Operand(step.A);
  Done(step.A);
  Done(step.B);
  Give(otherwise);
  Give(mask);
  const int to = Take();
  Asm.Blend(to, otherwise, then, mask);
  Made(select, to);
}

// The step's value is in `reg`: checked where the plan checks it; dropped
// where no step reads it.
void TVectorBuilder::Made(int32_t index, int reg) {
  const TStep& step = FPlan.FSteps[static_cast<size_t>(index)];
  FBusy[reg] = true;  // where the step wrote over its operand's register
  FRegOf[static_cast<size_t>(step.Target)] = reg;
  FMask[static_cast<size_t>(step.Target)] = false;
  if (step.Check) RequireFinite(reg);
  if (FConsumer[static_cast<size_t>(index)] < 0 &&
      static_cast<size_t>(index) + 1 != FPlan.FSteps.size()) {
    Give(reg);
    FRegOf[static_cast<size_t>(step.Target)] = -1;
  }
}

bool TVectorBuilder::Step(int32_t index) {
  using TPlan = TColumnPlan;
  const TStep& step = FPlan.FSteps[static_cast<size_t>(index)];
  if (step.Fits) return false;  // 32-bit integers stay with the plan's loops
  switch (step.Code) {
    case TPlan::lAdd:
    case TPlan::lSub:
    case TPlan::lMul: {
      const int x = InRegister(step.A);
      const TRm y = Operand(step.B);
      Done(step.A);
      Done(step.B);
      Give(x);
      const int to = Take();
      Asm.Vex(m0F,
              step.Code == TPlan::lAdd   ? 0x58
              : step.Code == TPlan::lSub ? 0x5C
                                         : 0x59,
              to, x, y);
      Made(index, to);
      return true;
    }
    case TPlan::lFloatDiv: {
      const int x = InRegister(step.A);
      TRm y;
      if (step.B.Constant && step.B.K != 0) {
        y = Operand(step.B);
      } else {
        // A zero divisor is flagged, then replaced by 1: nothing divides by 0.
        const int divisor = InRegister(step.B);
        const int zero = Take();
        Asm.Compare(zero, divisor, Constant(sZero), kEqualOQ);
        Asm.Blend(divisor, divisor, Constant(sOne), zero);
        Flag(zero);
        Give(zero);
        y = Reg(divisor);
        if (!IsStep(step.B)) Give(divisor);
      }
      Done(step.A);
      Done(step.B);
      Give(x);
      const int to = Take();
      Asm.Vex(m0F, 0x5E, to, x, y);  // vdivpd
      Made(index, to);
      return true;
    }
#define EXPR_VECTOR_COMPARISON(oper, name, holds, rule) case TPlan::l##name:
      EXPR_COMPARISONS(EXPR_VECTOR_COMPARISON)
#undef EXPR_VECTOR_COMPARISON
      {
        const int x = InRegister(step.A);
        const TRm y = Operand(step.B);
        Done(step.A);
        Done(step.B);
        Give(x);
        const int to = Take();
        int predicate = kNotEqualUQ;
        switch (step.Code) {
          case TPlan::lGreat:
            predicate = kGreatOQ;
            break;
          case TPlan::lLess:
            predicate = kLessOQ;
            break;
          case TPlan::lEqual:
            predicate = kEqualOQ;
            break;
          case TPlan::lGE:
            predicate = kNotLessUQ;
            break;
          case TPlan::lLE:
            predicate = kNotGreatUQ;
            break;
          default:  // lNE
            break;
        }
        Asm.Compare(to, x, y, predicate);
        const int32_t consumer = FConsumer[static_cast<size_t>(index)];
        const bool forSelect = consumer >= 0 &&
                               FPlan.FSteps[static_cast<size_t>(consumer)].Code == TPlan::kSelect &&
                               FPlan.FSteps[static_cast<size_t>(consumer)].C.Index == step.Target;
        if (!forSelect) Asm.And(to, to, Constant(sOne));  // the truth value 1 or 0
        Made(index, to);
        FMask[static_cast<size_t>(step.Target)] = forSelect;
        return true;
      }
    case TPlan::lPlus: {  // x < 0 ? -x : x
      const int x = InRegister(step.A);
      const int below = Take();
      const int negated = Take();
      Asm.Compare(below, x, Constant(sZero), kLessOQ);
      Asm.Xor(negated, x, Constant(sSign));
      Asm.Blend(x, x, Reg(negated), below);
      Give(below);
      Give(negated);
      Done(step.A);
      Made(index, x);
      return true;
    }
    case TPlan::lMinus: {
      const int x = InRegister(step.A);
      Done(step.A);
      Asm.Xor(x, x, Constant(sSign));
      Made(index, x);
      return true;
    }
    case TPlan::lTrunc: {
      const int x = InRegister(step.A);
      Done(step.A);
      Asm.Vex(m0F3A, 0x09, x, 0, Reg(x), kRoundsdTowardZero);  // vroundpd, as TruncToWhole
      Made(index, x);
      return true;
    }
    case TPlan::lCall: {
      const TLaneDefs::TCallee& callee = FPlan.FLane.Callees[static_cast<size_t>(step.Callee)];
      if (callee.Count != 1 || !IsMathSqrt(callee.Direct)) return false;
      FPlan.FVectorCallees.push_back(step.Callee);
      const TRef& argument = FPlan.FArgs[step.FirstArg];
      const int x = InRegister(argument);
      // Below 0 std::sqrt gives a NaN, which the plan refuses: flagged, and
      // replaced by 0, so that the square root raises nothing.
      const int below = Take();
      Asm.Compare(below, x, Constant(sZero), kLessOQ);
      Asm.Blend(x, x, Constant(sZero), below);
      Flag(below);
      Give(below);
      Done(argument);
      Asm.Vex(m0F, 0x51, x, 0, Reg(x));  // vsqrtpd
      Made(index, x);
      return true;
    }
    default:
      return false;
  }
}

bool TVectorBuilder::Generate() {
  const std::vector<TStep>& steps = FPlan.FSteps;
  if (steps.empty() || FPlan.FResult.Constant || FPlan.FResult.Index != steps.back().Target)
    return false;
  const auto buffers = static_cast<size_t>(FPlan.FBufferCount);
  FRegOf.assign(buffers, -1);
  FMask.assign(buffers, false);
  FConsumer.assign(steps.size(), -1);
  FArmsFrom.assign(steps.size(), {});
  std::vector<int32_t> writer(buffers, -1);
  const auto reads = [&](const TRef& ref, size_t at) {
    if (IsStep(ref) && writer[static_cast<size_t>(ref.Index)] >= 0)
      FConsumer[static_cast<size_t>(writer[static_cast<size_t>(ref.Index)])] =
          static_cast<int32_t>(at);
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& step = steps[i];
    reads(step.A, i);
    reads(step.B, i);
    reads(step.C, i);
    if (step.Code == TColumnPlan::lCall) {
      const auto count =
          static_cast<size_t>(FPlan.FLane.Callees[static_cast<size_t>(step.Callee)].Count);
      for (size_t k = 0; k < count && step.FirstArg + k < FPlan.FArgs.size(); ++k)
        reads(FPlan.FArgs[step.FirstArg + k], i);
    }
    writer[static_cast<size_t>(step.Target)] = static_cast<int32_t>(i);
    if (step.Code == TColumnPlan::kSelect && step.ThenBegin < static_cast<int32_t>(i))
      FArmsFrom[static_cast<size_t>(step.ThenBegin)].push_back(static_cast<int32_t>(i));
  }
  // The columns' addresses the code holds, once the body has named them.
  TVectorAssembler body;
  std::swap(body, Asm);
  Asm.Code.reserve(48 * steps.size() + 64);  // grown once, not step by step
  if (!Range(0, static_cast<int32_t>(steps.size()))) return false;
  // A group of rows with a flag set is not stored: the block is given up
  // there, and the rows after the one that raises are left as they were.
  std::vector<size_t> giveUps;
  if (FFlags) {
    Asm.Vex(m0F38, 0x17, kFlags, 0, Reg(kFlags));  // vptest ymm15, ymm15
    Asm.Bytes({0x0F, 0x85});                       // jnz (to the end)
    giveUps.push_back(Asm.Here());
    Asm.Int32(0);
  }
  Asm.Store(Memory(rDX, rAX, 0), FRegOf[static_cast<size_t>(steps.back().Target)]);
  std::swap(body, Asm);
  Asm.Code.reserve(body.Code.size() + 96);
  const std::vector<size_t>& columns = FPlan.FVectorColumns;
  for (size_t slot = 0; slot < columns.size() && slot < kHeldColumns; ++slot) {
    Asm.Bytes({0x4C, 0x8B, 0x87 | static_cast<int>(slot << 3)});  // mov r8 + slot, [rdi + disp32]
    Asm.Int32(static_cast<int32_t>(slot * sizeof(double)));
  }
  Asm.Xor(kFlags, kFlags, Reg(kFlags));
  Asm.Bytes({0x31, 0xC0});  // xor eax, eax
  const size_t loop = Asm.Here();
  Asm.Code.insert(Asm.Code.end(), body.Code.begin(), body.Code.end());
  for (size_t& at : giveUps)
    at += loop;
  Asm.Bytes({0x48, 0x83, 0xC0, 0x20});  // add rax, 32
  Asm.Bytes({0x48, 0x39, 0xC8});        // cmp rax, rcx
  Asm.Bytes({0x0F, 0x82});              // jb loop
  Asm.Int32(
      static_cast<int32_t>(static_cast<int64_t>(loop) - static_cast<int64_t>(Asm.Here() + 4)));
  Asm.Byte(0xB8);  // mov eax, 1
  Asm.Int32(1);
  Asm.Bytes({0xC5, 0xF8, 0x77, 0xC3});  // vzeroupper, ret
  const size_t giveUp = Asm.Here();
  for (const size_t at : giveUps) {
    const auto rel =
        static_cast<uint32_t>(static_cast<int64_t>(giveUp) - static_cast<int64_t>(at + 4));
    for (size_t i = 0; i < 4; ++i)
      Asm.Code[at + i] = static_cast<uint8_t>((rel >> (8 * i)) & 0xFF);
  }
  Asm.Bytes({0x31, 0xC0});              // xor eax, eax
  Asm.Bytes({0xC5, 0xF8, 0x77, 0xC3});  // vzeroupper, ret
  return true;
}

// Beyond this many steps a plan gets no vector code: a text of megabytes is
// evaluated over a few rows, and making the code would cost more than it
// gains (the scalar code has the same bound).
constexpr size_t kMaxVectorSteps = size_t{1} << 16;

bool TColumnPlan::BuildVectors() {
  FVectorEntry = nullptr;
  FVectorCode.Reset(nullptr, 0);
  FVectorColumns.clear();
  FVectorCallees.clear();
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (!avx2 || !TNativeCode::Enabled() || FLane.Integer || FLane.Mixed ||
      FSteps.size() > kMaxVectorSteps)
    return false;
  TVectorBuilder builder(*this);
  if (!builder.Generate()) {
    FVectorColumns.clear();
    FVectorCallees.clear();
    return false;
  }
  FVectorSources.assign(FVectorColumns.size(), nullptr);
  // The code's constants, then each of the plan's constant buffers by its
  // number (the others' vectors unused).
  const auto bits = [](uint64_t value) { return std::bit_cast<double>(value); };
  const uint64_t sign = uint64_t{1} << 63;
  const double own[kOwnSlots] = {
      bits(sign), bits(~sign), 1.0, std::numeric_limits<double>::max(), bits(~uint64_t{0}), 0.0};
  FVectorConstants.assign((kOwnSlots + static_cast<size_t>(FBufferCount)) * kVectorWidth, 0.0);
  for (size_t slot = 0; slot < kOwnSlots; ++slot)
    for (size_t i = 0; i < kVectorWidth; ++i)
      FVectorConstants[slot * kVectorWidth + i] = own[slot];
  for (const auto& [buffer, value] : FConstants)
    for (size_t i = 0; i < kVectorWidth; ++i)
      FVectorConstants[(kOwnSlots + static_cast<size_t>(buffer)) * kVectorWidth + i] = value;
  const std::vector<uint8_t>& bytes = builder.Asm.Code;
  const uint8_t* const place = PlaceCode(bytes.data(), bytes.size());
  if (place == nullptr) return false;
  FVectorCode.Reset(place, bytes.size());
  // The pages are mapped read+execute only: nothing writes through this.
  FVectorEntry = reinterpret_cast<TVectorEntry>(const_cast<uint8_t*>(place));
  return true;
}

#else  // no vector code on this machine

bool TColumnPlan::BuildVectors() {
  return false;
}

#endif

}  // namespace expr
