// TColumnPlan: the compiled program's run in doubles (the lane,
// engine/lane.h) as a program over blocks of rows, for CalcColumns. The
// tree is decoded once, by the compiler of the program (calc_compile.cpp),
// made for columns: a variable named as a column reads that column, any
// other variable is the value it holds when the plan is made. The lane it
// gets has the kinds (TLaneType), the steps and the rule for giving up that
// a Calc of one row has; the plan runs each of its steps for up to kBlock
// rows at once into a buffer of doubles, so the work per row is a few
// machine instructions.
//
// A text without a lane (assignments, strings, functions that are not pure
// functions of doubles, names that are no variable, values of other kinds
// meeting, or Integers and Doubles joining in a conditional) has no plan:
// CalcColumns evaluates it row by row.
//
// The lane stops where the value type would treat a value otherwise (a
// result that is not finite, a zero divisor, an Integer beyond 32 bits, a
// function that raises); the plan then gives up the block as a whole, and
// it is evaluated row by row, which raises the right error at the right
// row. A conditional computes both arms for every row and takes one per row,
// so an arm that would give up in a row that does not take it gives up the
// block too: slower, never wrong. The plan has no effect, so running a
// block again is safe.
//
// A value that is not finite stays so through +, -, * and a dividend, a
// sign, int and a conditional's arm, so a step's values are checked to be
// finite only where they stop passing that on: a divisor, a comparison, a
// call's argument, a value dropped, the result.
//
// Every operand is an array of the block's values: a column where it stands,
// a step's buffer, or a constant's buffer, filled once when the plan is made
// (no step tests per row whether an operand is a column or a constant).
//
// Vector code (BuildVectors, vector_code.cpp): on x86-64 Linux with AVX2 the
// steps are also made into machine code that runs a block's rows four at a
// time in vector registers, every value of a group of rows held in a
// register, the constants read from memory as they stand. Where the steps
// above check (a zero divisor, a value that must be finite, the argument of
// sqrt below 0) the code sets lanes of a flag register instead, and at the
// end of the block returns "give up" if any is set: CalcColumns then runs
// the steps above on that block, which give it up in turn where they must,
// so errors come exactly as they came without it. A conditional is both
// arms and a blend; a check inside an arm counts only in the rows that take
// the arm, so a block where an arm not taken would divide by zero stays in
// vector code. No operation the steps would refuse is ever executed: a zero
// divisor is replaced by 1 (and a negative sqrt argument by 0) after it is
// flagged, and every test is a quiet compare, so a host that traps
// floating-point exceptions meets none the steps above would not. Texts
// with an Integer or mixed value, a 32-bit check, a call of anything but
// sqrt, or more values at once than registers hold, have no vector code;
// rows after the last whole group of four go to the steps above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/calc_program.h"
#include "engine/lane.h"

namespace expr {

struct TEngineState;

class TColumnPlan : private TLaneDefs {
 public:
  static constexpr size_t kBlock = 256;
  // A text with more distinct constants than this (each a buffer of kBlock
  // values) is evaluated row by row.
  static constexpr size_t kMaxConstants = 1024;

  // A column as the plan reads it: the normalised variable name and values.
  struct TSource {
    std::string_view Key;
    const double* Values;
  };

  // Plans the engine's tree over `sources`; false when the tree has no lane.
  // The engine's library view must be entered while the plan lives
  // (functions found in libraries).
  bool Build(TEngineState& state, const std::vector<TSource>& sources);

  // Computes rows first .. first + count - 1 (count <= kBlock) into
  // out[first ..]; false when the block needs the exact path (out may then
  // hold anything for those rows). `direct`: out overlaps no column that the
  // plan reads, so the last step may write it itself.
  bool Run(size_t first, size_t count, double* out, bool direct);

  // Whether the walk's result is a Double or a truth value (Byte 0 or 1) in
  // every row: its text is then the text of the double the plan computes.
  bool GivesDoubles() const noexcept { return FGivesDoubles; }

  // The rows the vector code computes at a time.
  static constexpr size_t kVectorWidth = 4;
  // Makes the vector code for the plan Build made (vector_code.cpp); false,
  // with none, where this machine or the steps do not allow it (see above).
  bool BuildVectors();
  bool HasVectors() const noexcept { return FVectorEntry != nullptr; }
  // As Run, by the vector code, for `count` rows, a multiple of
  // kVectorWidth up to kBlock, into out[first ..], which overlaps no column
  // (Run's `direct`). False: the block needs Run (out may then hold
  // anything for those rows).
  bool RunVectors(size_t first, size_t count, double* out);

