// TCalcProgram: the engine's compiled form of its parsed tree, so that a
// repeated Calc need not walk the nodes.
//
// The program is a flat post-order sequence over a small stack of values:
// number literals converted once, variables read through their slot in the
// engine's variables, merged nodes as constants, the arithmetic folds, the
// divisions, the comparisons, the one-operand operators and the conditional
// (a jump over the branch not taken). Every other node (assignments, calls,
// strings, names that are not variables yet) is handed to the tree walk where
// it stands. A part made of constants alone and free of effects is computed
// once while compiling, unless computing it raises. Doubles, and a Double
// with an integer, are computed in place by the value type's rules; every
// other pair of kinds goes through the value type's own operations, and so
// does any result that would raise, so values, kinds, errors and the order of
// evaluation are those of the walk.
//
// On the Native tier the lane is also made machine code (engine/native_code.h),
// which Calc's fast path calls first.
//
// The program is made on the second Calc of an unchanged tree (a text
// evaluated once costs nothing more) and holds for one generation of the
// engine: SetText, Parse, MergeConst, EditNodes, EditText, AddIden and
// SetCalcTier each start a new one, so checking that the tree is unchanged
// is one comparison.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/expr_node.h"
#include "engine/native_code.h"
#include "engine/operations.h"

namespace expr {

class TExprParser;
class TLibraryView;

class TCalcProgram {
 public:
  // Evaluates the engine's tree of generation `generation` from node `start`
  // into `result`; false when the program cannot serve (not made yet, the
  // tree changed, not compilable), and the caller walks the tree. A program
  // that is a constant or runs in doubles tells the engine so (its fast
  // path, TExprParser::Calc) when it is made.
  bool Run(TExprParser& engine, int32_t start, uint64_t generation, Variant& result);

  // The last Run met this tree for the first time: it may well be evaluated
  // only once.
  bool FirstSight() const noexcept { return FState == TState::kSeen; }

