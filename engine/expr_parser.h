// TExprParser: the expression engine. It owns one source text, the node array
// built from it, the word table and the variables.
//
// Use: SetText, Parse, optionally MergeConst, then Calc as often as wanted.
// Variables outlive texts. The text and the node array belong to the engine:
// only SetText, Parse and MergeConst change them (and a derived engine through
// EditNodes and EditText, which make whatever Calc compiled step aside), and
// they raise (an expr::Exception: "<name> cannot run while the
// engine is evaluating") when a function calls them during Calc, CalcNode or
// MergeConst's folding. Errors leave Calc only as exceptions derived from
// expr::Exception (value-type errors); the lexer and the tree builder never
// fail. A tree of any depth evaluates: the walk continues on stack segments of
// its own when the thread's stack runs low.
//
// MergeConst folds the parts of the tree that are constant and have no
// effect (merge.cpp); merged or not, Calc gives the same value or error, run
// after run. It raises no error of the value type (a part whose evaluation
// raises stays unfolded, for Calc to raise), only the one above.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "base/variant.h"
#include "engine/diagnostics.h"
#include "engine/expr_library.h"

namespace expr {

// The engine's parts, which this header names but does not show.
class TCalcProgram;  // the compiled program (engine/calc_program.h)
struct TEngineState;  // everything an engine holds but the inline Calc's data
class TIdenHash;  // the word table (engine/word_table.h)
class TVariantHash;  // the variables (hashes/variant_hash.h)

// The operators of the language.
// clang-format off
enum TExprOperType : uint8_t {
  otNop, otAdd, otSub, otMul, otDiv, otPlus, otMinus, otMod, otFloatDiv, otNot, otIfThen,
  otLeft, otRight, otStrAdd, otAssign, otFunLeft, otNext, otGreat, otLess, otEqual, otGE,
  otLE, otNE, otIsNull, otVarLeft, otGetArray, otVarRight, otPrefix, otFix, otAnd, otOr,
  otXor, otEnd
};
// clang-format on

// The declared identifier of an operator value ("otAdd"); "" above otEnd.
std::string_view OperName(TExprOperType op) noexcept;

// The node model shared by every stage of the engine.
//
// A parsed text is a flat array of nodes that forms a first-child /
// next-sibling tree: Left is a node's first child, Right its next sibling, and
// nodes refer to one another only by index. Index 0 is the root and never
// anybody's child, so every reader treats a link below 1 as the end of a
// chain (-1 means none). The token reader fills nodes, the tree builder copies
// and links them, constant merging stores values in them, evaluation and the
// display only read them.

// Node kinds.
constexpr uint8_t nkNone = 0;
constexpr uint8_t nkData = 1;
constexpr uint8_t nkOper = 2;
constexpr uint8_t nkIden = 3;
constexpr uint8_t nkComment = 5;

// Data types.
constexpr uint8_t dtNone = 0;
constexpr uint8_t dtVar = 1;
constexpr uint8_t dtFunc = 2;
constexpr uint8_t dtInt = 3;
constexpr uint8_t dtInt64 = 4;
constexpr uint8_t dtFloat = 5;
constexpr uint8_t dtString = 6;
constexpr uint8_t dtDate = 7;
constexpr uint8_t dtTime = 8;
constexpr uint8_t dtDateTime = 9;

// Flags.
constexpr int32_t nfMerged = 2;  // Value holds the node's computed value

// The text a node carries: a decoded string literal, or the bytes of an
// unrecognised run. Most nodes carry none, so it is one pointer, null when
// empty, to a block holding the length and the bytes (a std::string would
// take 32 bytes in every node). Reads as a std::string_view.
class TNodeText {
 public:
  TNodeText() noexcept = default;
  TNodeText(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)
  TNodeText(const TNodeText& other) { assign(other.view()); }
  TNodeText(TNodeText&& other) noexcept : FBlock(other.FBlock) { other.FBlock = nullptr; }
  TNodeText& operator=(const TNodeText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  TNodeText& operator=(TNodeText&& other) noexcept {
    if (this != &other) {
      clear();
      FBlock = other.FBlock;
      other.FBlock = nullptr;
    }
    return *this;
  }
  TNodeText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  ~TNodeText() { clear(); }

  void assign(std::string_view text) {
    if (text.empty()) {
      clear();
      return;
    }
    char* block = static_cast<char*>(::operator new(sizeof(size_t) + text.size()));
    const size_t size = text.size();
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, text.data(), size);
    clear();
    FBlock = block;
  }
  void clear() noexcept {
    if (FBlock == nullptr) return;  // the common case: no call
    ::operator delete(FBlock);
    FBlock = nullptr;
  }
  bool empty() const noexcept { return FBlock == nullptr; }
  size_t size() const noexcept {
    size_t size = 0;
    if (FBlock != nullptr) std::memcpy(&size, FBlock, sizeof size);
    return size;
  }
  const char* data() const noexcept { return FBlock == nullptr ? "" : FBlock + sizeof(size_t); }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  friend bool operator==(const TNodeText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TNodeText& a, const TNodeText& b) noexcept {
    return a.view() == b.view();
  }

