// TExprParser::Diagnose: three passes over what Parse read.
//
// The lexical pass takes the text's tokens from the token reader that Parse
// reads them with, up to the first end marker: it reports skipped bytes,
// unclosed strings and comments and numbers that do not read as written, and
// keeps the tokens. The structural pass walks the tokens with the one question
// an operator-precedence grammar asks (is an operand or an operator due
// next?) and a stack of open brackets; where the answer is wrong it says what
// the tree builder does instead (drops the operator, leaves a value out,
// closes or ignores a bracket). The name pass walks the finished tree: calls,
// names that are read, and the targets of ":=".
#include "engine/diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <limits>
#include <span>
#include <unordered_set>
#include <vector>

#include "base/cp936.h"
#include "base/textconv.h"
#include "engine/char_classes.h"
#include "engine/expr_parser.h"
#include "engine/scanners.h"
#include "engine/token_reader.h"
#include "engine/token_reader_body.h"
#include "engine/tree_facts.h"
#include "hashes/variant_hash.h"

namespace expr {

namespace {

constexpr std::array<std::string_view, dkAfterEnd + 1> kKindNames = {
    "dkSkippedText", "dkMissingOperand", "dkMissingOperator", "dkUnmatchedBracket", "dkUnclosed",
    "dkNumberShape", "dkNotAFunction",   "dkUnknownName",     "dkAssignTarget",     "dkAfterEnd"};

// What the power operator of other languages is here.
constexpr std::string_view kNoPower =
    "there is no power operator; pow(x, y) of the maths library raises x to the power y";

// A message quotes at most this many bytes of source.
constexpr size_t kQuoteMax = 40;

enum class TTokenKind : uint8_t { kValue, kName, kOper };

struct TToken {
  TTokenKind Kind;
  TExprOperType Oper;  // of an operator token
  int32_t Pos;
  int32_t Len;
};

struct TBracket {
  TExprOperType Oper;  // otLeft, otFunLeft, otVarLeft or otGetArray
  int32_t Token;       // the bracket's token
};

bool IsDigit(uint8_t c) noexcept {
  return c >= '0' && c <= '9';
}

// What evaluation makes of a number literal: a value, nothing (a malformed
// number), or "Floating point overflow" (a number beyond the range of a
// double). An integer beyond the 64-bit range reads as its Double value.
TRealText ReadLiteral(std::string_view spelled, bool isFloat) {
  int32_t value32 = 0;
  int64_t value64 = 0;
  double real = 0;
  if (isFloat) return ReadReal(spelled, real);
  if (spelled.size() <= 9)
    return TryStrToInt32(spelled, value32) || TryStrToInt64(spelled, value64)
               ? TRealText::Value
               : TRealText::Malformed;
  if (TryStrToInt64(spelled, value64)) return TRealText::Value;
  return ReadIntegerAsReal(spelled, real);
}

bool IsOpenToken(const TToken& token) noexcept {
  return token.Kind == TTokenKind::kOper && IsOpenOper(token.Oper);
}

class TDiagnoser {
 public:
  TDiagnoser(const TExprParser& engine, const TVariantHash& vars,
             std::span<const std::string_view> bound)
      : FEngine(engine), FVars(vars), FText(engine.Text()) {
    for (const std::string_view name : bound) {
      const NormalName normal(name);
      if (!normal.Empty()) FBound.emplace(normal.View());
    }
  }

  // The findings in text order; of two at one place, the pass that ran
  // first, then the order it found them in.
  std::vector<TDiagnostic> Run() {
    Lex();
    const size_t lexed = FFound.size();
    CheckStructure();
    const size_t structured = FFound.size();
    CheckNames();
    // Each pass finds in nearly text order: put each in order where it is
    // not, then merge the three, rather than sort them all.
    const auto before = [](const TDiagnostic& a, const TDiagnostic& b) {
      return a.Position < b.Position;
    };
    const auto at = [this](size_t i) { return FFound.begin() + static_cast<std::ptrdiff_t>(i); };
    const size_t ends[] = {lexed, structured, FFound.size()};
    size_t begin = 0;
    for (const size_t end : ends) {
      if (!std::is_sorted(at(begin), at(end), before)) std::stable_sort(at(begin), at(end), before);
      if (begin > 0) std::inplace_merge(at(0), at(begin), at(end), before);
      begin = end;
    }
    return std::move(FFound);
  }

