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

// A place in the engine's text as a person reads it, and an error told whole.
//
// The engine counts places in bytes of its code-page-936 text, from 1
// (TExprNode::Pos, Exception::Position, TDiagnostic::Position). People count
// characters: PlaceInText gives the line and the character column of a byte
// position, a Chinese character counting one (two bytes in the engine, three
// in UTF-8).
//
// Excerpt shows a place as a compiler does, in UTF-8: the line that holds it
// and a caret line under it. A long line is shown as a window of at most
// kExcerptColumns columns around the place, "…" marking where it was cut;
// the work is bounded by the window, not by the length of the line, so a
// thousand places in a line of megabytes cost no more than in a short one.
//
// Describe puts an error's message, its row (an error of CalcColumns) and the
// excerpt of its place together: the text a front end prints for it.
// The widest an excerpt's line may be, in terminal columns, the cut marks
// included.
inline constexpr int32_t kExcerptColumns = 100;

struct TTextPlace {
  int32_t Line = 0;    // from 1; '\n' ends a line
  int32_t Column = 0;  // from 1, in characters from the start of the line
  int64_t Offset = 0;  // characters of the whole text before the place, from 0
};

// The place of the 1-based byte `position` of the code-page-936 `text`; all
// zero for a position outside 1 .. text.size() + 1. Counts every character
// before the place once, in one pass.
TTextPlace PlaceInText(std::string_view text, int32_t position);

// The place of `position` (1-based, in bytes) and `length` bytes in the
// code-page-936 `text` as two lines, each indented by two blanks and ending
// in '\n': the line of the text that holds the place (as UTF-8), and under
// it a caret line with "^" under the place's first character and "~" under
// the rest of it on that line. Empty for a position outside 1 ..
// text.size() + 1 (0: no place known). Each character shown before the place
// becomes one character of the caret line: a tab stays a tab, a character a
// terminal shows two columns wide becomes the ideographic space (as wide),
// any other a blank, so the caret stands under the place on a terminal.
// A line wider than `columns` is cut to a window about the place, with "…"
// where it was cut (and a blank under it); a place that runs past the end
// of the window or the line is marked to there.
std::string Excerpt(std::string_view text, int32_t position, int32_t length,
                    int32_t columns = kExcerptColumns);

// The message of `error` in UTF-8, preceded by "row N: " for an error of
// CalcColumns (EExprRowError, N counting from 0 as its Row() does), then on
// the next lines the Excerpt of its place in `text`, the code-page-936 text
// it was raised from (the engine's Text()). No line break at the end; the
// message alone when the error has no place in the text.
std::string Describe(const Exception& error, std::string_view text);

// Whether a terminal shows the character two columns wide (East Asian wide
// and full-width characters).
bool IsWideChar(char32_t code) noexcept;

}  // namespace expr