 private:
  char* FBlock = nullptr;  // the length (size_t), then the bytes
};

// A node of the tree: 56 bytes, the text and the value last but one.
struct TExprNode {
  uint8_t Kind = 0;
  TExprOperType Oper = otNop;
  uint8_t DataType = 0;
  uint8_t Reserved = 0;
  int32_t Index = 0;  // own position in the array
  int32_t Pos = 0;    // 1-based byte position of the node's text in the source; 0: none
  int32_t Len = 0;    // byte length of that text
  int32_t Left = 0;   // first child
  int32_t Right = 0;  // next sibling
  int32_t Flags = 0;
  TNodeText Text;     // decoded string literal, or the bytes of an unrecognised run
  Variant Value;      // merged value, or the number of a date/time node
};

using TExprNodes = std::vector<TExprNode>;

// Word kinds of the word table (TExprParser::AddIden, FindIden).
constexpr uint8_t wkNone = 0;
constexpr uint8_t wkOper = 1;
constexpr uint8_t wkFunc = 3;

// The codes of the built-in functions, as DoFunction reads them.
enum TBuiltinCode : int32_t {
  bfNow = 1,
  bfTick = 2,
  bfCase = 3,  // case, switch
  bfIf = 4,    // if, ifthen
  bfInt = 5,
  bfFrac = 6,
  bfStr = 7,
  bfPi = 8,
};

// The compiled program's run in doubles (engine/calc_program.cpp), for Calc's
// inline fast path: false when it cannot answer this time.
bool RunCompiledLane(TCalcProgram& program, Variant& result);

// What the compiled program publishes for Calc's inline fast path when it
// answers alone: the stamp it holds for, its machine code and its run in
// doubles, or (Lane null) its constant value. Machine code is published for
// the stamp of a run whose kind checks passed, and is then entered past
// them.
struct TFastCalc {
  uint64_t Stamp = 0;
  uint64_t Generation = 0;                 // the tree it was compiled from
  int (*Native)(Variant* result) = nullptr;  // the lane as machine code, unguarded, where made
  TCalcProgram* Lane = nullptr;
  Variant Constant;
};

// An argument list: the node indexes of a node's children, any number of
// them, read with args[i]. The first kInline are kept in the list itself, so
// a call of up to that many arguments allocates nothing.
class TArgList {
 public:
  // 16: a call of a pure function of doubles (at most kMaxDoubleArgs) and a
  // case of up to 15 arms allocate nothing. The walk holds one list in each
  // call's frame: 96 bytes here, against 840 at the former 201, and a Calc
  // of int(...) nested 100,000 deep grew the process by 74 MB rather than
  // 147 MB. A call of 17 or more arguments allocates two or three times
  // while its arguments, evaluated each time, cost about 1 us.
  static constexpr int32_t kInline = 16;

  constexpr TArgList() noexcept {}
  TArgList(const TArgList& other) : FMore(other.FMore), FCount(other.FCount) {
    if (FMore.empty()) std::copy_n(other.FInline, FCount, FInline);
  }
  TArgList& operator=(const TArgList& other) {
    if (this != &other) {
      FMore = other.FMore;
      FCount = other.FCount;
      if (FMore.empty()) std::copy_n(other.FInline, FCount, FInline);
    }
    return *this;
  }