 private:
  void Add(int32_t pos, int32_t len, TDiagnosticKind kind, std::string message) {
    FFound.push_back({pos, len < 1 ? 1 : len, kind, std::move(message)});
  }

  // The source at [pos, pos + len) in double quotes, cut short at a
  // character boundary when long.
  std::string Quote(int32_t pos, int32_t len) const {
    const std::string_view source = TextSpan(FText, pos, len);
    size_t cut = 0;
    while (cut < source.size() && cut < kQuoteMax)
      cut += static_cast<uint8_t>(source[cut]) >= 0x81 ? 2 : 1;
    std::string out = "\"";
    out += source.substr(0, cut);
    if (cut < source.size()) out += "...";
    out += '"';
    return out;
  }
  std::string Quote(const TToken& token) const { return Quote(token.Pos, token.Len); }

  void Lex();
  // Appends a token while Lex runs: inline, as Lex appends one for nearly
  // every piece of the text, into storage made ahead.
  void AddToken(TTokenKind kind, TExprOperType oper, int32_t pos, int32_t len) {
    if (FTokenCount == FTokens.size()) [[unlikely]]
      FTokens.resize(FTokens.size() * 2 + 16);
    FTokens[FTokenCount++] = {kind, oper, pos, len};
  }
  void Piece(const TExprNode& piece, bool unclosed);
  bool Pending(const TExprNode& piece, int32_t start, int32_t end);
  void Run(int32_t start, int32_t end);
  void EndRun();
  void LexNumber(int32_t start, int32_t end, bool isFloat);
  void NumberAndName(int32_t start, int32_t nameStart, int32_t end);
  void Skipped(int32_t start, int32_t end);
  void AfterEnd(int32_t pos);
  void CheckStructure();
  void CheckClose(size_t at, std::vector<TBracket>& open);
  std::string IntentHint(const TToken& prev, const TToken& token) const;
  void CheckNames();

