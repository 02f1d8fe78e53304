// CSV tables as RFC 4180 writes them: records end in CRLF (a bare LF is taken
// too), fields are separated by commas, and a field that holds a comma, a
// quote or a line break stands in double quotes, with each quote in it
// doubled. The reader is lenient where the RFC is silent: text after a closing
// quote is kept as written, a quote inside an unquoted field is an ordinary
// character, and a bare CR is part of its field. Another separator (a tab, a
// semicolon) takes the comma's place everywhere, in the reader and the writer
// alike; GuessDelimiter picks one from a table's first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace expr {

class TCsvReader {
 public:
  explicit TCsvReader(std::FILE* in, char delimiter = ',') : FIn(in), FDelimiter(delimiter) {}
  TCsvReader(const TCsvReader&) = delete;
  TCsvReader& operator=(const TCsvReader&) = delete;

  // Reads the next record; false at the end of the input. A blank line is a
  // record of no fields.
  bool Next();

  // The separator between fields (a comma unless told otherwise); set it
  // before the first record is read.
  char Delimiter() const noexcept { return FDelimiter; }
  void SetDelimiter(char delimiter) noexcept { FDelimiter = delimiter; }
  // The input not read yet, as far as it is buffered: before the first Next,
  // the start of the table (up to 64 KiB), read in if need be.
  std::string_view Ahead();

  // The fields of the record last read: the first FieldCount() of Fields()
  // (the vector keeps its strings from record to record).
  const std::vector<std::string>& Fields() const noexcept { return FFields; }
  size_t FieldCount() const noexcept { return FCount; }
  // The record's last quoted field ran to the end of the input unclosed.
  bool Unclosed() const noexcept { return FUnclosed; }
  // The record's number, from 1 for the first.
  int64_t Record() const noexcept { return FRecord; }
  // How the first record ended: "\r\n" or "\n" (also for a table of one
  // record without a line break).
  std::string_view LineBreak() const noexcept { return FCrLf ? "\r\n" : "\n"; }
  // Bytes consumed so far.
  int64_t BytesRead() const noexcept { return FConsumed - (FEnd - FAt); }
  // The errno of a failed read (the input then ends there); 0 when none.
  int ReadError() const noexcept { return FReadError; }

 private:
  int Peek() { return FAt < FEnd || Fill() ? static_cast<unsigned char>(FBuffer[FAt]) : EOF; }
  int Get() { return FAt < FEnd || Fill() ? static_cast<unsigned char>(FBuffer[FAt++]) : EOF; }
  bool Fill();
  std::string& NewField();

  std::FILE* FIn;
  char FDelimiter;
  char FBuffer[1 << 16];
  size_t FAt = 0;
  size_t FEnd = 0;
  int64_t FConsumed = 0;  // bytes taken into the buffer so far
  std::vector<std::string> FFields;
  size_t FCount = 0;
  int64_t FRecord = 0;
  bool FUnclosed = false;
  bool FCrLf = false;
  int FReadError = 0;
};

// Appends `field` to `out`, in double quotes when it holds the delimiter, a
// quote, a CR or an LF.
void AppendCsvField(std::string& out, std::string_view field, char delimiter = ',');

// The separator that a table's first line (at the start of `text`, up to its
// first line break outside quotes) shows: a comma, unless the line has no
// comma outside quotes but tabs or semicolons, then the more frequent of the
// two (a tab when as many). The counts found are stored in `tabs` and
// `semicolons`.
char GuessDelimiter(std::string_view text, size_t& tabs, size_t& semicolons) noexcept;

}  // namespace expr
