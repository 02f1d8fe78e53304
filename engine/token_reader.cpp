// TExprParser::ReadToken: one token of the source text per call.
//
// Slot 0 receives the token; it is in its initial state (Pos 0) when a call
// begins, so Pos > 0 tells that a token was read during this call. Bytes of no
// class collect into a run that is handed back as an nkNone node: in slot 1
// when a token ends it, in slot 0 when white space does.
//
// A token counts, and so ends the call, when its last byte is not white space.
// A token that does not count (a line comment ending in CR, say) is replaced in
// slot 0 by the next token, which writes only its own fields over it.
#include <array>

#include "engine/char_classes.h"
#include "engine/expr_parser.h"
#include "engine/scanners.h"

namespace expr {

namespace {

// The first class that claims a byte, in the order the reader tries them.
enum TCharKind : uint8_t {
  ckOther,
  ckString,
  ckComment,
  ckIdent,
  ckWide,
  ckNumber,
  ckTwoCharOper,
  ckOper,
  ckBracket,
  ckBlank
};

constexpr std::array<uint8_t, 256> MakeCharKinds() {
  std::array<uint8_t, 256> kinds{};
  for (size_t c = 0; c < 256; ++c) {
    if (StringStartChars[c])
      kinds[c] = ckString;
    else if (CommentStartChars[c])
      kinds[c] = ckComment;
    else if (IdentStartChars[c])
      kinds[c] = ckIdent;
    else if (WideLeadChars[c])
      kinds[c] = ckWide;
    else if (NumberStartChars[c])
      kinds[c] = ckNumber;
    else if (TwoCharOperStartChars[c])
      kinds[c] = ckTwoCharOper;
    else if (OperChars[c])
      kinds[c] = ckOper;
    else if (BracketChars[c])
      kinds[c] = ckBracket;
    else if (BlankChars[c])
      kinds[c] = ckBlank;
  }
  return kinds;
}

constexpr std::array<uint8_t, 256> kCharKinds = MakeCharKinds();

// The operator of each byte of OperChars and BracketChars.
constexpr std::array<TExprOperType, 256> MakeSingleOpers() {
  std::array<TExprOperType, 256> opers{};
  opers['+'] = otAdd;
  opers['-'] = otSub;
  opers['*'] = otMul;
  opers['/'] = otFloatDiv;
  opers['\\'] = otDiv;
  opers['%'] = otMod;
  opers['!'] = otNot;
  opers['?'] = otIfThen;
  opers['='] = otEqual;
  opers['<'] = otLess;
  opers['>'] = otGreat;
  opers[':'] = otFix;
  opers['('] = otLeft;
  opers[')'] = otRight;
  opers[','] = otNext;
  opers[';'] = otEnd;
  opers['['] = otVarLeft;
  opers[']'] = otVarRight;
  return opers;
}

constexpr std::array<TExprOperType, 256> kSingleOpers = MakeSingleOpers();

// A scanner that fails leaves its byte to the later entries: the oper, bracket
// and blank classes, or else the byte is unrecognised.
constexpr uint8_t FallbackKind(uint8_t c) {
  if (OperChars[c]) return ckOper;
  if (BracketChars[c]) return ckBracket;
  if (BlankChars[c]) return ckBlank;
  return ckOther;
}

inline void SetToken(TExprNode& node, uint8_t kind, int32_t start, int32_t pos) {
  node.Kind = kind;
  node.Pos = start;
  node.Len = pos - start;
}

}  // namespace

int32_t TExprParser::ReadToken(std::string_view text, int32_t& pos, TExprNode (&slots)[2]) const {
  const int32_t len = TextLength(text);
  const int32_t limit = len > 0 ? len + 1 : 0;
  TExprNode& token = slots[0];
  int32_t count = 0;
  int32_t run = 0;  // start of the pending run of unrecognised bytes; 0: none

  while (pos <= limit) {
    const int32_t start = pos;
    const uint8_t c = ByteAt(text, pos);
    uint8_t kind = kCharKinds[c];
    bool isFloat = false;
    TExprOperType op = otNop;

    switch (kind) {
      case ckString:
        if (ScanString(text, pos, token.Text)) {
          SetToken(token, nkData, start, pos);
          token.DataType = dtString;
        } else {
          kind = FallbackKind(c);
        }
        break;
      case ckComment:
        if (ScanComment(text, pos)) {
          SetToken(token, nkComment, start, pos);
          token.DataType = dtString;
        } else {
          kind = FallbackKind(c);
        }
        break;
      case ckIdent:
        ScanIdent(text, pos);
        SetToken(token, nkIden, start, pos);
        token.DataType = dtString;
        break;
      case ckWide:
        ScanWideIdent(text, pos);
        SetToken(token, nkIden, start, pos);
        token.DataType = dtString;
        break;
      case ckNumber:
        ScanNumber(text, pos, isFloat);
        SetToken(token, nkData, start, pos);
        // The length counts '$' and '#': "$123456789" is a 64-bit number.
        token.DataType = isFloat ? dtFloat : (pos - start > 9 ? dtInt64 : dtInt);
        break;
      case ckTwoCharOper:
        if (ScanTwoCharOper(text, pos, op)) {
          SetToken(token, nkOper, start, pos);
          token.Oper = op;
        } else {
          kind = FallbackKind(c);
        }
        break;
      default:
        break;
    }

    // Entries that cannot fail, reached directly or after a failed scanner.
    switch (kind) {
      case ckOper:
      case ckBracket:
        ++pos;
        SetToken(token, nkOper, start, pos);
        token.Oper = kSingleOpers[c];
        break;
      case ckBlank:
        ++pos;
        break;
      case ckOther:
        if (run == 0) run = start;
        ++pos;
        break;
      default:
        break;
    }

    if (kind != ckOther && run > 0) {
      // A token puts the run before it into slot 1; white space reports it in
      // slot 0, which is then still empty.
      TExprNode& slot = kind == ckBlank ? slots[0] : slots[1];
      slot.Kind = nkNone;
      slot.Pos = run;
      slot.Len = start - run;
      slot.Text.assign(text.substr(static_cast<size_t>(run) - 1, static_cast<size_t>(start - run)));
      run = 0;
      ++count;
    }
    if (pos > 1 && token.Pos > 0 && !BlankChars[ByteAt(text, pos - 1)]) ++count;
    if (count > 0) break;
  }

  if (count > 0 && token.Kind == nkIden && token.DataType == dtString) {
    int32_t code = 0;
    const std::string_view word =
        text.substr(static_cast<size_t>(token.Pos) - 1, static_cast<size_t>(token.Len));
    if (FindIden(word, code) == wkOper && code >= 1 && code <= otEnd) {
      token.Kind = nkOper;
      token.DataType = dtNone;
      token.Oper = static_cast<TExprOperType>(code);
    }
  }
  return count;
}

}  // namespace expr
