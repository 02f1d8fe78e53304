/*
 * Times the repeated work of the two commands with the performance counter, and builds the node
 * listing. Each timer reads the counter only just before and just after its loop, so setup is not
 * measured.
 */
#include "front/timing.h"

#include "base/clock.h"
#include "base/textconv.h"
#include "base/variant.h"
#include "front/node_text.h"

namespace expr {

std::string TTiming::Seconds() const {
  // Ticks divided by ticks per second. Frequency starts at 1, so a timing that was never filled in
  // does not divide by zero.
  return FormatG3(static_cast<double>(End - Start) / static_cast<double>(Frequency));
}

TTiming TimeParses(TExprParser& parser, int32_t runs) {
  TTiming timing;
  timing.Frequency = PerfFrequency();
  timing.Start = PerfCounter();
  for (int32_t i = 0; i < runs; ++i)
    parser.Parse();
  timing.End = PerfCounter();
  return timing;
}

TTiming TimeCalcs(TExprParser& parser, int32_t runs) {
  TTiming timing;
  Variant value;
  std::string text;
  timing.Frequency = PerfFrequency();
  timing.Start = PerfCounter();
  for (int32_t i = 0; i < runs; ++i) {
    parser.Calc(value);
    // The conversion to text is part of the timed work, since a user sees each result as text.
    text = value.AsString();
  }
  timing.End = PerfCounter();
  return timing;
}

std::string ListingText(std::string_view source, const TExprNodes& nodes) {
  std::string lines;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) lines += '\n';
    lines += NodeText(source, nodes[i], true);
  }
  return lines;
}

}  // namespace expr