 private:
  // A step that raises names in B the node that raises (kBranch: the
  // conditional), so that the error carries the place the walk gives it.
  // clang-format off
  enum TCode : uint8_t {
    kConst,   // push Consts[A]
    kVar,     // push the variable in slot A (node B when the slot is gone)
    kNode,    // push the walk's value of node A
    kEmpty,   // push Empty
    kPop,     // drop the top value
    kBranch,  // pop a condition; when it does not hold, go to A
    kJump,    // go to A
    kInt,     // the built-in int of the top value (a call of the engine's own int)
    // One step per operator of two operands (kAdd, …, kGreat, …) and of one
    // (kPlus, …): the top two values, or the top one, become the result.
#define EXPR_STEP_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, value) k##name,
    EXPR_ARITHMETIC(EXPR_STEP_ARITHMETIC)
#undef EXPR_STEP_ARITHMETIC
#define EXPR_STEP_COMPARISON(oper, name, holds, rule) k##name,
    EXPR_COMPARISONS(EXPR_STEP_COMPARISON)
#undef EXPR_STEP_COMPARISON
#define EXPR_STEP_ONE(oper, name, doubles, rule, value) k##name,
    EXPR_ONE_OPERAND(EXPR_STEP_ONE)
#undef EXPR_STEP_ONE
    // A call of Callees[A] (node B) on the top Callees[A].Count values, whose
    // steps read nothing but variables and constants: computed directly when
    // they are numbers, else the walk evaluates node B again.
    kCall,
    kCodeCount
  };
  // clang-format on
  struct TStep {
    TCode Code;
    int32_t A;
    int32_t B;
  };
  // A pure function of a fixed count of doubles that a call resolved to
  // when the program was made: the engine's own, or a library's while the
  // list of libraries is the one it was found in (View non-null).
  struct TCallee {
    double (*Direct)(void* context, const double* x);
    void* Context;
    int32_t Count;
    TLibraryView* View;   // null: the engine's own function
    uint64_t Libraries;   // the list's generation it was found in
    // The maths library lives as long as the process: while the list is
    // the same, its function is called without entering the view.
    const std::atomic<uint64_t>* Lasting;
    // The value on x[0 .. Count - 1]; false, with nothing done, when the
    // list of libraries changed, the function raised or the value is not
    // finite (the walk then gives the value type's answer).
    bool Call(const double* x, double& value) const noexcept;
  };
  // TCallee::Call for the machine code: the value, or NaN where Call fails.
  static double CallFromCode(const TCallee* callee, const double* x) noexcept;
  // The same program over plain doubles, for a tree whose values are all
  // Doubles (variables), number literals and truth values: made where the
  // kinds of the literals and the operators allow it, run while every
  // variable it reads holds a Double. Each value has a kind known when the
  // lane is made (TLaneType): an Integer (a 32-bit integer, exact as a
  // double) stays one through +, - and * with another Integer or a truth
  // value while the result fits in 32 bits, which a step checks. The lane has
  // no side effect, so on anything the value type would treat otherwise (a
  // variable of another kind, a result that is not finite, a zero divisor,
  // an integer beyond 32 bits) it stops and the general program runs from
  // the start.
  static constexpr int kLaneForms = 5;  // of TLaneForm
  // clang-format off
  // The lane's operations of two operands, in order: the arithmetic it
  // computes in doubles (tAdd, …), then the comparisons (tGreat, …).
  enum TLaneTwo : uint8_t {
#define EXPR_LANE_TWO(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, t##name, )
    EXPR_ARITHMETIC(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
#define EXPR_LANE_TWO(oper, name, holds, rule) t##name,
    EXPR_COMPARISONS(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
    tCount
  };
  enum TLaneCode : uint8_t {
    lEnd,     // the value is on the stack
    lVar,     // push the Double in slot A
    lConst,   // push K
    lPop,     // drop the top value
    lBranch,  // pop a truth value; when 0, go to A
    lJump,    // go to A
    lTrunc,   // the built-in int
    lFits,    // the top value, an Integer, must fit in 32 bits (and 0 has no sign)
    lCall,    // Callees[A] on the top values
    // The operators of one operand computed in doubles (lPlus, …).
#define EXPR_LANE_ONE(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, l##name, )
    EXPR_ONE_OPERAND(EXPR_LANE_ONE)
#undef EXPR_LANE_ONE
    // Two operands: lTwo + kLaneForms * TLaneTwo + TLaneForm (lAdd, …).
    lTwo,
#define EXPR_LANE_TWO(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, l##name = lTwo + kLaneForms * t##name, )
    EXPR_ARITHMETIC(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
#define EXPR_LANE_TWO(oper, name, holds, rule) l##name = lTwo + kLaneForms * t##name,
    EXPR_COMPARISONS(EXPR_LANE_TWO)
#undef EXPR_LANE_TWO
    lCount = lTwo + kLaneForms * tCount,
  };
  // clang-format on
  enum TLaneForm : uint8_t {
    fStack,     // both operands are on the stack
    fVar,       // the first is on the stack, the second the Double in slot A
    fConst,     // the first is on the stack, the second is K
    fVarVar,    // the Doubles in slots A and B (the result is pushed)
    fVarConst,  // the Double in slot A and K (the result is pushed)
  };
  struct TLaneStep {
    uint8_t Code;  // TLaneCode + TLaneForm
    int32_t A;
    double K;
    int32_t B = 0;
    const Variant* VarA = nullptr;  // the variable in slot A, where the step reads one
    const Variant* VarB = nullptr;  // the variable in slot B, for fVarVar
  };
  enum class TLaneType : uint8_t { kDouble, kInteger, kTruth };

  enum class TState : uint8_t { kNone, kSeen, kReady, kFailed };

  bool Build(TExprParser& engine, int32_t start);
  bool Emit(TExprParser& engine, int32_t index, int32_t nesting);
  bool EmitOper(TExprParser& engine, int32_t index, int32_t nesting);
  bool EmitCall(TExprParser& engine, int32_t index, int32_t nesting);
  // Replaces the steps from `begin` on, which read no variable and call
  // nothing, by the one value they compute, unless computing it raises.
  void Fold(TExprParser& engine, size_t begin);
  void EmitNode(int32_t index);
  void Push(TCode code, int32_t a = 0, int32_t b = 0);
  // The step of an operator of one or two operands; kEmpty: none.
  static TCode OperatorStep(TExprOperType op) noexcept;
  // Runs the steps from `from` to the end; the value left is `result`.
  void Execute(TExprParser& engine, size_t from, Variant& result);
  bool BuildLane(const TExprParser& engine);
  // The lane's operation for a step of two operands; tCount: none.
  // `keepsIntegers`: two integers give an integer kind.
  static TLaneTwo LaneBinary(TCode code, bool& keepsIntegers) noexcept;
  // Whether the lane's operation is a comparison (its value a truth value).
  static constexpr bool LaneCompares(TLaneTwo two) noexcept {
    switch (two) {
#define EXPR_LANE_COMPARES(oper, name, holds, rule) case t##name:
      EXPR_COMPARISONS(EXPR_LANE_COMPARES)
#undef EXPR_LANE_COMPARES
      return true;
      default:
        return false;
    }
  }
  bool RunLane(Variant& result);
  friend bool RunCompiledLane(TCalcProgram& program, Variant& result);
  friend class TNativeCode;  // machine code made from the lane
  friend class TNativeBuilder;

  bool FConstant = false;  // the program is FConstValue
  Variant FConstValue;
  TState FState = TState::kNone;
  bool FRunning = false;     // a run is under way (a function may call Calc again)
  int32_t FStart = 0;        // the start node the program is for
  uint64_t FGeneration = 0;  // the engine's generation FState is about
  std::vector<TStep> FSteps;
  std::vector<Variant> FConsts;
  std::vector<Variant> FStack;
  std::vector<TCallee> FCallees;
  std::vector<TLaneStep> FLane;  // empty: no lane for this program
  std::vector<double> FLaneStack;
  bool FLaneTruth = false;     // the lane's value is a truth value (Byte)
  bool FLaneInteger = false;   // the lane's value is an Integer
  TNativeCode FNative;         // the lane as machine code, where made
  std::vector<bool> FVisited;  // while building: a node reached twice
  int32_t FMaxVarSlot = -1;
  int32_t FHeight = 0;  // values on the stack while building
  int32_t FMaxHeight = 0;
  size_t FReads = 0;  // while building: the steps so far that read a variable or the walk
};

}  // namespace expr
