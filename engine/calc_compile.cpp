// The compiler of TCalcProgram: the tree to the general program, with parts
// made of constants alone folded.
#include <cstddef>
#include <string_view>
#include <typeinfo>

#include "base/cp936.h"
#include "engine/calc_program.h"
#include "engine/engine_state.h"
#include "engine/expr_parser.h"
#include "engine/library_view.h"

namespace expr {

namespace {

// Deeper parts of a tree go to the walk whole; it keeps the building
// recursion shallow.
constexpr int32_t kMaxNesting = 200;

// Whether the engine calls functions as this class does: DoFunction is
// virtual, and a derived engine may give any code another meaning (its own
// int, say) without the word table showing it. Nothing else states whether
// DoFunction was overridden, so only an engine of this very class gets its
// calls compiled; a derived engine's calls go to the walk whole.
bool CallsAsBuiltIn(const TExprParser& engine) noexcept {
  return typeid(engine) == typeid(TExprParser);
}

}  // namespace

bool TCalcProgram::Build(TEngineState& state, int32_t start) {
  const TExprNodes& nodes = state.Nodes;
  FSteps.clear();
  FConsts.clear();
  FCallees.clear();
  FVisited.assign(nodes.size(), false);
  FMaxVarSlot = -1;
  FHeight = 0;
  FMaxHeight = 0;
  FReads = 0;
  FConstant = false;
  if (!Emit(state, start, 0)) return false;
  FStack.resize(static_cast<size_t>(FMaxHeight));
  if (!BuildLane(state)) FLane.clear();
  if (FSteps.size() == 1 && FSteps[0].Code == kConst) {
    const Variant& value = FConsts[static_cast<size_t>(FSteps[0].A)];
    FConstant = value.Kind() < VarKind::String;
    if (FConstant) FConstValue = value;
  }
  return true;
}

bool TCalcProgram::BuildForColumns(TEngineState& state, int32_t start,
                                   std::span<const std::string_view> columns, TLaneView& lane) {
  FColumns = &columns;
  const bool built = Build(state, start);
  FColumns = nullptr;
  if (!built || FLane.empty()) return false;
  lane.Steps = FLane;
  lane.Callees = FCallees;
  lane.Truth = FLaneTruth;
  lane.Integer = FLaneInteger;
  lane.Mixed = FLaneMixed;
  return true;
}

void TCalcProgram::Push(TCode code, int32_t a, int32_t b) {
  FSteps.push_back({code, a, b});
  switch (code) {
    case kConst:
    case kVar:
    case kNode:
    case kEmpty:
      if (++FHeight > FMaxHeight) FMaxHeight = FHeight;
      return;
    case kJump:
    case kInt:
#define EXPR_ONE_STEP(oper, name, doubles, rule, value) case k##name:
      EXPR_ONE_OPERAND(EXPR_ONE_STEP)
#undef EXPR_ONE_STEP
      return;
    default:
      --FHeight;  // two operands become one; kPop and kBranch drop one
      return;
  }
}

void TCalcProgram::EmitNode(int32_t index) {
  ++FReads;
  Push(kNode, index);
}

// Emits the steps that leave node `index`'s value on the stack, as the walk
// computes it, a part of constants alone folded into its value. False when
// the tree has a node reached twice.
bool TCalcProgram::Emit(TEngineState& state, int32_t index, int32_t nesting) {
  const TExprNodes& nodes = state.Nodes;
  if (!IsNodeIndex(nodes, index)) {
    Push(kEmpty);
    return true;
  }
  if (FVisited[static_cast<size_t>(index)]) return false;
  FVisited[static_cast<size_t>(index)] = true;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  const bool merged = node.Kind == nkOper && (node.Flags & nfMerged) != 0;
  const bool constant = merged && node.Value.Kind() < VarKind::String;
  if (node.Kind == nkData) {
    switch (node.DataType) {
      case dtInt:
      case dtInt64:
      case dtFloat:
        // A literal that raises (a real beyond the range of a double) raises
        // on every run, where it stands.
        try {
          state.Engine.CalcNode(nodes, index, FConsts.emplace_back());
        } catch (const Exception&) {
          FConsts.pop_back();
          EmitNode(index);
          return true;
        }
        Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
        return true;
      case dtVar: {
        const std::string_view name = NodeSpelling(state.Text, node);
        const NormalName key(name);
        if (FColumns != nullptr && !key.Empty()) {
          const std::span<const std::string_view> columns = *FColumns;
          for (size_t c = columns.size(); c-- > 0;) {
            if (columns[c] == key.View()) {
              ++FReads;
              Push(kVar, -1 - static_cast<int32_t>(c), index);
              return true;
            }
          }
        }
        int32_t slot = -1;
        if (!key.Empty() && state.Vars.FindIndex(key.View(), slot)) {
          if (FColumns != nullptr) {  // the same value in every row
            FConsts.push_back(state.Vars.ValueAt(slot));
            Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
            return true;
          }
          if (slot > FMaxVarSlot) FMaxVarSlot = slot;
          ++FReads;
          Push(kVar, slot, index);
          return true;
        }
        EmitNode(index);  // not a variable yet: looked up on every run
        return true;
      }
      default:
        EmitNode(index);
        return true;
    }
  }
  if (node.Kind != nkOper) {
    Push(kEmpty);
    return true;
  }
  if (merged) {
    if (constant) {
      FConsts.push_back(node.Value);
      Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
    } else {
      EmitNode(index);
    }
    return true;
  }
  if (nesting >= kMaxNesting) {
    EmitNode(index);
    return true;
  }
  const size_t begin = FSteps.size();
  const size_t reads = FReads;
  if (!EmitOper(state, index, nesting)) return false;
  if (FReads == reads) Fold(state, begin);
  return true;
}

// Emit for an operator node that is neither merged nor too deep.
bool TCalcProgram::EmitOper(TEngineState& state, int32_t index, int32_t nesting) {
  const TExprNodes& nodes = state.Nodes;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  const int32_t first = node.Left;
  const int32_t second = SecondChild(nodes, node);
  switch (node.Oper) {
    case otLeft: {
      if (!IsChild(nodes, first)) {
        Push(kEmpty);
        return true;
      }
      for (int32_t child = first;;) {
        if (!Emit(state, child, nesting + 1)) return false;
        child = nodes[static_cast<size_t>(child)].Right;
        if (!IsChild(nodes, child)) return true;
        Push(kPop);
      }
    }
      EXPR_CHAIN_ARITHMETIC_CASES {
        if (!IsChild(nodes, first)) {
          Push(kEmpty);
          return true;
        }
        const TCode code = OperatorStep(node.Oper);
        if (!Emit(state, first, nesting + 1)) return false;
        for (int32_t child = second; IsChild(nodes, child);
             child = nodes[static_cast<size_t>(child)].Right) {
          if (!Emit(state, child, nesting + 1)) return false;
          Push(code, 0, index);
        }
        return true;
      }
      EXPR_ONE_OPERAND_CASES
      if (!IsChild(nodes, first)) {
        Push(kEmpty);
        return true;
      }
      if (!Emit(state, first, nesting + 1)) return false;
      Push(OperatorStep(node.Oper), 0, index);
      return true;
      EXPR_PAIR_ARITHMETIC_CASES
      EXPR_COMPARISON_CASES {
        if (!IsChild(nodes, second)) {
          Push(kEmpty);
          return true;
        }
        const TCode code = OperatorStep(node.Oper);
        if (!Emit(state, first, nesting + 1) || !Emit(state, second, nesting + 1)) return false;
        Push(code, 0, index);
        return true;
      }
    case otIfThen: {
      if (!IsChild(nodes, second)) {
        Push(kEmpty);
        return true;
      }
      if (!Emit(state, first, nesting + 1)) return false;
      if (IsArmPair(nodes[static_cast<size_t>(second)])) {
        if (FVisited[static_cast<size_t>(second)]) return false;
        FVisited[static_cast<size_t>(second)] = true;
      }
      const TArms arms = ConditionalArms(nodes, second);
      const size_t branch = FSteps.size();
      Push(kBranch, 0, index);
      if (IsChild(nodes, arms.Then)) {
        if (!Emit(state, arms.Then, nesting + 1)) return false;
      } else {
        Push(kEmpty);
      }
      const size_t jump = FSteps.size();
      Push(kJump);
      --FHeight;  // the other branch pushes the same one value
      FSteps[branch].A = static_cast<int32_t>(FSteps.size());
      if (IsChild(nodes, arms.Else)) {
        if (!Emit(state, arms.Else, nesting + 1)) return false;
      } else {
        Push(kEmpty);
      }
      FSteps[jump].A = static_cast<int32_t>(FSteps.size());
      return true;
    }
    case otFunLeft:
      // A call of the built-in int with one argument: the name is resolved
      // here, once; a new word makes a new generation and so a new program.
      if (CallsAsBuiltIn(state.Engine) && IsChild(nodes, first) && !IsChild(nodes, second)) {
        int32_t code = 0;
        if (state.Idens.Find(NodeSpelling(state.Text, node), code) == wkFunc && code == bfInt) {
          if (!Emit(state, first, nesting + 1)) return false;
          Push(kInt, 0, index);
          return true;
        }
      }
      if (CallsAsBuiltIn(state.Engine)) return EmitCall(state, index, nesting);
      EmitNode(index);
      return true;
    default:
      // Assignments, other calls, strings joined, the logical operators and
      // the rest: the walk evaluates them where they stand.
      EmitNode(index);
      return true;
  }
}

// A call of a pure function of a fixed count of doubles, with that count of
// arguments that compile to steps reading only variables and constants: the
// arguments, then kCall. Any other call goes to the walk whole.
bool TCalcProgram::EmitCall(TEngineState& state, int32_t index, int32_t nesting) {
  const TExprNodes& nodes = state.Nodes;
  TCallee callee{};
  bool lasting = false;
  const TFunctionEntry* const entry = FindDirectFunction(state, 
      NodeSpelling(state.Text, nodes[static_cast<size_t>(index)]), callee.View,
      callee.Libraries, lasting);
  TArgList args;
  int32_t count = 0;
  if (entry != nullptr) state.Engine.GetArgs(nodes, index, args, count);
  if (entry == nullptr || count < 1 || count != entry->Count.Min || count > kMaxDoubleArgs) {
    EmitNode(index);
    return true;
  }
  const size_t begin = FSteps.size();
  const int32_t height = FHeight;
  for (int32_t i = 0; i < count; ++i)
    if (!Emit(state, args[static_cast<size_t>(i)], nesting + 1)) return false;
  bool plain = true;
  for (size_t i = begin; i < FSteps.size(); ++i)
    plain = plain && FSteps[i].Code != kNode && FSteps[i].Code != kEmpty;
  if (!plain) {  // the walk evaluates the arguments where they stand
    FSteps.resize(begin);
    FHeight = height;
    EmitNode(index);
    return true;
  }
  if (lasting) callee.Lasting = &LibraryListGeneration();
  callee.Direct = entry->Direct;
  callee.Context = entry->DirectContext.get();
  callee.Count = count;
  FCallees.push_back(callee);
  ++FReads;  // never folded: the function is found anew for another generation
  FSteps.push_back({kCall, static_cast<int32_t>(FCallees.size()) - 1, index});
  FHeight -= count - 1;
  return true;
}

TCalcProgram::TCode TCalcProgram::OperatorStep(TExprOperType op) noexcept {
  switch (op) {
#define EXPR_ARITHMETIC_STEP(oper, name, form, doubles, defined, rule, keepsInts, value) \
  case oper:                                                                             \
    return k##name;
    EXPR_ARITHMETIC(EXPR_ARITHMETIC_STEP)
#undef EXPR_ARITHMETIC_STEP
#define EXPR_COMPARISON_STEP(oper, name, holds, rule) \
  case oper:                                          \
    return k##name;
    EXPR_COMPARISONS(EXPR_COMPARISON_STEP)
#undef EXPR_COMPARISON_STEP
#define EXPR_ONE_STEP(oper, name, doubles, rule, value) \
  case oper:                                            \
    return k##name;
    EXPR_ONE_OPERAND(EXPR_ONE_STEP)
#undef EXPR_ONE_STEP
    default:
      return kEmpty;
  }
}

// The steps from `begin` on read constants alone (their parts folded
// already, so there are few of them): computed once here, by the same
// interpreter as every run. A part that raises stays, to raise on every run.
void TCalcProgram::Fold(TEngineState& state, size_t begin) {
  if (FSteps.size() - begin < 2) return;
  FStack.resize(static_cast<size_t>(FMaxHeight));
  Variant value;
  try {
    Execute(state, begin, value);
  } catch (const Exception&) {
    return;
  }
  if (value.Kind() >= VarKind::String) return;
  FSteps.resize(begin);
  --FHeight;
  FConsts.push_back(std::move(value));
  Push(kConst, static_cast<int32_t>(FConsts.size()) - 1);
}
}  // namespace expr