  int32_t operator[](size_t i) const noexcept { return data()[i]; }
  int32_t& operator[](size_t i) noexcept { return FMore.empty() ? FInline[i] : FMore[i]; }
  const int32_t* data() const noexcept { return FMore.empty() ? FInline : FMore.data(); }
  int32_t size() const noexcept { return FCount; }

  void Clear() noexcept {
    FMore.clear();
    FCount = 0;
  }
  void Add(int32_t index) {
    if (FMore.empty()) {
      if (FCount < kInline) {
        FInline[FCount++] = index;
        return;
      }
      FMore.assign(FInline, FInline + kInline);
    }
    FMore.push_back(index);
    ++FCount;
  }

 private:
  int32_t FInline[kInline];   // the first kInline indexes, while FMore is empty
  std::vector<int32_t> FMore;  // every index, once there are more
  int32_t FCount = 0;
};

// The highest tier Calc may use: the tree walk alone; also the program it
// compiles for a tree evaluated again; or also machine code for the
// program's numeric part (the default; made on x86-64 Linux only, and not
// when the environment has EXPR_NO_NATIVE=1). Every tier gives the same
// values, errors and side effects; tests compare them.
enum class TCalcTier : uint8_t { Walk, Compiled, Native };

// How Calc goes about its work. Nothing here changes a value, an error or an
// effect: only the time it takes.
struct TCalcOptions {
  TCalcTier Tier = TCalcTier::Native;
  // CalcColumns: with the Native tier, whole groups of four rows of a block
  // run as machine code in vector registers (AVX2, x86-64 Linux) where the
  // text allows it; false keeps them in the loops over blocks of rows.
  bool ColumnVectors = true;
};

// Whether CalcColumns first refuses a text that does not read as written
// (TExprParser::ParseStrict) or evaluates any text as Calc does.
enum class TNameCheck : uint8_t { Strict, Lenient };

// One column of CalcColumns: a variable name (code page 936, normalised as
// SetVar does) and the variable's value for every row.
struct TColumn {
  std::string_view Name;
  const double* Values;
};

// An error raised while CalcColumns evaluated row Row() (from 0). The message
// and the place in the text are those of the original error, which Cause()
// holds to be rethrown as its own type.
class EExprRowError : public Exception {
 public:
  EExprRowError(size_t row, const Exception& cause, std::exception_ptr original);
  size_t Row() const noexcept { return FRow; }
  const std::exception_ptr& Cause() const noexcept { return FCause; }
  std::string MessageUtf8() const override { return FMessageUtf8; }

 private:
  size_t FRow;
  std::string FMessageUtf8;
  std::exception_ptr FCause;
};

// What CalcColumns does with a missing value (a NaN in a column the text
// reads) and with a row whose evaluation raises.
enum class TMissing : uint8_t {
  // The row is evaluated as Calc would evaluate it, and an error raises
  // EExprRowError at its row (a NaN that reaches arithmetic, a comparison or
  // the result raises "Invalid floating point operation").
  Raise,
  // The row gives NaN and is counted (TColumnsReport); the other rows go on.
  // A row with a NaN in a column the text reads is not evaluated.
  Propagate,
};

// The rows CalcColumns gave NaN under TMissing::Propagate: how many, the
// first of them and why (its error, or "Missing value in column ..." with
// no place in the text).
struct TColumnsReport {
  size_t Rows = 0;
  size_t FirstRow = 0;  // meaningful when Rows > 0
  std::string Message;  // code page 936
  std::string MessageUtf8;
  int32_t Position = 0;  // the place of the error in the text; 0 when none
  int32_t Length = 0;
};

// A handle on one variable of an engine: reads and writes the value without
// looking the name up and without allocating (a Double or any other number
// is stored in place). It stays valid for as long as the engine lives, since
// variables are never removed; SetVar, GetVar, the text and the handle all
// see the same value. It is made by TExprParser::VarRef.
class TVarRef {
 public:
  void Set(double value) noexcept { FValue->SetDouble(value); }  // a Double
  // Any other value also tells the engine that a variable may have changed
  // kind, which sends Calc's machine code back to its kind checks
  // (variables.cpp).
  void Set(const Variant& value);
  void Set(Variant&& value) noexcept;
  const Variant& Get() const noexcept { return *FValue; }

