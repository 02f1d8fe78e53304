// TTokenReader::Read: one token of the source text per call. The body is a
// template in a header of its own so that Diagnose, which reads every token
// through it, has it inlined into its loop; the tree builder calls the
// out-of-line Read of read_token.cpp. Not installed.
//
// Slot 0 receives the token; it is in its initial state (Pos 0) when a call
// begins, so Pos > 0 tells that a token was read during this call. Bytes of no
// class collect into a run that is handed back as an nkNone node: in slot 1
// when a token ends it, in slot 0 when white space does.
//
// A token counts, and so ends the call, when its last byte is not white space.
// A token that does not count (a line comment ending in CR, say) is replaced in
// slot 0 by the next token, which writes only its own fields over it.
#pragma once

#include "engine/char_classes.h"
#include "engine/scanners.h"
#include "engine/token_reader.h"

namespace expr {

namespace token_reader_detail {

// Reports the pending run [run, start) in `slot` as an nkNone node.
inline void SetRun(TExprNode& slot, std::string_view text, int32_t run, int32_t start) {
  slot.Kind = nkNone;
  slot.Pos = run;
  slot.Len = start - run;
  slot.Text.assign(text.substr(static_cast<size_t>(run) - 1, static_cast<size_t>(start - run)));
}

}  // namespace token_reader_detail

// The notes are written only where kNotes is set, so the reading that the
// tree builder asks for has no step more than before.
template <bool kNotes>
[[gnu::always_inline]] inline int32_t TTokenReader::ReadWith(std::string_view text,
                                                             int32_t& position,
                                                             TExprNode (&slots)[2],
                                                             TNotes* notes) const {
  // A local copy: stores into the slots cannot alias it.
  int32_t pos = position;
  const int32_t len = TextLength(text);
  const int32_t limit = len > 0 ? len + 1 : 0;
  TExprNode& token = slots[0];
  int32_t count = 0;
  int32_t run = 0;  // start of the pending run of unrecognised bytes; 0: none
  // The kind last written to slot 0, kept apart so that the end does not read
  // back the byte just stored.
  uint8_t tokenKind = nkNone;

  while (pos <= limit) {
    const int32_t start = pos;
    const uint8_t c = ByteAt(text, pos);
    uint8_t kind = kByteKinds[c];
    bool read = true;  // a scanner read a token into slot 0
    bool isFloat = false;
    TExprOperType op = otNop;
    const auto setToken = [&](uint8_t nodeKind) {
      token.Kind = nodeKind;
      tokenKind = nodeKind;
      token.Pos = start;
      token.Len = pos - start;
    };

    switch (kind) {
      case bkString:
        if constexpr (kNotes) {
          bool closed = true;
          read = ScanString(text, pos, token.Text, &closed);
          notes->Unclosed = read && !closed;
        } else {
          read = ScanString(text, pos, token.Text);
        }
        if (read) {
          setToken(nkData);
          token.DataType = dtString;
        }
        break;
      case bkComment:
        read = ScanComment(text, pos);
        if (read) {
          setToken(nkComment);
          token.DataType = dtString;
        }
        break;
      case bkIdent:
        ScanIdent(text, pos);
        setToken(nkIden);
        token.DataType = dtString;
        break;
      case bkWide:
        // A lead byte without its trail byte is an unrecognised byte.
        read = ScanWideIdent(text, pos);
        if (read) {
          setToken(nkIden);
          token.DataType = dtString;
        }
        break;
      case bkNumber:
        ScanNumber(text, pos, isFloat);
        setToken(nkData);
        token.DataType = NumberType(isFloat, pos - start);
        break;
      case bkTwoCharOper:
        read = ScanTwoCharOper(text, pos, op);
        if (read) {
          setToken(nkOper);
          token.Oper = op;
        }
        break;
      default:
        read = false;
        break;
    }
    if (!read) {
      kind = kFallbackKinds[c];
      if (kind == bkOper || kind == bkBracket) {
        ++pos;
        setToken(nkOper);
        token.Oper = SingleCharOpers[c];
      } else if (kind == bkBlank) {
        ++pos;
        // White space reports a pending run in slot 0, which is then empty:
        // a token in slot 0 would have ended the call at the run's first byte.
        if (run > 0) {
          token_reader_detail::SetRun(token, text, run, start);
          tokenKind = nkNone;
          count = 1;
          break;
        }
        // Later blanks change nothing: no run is pending, and a token that
        // did not count still does not while the byte before is white space.
        while (pos <= len && BlankChars[ByteAt(text, pos)])
          ++pos;
        continue;
      } else {
        // An unrecognised byte. It counts an uncounted token in slot 0 (the
        // byte before the position is this byte, never white space) and is
        // dropped with its run; otherwise it starts or extends the run.
        ++pos;
        if (token.Pos > 0) {
          if constexpr (kNotes) {
            if (start <= len) {
              notes->RunPos = start;
              notes->RunEnd = pos;
            }
          }
          count = 1;
          break;
        }
        if (run == 0) run = start;
        while (pos <= limit && kByteKinds[ByteAt(text, pos)] == bkOther)
          ++pos;
        continue;
      }
    }

    // A token is in slot 0; the run before it goes into slot 1.
    if (run > 0) {
      token_reader_detail::SetRun(slots[1], text, run, start);
      run = 0;
      ++count;
    }
    // Written without a branch: which way it goes varies from token to token.
    // The token's last byte, pos - 1, lies in the text: no scanner reads a
    // token at the 0 past its end.
    count +=
        static_cast<int32_t>(!BlankChars[static_cast<uint8_t>(text[static_cast<size_t>(pos) - 2])]);
    if (count > 0) break;
  }

  if constexpr (kNotes) {
    // A run still pending reaches the end of the text: nothing came to end it.
    if (count == 0 && run > 0 && run <= len) {
      notes->RunPos = run;
      notes->RunEnd = len + 1;
    }
  }
  position = pos;

  // An identifier always carries dtString, so its kind alone tells.
  if (count > 0 && tokenKind == nkIden) {
    const std::string_view word =
        text.substr(static_cast<size_t>(token.Pos) - 1, static_cast<size_t>(token.Len));
    TExprOperType op = otNop;
    if (OperatorWord(word, op)) {
      token.Kind = nkOper;
      token.DataType = dtNone;
      token.Oper = op;
    }
  }
  return count;
}

[[gnu::always_inline]] inline int32_t TTokenReader::Read(std::string_view text, int32_t& pos,
                                                         TExprNode (&tokens)[2],
                                                         TNotes& notes) const {
  notes = TNotes{};
  return ReadWith<true>(text, pos, tokens, &notes);
}

}  // namespace expr
