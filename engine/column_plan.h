// TColumnPlan: the engine's tree as a program over blocks of rows, for
// CalcColumns. Each step computes one operation for up to kBlock rows at once
// into a buffer of doubles, so the work per row is a few machine instructions.
//
// Only the numeric part of the language is planned, and only where doubles
// give exactly what the tree walk gives: number literals, the column
// variables, other variables that hold numbers (constant over the rows),
// merged values, + - * / with at least one Double in each + - * (integer
// arithmetic keeps its own kinds, so it is folded only between constants),
// comparisons, prefix + and -, the conditional over a truth value, brackets,
// and calls of pure functions of doubles. Anything else (assignments,
// strings, other functions, names that are no variable, sequences) leaves
// the text to the exact path: Calc row by row.
//
// A block that meets anything the value type would treat otherwise (a result
// that is not finite, a zero divisor, a function that raises, a NaN in a
// column whose values reach a comparison) is given up as a whole and
// evaluated row by row, which raises the right error at the right row. The
// plan has no effect, so running a block again is safe. Arithmetic needs no
// look at its inputs: a value that is not finite makes a result that is not
// finite either, or one that the walk computes alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/expr_node.h"
#include "engine/function_table.h"
#include "engine/operations.h"

namespace expr {

struct TEngineState;

class TColumnPlan {
 public:
  static constexpr size_t kBlock = 256;

  // A column as the plan reads it: the normalised variable name and values.
  struct TSource {
    std::string_view Key;
    const double* Values;
  };

  // Plans the engine's tree over `sources`; false when the tree is outside
  // the planned part of the language. The engine's library view must be
  // entered while the plan lives (functions found in libraries).
  bool Build(TEngineState& state, const std::vector<TSource>& sources);

  // Computes rows first .. first + count - 1 (count <= kBlock) into
  // out[first ..]; false when the block needs the exact path (out may then
  // hold anything for those rows). `direct`: out overlaps no column that the
  // plan reads, so the last step may write it itself.
  bool Run(size_t first, size_t count, double* out, bool direct);

  // Whether the plan reads column c.
  bool Reads(size_t c) const noexcept { return c < FUsed.size() && FUsed[c]; }
  // Whether the walk's result is a Double or a truth value (Byte 0 or 1) in
  // every row: its text is then the text of the double the plan computes.
  bool GivesDoubles() const noexcept {
    return FResult.Type == TType::kDouble || FResult.Type == TType::kTruth;
  }

 private:
  // What a value is in the walk, which decides what may be done with it in
  // doubles: a Double, an integer kind (exact in a double), a truth value
  // (Byte 0 or 1), or either a Double or an integer (from a conditional).
  enum class TType : uint8_t { kDouble, kInteger, kTruth, kMixed };
  enum class TFrom : uint8_t { kConst, kColumn, kTemp };
  struct TOperand {
    TFrom From = TFrom::kConst;
    TType Type = TType::kDouble;
    int32_t Index = 0;      // column, temp, or constant in FConstants
    double Value = 0;       // a constant
    bool MayBeNaN = false;  // a column's value, passed on unchanged or negated
  };
  // The operators computed in doubles (kAdd, …, kGreat, …, kPlus, …), the
  // conditional and calls.
  // clang-format off
  enum class TOp : uint8_t {
#define EXPR_COLUMN_OP(oper, name, form, doubles, defined, rule, keepsInts, value) \
  EXPR_IF_IN_DOUBLES(doubles, k##name, )
    EXPR_ARITHMETIC(EXPR_COLUMN_OP)
#undef EXPR_COLUMN_OP
#define EXPR_COLUMN_OP(oper, name, holds, rule) k##name,
    EXPR_COMPARISONS(EXPR_COLUMN_OP)
#undef EXPR_COLUMN_OP
#define EXPR_COLUMN_OP(oper, name, doubles, rule, value) EXPR_IF_IN_DOUBLES(doubles, k##name, )
    EXPR_ONE_OPERAND(EXPR_COLUMN_OP)
#undef EXPR_COLUMN_OP
    kSelect,
    kCall
  };
  // clang-format on
  struct TStep {
    TOp Op;
    TOperand A, B, C;  // C: the condition of kSelect
    int32_t Target = 0;
    const TFunctionEntry* Function = nullptr;
    size_t FirstArg = 0;  // kCall: its arguments in FCallArgs
    bool Whole = false;   // its values are integers: a -0 becomes 0
  };

  bool Compile(int32_t index, int32_t depth, TOperand& value);
  bool Variable(const TExprNode& node, TOperand& value);
  bool Constant(const Variant& value, TOperand& operand);
  bool Binary(TExprOperType op, const TOperand& a, const TOperand& b, TOperand& value);
  bool Unary(TExprOperType op, const TOperand& a, TOperand& value);
  bool Conditional(int32_t condition, int32_t arms, int32_t depth, TOperand& value);
  bool Call(int32_t index, int32_t depth, TOperand& value);
  void Emit(TStep step, TType type, TOperand& value);
  int32_t TakeTemp();
  void Release(const TOperand& operand);

  TEngineState* FState = nullptr;
  const std::vector<TSource>* FSources = nullptr;
  std::vector<bool> FUsed;     // by column
  bool FCheckColumns = false;  // a comparison may meet a column's NaN
  std::vector<bool> FVisited;  // by node, while building
  std::vector<TStep> FSteps;
  std::vector<TOperand> FCallArgs;
  std::vector<Variant> FConstants;  // a constant's value as the walk has it, by Index
  std::vector<int32_t> FFreeTemps;
  int32_t FTempCount = 0;
  TOperand FResult;
  std::vector<double> FTemps;  // FTempCount blocks of kBlock
};

}  // namespace expr