 private:
  friend class TExprParser;
  TVarRef(Variant* value, TEngineState* engine) noexcept : FValue(value), FEngine(engine) {}
  Variant* FValue;
  TEngineState* FEngine;
};

// The engine's public members come in three groups: embedding (what a host
// program calls), extension (what a derived engine and a function use) and
// front-end access (what the work-bench, exprcalc and the Python module read
// besides). Each smaller group names the file that defines it.
class TExprParser {
 public:
  // ---- Embedding ----

  // Making an engine (engine.cpp). A new engine holds the operator words
  // and the built-in functions in its word table, no text and no variables.
  TExprParser();
  virtual ~TExprParser();
  TExprParser(const TExprParser&) = delete;
  TExprParser& operator=(const TExprParser&) = delete;

  // The virtual constructor: a new, empty engine of the same class as this one.
  virtual std::unique_ptr<TExprParser> Create() const;

  // The text and its tree (engine.cpp; Parse's builder tree_builder.cpp,
  // ParseStrict diagnose.cpp, MergeConst merge.cpp).
  // SetText replaces the text (code page 936) and drops the tree; variables
  // stay. A text given by reference is copied into the engine's own storage,
  // which then keeps its allocation from one text to the next.
  void SetText(const std::string& text);
  void SetText(std::string&& text);
  const std::string& Text() const noexcept;
  const TExprNodes& Nodes() const noexcept;

  // Builds the node array from the text and returns its node count (0 for an
  // empty text). Any text parses: what cannot be read is skipped (Diagnose
  // says what and where).
  int32_t Parse();
  // Parse, then refuses a text that does not read as written: when Diagnose
  // (with the names the caller will bind, `bound`) finds anything (a name
  // that is neither a variable, a bound name, a name the text assigns nor a
  // function; text skipped, dropped or left after the end marker), raises
  // EExprTextError naming the first finding and its place. The tree is built
  // either way.
  int32_t ParseStrict(std::span<const std::string_view> bound = {});
  // Folds the constant, effect-free parts of the parsed tree into their
  // values and returns how many nodes they held.
  int32_t MergeConst();

  // After Parse: where the text was read otherwise than it is written, and
  // what will read as empty (diagnose.cpp, engine/diagnostics.h). Changes nothing.
  // The names in `bound` (normalised as SetVar does) count as known: the
  // variables a caller will set before evaluating, such as columns.
  std::vector<TDiagnostic> Diagnose() const;
  std::vector<TDiagnostic> Diagnose(std::span<const std::string_view> bound) const;

  // Evaluation (evaluate.cpp; the compiled form calc_program.cpp, columns
  // columns.cpp). Calc evaluates the parsed tree into `result`: the value of
  // the last top-level expression, Empty for an empty text; the value type's
  // errors leave as exceptions, with their place in the text.
  // The common case inline: the compiled program of an unchanged tree, when
  // it can answer without the general machinery (engine/calc_program.h).
  void Calc(Variant& result) {
    if (FFast.Stamp == FStamp) [[likely]] {
      if (FFast.Native != nullptr) {
        if (FFast.Native(&result) != 0) [[likely]]
          return;
      } else if (FFast.Lane == nullptr) {
        result = FFast.Constant;
        return;
      }
      if (RunCompiledLane(*FFast.Lane, result)) return;
    }
    CalcSlow(result);
  }
  // Evaluates the parsed text once per row: row i sees each named variable
  // as the Double columns[c].Values[i] and writes the result's AsDouble() to
  // out[i]. Gives exactly what SetVar and Calc row by row give, values,
  // errors and assignments included, but computes the numeric part of the
  // language a block of rows per operation (engine/column_plan.h). Variables
  // not named keep their values; the named ones are left as the last row
  // evaluated set them. An error raises EExprRowError naming the row; the
  // rows before it are written, the others may hold anything. A column
  // without values or a null `out` (with rows > 0) raises expr::Exception;
  // an empty name raises EHashInvalidKeyError.
  // Names are checked first (TNameCheck::Strict, the default): a text that
  // Diagnose, with the columns' names bound, finds anything in raises
  // EExprTextError before any row is evaluated, so that a mistyped column
  // name cannot read as empty in every row. TNameCheck::Lenient evaluates
  // any text, as Calc does.
  void CalcColumns(std::span<const TColumn> columns, size_t rows, double* out,
                   TNameCheck check = TNameCheck::Strict) {
    CalcColumns(columns, rows, out, TMissing::Raise, check);
  }
  // The same with the rule for missing values and failing rows: under
  // TMissing::Propagate nothing raises for a row; the rows given NaN are
  // reported. The variables are left as the last row set them.
  TColumnsReport CalcColumns(std::span<const TColumn> columns, size_t rows, double* out,
                             TMissing missing, TNameCheck check = TNameCheck::Strict);
  // Whether CalcColumns computes the parsed text over Double columns of
  // these names in blocks of rows, and each row's result is a Double or a
  // truth value (Byte 0 or 1): the text of the number it writes is then the
  // text of Calc's result. False for a text outside the numeric part of the
  // language, which CalcColumns evaluates row by row.
  bool ColumnsGiveDoubles(std::span<const std::string_view> names);

