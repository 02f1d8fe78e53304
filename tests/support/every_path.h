// Every path the engine can evaluate a text by, run on the same text and
// compared: the one answer they all give, or a report of where they differ.
//
// A path is one way of preparing a parsed tree and calling Calc: the tree
// walk alone; the compiled program without machine code; the default tiers
// (the walk on the first Calc, the compiled program and its machine code from
// the second on); the default tiers and the walk after MergeConst; and
// CalcColumns, merged or not and with its output over the first column it
// reads, whose rows (the first alone, the others as a block) must give the
// AsDouble() of each run's value, or its error at the same place, with the
// Double variables the text reads as columns; and CalcColumns with each run
// as nine rows alike (two groups of four and one more), with the vector code
// and without it, every row of a run giving the same answer. Every path
// runs on an engine of its own, made and set up alike, and calls Calc several
// times; the answers are compared run by run (a text that assigns changes
// what the next run sees), and so are the place of an error in the text and
// the variables after every run. The
// paths are the table kPaths in every_path.cpp: a new tier adds its entry
// there, and every table of cases runs through it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr_parser.h"

namespace expr::test {

// Tests of huge texts divide their sizes by this. A build with the address
// sanitizer runs some fifty times slower: there the same code runs on texts
// a tenth as long, which still takes every path the full sizes take.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSizeDivisor = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSizeDivisor = 10;
#else
inline constexpr int kSizeDivisor = 1;
#endif
#else
inline constexpr int kSizeDivisor = 1;
#endif

// A value as its kind and text form: "Integer 3", "Byte 1", "String 12",
// "Double 3.5", "Empty"; a Date beyond the calendar as its number in hex.
std::string Describe(const Variant& value);

struct TEveryPath {
  // Makes each path's engine; a plain TExprParser when empty.
  std::function<std::unique_ptr<TExprParser>()> MakeEngine = {};
  // Runs on each new engine first: variables to set, say.
  std::function<void(TExprParser&)> Setup = {};
  // Texts evaluated once each, in order, on the same engine before the text.
  std::vector<std::string> Prelude = {};
  int Runs = 3;
  // Called on each path's engine before each run of the text (0, 1, ...):
  // variables whose kinds change between runs, say.
  std::function<void(TExprParser&, int)> BeforeRun = {};
  // Called with the first path's engine and what its Parse of the text returned.
  std::function<void(const TExprParser&, int32_t)> AfterParse = {};
};

struct TPathAnswer {
  // What every path gave on each run: Describe() of the value, or "error: "
  // and the message.
  std::vector<std::string> Runs;
  // The place of each run's error, "position:length" in the text; empty when
  // the run raised nothing.
  std::vector<std::string> Places;
  // Empty when every path gave the same answers, with errors at the same
  // places, and left the same variables.
  std::string Disagreement;

  // The one answer: the disagreement if there is one; else the answer of
  // every run when all runs agree; else the runs' answers joined by " | ".
  std::string Text() const;
};

TPathAnswer RunEveryPath(std::string_view text, const TEveryPath& options = {});

inline std::string CalcEveryPath(std::string_view text, const TEveryPath& options = {}) {
  return RunEveryPath(text, options).Text();
}

// A set-up that assigns each name its value on every engine.
std::function<void(TExprParser&)> SetVars(std::vector<std::pair<std::string, Variant>> vars);

}  // namespace expr::test
