// The engine as a library: include this one header to evaluate expressions.
// It brings in the whole installed API, six headers: the value type
// (Variant, base/variant.h), the errors (expr::Exception and the table
// errors, base/exception.h), the engine with its node model and column types
// (TExprParser, engine/expr_parser.h), functions from callables and function
// libraries (TExprLibrary, the process-wide list ExprLibraries, the maths
// library MathLibrary(), engine/expr_library.h) and diagnostics
// (TDiagnostic, Describe, engine/diagnostics.h). Everything is in namespace
// expr. docs/embedding.md shows each part at work.
//
//   expr::TExprParser engine;
//   engine.SetTextUtf8("x := 2 + 3 * 4");
//   engine.Parse();
//   expr::Variant result;
//   engine.CalcUtf8(result);  // 14, and the variable X now holds 14
//
// Text: inside, the engine works in code page 936 (GBK). The ...Utf8
// operations (SetTextUtf8, CalcUtf8, SetVarUtf8, GetVarUtf8, VarRefUtf8,
// AddFunctionUtf8) take and give UTF-8 and are the normal way in; the others
// take and give code-page-936 text.
//
// Errors: exceptions derived from expr::Exception, whose Message() is the
// text to show (MessageUtf8() in UTF-8). Values raise what they cannot do;
// calls raise for a wrong count of arguments (EExprArgCountError);
// CalcColumns names the row (EExprRowError). Catching expr::Exception is
// enough. Describe(error, engine.Text()) (engine/diagnostics.h) gives the text to
// print: the message, the row, and the line of the text with a caret under
// the place; PlaceInText gives a place's line and character column.
//
// Threads: one engine belongs to one thread at a time. The list of libraries
// may change from any thread while other threads evaluate (see
// engine/expr_library.h).
//
// Variant (base/variant.h) - a value of one of the kinds Empty (a fresh
// value), Null, Byte (truth values 1 and 0), Integer, LongWord, Int64, Double,
// Date, String and Array.
//   FromInt, FromInt64, FromDouble, FromString, ... make values; Kind(),
//   IsEmpty(), IsNull(), IsString(), IsArray() tell what a value holds.
//   AsInt32, AsInt64, AsDouble convert; AsString gives the text form (Empty
//   gives ""). They raise EVariantError "Could not convert variant of type
//   (...) into type (...)" for a value that is no number (or does not fit), and
//   AsString raises it for Null unless given a default text.
//   VarAdd, VarSub, VarMul, VarIntDiv, VarMod, VarFloatDiv, VarOr, VarNeg and
//   the comparisons compute as the language does; they raise EVariantError
//   ("Division by zero", "Arithmetic overflow", "Invalid variant operation", a
//   conversion error) when the values cannot be combined.
//
// TExprParser (engine/expr_parser.h) - one engine: its text, the node tree
// parsed from it, its variables. One engine belongs to one thread at a time.
//   SetText(text)  stores the text to work on and empties the tree.
//   Parse()        builds the tree; reads any text without failing (what it
//                  cannot use it skips) and returns the number of nodes.
//   MergeConst()   optional, after Parse: computes constant parts once so
//                  that repeated Calc runs are cheaper; returns how many nodes
//                  it folded. It folds only what has no effect: literals and
//                  operators over them, and calls of functions declared pure
//                  (IsPureFunction), never an assignment, a variable read or
//                  another call; so Calc gives the same value or error, run
//                  after run, merged or not. It raises no value error: a
//                  constant part that would raise is left for Calc to raise.
//   Calc(result)   evaluates the tree, of any depth; result is Empty before
//                  any Parse. Raises the value errors above; assignments made
//                  before an error stay. A hand-made node array whose links
//                  form a cycle raises "The node links form a cycle: ...".
//   SetText, Parse and MergeConst raise "<name> cannot run while the engine
//                  is evaluating" when called from a function during Calc.
//   SetVar(name, value), GetVar(name, value)  write and read a variable
//                  directly; names are trimmed and matched ignoring case.
//                  GetVar of a name that is no variable calls the function of
//                  that name without arguments (raising what it raises), else
//                  leaves `value` as it was.
//   VarRef(name)   a handle (TVarRef) on a variable, made Empty if it does
//                  not exist: Set and Get without look-up or allocation,
//                  valid for the engine's lifetime.
//   CalcColumns(columns, rows, out)  the text over columns of doubles, row
//                  i writing out[i]; the numeric part is computed a block of
//                  rows per operation, exactly as Calc row by row would.
//   AddFunction(name, count, callable, flags)  a function for this engine
//                  (engine/expr_library.h).
//   Variables live as long as the engine, across texts.
//   Nodes(), Text()  the current tree and text, read only.
//   DoFunction     virtual: the built-in functions by code. A derived engine
//                  registers its own names with AddIden(name, wkFunc, code) in
//                  its constructor, computes its codes in an override and hands
//                  every other code to TExprParser::DoFunction. Arguments come
//                  as unevaluated node indexes, any number of them (args[i],
//                  i < count); CalcNode(nodes, index, value) evaluates one.
//                  Leaving the result untouched means "nothing computed" (the
//                  call reads as Empty).
//   IsPureFunction virtual: true for a code whose function gives the same
//                  value for the same arguments and has no effect, which
//                  MergeConst may then fold; override it for your own codes.
//   Create()       virtual: a new, empty engine of the same class.
//
// TExprLibrary (engine/expr_library.h) - functions shared by every engine.
//   AddFunction(name, count, callable, flags) for each function (flags
//   ffPure: MergeConst may fold it), then AddExprLibrary. Or derive,
//   AddFunction(name, code) for each name, implement DoFunction(engine, code,
//   args, count, result) (evaluate arguments with
//   engine.CalcNode(engine.Nodes(), args[i], value)), optionally
//   IsPureFunction(code), then AddExprLibrary. An engine's own names are
//   looked up first, then the libraries from the last added to the first.
//   The list does not own libraries; a library takes itself off the list
//   when destroyed (at any time, static destruction included), and
//   RemoveExprLibrary takes it off earlier. MathLibrary() is the maths
//   library (engine/expr_library.h).
#pragma once

#include "base/exception.h"
#include "base/variant.h"
#include "engine/diagnostics.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