 private:
  friend class TVectorBuilder;  // makes the vector code (vector_code.cpp)
  // Machine code in the shared code pages (engine/code_pages.h), given back
  // with the plan.
  class TPlacedCode {
   public:
    TPlacedCode() = default;
    ~TPlacedCode() { Reset(nullptr, 0); }
    TPlacedCode(const TPlacedCode&) = delete;
    TPlacedCode& operator=(const TPlacedCode&) = delete;
    void Reset(const uint8_t* place, size_t size) noexcept;

   private:
    const uint8_t* FPlace = nullptr;
    size_t FSize = 0;
  };
  // The vector code: the columns it reads (each at the block's first row),
  // its constants, out at the block's first row, and the bytes of the rows
  // (8 * count); 1 when every row is done, 0 to give the block up.
  using TVectorEntry = int (*)(const double* const* columns, const double* constants, double* out,
                               size_t bytes);

  // An operand: column -1 - Index where Index < 0, else buffer Index (a
  // step's, or a constant's when Constant); kNone: a step has no such operand.
  static constexpr int32_t kNone = INT32_MAX;
  struct TRef {
    int32_t Index = kNone;
    bool Constant = false;
    // A step's values that may hold one that is not finite where the lane
    // would have given up: checked where they stop passing it on.
    bool Pending = false;
    double K = 0;  // a constant's value
  };
  // What a step computes: a lane code (an operation of two operands by its
  // code of form fStack, lPlus, lMinus, lTrunc, lFits, lCall), or kSelect.
  static constexpr uint8_t kSelect = lBranch;  // C != 0 ? A : B, row by row
  struct TStep {
    uint8_t Code = 0;
    bool Fits = false;   // the value, an Integer, must fit in 32 bits (as lFits)
    bool Check = false;  // the values must be finite (their user does not pass that on)
    int32_t Target = 0;
    TRef A, B, C;
    int32_t Callee = 0;   // lCall: the lane's Callees[Callee]
    size_t FirstArg = 0;  // lCall: its arguments in FArgs
    // kSelect: the steps of its first arm are ThenBegin .. ElseBegin - 1,
    // those of the other ElseBegin up to the select itself.
    int32_t ThenBegin = 0;
    int32_t ElseBegin = 0;
  };

  static bool IsArithmetic(uint8_t code) noexcept;
  bool Translate(size_t begin, size_t end, std::vector<TRef>& stack);
  bool Variable(int32_t slot, TRef& ref);
  bool Constant(double value, TRef& ref);
  void Emit(TStep step, std::vector<TRef>& stack);
  void Place(const TStep& step, bool pending, std::vector<TRef>& stack);
  void Use(const TRef& ref, bool passesOn, bool& pending);
  int32_t TakeBuffer();
  void Release(const TRef& ref);
  const double* Values(const TRef& ref, size_t first) const noexcept {
    if (ref.Index == kNone) return nullptr;
    return ref.Index < 0 ? FSources[static_cast<size_t>(-1 - ref.Index)] + first
                         : FBuffers.data() + static_cast<size_t>(ref.Index) * kBlock;
  }

  TCalcProgram FProgram;  // the program made for columns, whose lane this runs
  TLaneView FLane;
  std::vector<const double*> FSources;  // by column
  std::vector<TStep> FSteps;
  std::vector<TRef> FArgs;
  std::vector<int32_t> FFree;                          // buffers of steps whose values are used up
  std::vector<size_t> FMaker;                          // by buffer: the step that wrote it last
  std::vector<std::pair<int32_t, double>> FConstants;  // buffer, value
  std::unordered_map<uint64_t, int32_t> FConstantBuffers;  // by the value's bits
  int32_t FBufferCount = 0;
  TRef FResult;
  bool FGivesDoubles = false;
  std::vector<double> FBuffers;  // FBufferCount blocks of kBlock
  // The vector code: its entry, the sources it reads by its own numbering,
  // its constants (kVectorWidth copies of each) and the callees it tests
  // are still the functions found.
  TVectorEntry FVectorEntry = nullptr;
  std::vector<size_t> FVectorColumns;
  std::vector<const double*> FVectorSources;
  std::vector<double> FVectorConstants;
  std::vector<int32_t> FVectorCallees;
  TPlacedCode FVectorCode;
};

}  // namespace expr