  // How Calc goes about it (evaluate.cpp). Setting options makes Calc
  // compile its tree again. RunsNativeCode tells whether Calc of the parsed
  // text now runs as machine code: from its second Calc, for a text in the
  // numeric part of the language on the Native tier.
  void SetCalcOptions(const TCalcOptions& options) noexcept;
  const TCalcOptions& CalcOptions() const noexcept { return FOptions; }
  bool RunsNativeCode() const noexcept;

  // Variables (evaluate.cpp, handles variables.cpp). Names are normalised
  // (trimmed, upper-cased) and keep their values from one text to the next.
  // GetVar gives the variable's value or, for a name that is no variable, the
  // value of a function of that name called without arguments, and leaves
  // `value` as it was when there is neither. SetVar ignores an empty name.
  void GetVar(std::string_view name, Variant& value);
  void SetVar(std::string_view name, const Variant& value);
  // A handle on the variable `name` (normalised as SetVar does), which is
  // made with an Empty value when it does not exist yet. An empty name raises
  // EHashInvalidKeyError.
  TVarRef VarRef(std::string_view name);

  // The same in UTF-8 (variables.cpp): the text, names, and String values in
  // and out are converted at the edge (engine/expr_engine.h). A character that code page
  // 936 lacks raises expr::Exception naming it, and nothing changes.
  void SetTextUtf8(std::string_view text);
  void CalcUtf8(Variant& result);  // a String result comes back in UTF-8
  // Unlike GetVar, always writes `value`: Empty when the name is neither a
  // variable nor a function that computes a value.
  void GetVarUtf8(std::string_view name, Variant& value);
  void SetVarUtf8(std::string_view name, const Variant& value);
  TVarRef VarRefUtf8(std::string_view name);

  // Functions from callables (engine/expr_library.h) for this engine only
  // (functions.cpp). The name is code-page-936 text, or UTF-8 for
  // AddFunctionUtf8. It replaces a function of the same name in this engine,
  // built-in ones included; an operator word raises EExprFunctionError.
  // Create() does not carry these functions over to the new engine. A name
  // reaches the engine's own functions (built in or added to it) before the
  // libraries'.
  template <class F>
  void AddFunction(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntry(name, MakeFunctionEntry(count, std::move(function), flags));
  }
  template <class F>
  void AddFunctionUtf8(std::string_view name, TArgCount count, F function, uint8_t flags = 0) {
    AddFunctionEntryUtf8(name, MakeFunctionEntry(count, std::move(function), flags));
  }
  // Whether a call of `name` finds a function.
  bool IsFunction(std::string_view name) const;

  // ---- Extension ----

  // Functions by code (functions.cpp).
  // The built-in functions; a derived engine overrides it to add its own.
  virtual void DoFunction(const TExprNodes& nodes, int32_t code, const TArgList& args,
                          int32_t count, Variant& result);
  // Whether function `code` of DoFunction gives the same value for the same
  // arguments and has no effect, so that MergeConst may fold a call of it
  // whose arguments are constant. True for the built-in case, switch, if,
  // ifthen, int, frac, str and pi; false for now, tick and every other code.
  // A derived engine overrides it to declare its own functions pure (and to
  // take back a built-in code it gives another meaning). Not asked for a
  // function from a callable, which says so with ffPure.
  virtual bool IsPureFunction(int32_t code) const;
  // Calls the function `name` reaches with the argument nodes `args`; a name
  // that reaches none leaves `result` as it was.
  void CallFunction(const TExprNodes& nodes, std::string_view name, const TArgList& args,
                    int32_t count, Variant& result);
  // The children of node `index` in `args`, their number in `count` and as
  // the result (0 for an index outside the array).
  int32_t GetArgs(const TExprNodes& nodes, int32_t index, TArgList& args, int32_t& count) const;

