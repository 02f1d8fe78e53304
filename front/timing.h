// The timed work of the two commands that every front end offers, and the
// captions that report it: "Parse Tree" parses the text again and again,
// "Calc Tree" evaluates the parsed tree again and again, each result turned
// into its text as a user would see it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr_engine.h"

namespace expr {

// How often a command repeats its work when asked to time it.
inline constexpr int32_t kRepeatCount = 10000;

// Two readings of the performance counter.
struct TTiming {
  int64_t Start = 0;
  int64_t End = 0;
  int64_t Frequency = 1;

  // "%.3g" of the seconds between the readings, "." as decimal point.
  std::string Seconds() const;
};

// `runs` Parse calls of the engine's text, timed.
TTiming TimeParses(TExprParser& parser, int32_t runs);
// `runs` Calc calls, each result converted to its string, timed.
TTiming TimeCalcs(TExprParser& parser, int32_t runs);

// The captions, for any string type that concatenates and is made from an
// ASCII literal (std::string, a toolkit's string): "Use Time: <seconds>s" and
// "Result: <result>, Use Time: <seconds>s".
template <typename Text>
Text ParseCaption(const Text& seconds) {
  return Text("Use Time: ") + seconds + Text("s");
}
template <typename Text>
Text CalcCaption(const Text& result, const Text& seconds) {
  return Text("Result: ") + result + Text(", ") + ParseCaption(seconds);
}

// One NodeText line with links per node, joined by line breaks (the engine's
// encoding, as NodeText gives it).
std::string ListingText(std::string_view source, const TExprNodes& nodes);

}  // namespace expr
