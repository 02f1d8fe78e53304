#include "tools/csv_table.h"

#include <cerrno>

namespace expr {

bool TCsvReader::Fill() {
  if (FIn == nullptr) return false;
  FAt = 0;
  FEnd = std::fread(FBuffer, 1, sizeof FBuffer, FIn);
  FConsumed += static_cast<int64_t>(FEnd);
  if (FEnd == 0 && std::ferror(FIn)) FReadError = errno;
  return FEnd > 0;
}

std::string& TCsvReader::NewField() {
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
          if (Peek() != '"') break;
          Get();
        }
        field += static_cast<char>(c);
      }
      c = Get();
    }
    // Plain text, or whatever follows a closing quote, up to the next comma
    // or line break; runs of it are copied straight from the buffer.
    for (;;) {
      if (c == EOF || c == ',' || c == '\n') break;
      if (c == '\r' && Peek() == '\n') {
        Get();
        if (first) FCrLf = true;
        return true;
      }
      field += static_cast<char>(c);
      size_t run = FAt;
      while (run < FEnd && FBuffer[run] != ',' && FBuffer[run] != '\n' && FBuffer[run] != '\r' &&
             FBuffer[run] != '"')
        ++run;
      field.append(FBuffer + FAt, run - FAt);
      FAt = run;
      c = Get();
    }
    if (c != ',') return true;
    c = Get();
    if (c == EOF || c == '\n' || (c == '\r' && Peek() == '\n')) {
      // A comma at the end of the record: one more, empty field.
      NewField();
      if (c == '\r') {
        Get();
        if (first) FCrLf = true;
      }
      return true;
    }
  }
}

void AppendCsvField(std::string& out, std::string_view field) {
  bool plain = true;
  for (const char c : field)
    plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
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

}  // namespace expr
