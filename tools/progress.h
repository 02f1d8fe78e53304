// A progress line for long runs at a terminal: nothing for the first second,
// then one line, redrawn in place at most ten times a second, with a bar and
// a percentage when the total is known and the count of rows in any case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace expr {

class TProgress {
 public:
  // Draws on `terminal` (nullptr: never draws). `total` is the work in bytes,
  // 0 when unknown; `nowMs` a monotonic clock in milliseconds.
  TProgress(std::FILE* terminal, int64_t total, int64_t (*nowMs)() = SteadyMs);
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;
  ~TProgress() { Clear(); }

  // The work done so far; draws when it is time to.
  void Update(int64_t done, int64_t rows);
  // Takes the line off the terminal, so that other output can follow; the
  // next Update draws it again.
  void Clear();

  // The line as drawn, without the return that starts it.
  static std::string Line(int64_t done, int64_t total, int64_t rows);

  static int64_t SteadyMs();

 private:
  std::FILE* FTerminal;
  int64_t FTotal;
  int64_t (*FNowMs)();
  int64_t FStart;
  int64_t FLastDrawn = -1;  // when the line was last drawn; -1: not shown
};

}  // namespace expr
