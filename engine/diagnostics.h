// Diagnostics: what Parse read otherwise than the text says, and what will
// be empty when evaluated. Parse never fails and builds its tree by fixed
// rules; TExprParser::Diagnose, called after it, is a separate pass over the
// same text and tree that says where those rules stepped in. It changes
// nothing and costs nothing unless called.
//
// Each finding is a place in the engine's text (1-based byte position and
// byte length, as node positions are), a kind and a message in plain
// English. Findings come in text order. A message quotes the source as it
// stands, so its bytes are code page 936 like the text.
//
// Names: a name read as a variable is known when the engine holds a variable
// of that name now, when the text itself assigns it anywhere (by name or by
// a string on the left of ":="), or when it names a function (built-in, of a
// derived engine, or of a registered library). Any other name reads as empty.
// The decision is made from the text alone, before anything is evaluated: a
// name that a function would assign at run time still counts as unknown.
// Names a caller will bind before evaluating (the columns of CalcColumns)
// are given to Diagnose and count as known too.
//
// A text with no findings reads exactly as it is written. The strict front
// doors (TExprParser::ParseStrict, CalcColumns unless told otherwise) refuse
// any other text with EExprTextError before anything is evaluated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace expr {

enum TDiagnosticKind : uint8_t {
  dkSkippedText,       // bytes that are no part of the language, skipped: «2 ^ 3», «a && b»
  dkMissingOperand,    // an operator without the operand it needs: «1 +* 2», «* 5», «1 +»
  dkMissingOperator,   // a value where an operator belongs: «3 4», «f(1)(2)»
  dkUnmatchedBracket,  // «(1 + 2», «1)», «(1]»
  dkUnclosed,          // a string or comment that runs to the end of the text
  dkNumberShape,  // a number that does not read as written: «1.5.3», «1E3», «1e+3», «1e400»
  dkNotAFunction,  // a call of a name that is no function: «foo(1)»
  dkUnknownName,   // a name that is neither variable nor function: «xx + 1»
  dkAssignTarget,  // the left side of ":=" names no variable: «a := b := 3»
  dkAfterEnd,      // text after the end marker, which ends the text: «1; 2», «a end b»
};

struct TDiagnostic {
  int32_t Position;  // 1-based byte position in the engine's text
  int32_t Length;    // in bytes, at least 1
  TDiagnosticKind Kind;
  std::string Message;
};

// The declared identifier of a kind ("dkSkippedText").
std::string_view DiagnosticKindName(TDiagnosticKind kind) noexcept;

// A text refused because it does not read as written: the message and the
// place are the first finding's (with a count of the others), Findings()
// holds them all. Messages are code page 936, as Diagnose gives them.
class EExprTextError : public Exception {
 public:
  explicit EExprTextError(std::vector<TDiagnostic> findings);
  const std::vector<TDiagnostic>& Findings() const noexcept { return FFindings; }

 private:
  std::vector<TDiagnostic> FFindings;
};

}  // namespace expr