  // The walk (evaluate.cpp): evaluates node `index` of `nodes` (an index
  // outside the array gives Empty), and one operator on values already
  // computed.
  void CalcNode(const TExprNodes& nodes, int32_t index, Variant& result);
  void CalcUnary(TExprOperType op, const Variant& operand, Variant& result);
  void CalcBinary(TExprOperType op, const Variant& left, const Variant& right, Variant& result);

  // The word table (engine.cpp): operator words (kind wkOper, code the
  // operator) and function names (wkFunc, code as DoFunction reads it).
  // AddIden adds or replaces a word (normalised; an empty one is ignored); a
  // new or changed word also makes Calc compile its tree again. FindIden
  // gives a word's kind and its code in `code` (wkNone, 0: absent).
  // AddOperWords and AddFunctions add the built-in words again.
  void AddIden(std::string_view word, uint8_t kind, int32_t code);
  uint8_t FindIden(std::string_view word, int32_t& code) const;
  void AddOperWords();
  void AddFunctions();

  // ---- Front-end access (engine.cpp) ----

  // The word table itself, for a front end's own lexer: the token reader
  // over it (engine/token_reader.h, in the source tree) reads tokens as Parse
  // does. Valid while the engine lives.
  const TIdenHash& Idens() const noexcept;
  // The variables, keyed by normalised name, values in the order first set
  // (hashes/variant_hash.h, in the source tree).
  const TVariantHash& Vars() const noexcept;
  // Whether an identifier is an operator word of the word table ("and",
  // "大于", ...), and which operator it stands for.
  bool OperatorWord(std::string_view word, TExprOperType& op) const;

 protected:
  // The node array and the text for a derived engine to write
  // (engine.cpp). Each call makes what Calc compiled from them step
  // aside: call it again for every change made after a Calc.
  TExprNodes& EditNodes() noexcept;
  std::string& EditText() noexcept;

 private:
  void AddFunctionEntry(std::string_view name, TFunctionEntry entry);
  void AddFunctionEntryUtf8(std::string_view name, TFunctionEntry entry);
  [[gnu::noinline]] void CalcSlow(Variant& result);

  // Everything but what the inline Calc reads (engine/engine_state.h).
  std::unique_ptr<TEngineState> FState;
  // The stamp of the variables' kinds (TEngineState::Stamp) and what the
  // compiled program published for it.
  uint64_t FStamp = 1;
  TFastCalc FFast;
  TCalcOptions FOptions;
};

// The arguments of a call as a lazy function sees them: unevaluated node
// indexes of the calling engine's tree, evaluated on demand.
class TFunctionArgs {
 public:
  TFunctionArgs(TExprParser& engine, const TExprNodes& nodes, const TArgList& args,
                int32_t count) noexcept
      : FEngine(engine), FNodes(nodes), FArgs(args), FCount(count) {}

  int32_t Count() const noexcept { return FCount; }
  // The node of argument i (from 0), -1 for an i outside 0 .. Count() - 1.
  int32_t Node(int32_t i) const noexcept {
    return i >= 0 && i < FCount ? FArgs[static_cast<size_t>(i)] : -1;
  }
  // Evaluates argument i (Empty for an i outside); raises what evaluation raises.
  void Calc(int32_t i, Variant& value) { FEngine.CalcNode(FNodes, Node(i), value); }
  Variant Value(int32_t i) {
    Variant value;
    Calc(i, value);
    return value;
  }
  TExprParser& Engine() const noexcept { return FEngine; }
  const TExprNodes& Nodes() const noexcept { return FNodes; }

 private:
  TExprParser& FEngine;
  const TExprNodes& FNodes;
  const TArgList& FArgs;
  int32_t FCount;
};

}  // namespace expr
