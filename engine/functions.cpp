// Function dispatch and the built-in functions.
//
// Functions get their arguments unevaluated, as node indexes, and evaluate
// only the ones they need: "if" takes one branch, "case" stops at the first
// arm that holds. A nested call keeps CallFunction and DoFunction on the
// stack while its arguments run, so both keep their frames small: the name is
// looked up in a helper of its own, and "case" reads an arm's two children
// through the links instead of collecting them into a second argument list.
#include <cmath>
#include <numbers>

#include "base/clock.h"
#include "base/cp936.h"
#include "engine/engine_state.h"
#include "engine/expr_library.h"
#include "engine/function_table.h"
#include "engine/expr_parser.h"
#include "engine/tree_facts.h"
#include "engine/library_view.h"
#include "engine/operations.h"

namespace expr {

// Finds a called name and runs it: the engine's own names (built-in, a
// derived engine's, functions from callables), then the libraries, last
// added first.
class TFunctionCaller {
 public:
  static bool IsKnown(const TEngineState& state, std::string_view name) {
    const TFound found = Find(state, name);
    const TLeave leave{found.Library != nullptr ? state.LibraryView.get() : nullptr};
    return found.Any;
  }

  // A function from a callable is pure when it was added with ffPure; any
  // other code is asked of its engine or library.
  static bool IsPure(const TEngineState& state, std::string_view name) {
    const TFound found = Find(state, name);
    const TLeave leave{found.Library != nullptr ? state.LibraryView.get() : nullptr};
    if (!found.Any) return false;
    if (const TFunctionEntry* const entry = Entry(state, found))
      return (entry->Flags & ffPure) != 0;
    return found.Library == nullptr ? state.Engine.IsPureFunction(found.Code)
                                    : found.Library->IsPureFunction(found.Code);
  }

  static void Call(TEngineState& state, const TExprNodes& nodes, std::string_view name,
                   const TArgList& args, int32_t count, Variant& result) {
    const TFound found = Find(state, name);
    if (!found.Any) return;
    Run(state, nodes, found, args, count, result);
  }

  static const TFunctionEntry* FindDirect(const TEngineState& state, std::string_view name,
                                          TLibraryView*& view, uint64_t& libraries,
                                          bool& lasting) {
    const TFound found = Find(state, name);
    const TLeave leave{found.Library != nullptr ? state.LibraryView.get() : nullptr};
    if (!found.Any) return nullptr;
    const TFunctionEntry* const entry = Entry(state, found);
    if (entry == nullptr || entry->Direct == nullptr || (entry->Flags & ffPure) == 0 ||
        entry->Count.Min != entry->Count.Max)
      return nullptr;
    view = found.Library != nullptr ? state.LibraryView.get() : nullptr;
    libraries = found.Library != nullptr ? state.LibraryView->Generation() : 0;
    lasting = found.Library == &MathLibrary();
    return entry;
  }

  // Call for node `index` of the engine's own tree: what the name reached is
  // kept by node, for the engine's generation (its words and functions) and,
  // for a library's function, the generation of the library list.
  static void CallAt(TEngineState& state, const TExprNodes& nodes, int32_t index,
                     std::string_view name, const TArgList& args, int32_t count,
                     Variant& result) {
    TResolvedCall* memo = nullptr;
    if (&nodes == &state.Nodes && !state.MemoOff && index >= 0 &&
        static_cast<size_t>(index) < nodes.size()) {
      if (state.Calls.size() < nodes.size()) state.Calls.resize(nodes.size());
      memo = &state.Calls[static_cast<size_t>(index)];
    }
    if (memo != nullptr && memo->Generation == state.Generation) {
      if (memo->Library == nullptr) {
        Run(state, nodes, {true, nullptr, memo->Code}, args, count, result);
        return;
      }
      // The library is alive while the view is entered at the generation it
      // was found in.
      TLibraryView& view = *state.LibraryView;
      view.Enter();
      if (view.Generation() == memo->Libraries) {
        Run(state, nodes, {true, memo->Library, memo->Code}, args, count, result);
        return;
      }
      view.Leave();
    }
    const TFound found = Find(state, name);
    if (!found.Any) return;
    if (memo != nullptr)
      *memo = {state.Generation,
               found.Library != nullptr ? state.LibraryView->Generation() : 0, found.Library,
               found.Code};
    Run(state, nodes, found, args, count, result);
  }

