/*
 * Reads and writes delimited records through a fixed 64 KiB buffer refilled from a stdio stream.
 * Get and Peek pull bytes through Fill, Next splits one record into field strings reused across
 * records, and AppendCsvField quotes a field only when it must. GuessDelimiter reads the first
 * line through Ahead, before any record is read.
 */
#include "tools/csv_table.h"

#include <cerrno>
#include <string_view>

namespace expr {

bool TCsvReader::Fill() {
  if (FIn == nullptr) return false;
  FAt = 0;
  FEnd = std::fread(FBuffer, 1, sizeof FBuffer, FIn);
  FConsumed += static_cast<int64_t>(FEnd);
  // A read of zero bytes is the end of the input or an error; errno is kept only for an error, and
  // Next sees EOF either way.
  if (FEnd == 0 && std::ferror(FIn)) FReadError = errno;
  return FEnd > 0;
}

std::string_view TCsvReader::Ahead() {
  // The buffer is refilled only once everything in it is used, so before the first Next this is
  // the first buffer-full of input.
  if (FAt == FEnd) Fill();
  return {FBuffer + FAt, FEnd - FAt};
}

std::string& TCsvReader::NewField() {
  // A new string is appended only when this record has more fields than any before it.
  if (FCount == FFields.size()) FFields.emplace_back();
  std::string& field = FFields[FCount++];
  field.clear();
  return field;
}

bool TCsvReader::Next() {
  FCount = 0;
  FUnclosed = false;
  int c = Get();
  if (c == EOF) return false;
  // Only the header, the first record, decides LineBreak.
  const bool first = FRecord++ == 0;
  if (c == '\r' && Peek() == '\n') {
    Get();
    if (first) FCrLf = true;
    return true;
  }
  if (c == '\n') return true;
  for (;;) {
    std::string& field = NewField();
    if (c == '"') {
      for (;;) {
        c = Get();
        if (c == EOF) {
          FUnclosed = true;
          return true;
        }
        if (c == '"') {
          // A quote followed by another quote is one literal quote; any other quote closes the
          // field.
          if (Peek() != '"') break;
          Get();
        }
        field += static_cast<char>(c);
      }
      c = Get();
    }
    // Plain text, or whatever follows a closing quote, up to the next
    // delimiter or line break; runs of it are copied straight from the buffer.
    const char delimiter = FDelimiter;
    for (;;) {
      if (c == EOF || c == static_cast<unsigned char>(delimiter) || c == '\n') break;
      if (c == '\r' && Peek() == '\n') {
        Get();
        if (first) FCrLf = true;
        return true;
      }
      field += static_cast<char>(c);
      // Bytes up to the next delimiter, LF, CR or quote are appended in one run; the byte that
      // stops the run is left to the loop, which checks a CR for CRLF.
      size_t run = FAt;
      while (run < FEnd && FBuffer[run] != delimiter && FBuffer[run] != '\n' &&
             FBuffer[run] != '\r' && FBuffer[run] != '"')
        ++run;
      field.append(FBuffer + FAt, run - FAt);
      FAt = run;
      c = Get();
    }
    // The field ended at a line break or the end of the input, not at a delimiter.
    if (c != static_cast<unsigned char>(delimiter)) return true;
    c = Get();
    // "a,b," gives three fields, the last empty; otherwise `c` holds the next field's first byte.
    if (c == EOF || c == '\n' || (c == '\r' && Peek() == '\n')) {
      // A delimiter at the end of the record: one more, empty field.
      NewField();
      if (c == '\r') {
        Get();
        if (first) FCrLf = true;
      }
      return true;
    }
  }
}

void AppendCsvField(std::string& out, std::string_view field, char delimiter) {
  bool plain = true;
  for (const char c : field)
    plain = plain && c != delimiter && c != '"' && c != '\r' && c != '\n';
  if (plain) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

char GuessDelimiter(std::string_view text, size_t& tabs, size_t& semicolons) noexcept {
  size_t commas = 0;
  tabs = 0;
  semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;  // a doubled quote leaves and enters again
    } else if (!quoted) {
      if (c == '\n') break;
      commas += c == ',' ? 1 : 0;
      tabs += c == '\t' ? 1 : 0;
      semicolons += c == ';' ? 1 : 0;
    }
  }
  // Any comma outside quotes wins; "a;b;c\td" gives ';', two semicolons against one tab.
  if (commas > 0 || (tabs == 0 && semicolons == 0)) return ',';
  return tabs >= semicolons ? '\t' : ';';
}

}  // namespace expr
