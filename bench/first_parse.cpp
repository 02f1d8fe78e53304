// The first parse of a new engine against the same parse repeated: a 1 MB
// sum parsed once by a new engine in this new process (its node storage on
// fresh memory), then five times more (the least of them is the steady
// cost). Prints nanoseconds per byte of CPU time, their ratio, the page
// faults of the first parse and what it added to the process's resident
// peak (VmHWM). Run it several times: each run is one new process.
//
// Usage: first_parse [bytes]   (default 1048576)
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/expr_parser.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t bytes = argc > 1 ? std::stoul(argv[1]) : size_t{1} << 20;
  std::string text = "x := 2, 0";
  while (text.size() < bytes)
    text += "+x*0.5-0.25";
  const long peakBefore = PeakKilobytes();
  expr::TExprParser engine;
  engine.SetText(text);
  const long faultsBefore = PageFaults();
  const double start = CpuSeconds();
  engine.Parse();
  const double first = CpuSeconds() - start;
  const long faults = PageFaults() - faultsBefore;
  const long peak = PeakKilobytes();
  double steady = first;
  for (int i = 0; i < 5; ++i) {
    engine.SetText(text);
    const double again = CpuSeconds();
    engine.Parse();
    steady = std::min(steady, CpuSeconds() - again);
  }
  const double perByte = 1e9 / static_cast<double>(text.size());
  std::printf(
      "nodes %zu of %zu bytes: first %.1f ns/byte, steady %.1f ns/byte, ratio %.2f, "
      "%ld page faults, resident peak +%ld KB\n",
      engine.Nodes().size(), sizeof(expr::TExprNode), first * perByte, steady * perByte,
      first / steady, faults, peak - peakBefore);
}