 private:
  struct TFound {
    bool Any = false;
    TExprLibrary* Library = nullptr;  // null: the engine's own
    int32_t Code = 0;
  };

  // Runs what Find found; a library's function comes with the view entered,
  // and leaves it.
  static void Run(TEngineState& state, const TExprNodes& nodes, const TFound& found,
                  const TArgList& args, int32_t count, Variant& result) {
    const TLeave leave{found.Library != nullptr ? state.LibraryView.get() : nullptr};
    if (const TFunctionEntry* const entry = Entry(state, found)) {
      TFunctionArgs callArgs(state.Engine, nodes, args, count);
      TFunctionTable::Call(*entry, callArgs, result);
    } else if (found.Library == nullptr) {
      state.Engine.DoFunction(nodes, found.Code, args, count, result);
    } else {
      found.Library->DoFunction(state.Engine, found.Code, args, count, result);
    }
  }

  struct TLeave {
    TLibraryView* View;  // null: nothing entered
    ~TLeave() {
      if (View != nullptr) View->Leave();
    }
  };

  // The function from a callable that `found` names, null for a code of
  // DoFunction.
  static const TFunctionEntry* Entry(const TEngineState& state, const TFound& found) noexcept {
    if (found.Library != nullptr) return found.Library->Functions().Find(found.Code);
    return state.Functions ? state.Functions->Find(found.Code) : nullptr;
  }

