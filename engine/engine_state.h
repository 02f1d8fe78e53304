// TEngineState: everything an engine holds but its published fast path.
//
// The engine (TExprParser) owns one and hands it, or the part they need, to
// the parts that work on it: the walk (evaluate.cpp), function dispatch
// (functions.cpp), the compiled program and its tiers (calc_*.cpp), the
// column plan (columns.cpp), the merge and the diagnoser. None of them reads
// the engine's own members; what they need of the engine itself (a derived
// engine's DoFunction, CalcNode) they reach through its public face, by
// Engine.
//
// Not installed: a program that embeds the engine never sees this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/expr_node.h"
#include "engine/word_table.h"
#include "hashes/variant_hash.h"

namespace expr {

class TArgList;
class TCalcProgram;
class TExprLibrary;
class TExprParser;
class TFunctionTable;
struct TFunctionEntry;
class TLibraryView;
class TTreeBuilder;

// Frees a compiled program (calc_program.cpp), so that the state can own one
// without seeing its type.
struct TProgramDeleter {
  void operator()(TCalcProgram* program) const noexcept;
};
// A new, empty program (calc_program.cpp).
std::unique_ptr<TCalcProgram, TProgramDeleter> NewProgram();

// What evaluation computed from the text and keeps for the next run, by
// node index: the value of a number literal, the slot in Vars of a
// variable's value. An entry holds the source bytes it was made from and is
// used only while the node still has its type, position and length and the
// text still has those bytes there, however text or nodes were changed. A
// variable's slot holds for good: variables are never removed, and a new
// value keeps its slot. Nothing here shows in the node array.
struct TCalcMemo {
  static constexpr int32_t kSpelling = 14;  // longer sources are not kept
  uint8_t DataType = dtNone;                // dtNone: no entry
  uint8_t Len = 0;
  int32_t Pos = 0;
  int32_t VarSlot = -1;
  char Spelling[kSpelling] = {};
  Variant Value;
};

// What the call at a node index reached: the engine's own code (Library
// null) or a library's, for one generation of the engine and, for a
// library, of the library list. Kept and read like the memo, for the
// engine's own node array only.
struct TResolvedCall {
  uint64_t Generation = 0;
  uint64_t Libraries = 0;
  TExprLibrary* Library = nullptr;
  int32_t Code = 0;
};

struct TEngineState {
  // `stamp` is the engine's: it stands beside the fast path that Calc
  // reads inline, and the state moves it.
  TEngineState(TExprParser& engine, uint64_t& stamp);
  ~TEngineState();
  TEngineState(const TEngineState&) = delete;
  TEngineState& operator=(const TEngineState&) = delete;

  TExprParser& Engine;  // the engine whose state this is, for its public face

  TIdenHash Idens;   // operator words and function names
  TExprNodes Nodes;  // the tree of Text
  TVariantHash Vars;
  std::string Text;  // code page 936
  // Moves whenever the text, the node array, the word table or the tier
  // changes: what was compiled for another generation no longer holds.
  uint64_t Generation = 1;
  // Moves with the generation, and whenever a variable comes to hold
  // anything but a Double (SetVar, TVarRef). Machine code is published only
  // while every variable it reads holds a Double, so while the stamp stands
  // still they all still do.
  uint64_t& Stamp;
  void NewGeneration() noexcept {
    ++Generation;
    ++Stamp;
  }

  std::unique_ptr<TTreeBuilder> Builder;  // Parse's stacks, reused from one parse to the next
  TExprNodes SpareNodes;                  // the node array SetText took away, for Parse to refill

  std::unique_ptr<TFunctionTable> Functions;  // made by the first AddFunction
  // The list of libraries as this engine last saw it: a cache, made by the
  // first search of the libraries.
  mutable std::unique_ptr<TLibraryView> LibraryView;

  int32_t Segments = 0;  // stack segments the walk is using (base/deep_stack.h)
  // Walks under way (CalcNode, Calc's walk, MergeConst's folding: every
  // function runs inside one), nested ones counted; SetText, Parse and
  // MergeConst refuse to run meanwhile, the walk holding references into the
  // node array and the text.
  int32_t Evaluating = 0;

  std::vector<TCalcMemo> Memo;
  // The walk neither reads nor fills Memo: Calc sets it for the first run
  // of a new tree, where keeping entries would cost more than a text
  // evaluated once ever gains from them.
  bool MemoOff = false;
  std::vector<TResolvedCall> Calls;

  std::unique_ptr<TCalcProgram, TProgramDeleter> Program = NewProgram();  // Calc's compiled form

  // Raises "<operation> cannot run while the engine is evaluating".
  void RefuseWhileEvaluating(const char* operation) const {
    if (Evaluating > 0) [[unlikely]]
      RaiseEvaluating(operation);
  }
  [[noreturn]] static void RaiseEvaluating(const char* operation);
};

// Counts a walk under way for as long as it lives.
class TEvaluating {
 public:
  explicit TEvaluating(int32_t& count) noexcept : FCount(++count) {}
  ~TEvaluating() { --FCount; }
  TEvaluating(const TEvaluating&) = delete;
  TEvaluating& operator=(const TEvaluating&) = delete;

 private:
  int32_t& FCount;
};

// The walk (evaluate.cpp): node `index` of `nodes` into `result`.
void WalkNode(TEngineState& state, const TExprNodes& nodes, int32_t index, Variant& result);

// Function dispatch (functions.cpp).
// Calls what `name` reaches; a name that reaches none leaves `result` as it was.
void CallFunction(TEngineState& state, const TExprNodes& nodes, std::string_view name,
                  const TArgList& args, int32_t count, Variant& result);
// The same for node `index` of a tree, which keeps what the name reached
// (Calls) when the tree is the engine's own.
void CallNode(TEngineState& state, const TExprNodes& nodes, int32_t index, std::string_view name,
              const TArgList& args, int32_t count, Variant& result);
// Whether a call of `name` may be folded: the function it reaches, built in
// or in a library, is declared pure.
bool IsPureCall(const TEngineState& state, std::string_view name);
// The function a call of `name` reaches now when it is a pure one of a fixed
// count of doubles with a plain function (TFunctionEntry::Direct); null
// otherwise. `view` is set to the library view for a library's function
// (null for the engine's own), `libraries` to the generation of the list it
// was found in, `lasting` to whether the library lives as long as the
// process (the maths library).
const TFunctionEntry* FindDirectFunction(const TEngineState& state, std::string_view name,
                                         TLibraryView*& view, uint64_t& libraries,
                                         bool& lasting);
// Whether `direct` is the maths library's sqrt (math_library.cpp): std::sqrt
// of its one argument, which the column plan's vector code computes with
// the processor's own square root, exact as std::sqrt is.
bool IsMathSqrt(double (*direct)(void* context, const double* x));

}  // namespace expr
