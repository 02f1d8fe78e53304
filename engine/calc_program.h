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
// SetCalcOptions each start a new one, so checking that the tree is unchanged
// is one comparison.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/expr_node.h"
#include "engine/lane.h"
#include "engine/native_code.h"
#include "engine/operations.h"

namespace expr {

struct TEngineState;
struct TFastCalc;
class TLibraryView;

class TCalcProgram : private TLaneDefs {
 public:
  // Evaluates the engine's tree of generation `generation` from node `start`
  // into `result`; false when the program cannot serve (not made yet, the
  // tree changed, not compilable), and the caller walks the tree. `native`:
  // the lane may become machine code. `fast` is what the engine publishes
  // for its inline Calc (TExprParser::Calc): a program that is a constant or
  // runs in doubles sets it when it is made, for the engine's stamp of now,
  // and clears it when it is made again.
  bool Run(TEngineState& state, int32_t start, uint64_t generation, bool native, Variant& result,
           TFastCalc& fast);

  // The run in doubles alone (calc_lane.cpp), for Calc's inline fast path:
  // false when it cannot answer this time.
  bool RunLane(Variant& result);

  // The program of the tree from `start` made for CalcColumns
  // (engine/column_plan.h) over columns of the normalised names `columns`: a
  // variable of a column's name (of two alike, the last) reads that column,
  // in the lane as slot -1 - c, and any other variable stands for the value
  // it holds now. Such a program is made for its lane alone and never runs.
  // False when it has no lane; else `lane` shows it while the program lives.
  bool BuildForColumns(TEngineState& state, int32_t start,
                       std::span<const std::string_view> columns, TLaneView& lane);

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

  enum class TState : uint8_t { kNone, kSeen, kReady, kFailed };

  bool Build(TEngineState& state, int32_t start);
  bool Emit(TEngineState& state, int32_t index, int32_t nesting);
  bool EmitOper(TEngineState& state, int32_t index, int32_t nesting);
  bool EmitCall(TEngineState& state, int32_t index, int32_t nesting);
  // Replaces the steps from `begin` on, which read no variable and call
  // nothing, by the one value they compute, unless computing it raises.
  void Fold(TEngineState& state, size_t begin);
  void EmitNode(int32_t index);
  void Push(TCode code, int32_t a = 0, int32_t b = 0);
  // The step of an operator of one or two operands; kEmpty: none.
  static TCode OperatorStep(TExprOperType op) noexcept;
  // Runs the steps from `from` to the end; the value left is `result`.
  void Execute(TEngineState& state, size_t from, Variant& result);
  bool BuildLane(const TEngineState& state);
  // The lane's operation for a step of two operands; tCount: none.
  // `keepsIntegers`: two integers give an integer kind.
  static TLaneTwo LaneBinary(TCode code, bool& keepsIntegers) noexcept;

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
  bool FLaneMixed = false;     // for columns: an Integer in some rows (TLaneType::kMixed)
  TNativeCode FNative;         // the lane as machine code, where made
  std::vector<bool> FVisited;  // while building: a node reached twice
  // While building for columns: their names (BuildForColumns).
  const std::span<const std::string_view>* FColumns = nullptr;
  int32_t FMaxVarSlot = -1;
  int32_t FHeight = 0;  // values on the stack while building
  int32_t FMaxHeight = 0;
  size_t FReads = 0;  // while building: the steps so far that read a variable or the walk
};

}  // namespace expr