  // A library's function comes with the engine's library view entered.
  [[gnu::noinline]] static TFound Find(const TEngineState& state, std::string_view name) {
    TFound found;
    const NormalName key(name);
    if (key.Empty()) return found;
    if (state.Idens.Find(key.View(), found.Code) == wkFunc) {
      found.Any = true;
      return found;
    }
    if (!state.LibraryView) state.LibraryView = std::make_unique<TLibraryView>();
    TLibraryView& view = *state.LibraryView;
    const std::vector<TExprLibrary*>& libraries = view.Enter();
    for (size_t i = libraries.size(); i-- > 0;) {
      if (libraries[i]->Idens().FindValue(key.View(), found.Code)) {
        found.Any = true;
        found.Library = libraries[i];
        return found;
      }
    }
    view.Leave();
    return found;
  }
};

void CallFunction(TEngineState& state, const TExprNodes& nodes, std::string_view name,
                  const TArgList& args, int32_t count, Variant& result) {
  TFunctionCaller::Call(state, nodes, name, args, count, result);
}

void CallNode(TEngineState& state, const TExprNodes& nodes, int32_t index, std::string_view name,
              const TArgList& args, int32_t count, Variant& result) {
  TFunctionCaller::CallAt(state, nodes, index, name, args, count, result);
}

const TFunctionEntry* FindDirectFunction(const TEngineState& state, std::string_view name,
                                         TLibraryView*& view, uint64_t& libraries,
                                         bool& lasting) {
  return TFunctionCaller::FindDirect(state, name, view, libraries, lasting);
}

bool IsPureCall(const TEngineState& state, std::string_view name) {
  return TFunctionCaller::IsPure(state, name);
}

void TExprParser::CallFunction(const TExprNodes& nodes, std::string_view name, const TArgList& args,
                               int32_t count, Variant& result) {
  TFunctionCaller::Call(*FState, nodes, name, args, count, result);
}

void TExprParser::AddFunctionEntry(std::string_view name, TFunctionEntry entry) {
  const NormalName key(name);
  int32_t code = 0;
  CheckFunctionName(name, key.View(), FindIden(key.View(), code) == wkOper ? wkOper : wkNone);
  if (!FState->Functions) FState->Functions = std::make_unique<TFunctionTable>();
  AddIden(key.View(), wkFunc, FState->Functions->Add(TrimBlanks(name), std::move(entry)));
}

void TExprParser::AddFunctionEntryUtf8(std::string_view name, TFunctionEntry entry) {
  AddFunctionEntry(Utf8ToCp936(name), std::move(entry));
}

bool TExprParser::IsFunction(std::string_view name) const {
  return TFunctionCaller::IsKnown(*FState, name);
}

void TFunctionTable::Call(const TFunctionEntry& entry, TFunctionArgs& args, Variant& result) {
  const int32_t count = args.Count();
  if (!entry.Count.Allows(count)) entry.RaiseCount(count);
  if (entry.Lazy) {
    entry.Lazy(args, result);
    return;
  }
  // Every argument in order, then the function: no allocation up to kInline.
  constexpr int32_t kInline = 8;
  Variant inlineValues[kInline];
  std::vector<Variant> more;
  Variant* values = inlineValues;
  if (count > kInline) {
    more.resize(static_cast<size_t>(count));
    values = more.data();
  }
  for (int32_t i = 0; i < count; ++i)
    args.Calc(i, values[i]);
  if (entry.Values) {
    entry.Values(std::span<const Variant>(values, static_cast<size_t>(count)), result);
    return;
  }
  double x[kMaxDoubleArgs];
  for (int32_t i = 0; i < count; ++i)
    x[i] = values[i].AsDouble();
  SetFiniteDouble(entry.Doubles(x), result);
}

void TExprParser::DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args,
                             int32_t count, Variant& result) {
  Variant value;
  switch (code) {
    case bfNow:
      result.SetDate(NowDateTime());
      return;
    case bfTick:
      result.SetLongWord(TickCount32());
      return;
    case bfCase:
      // The first arm «condition : value» that holds gives the value; else
      // the last plain argument evaluated serves as the default.
      for (int32_t i = 0; i < count; ++i) {
        const int32_t arg = args[static_cast<size_t>(i)];
        if (IsNodeIndex(nodes, arg)) {
          const TExprNode& arm = nodes[static_cast<size_t>(arg)];
          if (IsArmPair(arm) && IsChild(nodes, arm.Left)) {
            const int32_t then = SecondChild(nodes, arm);
            if (IsChild(nodes, then)) {
              CalcNode(nodes, arm.Left, value);
              if (DiffersFromZero(value)) {
                CalcNode(nodes, then, result);
                return;
              }
              continue;
            }
          }
        }
        CalcNode(nodes, arg, result);
      }
      return;
    case bfIf:
      if (count < 2) return;
      result.Clear();
      CalcNode(nodes, args[0], value);
      if (DiffersFromZero(value))
        CalcNode(nodes, args[1], result);
      else if (count >= 3)
        CalcNode(nodes, args[2], result);
      return;
    case bfInt:
      if (count < 1) return;
      CalcNode(nodes, args[0], value);
      result.SetDouble(TruncToWhole(value.AsDouble()));
      return;
    case bfFrac: {
      if (count < 1) return;
      CalcNode(nodes, args[0], value);
      double whole = 0.0;
      result.SetDouble(std::modf(value.AsDouble(), &whole));
      return;
    }
    case bfStr: {
      if (count < 1) return;
      CalcNode(nodes, args[0], value);
      std::string fallback;
      if (count >= 2) {
        Variant second;
        CalcNode(nodes, args[1], second);
        fallback = second.AsString();
      }
      result = Variant::FromString(value.AsString(fallback));
      return;
    }
    case bfPi:
      result.SetDouble(std::numbers::pi);
      return;
    default:
      return;
  }
}

bool TExprParser::IsPureFunction(int32_t code) const {
  switch (code) {
    case bfCase:
    case bfIf:
    case bfInt:
    case bfFrac:
    case bfStr:
    case bfPi:
      return true;
    default:
      return false;
  }
}

int32_t TExprParser::GetArgs(const TExprNodes& nodes, int32_t index, TArgList& args,
                             int32_t& count) const {
  count = 0;
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return 0;
  args.Clear();
  // The bound stops a sibling chain that loops.
  for (int32_t child = nodes[static_cast<size_t>(index)].Left;
       IsChild(nodes, child) && static_cast<size_t>(args.size()) < nodes.size();
       child = nodes[static_cast<size_t>(child)].Right)
    args.Add(child);
  count = args.size();
  return count;
}

}  // namespace expr
