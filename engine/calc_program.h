// TCalcProgram: the engine's compiled form of its parsed tree, so that a
// repeated Calc need not walk the nodes.
//
// The program is a flat post-order sequence over a small stack of values:
// number literals converted once, variables read through their slot in the
// engine's variables, merged nodes as constants, the arithmetic folds, the
// divisions, the comparisons, the one-operand operators and the conditional
// (a jump over the branch not taken). Every other node (assignments, calls,
// strings, names that are not variables yet) is handed to the tree walk where
// it stands. Doubles, and a Double with an integer, are computed in place by
// the value type's rules; every other pair of kinds goes through the value
// type's own operations, and so does any result that would raise, so values,
// kinds, errors and the order of evaluation are those of the walk.
//
// The program is made on the second Calc of an unchanged tree (a text
// evaluated once costs nothing more) and is used only while the tree still
// has every byte it was made from: before each run it compares the node
// records it read, the length of the node array and the whole source text
// with the copies it keeps. So a new text, a new parse, constant merging and
// a node array or text changed by a derived engine all make it step aside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/expr_node.h"

namespace expr {

class TExprParser;

class TCalcProgram {
 public:
  // Evaluates the engine's tree from node `start` into `result`; false when
  // the program cannot serve (not made yet, the tree changed, not
  // compilable), and the caller walks the tree.
  bool Run(TExprParser& engine, int32_t start, Variant& result);

  // The last Run met this tree for the first time: it may well be evaluated
  // only once.
  bool FirstSight() const noexcept { return FState == TState::kSeen; }

 private:
  // A step that raises names in B the node that raises (kBranch: the
  // conditional), so that the error carries the place the walk gives it.
  enum TCode : uint8_t {
    kConst,   // push Consts[A]
    kVar,     // push the variable in slot A (node B when the slot is gone)
    kNode,    // push the walk's value of node A
    kEmpty,   // push Empty
    kPop,     // drop the top value
    kBranch,  // pop a condition; when it does not hold, go to A
    kJump,    // go to A
    kAdd,
    kSub,
    kMul,
    kFloatDiv,
    kDiv,
    kMod,
    kGreat,
    kLess,
    kEqual,
    kGE,
    kLE,
    kNE,
    kPlus,
    kMinus,
    kNot,
  };
  struct TStep {
    TCode Code;
    int32_t A;
    int32_t B;
  };
  // The same program over plain doubles, for a tree whose values are all
  // Doubles (variables), number literals and truth values: made where the
  // kinds of the literals and the operators allow it, run while every
  // variable it reads holds a Double. It has no side effect, so on anything
  // the value type would treat otherwise (a variable of another kind, a
  // result that is not finite, a zero divisor) it stops and the general
  // program runs from the start.
  enum TLaneCode : uint8_t {
    lEnd,     // the value is on the stack
    lVar,     // push the Double in slot A
    lConst,   // push K
    lPop,     // drop the top value
    lBranch,  // pop a truth value; when 0, go to A
    lJump,    // go to A
    lPlus,
    lMinus,
    // Two operands, each in five forms (TLaneForm added to the code).
    lAdd,
    lSub = lAdd + 5,
    lMul = lSub + 5,
    lDiv = lMul + 5,
    lGreat = lDiv + 5,
    lLess = lGreat + 5,
    lEqual = lLess + 5,
    lGE = lEqual + 5,
    lLE = lGE + 5,
    lNE = lLE + 5,
    lCount = lNE + 5,
  };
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

  // The bytes of a node record that the program was made from, found at
  // Offset bytes into the node array.
  struct alignas(16) TSnapshot {
    unsigned char Head[16];
    unsigned char Links[16];
    size_t Offset;
  };
  // The merged value of a node whose value the program holds as a constant.
  struct alignas(16) TValueSnapshot {
    unsigned char Value[16];
    size_t Offset;
  };
  enum class TState : uint8_t { kNone, kSeen, kReady, kFailed };

  [[gnu::noinline]] bool RunSlow(TExprParser& engine, int32_t start, Variant& result);
  bool SameTree(const TExprParser& engine, int32_t start) const noexcept;
  void Remember(const TExprParser& engine, int32_t start);
  bool Build(TExprParser& engine, int32_t start);
  bool Emit(TExprParser& engine, int32_t index, int32_t nesting);
  void EmitNode(int32_t index);
  void Push(TCode code, int32_t a = 0, int32_t b = 0);
  void Snap(int32_t index, const TExprNode& node, bool withValue);
  bool Matches(const TExprParser& engine) const noexcept;
  void Execute(TExprParser& engine, Variant& result);
  bool BuildLane(const TExprParser& engine);
  static TLaneCode LaneBinary(TCode code) noexcept;  // lEnd: none
  bool RunLane(Variant& result);

  TState FState = TState::kNone;
  bool FRunning = false;  // a run is under way (a function may call Calc again)
  int32_t FStart = 0;     // the start node the program is for
  size_t FNodeCount = 0;  // the node array's length
  std::string FText;      // the source text
  std::vector<TSnapshot> FSnapshots;
  std::vector<TValueSnapshot> FValueSnapshots;
  std::vector<TStep> FSteps;
  std::vector<Variant> FConsts;
  std::vector<Variant> FStack;
  std::vector<TLaneStep> FLane;  // empty: no lane for this program
  std::vector<double> FLaneStack;
  bool FLaneTruth = false;     // the lane's value is a truth value (Byte)
  std::vector<bool> FVisited;  // while building: a node reached twice
  std::vector<bool> FSnapped;  // while building: a node whose record is kept
  int32_t FMaxVarSlot = -1;
  int32_t FHeight = 0;    // values on the stack while building
  int32_t FMaxHeight = 0;
};

}  // namespace expr