  const TExprParser& FEngine;
  const TVariantHash& FVars;
  const std::string& FText;
  std::vector<TToken> FTokens;  // up to and including the first end marker
  size_t FTokenCount = 0;       // while Lex runs, the tokens of FTokens in use
  // The lexical pass between two pieces from the reader: unrecognised bytes
  // not yet reported, [FRunStart, FRunEnd) (FRunStart 0: none); a number
  // that a name or an operator word follows at once, the next piece (0:
  // none), and whether it reads as a Double; whether the end marker was
  // read, and whether the text after it is reported.
  int32_t FRunStart = 0;
  int32_t FRunEnd = 0;
  int32_t FNumberBeforeName = 0;
  bool FNumberFloat = false;
  bool FEnded = false;
  bool FDone = false;
  std::vector<TDiagnostic> FFound;
  std::unordered_set<std::string> FBound;  // normalised names bound before evaluation
};

void TDiagnoser::Skipped(int32_t start, int32_t end) {
  const std::string_view run = std::string_view(FText).substr(static_cast<size_t>(start) - 1,
                                                              static_cast<size_t>(end - start));
  std::string message = Quote(start, end - start) + " is not part of the language; it is skipped";
  if (run == "&&" || run == "&")
    message += " (the word \"and\" is)";
  else if (run == "|")
    message += " (the word \"or\" is)";
  else if (run == "^")
    message += " (" + std::string(kNoPower) + ")";
  Add(start, end - start, dkSkippedText, std::move(message));
}

// The end marker ends the text: whatever follows it, other than blanks and
// comments, is never read. `pos` is where the first such piece begins.
void TDiagnoser::AfterEnd(int32_t pos) {
  const int32_t length = TextLength(FText);
  FDone = true;
  Add(pos, length - pos + 1, dkAfterEnd,
      "The text ends at " + Quote(FTokens[FTokenCount - 1]) + "; " + Quote(pos, length - pos + 1) +
          " after it is ignored");
}

// Every piece the token reader hands over, in text order: the run of
// unrecognised bytes before a token, also where only the token is to be
// taken (see TTokenReader::Read), the token, and the bytes that only the
// notes name.
void TDiagnoser::Lex() {
  const std::string_view text = FText;
  const int32_t length = TextLength(text);
  const TTokenReader reader(FEngine.Idens());
  TExprNode slots[2];
  InitNode(slots[0]);
  InitNode(slots[1]);
  TTokenReader::TNotes notes;
  // A text of the usual shape has a token for every two to four bytes:
  // storage for half its length (6 bytes a byte of text, against the node
  // array's 40 and more) saves the regrowth for all but texts of one-byte
  // tokens.
  FTokens.resize(static_cast<size_t>(length) / 2 + 1);
  FTokenCount = 0;
  int32_t pos = 1;
  while (pos <= length && !FDone) {
    const int32_t count = reader.Read(text, pos, slots, notes);
    // Of a slot, Read looks only at Pos (see TTokenReader::Read).
    if (slots[1].Pos > 0) {
      Piece(slots[1], false);
      slots[1].Pos = 0;
    }
    if (count > 0) {
      Piece(slots[0], notes.Unclosed);
      slots[0].Pos = 0;
    }
    if (notes.RunPos > 0) Run(notes.RunPos, notes.RunEnd);
  }
  if (FRunStart > 0) EndRun();
  FTokens.resize(FTokenCount);
}

// Unrecognised bytes. Read drops the byte that ends a token that did not
// count and hands the bytes after it over as a run of their own: the two
// make one run here.
void TDiagnoser::Run(int32_t start, int32_t end) {
  if (FDone) return;
  if (FEnded) {
    AfterEnd(start);
    return;
  }
  if (FRunStart > 0 && FRunEnd == start) {
    FRunEnd = end;
    return;
  }
  if (FRunStart > 0) EndRun();
  FRunStart = start;
  FRunEnd = end;
}

// Reports the pending run (FRunStart > 0). A quote as the last byte of the
// text begins no string, so the reader takes it as an unrecognised byte; it
// is reported as the string it was meant to begin.
void TDiagnoser::EndRun() {
  const int32_t length = TextLength(FText);
  int32_t end = FRunEnd;
  const uint8_t last = ByteAt(FText, length);
  const bool quote = end == length + 1 && (last == '\'' || last == '"');
  if (quote) --end;
  if (end > FRunStart) Skipped(FRunStart, end);
  if (quote) Add(length, 1, dkUnclosed, "The string that begins here is not closed; it is skipped");
  FRunStart = 0;
}

// What is pending when `piece` arrives: a run that it may extend or end, a
// number whose glued name it is, the end marker. Returns whether the piece
// is still to be read.
bool TDiagnoser::Pending(const TExprNode& piece, int32_t start, int32_t end) {
  if (FDone) return false;
  if (FNumberBeforeName > 0) {
    const int32_t number = FNumberBeforeName;
    FNumberBeforeName = 0;
    if (piece.Kind == nkIden) {
      NumberAndName(number, start, end);
      return false;
    }
    // An operator word glued to a number is read as that operator, as Parse
    // reads it: «5and 3» is «5 and 3», «12End x» ends after 12.
    LexNumber(number, start, FNumberFloat);
  }
  if (FEnded) {
    if (piece.Kind != nkComment) AfterEnd(start);
    return false;
  }
  if (piece.Kind == nkNone) {
    Run(start, end);
    return false;
  }
  if (FRunStart > 0) EndRun();
  return true;
}

// One token or run from the reader; `unclosed` tells of a string token
// whether it runs to the end of the text.
[[gnu::always_inline]] inline void TDiagnoser::Piece(const TExprNode& piece, bool unclosed) {
  const int32_t start = piece.Pos;
  const int32_t end = piece.Pos + piece.Len;
  // Mostly nothing is pending (FDone comes only after FEnded).
  if ((FRunStart | FNumberBeforeName | static_cast<int32_t>(FEnded)) != 0 &&
      !Pending(piece, start, end))
    return;
  const std::string_view text = FText;
  switch (piece.Kind) {
    case nkIden:
      AddToken(TTokenKind::kName, otNop, start, piece.Len);
      break;
    case nkOper:
      AddToken(TTokenKind::kOper, piece.Oper, start, piece.Len);
      FEnded = piece.Oper == otEnd;
      break;
    case nkNone:
      FRunStart = start;
      FRunEnd = end;
      break;
    case nkData:
      if (piece.DataType == dtString) {
        if (unclosed) Add(start, 1, dkUnclosed, "The string that begins here is not closed");
        AddToken(TTokenKind::kValue, otNop, start, piece.Len);
      } else if (IdentStartChars[ByteAt(text, end)] || IsWideChar(text, end)) {
        FNumberBeforeName = start;  // a name or an operator word comes next
        FNumberFloat = piece.DataType == dtFloat;
      } else {
        LexNumber(start, end, piece.DataType == dtFloat);
      }
      break;
    default: {  // a comment
      const uint8_t c = ByteAt(text, start);
      const bool block = c == '/' && ByteAt(text, start + 1) == '*';
      if (block &&
          !(piece.Len >= 4 && ByteAt(text, end - 2) == '*' && ByteAt(text, end - 1) == '/'))
        Add(start, 2, dkUnclosed, "The comment \"/*\" is not closed; it runs to the end");
      else if (c == '{' && ByteAt(text, end - 1) != '}')
        Add(start, 1, dkUnclosed, "The comment \"{\" is not closed; it runs to the end");
      break;
    }
  }
}

// A number ends where the scanner stops, which is not always where the
// writer meant it to: a name that follows at once belongs to no number. The
// name is taken into the finding and the value, so that the structural pass
// does not report it again as a second value.
void TDiagnoser::NumberAndName(int32_t start, int32_t nameStart, int32_t end) {
  const uint8_t next = ByteAt(FText, nameStart);
  std::string message = Quote(start, end - start) + " reads as the number " +
                        Quote(start, nameStart - start) + " followed by the name " +
                        Quote(nameStart, end - nameStart);
  if (next == 'E')
    message += " (the exponent mark is a lower-case e)";
  else if (ByteAt(FText, nameStart - 1) == '$')
    message += " (a hexadecimal number takes only the digits 0 to 9)";
  Add(start, end - start, dkNumberShape, std::move(message));
  AddToken(TTokenKind::kValue, otNop, start, end - start);
}

// A number with no name after it: a plus sign after the exponent mark is an
// operator, and the literal may not read as a value.
void TDiagnoser::LexNumber(int32_t start, int32_t pos, bool isFloat) {
  const std::string_view text = FText;
  const std::string_view spelled =
      text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(pos - start));
  const uint8_t next = ByteAt(text, pos);
  AddToken(TTokenKind::kValue, otNop, start, pos - start);
  if (isFloat && spelled.back() == 'e' && next == '+' && IsDigit(ByteAt(text, pos + 1))) {
    int32_t end = pos + 1;
    while (IsDigit(ByteAt(text, end)))
      ++end;
    Add(start, end - start, dkNumberShape,
        Quote(start, end - start) + " reads as " + Quote(start, pos - start) + " + " +
            Quote(pos + 1, end - pos - 1) + ": the exponent takes no plus sign, and " +
            Quote(start, pos - start) + " gives 0");
    return;
  }
  switch (ReadLiteral(spelled, isFloat)) {
    case TRealText::Value:
      break;
    case TRealText::Malformed: {
      const bool empty = !isFloat && spelled.size() <= 9;
      Add(start, pos - start, dkNumberShape,
          Quote(start, pos - start) + " does not read as a number; it gives " +
              (empty ? "an empty value" : "0"));
      break;
    }
    case TRealText::Overflow:
      Add(start, pos - start, dkNumberShape,
          Quote(start, pos - start) +
              " is beyond the range of numbers; it raises \"Floating point overflow\"");
      break;
  }
}

// The operand-or-operator walk. `due` is true where an operand is due: at the
// start, after an operator and after an open bracket.
void TDiagnoser::CheckStructure() {
  std::vector<TBracket> open;
  bool due = true;
  const TToken* prev = nullptr;  // the token before, nullptr at the start
  const auto missingOperator = [&](const TToken& token) {
    Add(token.Pos, token.Len, dkMissingOperator,
        "Expected an operator before " + Quote(token) +
            "; the values on either side are not joined");
  };
  const size_t count = FTokens.size();
  for (size_t i = 0; i < count; ++i) {
    const TToken& token = FTokens[i];
    if (token.Kind != TTokenKind::kOper) {
      if (!due) missingOperator(token);
      due = false;
      prev = &token;
      if (token.Kind != TTokenKind::kName) continue;
      // Names glued with "::" are one name; a name before "(" or "[" is a
      // call or an index access.
      while (i + 1 < count && FTokens[i + 1].Kind == TTokenKind::kOper &&
             FTokens[i + 1].Oper == otPrefix) {
        const TToken& glue = FTokens[i + 1];
        if (i + 2 >= count || FTokens[i + 2].Kind != TTokenKind::kName) {
          Add(glue.Pos, glue.Len, dkMissingOperand, "\"::\" joins two names; no name follows it");
          prev = &glue;
          ++i;
          break;
        }
        i += 2;
        prev = &FTokens[i];
      }
      if (prev->Kind != TTokenKind::kName || i + 1 >= count) continue;
      const TToken& next = FTokens[i + 1];
      if (next.Kind == TTokenKind::kOper && (next.Oper == otLeft || next.Oper == otVarLeft)) {
        open.push_back({next.Oper == otLeft ? otFunLeft : otGetArray, static_cast<int32_t>(i + 1)});
        due = true;
        prev = &next;
        ++i;
      }
      continue;
    }

    const TExprOperType op = token.Oper;
    if (op == otEnd) break;
    if (op == otLeft || op == otVarLeft) {
      if (!due) missingOperator(token);
      open.push_back({op, static_cast<int32_t>(i)});
      due = true;
    } else if (op == otRight || op == otVarRight) {
      if (due && prev != nullptr && !IsOpenToken(*prev)) {
        Add(token.Pos, token.Len, dkMissingOperand,
            "Expected an operand before " + Quote(token) + "; " + Quote(*prev) + " is dropped");
      }
      CheckClose(i, open);
      due = false;
    } else if (IsPrefixClassOper(op)) {
      // An operator that may also stand between two operands ("+", "-")
      // is prefix or binary by place; the other prefix operators ("!",
      // "not", "isnull") take no operand before them.
      if (!due && !IsNeedLeftOper(op)) missingOperator(token);
      due = true;
    } else if (op == otPrefix) {
      Add(token.Pos, token.Len, dkMissingOperand, "\"::\" stands only between two names");
      due = true;
    } else {
      if (due) {
        std::string message = "Expected an operand before " + Quote(token);
        if (prev == nullptr)
          message += "; it is dropped";
        else if (!IsOpenToken(*prev) && !CanFollowOper(prev->Oper, op))
          message += "; " + Quote(*prev) + " is dropped";
        else if (op == otNext)
          message += "; the empty item is dropped";
        if (prev != nullptr) message += IntentHint(*prev, token);
        Add(token.Pos, token.Len, dkMissingOperand, std::move(message));
      }
      due = true;
    }
    prev = &token;
  }
  if (due && prev != nullptr && prev->Kind == TTokenKind::kOper && !IsOpenToken(*prev)) {
    Add(prev->Pos, prev->Len, dkMissingOperand,
        "Expected an operand after " + Quote(*prev) + "; it is dropped");
  }
  for (const TBracket& bracket : open) {
    const TToken& token = FTokens[static_cast<size_t>(bracket.Token)];
    Add(token.Pos, token.Len, dkUnmatchedBracket, Quote(token) + " is not closed");
  }
}

// What an operator of another language, read here as two operators of which
// the second lacks its operand, is spelled in this one: "**", "===", "!==".
std::string TDiagnoser::IntentHint(const TToken& prev, const TToken& token) const {
  if (prev.Kind != TTokenKind::kOper || prev.Pos + prev.Len != token.Pos) return {};
  if (prev.Oper == otMul && token.Oper == otMul) return " (" + std::string(kNoPower) + ")";
  const std::string_view before = TextSpan(FText, prev.Pos, prev.Len);
  if (token.Oper == otEqual && (before == "=" || before == "==" || before == "!="))
    return " (a comparison is one operator: \"=\" or \"==\" is equal, \"<>\" or \"!=\" is not "
           "equal)";
  return {};
}

// A closing bracket reduces everything down to the nearest bracket it
// matches; brackets of the other shape on the way are closed by it too.
void TDiagnoser::CheckClose(size_t at, std::vector<TBracket>& open) {
  const TToken& token = FTokens[at];
  const bool round = token.Oper == otRight;
  const auto matches = [round](TExprOperType oper) {
    return round ? oper == otLeft || oper == otFunLeft : oper == otVarLeft || oper == otGetArray;
  };
  if (open.empty()) {
    Add(token.Pos, token.Len, dkUnmatchedBracket,
        Quote(token) + " has no matching " + (round ? "\"(\"" : "\"[\"") + "; it is ignored");
    return;
  }
  if (!matches(open.back().Oper)) {
    Add(token.Pos, token.Len, dkUnmatchedBracket,
        Quote(token) + " does not match " + Quote(FTokens[static_cast<size_t>(open.back().Token)]));
  }
  while (!open.empty()) {
    const TExprOperType oper = open.back().Oper;
    open.pop_back();
    if (matches(oper)) break;
  }
}

// By node: the first byte and one past the last byte of the text of the
// node and the nodes under it, its own span where it has a place. `reached`
// lists every node after its parent, so one pass from its end gathers each
// node's children before the node; a chain too long for the array (only a
// hand-made array has one) is cut as the walk that made `reached` cut it.
struct TExtent {
  int32_t First, Last;
};

std::vector<TExtent> Extents(const TExprNodes& nodes, const std::vector<int32_t>& reached) {
  constexpr TExtent kNoText{std::numeric_limits<int32_t>::max(), 0};
  std::vector<TExtent> extents(nodes.size(), kNoText);
  for (auto at = reached.rbegin(); at != reached.rend(); ++at) {
    const TExprNode& node = nodes[static_cast<size_t>(*at)];
    TExtent extent = node.Pos > 0 ? TExtent{node.Pos, node.Pos + node.Len} : kNoText;
    for (int32_t child = node.Left, left = static_cast<int32_t>(nodes.size());
         IsChild(nodes, child) && left > 0;
         child = nodes[static_cast<size_t>(child)].Right, --left) {
      const TExtent& under = extents[static_cast<size_t>(child)];
      extent.First = std::min(extent.First, under.First);
      extent.Last = std::max(extent.Last, under.Last);
    }
    extents[static_cast<size_t>(*at)] = extent;
  }
  return extents;
}

// Calls, names read and assignment targets in the tree that Parse built.
void TDiagnoser::CheckNames() {
  const TExprNodes& nodes = FEngine.Nodes();
  if (nodes.size() < 2) return;
  // The walk keeps its own stack and visits each node once, so any array,
  // however deep or however linked, is walked in linear time.
  std::vector<int32_t> reached;
  std::vector<bool> seen(nodes.size(), false);
  std::vector<int32_t> stack;
  const int32_t start = StartNode(nodes);
  if (start >= 0 && static_cast<size_t>(start) < nodes.size()) stack.push_back(start);
  while (!stack.empty()) {
    const int32_t index = stack.back();
    stack.pop_back();
    if (seen[static_cast<size_t>(index)]) continue;
    seen[static_cast<size_t>(index)] = true;
    reached.push_back(index);
    for (int32_t child = nodes[static_cast<size_t>(index)].Left,
                 left = static_cast<int32_t>(nodes.size());
         IsChild(nodes, child) && left > 0; child = nodes[static_cast<size_t>(child)].Right, --left)
      stack.push_back(child);
  }

  // The names the text assigns, and the nodes that are assigned to.
  std::unordered_set<std::string> assigned;
  std::vector<bool> target(nodes.size(), false);
  std::vector<TExtent> extents;  // made when first needed
  for (const int32_t index : reached) {
    const TExprNode& node = nodes[static_cast<size_t>(index)];
    if (node.Kind != nkOper || node.Oper != otAssign || !IsChild(nodes, node.Left)) continue;
    const TExprNode& lhs = nodes[static_cast<size_t>(node.Left)];
    if (lhs.Kind == nkData && lhs.DataType == dtVar) {
      target[static_cast<size_t>(node.Left)] = true;  // named, not read
      const NormalName name(NodeSpelling(FText, lhs));
      if (!name.Empty()) assigned.emplace(name.View());
    } else if (!lhs.Text.empty()) {
      const NormalName name(lhs.Text);
      if (name.Empty())
        Add(lhs.Pos, lhs.Len, dkAssignTarget,
            "The left side of \":=\" names no variable; nothing is assigned");
      else
        assigned.emplace(name.View());
    } else {
      // The target's value names the variable; the finding covers the text
      // of the nodes under it.
      if (extents.empty()) extents = Extents(nodes, reached);
      const TExtent& under = extents[static_cast<size_t>(node.Left)];
      const int32_t first = std::min(lhs.Pos, under.First);
      const int32_t last = std::max(lhs.Pos + lhs.Len, under.Last);
      const bool chained = lhs.Kind == nkOper && lhs.Oper == otAssign;
      Add(first, last - first, dkAssignTarget,
          chained ? "The left side of \":=\" is itself an assignment (\":=\" groups to the left); "
                    "the variable its value names is assigned, which is seldom meant"
                  : "The left side of \":=\" is no name; the variable its value names is "
                    "assigned");
    }
  }

  const auto known = [&](std::string_view spelling) {
    const NormalName name(spelling);
    if (name.Empty()) return false;
    const std::string key(name.View());
    return FVars.HasKey(name.View()) || assigned.count(key) > 0 || FBound.count(key) > 0 ||
           FEngine.IsFunction(spelling);
  };
  for (const int32_t index : reached) {
    const TExprNode& node = nodes[static_cast<size_t>(index)];
    const std::string_view name = NodeSpelling(FText, node);
    if (node.Kind == nkOper && node.Oper == otFunLeft) {
      if (!FEngine.IsFunction(name))
        Add(node.Pos, node.Len, dkNotAFunction,
            Quote(node.Pos, node.Len) + " is no function; the call gives an empty value");
    } else if (((node.Kind == nkData && node.DataType == dtVar) ||
                (node.Kind == nkOper && node.Oper == otGetArray)) &&
               !target[static_cast<size_t>(index)] && !known(name)) {
      Add(node.Pos, node.Len, dkUnknownName,
          Quote(node.Pos, node.Len) + " is neither a variable nor a function; it reads as empty");
    }
  }
}

}  // namespace

