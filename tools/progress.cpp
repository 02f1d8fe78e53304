/*
 * Draws a one-line progress report on a terminal. The constructor records the start time from the
 * given clock. Update draws only after kQuietMs have passed since then, and redraws at most every
 * kRedrawMs. Line builds the text, and Clear erases it.
 */
#include "tools/progress.h"

#include <chrono>

namespace expr {

namespace {

constexpr int64_t kQuietMs = 1000;  // shown only for runs longer than this
constexpr int64_t kRedrawMs = 100;  // redrawn at most this often
constexpr int kBarWidth = 30;

}  // namespace

int64_t TProgress::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TProgress::TProgress(std::FILE* terminal, int64_t total, int64_t (*nowMs)())
    : FTerminal(terminal), FTotal(total), FNowMs(nowMs), FStart(nowMs()) {}

std::string TProgress::Line(int64_t done, int64_t total, int64_t rows) {
  std::string line;
  if (total > 0) {
    // Clamps done into [0, total] so the bar never overruns. For example, done 50 and total 200
    // give 50*30/200 = 7 filled cells and 25%.
    const int64_t part = done >= total ? total : done < 0 ? 0 : done;
    const int filled = static_cast<int>(part * kBarWidth / total);
    line += '[';
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    line += "] ";
    line += std::to_string(part * 100 / total);
    line += "%  ";
  }
  line += std::to_string(rows);
  line += rows == 1 ? " row" : " rows";
  return line;
}

void TProgress::Update(int64_t done, int64_t rows) {
  if (FTerminal == nullptr) return;
  const int64_t now = FNowMs();
  // A FLastDrawn of -1 means nothing has been drawn yet, so the first call past the quiet period
  // always draws.
  if (now - FStart < kQuietMs || (FLastDrawn >= 0 && now - FLastDrawn < kRedrawMs)) return;
  FLastDrawn = now;
  const std::string line = "\r" + Line(done, FTotal, rows);
  std::fwrite(line.data(), 1, line.size(), FTerminal);
  std::fflush(FTerminal);
}

void TProgress::Clear() {
  if (FTerminal == nullptr || FLastDrawn < 0) return;
  // The carriage return plus erase-to-end-of-line leaves the cursor at column 0 on a blank line.
  std::fputs("\r\x1b[K", FTerminal);
  std::fflush(FTerminal);
  FLastDrawn = -1;
}

}  // namespace expr
