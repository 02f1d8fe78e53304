// Column evaluation: CalcColumns and the block program it runs where it can
// (engine/column_plan.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp936.h"
#include "engine/column_plan.h"
#include "engine/engine_state.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "engine/library_view.h"

namespace expr {

namespace {

// Plans deeper than this go to the exact path; it keeps the recursion of
// the planner shallow.
constexpr int32_t kMaxPlanDepth = 200;

// Integers up to this size are exact in a double.
constexpr double kExactInteger = 9007199254740992.0;  // 2^53

// Keeps the libraries alive while a plan may call their functions.
class TEnteredView {
 public:
  explicit TEnteredView(TLibraryView& view) : FView(view) { FView.Enter(); }
  ~TEnteredView() { FView.Leave(); }
  TEnteredView(const TEnteredView&) = delete;
  TEnteredView& operator=(const TEnteredView&) = delete;

 private:
  TLibraryView& FView;
};

}  // namespace

bool TColumnPlan::Build(TEngineState& state, const std::vector<TSource>& sources) {
  FState = &state;
  FSources = &sources;
  FUsed.assign(sources.size(), false);
  FVisited.assign(state.Nodes.size(), false);
  FSteps.clear();
  FCallArgs.clear();
  FConstants.clear();
  FFreeTemps.clear();
  FTempCount = 0;
  FCheckColumns = false;
  const TExprNodes& nodes = state.Nodes;
  bool planned = false;
  if (nodes.size() < 2) {
    planned = Constant(Variant::FromInt(0), FResult);  // Calc gives Empty, which reads as 0
  } else {
    const int32_t start = StartNode(nodes);
    planned = Compile(start, 0, FResult);
  }
  FTemps.assign(static_cast<size_t>(FTempCount) * kBlock, 0.0);
  return planned;
}

bool TColumnPlan::Constant(const Variant& value, TOperand& operand) {
  operand.From = TFrom::kConst;
  operand.MayBeNaN = false;
  switch (value.Kind()) {
    case VarKind::Double:
      // The value type compares a NaN as equal to anything.
      if (!IsFinite(value.DoubleValue())) return false;
      operand.Type = TType::kDouble;
      operand.Value = value.DoubleValue();
      break;
    case VarKind::Byte:
    case VarKind::Integer:
    case VarKind::LongWord:
    case VarKind::Int64:
      if (std::fabs(static_cast<double>(value.IntValue())) > kExactInteger) return false;
      operand.Type = TType::kInteger;
      operand.Value = static_cast<double>(value.IntValue());
      break;
    default:
      return false;  // Empty, Null, dates, strings, arrays: the walk's own rules
  }
  operand.Index = static_cast<int32_t>(FConstants.size());
  FConstants.push_back(value);
  return true;
}

int32_t TColumnPlan::TakeTemp() {
  if (FFreeTemps.empty()) return FTempCount++;
  const int32_t temp = FFreeTemps.back();
  FFreeTemps.pop_back();
  return temp;
}

void TColumnPlan::Release(const TOperand& operand) {
  if (operand.From == TFrom::kTemp) FFreeTemps.push_back(operand.Index);
}

// Adds the step. Its value goes to a temp that none of its operands uses (the
// loops rely on it); the operands' temps are free again once it has run.
void TColumnPlan::Emit(TStep step, TType type, TOperand& value) {
  step.Target = TakeTemp();
  // An integer has no -0 (WithoutNegativeZero).
  step.Whole = type == TType::kInteger;
  Release(step.A);
  Release(step.B);
  Release(step.C);
  FSteps.push_back(step);
  value.From = TFrom::kTemp;
  value.Type = type;
  value.Index = step.Target;
  // Arithmetic and calls that met a NaN fail their check; a comparison
  // gives a truth value.
  // The conditional and the operators of one operand pass a NaN on.
  bool passesOn = step.Op == TOp::kSelect;
  switch (step.Op) {
#define EXPR_COLUMN_ONE(oper, name, doubles, rule, operation) \
  EXPR_IF_IN_DOUBLES(doubles, case TOp::k##name:)
    EXPR_ONE_OPERAND(EXPR_COLUMN_ONE)
#undef EXPR_COLUMN_ONE
    passesOn = true;
    break;
    default:
      break;
  }
  value.MayBeNaN = passesOn && (step.A.MayBeNaN || step.B.MayBeNaN);
}

bool TColumnPlan::Compile(int32_t index, int32_t depth, TOperand& value) {
  const TExprNodes& nodes = FState->Nodes;
  if (depth > kMaxPlanDepth || !IsNodeIndex(nodes, index)) return false;
  if (FVisited[static_cast<size_t>(index)]) return false;  // a node reached twice
  FVisited[static_cast<size_t>(index)] = true;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  if (node.Kind == nkData) {
    switch (node.DataType) {
      case dtInt:
      case dtInt64:
      case dtFloat: {
        Variant literal;
        try {
          FState->Engine.CalcNode(nodes, index, literal);
        } catch (const Exception&) {
          return false;  // a literal that raises does so at row 0 of the exact path
        }
        return Constant(literal, value);
      }
      case dtVar:
        return Variable(node, value);
      default:
        return false;
    }
  }
  if (node.Kind != nkOper) return false;
  if ((node.Flags & nfMerged) != 0) return Constant(node.Value, value);
  const int32_t first = node.Left;
  const int32_t second = SecondChild(nodes, node);
  switch (node.Oper) {
    case otLeft:  // brackets around one expression
      return IsChild(nodes, first) && !IsChild(nodes, second) && Compile(first, depth + 1, value);
      EXPR_CHAIN_ARITHMETIC_CASES
      // A chain folds its children from the left; one child is its value.
      if (!IsChild(nodes, first) || !Compile(first, depth + 1, value)) return false;
      for (int32_t child = second; IsChild(nodes, child);
           child = nodes[static_cast<size_t>(child)].Right) {
        TOperand next;
        if (!Compile(child, depth + 1, next) || !Binary(node.Oper, value, next, value))
          return false;
      }
      return true;
      EXPR_PAIR_ARITHMETIC_CASES
      EXPR_COMPARISON_CASES {
        TOperand a, b;
        return IsChild(nodes, second) && Compile(first, depth + 1, a) &&
               Compile(second, depth + 1, b) && Binary(node.Oper, a, b, value);
      }
      EXPR_ONE_OPERAND_CASES {
        TOperand a;
        return IsChild(nodes, first) && Compile(first, depth + 1, a) && Unary(node.Oper, a, value);
      }
    case otIfThen:
      return IsChild(nodes, second) && Conditional(first, second, depth, value);
    case otFunLeft:
      return Call(index, depth, value);
    default:
      return false;
  }
}

// A column, or a variable that holds a number: the walk reads it by name,
// and a name that is no variable calls a function.
bool TColumnPlan::Variable(const TExprNode& node, TOperand& value) {
  const NormalName key(NodeSpelling(FState->Text, node));
  if (key.Empty()) return false;
  const std::vector<TSource>& sources = *FSources;
  for (size_t c = sources.size(); c-- > 0;) {  // of two columns named alike, the last is read
    if (sources[c].Key == key.View()) {
      FUsed[c] = true;
      value.From = TFrom::kColumn;
      value.Type = TType::kDouble;
      value.Index = static_cast<int32_t>(c);
      value.MayBeNaN = true;
      return true;
    }
  }
  int32_t slot = -1;
  return FState->Vars.FindIndex(key.View(), slot) &&
         Constant(FState->Vars.ValueAt(slot), value);
}

bool TColumnPlan::Binary(TExprOperType op, const TOperand& a, const TOperand& b, TOperand& value) {
  if (a.From == TFrom::kConst && b.From == TFrom::kConst) {
    // Folded by the value type itself, kinds and errors included.
    Variant result = FConstants[static_cast<size_t>(a.Index)];
    const Variant& right = FConstants[static_cast<size_t>(b.Index)];
    try {
      FState->Engine.CalcBinary(op, result, right, result);
    } catch (const Exception&) {
      return false;
    }
    return Constant(result, value);
  }
  TStep step{};
  step.A = a;
  step.B = b;
  switch (op) {
    // Between integers the value type may keep integer kinds and their
    // overflow rules; with a Double on one side it computes in doubles.
#define EXPR_COLUMN_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, operation) \
  EXPR_IF_IN_DOUBLES(                                                                          \
      doubles, case oper                                                                       \
      : if (keepsInts && a.Type != TType::kDouble && b.Type != TType::kDouble) return false;   \
      step.Op = TOp::k##name; Emit(step, TType::kDouble, value); return true;)
    EXPR_ARITHMETIC(EXPR_COLUMN_ARITHMETIC)
#undef EXPR_COLUMN_ARITHMETIC
#define EXPR_COMPARISON_OP(oper, name, holds, rule) \
  case oper:                                        \
    step.Op = TOp::k##name;                         \
    break;
    EXPR_COMPARISONS(EXPR_COMPARISON_OP)
#undef EXPR_COMPARISON_OP
    default:
      return false;
  }
  // A comparison.
  if (a.MayBeNaN || b.MayBeNaN) FCheckColumns = true;
  Emit(step, TType::kTruth, value);
  return true;
}

bool TColumnPlan::Unary(TExprOperType op, const TOperand& a, TOperand& value) {
  if (a.From == TFrom::kConst) {
    Variant result;
    try {
      FState->Engine.CalcUnary(op, FConstants[static_cast<size_t>(a.Index)], result);
    } catch (const Exception&) {
      return false;
    }
    return Constant(result, value);
  }
  // A value that is a Double in some rows and an integer in others cannot
  // be negated in doubles: the walk negates an integer 0 to 0, a double
  // 0 to -0, and after the conditional the two look alike.
  if (op == otMinus && a.Type == TType::kMixed) return false;
  TStep step{};
  switch (op) {
#define EXPR_COLUMN_ONE(oper, name, doubles, rule, operation) \
  EXPR_IF_IN_DOUBLES(doubles, case oper : step.Op = TOp::k##name; break;)
    EXPR_ONE_OPERAND(EXPR_COLUMN_ONE)
#undef EXPR_COLUMN_ONE
    default:
      return false;
  }
  step.A = a;
  // Negating a truth value gives an Integer; prefix + leaves it a truth value.
  const TType type = a.Type == TType::kTruth && op == otMinus ? TType::kInteger : a.Type;
  Emit(step, type, value);
  return true;
}

// «c ? a : b» over a condition that is a truth value or an integer: both
// branches are computed and each row takes one.
bool TColumnPlan::Conditional(int32_t condition, int32_t arms, int32_t depth, TOperand& value) {
  const TExprNodes& nodes = FState->Nodes;
  const TExprNode& fix = nodes[static_cast<size_t>(arms)];
  if (!IsArmPair(fix) || (fix.Flags & nfMerged) != 0) return false;
  if (FVisited[static_cast<size_t>(arms)]) return false;
  FVisited[static_cast<size_t>(arms)] = true;
  const auto [then, otherwise] = ConditionalArms(nodes, arms);
  if (!IsChild(nodes, then) || !IsChild(nodes, otherwise)) return false;
  TStep step{};
  step.Op = TOp::kSelect;
  if (!Compile(condition, depth + 1, step.C)) return false;
  // The walk converts the condition with AsInt64, which rounds a Double.
  if (step.C.Type != TType::kTruth && step.C.Type != TType::kInteger) return false;
  if (step.C.From == TFrom::kConst)  // the branch is known; the other is never run
    return Compile(step.C.Value != 0 ? then : otherwise, depth + 2, value);
  if (!Compile(then, depth + 2, step.A) || !Compile(otherwise, depth + 2, step.B)) return false;
  TType type = step.A.Type;
  if (step.A.Type != step.B.Type) {
    const bool integers = step.A.Type != TType::kDouble && step.A.Type != TType::kMixed &&
                          step.B.Type != TType::kDouble && step.B.Type != TType::kMixed;
    type = integers ? TType::kInteger : TType::kMixed;
  }
  Emit(step, type, value);
  return true;
}

// A call of a pure function of doubles with a count it takes; any other
// call (a count error included) is left to the exact path.
bool TColumnPlan::Call(int32_t index, int32_t depth, TOperand& value) {
  const TExprNodes& nodes = FState->Nodes;
  const TExprNode& node = nodes[static_cast<size_t>(index)];
  TStep step{};
  step.Op = TOp::kCall;
  TLibraryView* view = nullptr;  // entered for the whole of CalcColumns
  uint64_t libraries = 0;
  bool lasting = false;
  step.Function =
      FindDirectFunction(*FState, NodeSpelling(FState->Text, node), view, libraries, lasting);
  if (step.Function == nullptr) return false;
  TArgList args;
  int32_t count = 0;
  FState->Engine.GetArgs(nodes, index, args, count);
  if (!step.Function->Count.Allows(count)) return false;
  std::vector<TOperand> operands(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    if (!Compile(args[static_cast<size_t>(i)], depth + 2, operands[static_cast<size_t>(i)]))
      return false;
  step.FirstArg = FCallArgs.size();
  for (const TOperand& operand : operands) {
    FCallArgs.push_back(operand);
    Release(operand);
  }
  Emit(step, TType::kDouble, value);
  return true;
}

namespace {

// An operand for one block: a run of values, or one value for every row.
struct TArg {
  const double* P;  // null: K for every row
  double K;
  double operator[](size_t i) const noexcept { return P ? P[i] : K; }
};

// out[i] = f(a[i], b[i]); false when a result is not finite. Written per
// shape of the operands so that each loop is a plain one over arrays.
template <class F>
bool Map2(const TArg& a, const TArg& b, double* __restrict out, size_t n, F f) {
  uint64_t flags = 0;
  if (a.P && b.P) {
    const double* __restrict x = a.P;
    const double* __restrict y = b.P;
    for (size_t i = 0; i < n; ++i) {
      const double r = f(x[i], y[i]);
      out[i] = r;
      flags |= NotFiniteBit(r);
    }
  } else if (a.P) {
    const double* __restrict x = a.P;
    const double y = b.K;
    for (size_t i = 0; i < n; ++i) {
      const double r = f(x[i], y);
      out[i] = r;
      flags |= NotFiniteBit(r);
    }
  } else {
    const double x = a.K;
    const double* __restrict y = b.P;
    for (size_t i = 0; i < n; ++i) {
      const double r = f(x, y[i]);
      out[i] = r;
      flags |= NotFiniteBit(r);
    }
  }
  return (flags & kNotFinite) == 0;
}

template <class F>
void Compare(const TArg& a, const TArg& b, double* out, size_t n, F holds) {
  for (size_t i = 0; i < n; ++i)
    out[i] = holds(a[i], b[i]) ? 1.0 : 0.0;
}

// Whether holds(a[i], b[i]) for every row.
template <class F>
bool Holds(const TArg& a, const TArg& b, size_t n, F holds) {
  bool all = true;
  for (size_t i = 0; i < n; ++i)
    all &= holds(a[i], b[i]);
  return all;
}

bool AllFinite(const double* values, size_t n) noexcept {
  uint64_t flags = 0;
  for (size_t i = 0; i < n; ++i)
    flags |= NotFiniteBit(values[i]);
  return (flags & kNotFinite) == 0;
}

}  // namespace

bool TColumnPlan::Run(size_t first, size_t count, double* out, bool direct) {
  const std::vector<TSource>& sources = *FSources;
  for (size_t c = 0; FCheckColumns && c < sources.size(); ++c)
    if (FUsed[c] && !AllFinite(sources[c].Values + first, count)) return false;
  const auto arg = [&](const TOperand& operand) -> TArg {
    switch (operand.From) {
      case TFrom::kColumn:
        return {sources[static_cast<size_t>(operand.Index)].Values + first, 0};
      case TFrom::kTemp:
        return {FTemps.data() + static_cast<size_t>(operand.Index) * kBlock, 0};
      default:
        return {nullptr, operand.Value};
    }
  };
  // The last step may write the output itself.
  const TStep* const last =
      direct && FResult.From == TFrom::kTemp && !FSteps.empty() ? &FSteps.back() : nullptr;
  for (const TStep& step : FSteps) {
    double* const target =
        &step == last ? out + first : FTemps.data() + static_cast<size_t>(step.Target) * kBlock;
    const TArg a = arg(step.A);
    const TArg b = arg(step.B);
    bool good = true;
    switch (step.Op) {
      // Where the rule does not give the value type's answer for some
      // row, or a result is not finite, the block is given up.
#define EXPR_COLUMN_ARITHMETIC(oper, name, form, doubles, defined, rule, keepsInts, operation)    \
  EXPR_IF_IN_DOUBLES(doubles, case TOp::k##name                                                   \
                     : good = Holds(a, b, count,                                                  \
                                    []([[maybe_unused]] double x, [[maybe_unused]] double y) {    \
                                      return defined;                                             \
                                    }) &&                                                         \
                              Map2(a, b, target, count, [](double x, double y) { return rule; }); \
                     break;)
      EXPR_ARITHMETIC(EXPR_COLUMN_ARITHMETIC)
#undef EXPR_COLUMN_ARITHMETIC
#define EXPR_COMPARISON_COLUMN(oper, name, holds, rule)                                          \
  case TOp::k##name:                                                                             \
    Compare(a, b, target, count, [](double x, double y) { return CompareDoubles(oper, x, y); }); \
    break;
      EXPR_COMPARISONS(EXPR_COMPARISON_COLUMN)
#undef EXPR_COMPARISON_COLUMN
#define EXPR_COLUMN_ONE(oper, name, doubles, rule, operation) \
  EXPR_IF_IN_DOUBLES(                                         \
      doubles, case TOp::k##name                              \
      : for (size_t i = 0; i < count; ++i) {                  \
        const double x = a[i];                                \
        target[i] = rule;                                     \
      } break;)
      EXPR_ONE_OPERAND(EXPR_COLUMN_ONE)
#undef EXPR_COLUMN_ONE
      case TOp::kSelect: {
        const TArg c = arg(step.C);
        for (size_t i = 0; i < count; ++i)
          target[i] = c[i] != 0 ? a[i] : b[i];
        break;
      }
      case TOp::kCall: {
        const size_t argCount = static_cast<size_t>(step.Function->Count.Min);
        TArg args[kMaxDoubleArgs];
        for (size_t k = 0; k < argCount; ++k)
          args[k] = arg(FCallArgs[step.FirstArg + k]);
        double x[kMaxDoubleArgs];
        // The plain function: a run of one argument is passed as it stands.
        double (*const function)(void*, const double*) = step.Function->Direct;
        void* const context = step.Function->DirectContext.get();
        try {
          if (argCount == 1 && args[0].P != nullptr) {
            const double* const values = args[0].P;
            for (size_t i = 0; i < count; ++i)
              target[i] = function(context, values + i);
          } else {
            for (size_t i = 0; i < count; ++i) {
              for (size_t k = 0; k < argCount; ++k)
                x[k] = args[k][i];
              target[i] = function(context, x);
            }
          }
        } catch (...) {
          return false;  // the exact path raises it at its row
        }
        good = AllFinite(target, count);
        break;
      }
    }
    if (!good) return false;
    if (step.Whole)
      for (size_t i = 0; i < count; ++i)
        target[i] = WithoutNegativeZero(target[i]);
  }
  if (last != nullptr) return true;
  const TArg result = arg(FResult);
  for (size_t i = 0; i < count; ++i)
    out[first + i] = result[i];
  return true;
}

EExprRowError::EExprRowError(size_t row, const Exception& cause, std::exception_ptr original)
    : Exception(cause.Message()),
      FRow(row),
      FMessageUtf8(cause.MessageUtf8()),
      FCause(std::move(original)) {
  SetPlace(cause.Position(), cause.Length());
}

bool TExprParser::ColumnsGiveDoubles(std::span<const std::string_view> names) {
  static constexpr double kNoValues = 0.0;  // building a plan reads no values
  std::vector<std::string> keys;
  keys.reserve(names.size());
  std::vector<TColumnPlan::TSource> sources;
  sources.reserve(names.size());
  for (const std::string_view name : names)
    keys.push_back(NormalizeName(name));
  for (const std::string& key : keys)
    sources.push_back({key, &kNoValues});
  if (!FState->LibraryView) FState->LibraryView = std::make_unique<TLibraryView>();
  const TEnteredView entered(*FState->LibraryView);
  TColumnPlan plan;
  return plan.Build(*FState, sources) && plan.GivesDoubles();
}

TColumnsReport TExprParser::CalcColumns(std::span<const TColumn> columns, size_t rows,
                                        double* out, TMissing missing, TNameCheck check) {
  if (check == TNameCheck::Strict) {
    std::vector<std::string_view> bound;
    bound.reserve(columns.size());
    for (const TColumn& column : columns)
      bound.push_back(column.Name);
    std::vector<TDiagnostic> findings = Diagnose(bound);
    if (!findings.empty()) throw EExprTextError(std::move(findings));
  }
  TColumnsReport report;
  if (rows == 0) return report;
  if (out == nullptr) throw Exception("CalcColumns has no output array");
  std::vector<std::string> keys;
  std::vector<TVarRef> refs;
  keys.reserve(columns.size());
  refs.reserve(columns.size());
  for (const TColumn& column : columns) {
    if (column.Values == nullptr)
      throw Exception("Column \"" + std::string(column.Name) + "\" has no values");
    refs.push_back(VarRef(column.Name));
    keys.push_back(NormalizeName(column.Name));
  }
  std::vector<TColumnPlan::TSource> sources;
  for (size_t c = 0; c < columns.size(); ++c)
    sources.push_back({keys[c], columns[c].Values});

  if (!FState->LibraryView) FState->LibraryView = std::make_unique<TLibraryView>();
  const TEnteredView entered(*FState->LibraryView);

  const bool propagate = missing == TMissing::Propagate;
  // The columns the text reads (of two named alike, the last), by name in
  // the tree: a NaN in one of them makes a row missing.
  std::vector<size_t> read;
  if (propagate) {
    std::vector<bool> reads(columns.size(), false);
    for (const TExprNode& node : FState->Nodes) {
      if (node.Kind != nkData || node.DataType != dtVar) continue;
      const NormalName key(NodeSpelling(FState->Text, node));
      for (size_t c = keys.size(); !key.Empty() && c-- > 0;) {
        if (keys[c] == key.View()) {
          reads[c] = true;
          break;
        }
      }
    }
    for (size_t c = 0; c < columns.size(); ++c)
      if (reads[c]) read.push_back(c);
  }
  const auto giveNaN = [&](size_t row, const Exception* cause, size_t column) {
    out[row] = std::numeric_limits<double>::quiet_NaN();
    if (report.Rows++ > 0) return;
    report.FirstRow = row;
    if (cause != nullptr) {
      report.Message = cause->Message();
      report.MessageUtf8 = cause->MessageUtf8();
      report.Position = cause->Position();
      report.Length = cause->Length();
    } else {
      report.Message = "Missing value in column \"" + std::string(columns[column].Name) + "\"";
      report.MessageUtf8 = Cp936ToUtf8(report.Message);
    }
  };

  const auto setRow = [&](size_t row) {
    for (size_t c = 0; c < columns.size(); ++c)
      refs[c].Set(columns[c].Values[row]);
  };
  Variant result;
  const auto exact = [&](size_t begin, size_t end) {
    for (size_t row = begin; row < end; ++row) {
      setRow(row);
      if (propagate) {
        const auto nan = std::find_if(read.begin(), read.end(), [&](size_t c) {
          return std::isnan(columns[c].Values[row]);
        });
        if (nan != read.end()) {
          giveNaN(row, nullptr, *nan);
          continue;
        }
      }
      try {
        Calc(result);
        out[row] = result.AsDouble();
      } catch (const Exception& e) {
        if (!propagate) throw EExprRowError(row, e, std::current_exception());
        giveNaN(row, &e, 0);
      }
    }
  };
  // Whether a column the text reads holds a NaN in the block.
  const auto anyMissing = [&](size_t begin, size_t count) {
    for (const size_t c : read) {
      const double* values = columns[c].Values + begin;
      bool nan = false;
      for (size_t i = 0; i < count; ++i)
        nan |= values[i] != values[i];
      if (nan) return true;
    }
    return false;
  };

  // Row by row, a row reads its cells before it writes its result. An output
  // that starts inside a column, after its first value, writes cells that
  // later rows read: only the rows in order give what they read then.
  for (const TColumn& column : columns) {
    if (column.Values < out && out < column.Values + rows) {
      exact(0, rows);
      return report;
    }
  }
  // Otherwise no row reads a cell an earlier row wrote, and the last row's
  // cells are those it reads, before anything is written over them.
  std::vector<double> last(columns.size());
  for (size_t c = 0; c < columns.size(); ++c)
    last[c] = columns[c].Values[rows - 1];

  TColumnPlan plan;
  if (!plan.Build(*FState, sources)) {
    exact(0, rows);
    return report;
  }
  // The plan may write straight into `out` unless it overlaps a column (a
  // block given up is run again from the columns, and sets every column's
  // variable).
  bool direct = true;
  for (const TColumn& column : columns)
    if (column.Values < out + rows && out < column.Values + rows) direct = false;
  for (size_t begin = 0; begin < rows; begin += TColumnPlan::kBlock) {
    const size_t count = std::min(TColumnPlan::kBlock, rows - begin);
    if ((propagate && anyMissing(begin, count)) || !plan.Run(begin, count, out, direct))
      exact(begin, begin + count);
  }
  for (size_t c = 0; c < columns.size(); ++c)  // as row by row would leave them
    refs[c].Set(last[c]);
  return report;
}

}  // namespace expr