std::string_view DiagnosticKindName(TDiagnosticKind kind) noexcept {
  return kind <= dkAfterEnd ? kKindNames[kind] : std::string_view();
}

namespace {

std::string FirstFindingMessage(const std::vector<TDiagnostic>& findings) {
  if (findings.empty()) return "The text does not read as written";
  std::string message = findings.front().Message;
  if (findings.size() > 1)
    message += " (and " + std::to_string(findings.size() - 1) + " more " +
               (findings.size() == 2 ? "finding)" : "findings)");
  return message;
}

}  // namespace

EExprTextError::EExprTextError(std::vector<TDiagnostic> findings)
    : Exception(FirstFindingMessage(findings)), FFindings(std::move(findings)) {
  if (!FFindings.empty()) SetPlace(FFindings.front().Position, FFindings.front().Length);
}

std::vector<TDiagnostic> TExprParser::Diagnose() const {
  return TDiagnoser(*this, Vars(), {}).Run();
}

std::vector<TDiagnostic> TExprParser::Diagnose(std::span<const std::string_view> bound) const {
  return TDiagnoser(*this, Vars(), bound).Run();
}

int32_t TExprParser::ParseStrict(std::span<const std::string_view> bound) {
  const int32_t count = Parse();
  std::vector<TDiagnostic> findings = Diagnose(bound);
  if (!findings.empty()) throw EExprTextError(std::move(findings));
  return count;
}

}  // namespace expr
