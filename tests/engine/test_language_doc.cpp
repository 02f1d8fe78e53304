// The language page (docs/language.md) checked against the engine: every line
// "text  →  value" in a block fenced as ```expr is evaluated and must give the
// value shown. A block runs on one engine, line after line, so variables carry
// over within it; each block gets a fresh engine. Every line runs through
// every path (tests/support/every_path.h), after the lines before it in its
// block have run once each on the same path; the paths must agree, and the
// first run must match the page.
// The maths library is on the list, as in exprcalc and the work-bench.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "tests/support/every_path.h"

#ifndef EXPR_LANGUAGE_DOC
#error "EXPR_LANGUAGE_DOC must name docs/language.md"
#endif

namespace expr {
namespace {

constexpr std::string_view kArrow = "  \xE2\x86\x92  ";  // "  →  " in UTF-8

struct DocExample {
  int Line = 0;
  std::string Text;      // UTF-8, as on the page
  std::string Expected;  // the page's notation: 14, 'abc', (empty), error: ...
};

struct DocBlock {
  int Line = 0;
  std::vector<DocExample> Examples;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads the example blocks; a line in such a block that is not an example is
// reported, so that no example can go unchecked by a slip of notation.
std::vector<DocBlock> ReadBlocks(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<DocBlock> blocks;
  bool inBlock = false;
  bool inOtherFence = false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view trimmed = Trim(line);
    if (trimmed.starts_with("```")) {
      if (inBlock) {
        inBlock = false;
      } else if (inOtherFence) {
        inOtherFence = false;
      } else if (trimmed == "```expr") {
        inBlock = true;
        blocks.push_back({number, {}});
      } else {
        inOtherFence = true;
      }
      continue;
    }
    if (!inBlock || trimmed.empty()) continue;
    size_t arrow = trimmed.find(kArrow);
    if (arrow == std::string_view::npos) {
      ADD_FAILURE() << "language.md:" << number << ": not an example: " << line;
      continue;
    }
    blocks.back().Examples.push_back({number, std::string(Trim(trimmed.substr(0, arrow))),
                                      std::string(Trim(trimmed.substr(arrow + kArrow.size())))});
  }
  EXPECT_FALSE(inBlock) << "an example block is not closed";
  return blocks;
}

// An answer of the every-path helper in the page's notation.
std::string Notation(const std::string& described) {
  if (described.starts_with("error: ")) return described;
  if (described == "Empty") return "(empty)";
  if (described == "Null") return "(null)";
  const size_t blank = described.find(' ');
  if (blank == std::string::npos) return described;
  const std::string value = described.substr(blank + 1);
  if (described.starts_with("String ")) return "'" + Cp936ToUtf8(value) + "'";
  return value;
}

// The result of one text, after the texts before it, in the page's notation.
std::string Evaluate(const std::string& text, const std::vector<std::string>& before) {
  std::string source;
  try {
    source = Utf8ToCp936(text);
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
  test::TEveryPath options;
  for (const std::string& line : before)
    options.Prelude.push_back(Utf8ToCp936(line));
  const test::TPathAnswer answer = test::RunEveryPath(source, options);
  if (!answer.Disagreement.empty()) return Cp936ToUtf8(answer.Disagreement);
  return Notation(answer.Runs.front());
}

TEST(LanguageDoc, EveryExampleGivesTheValueShown) {
  AddExprLibrary(MathLibrary());
  struct TOffTheList {
    ~TOffTheList() { RemoveExprLibrary(MathLibrary()); }
  } offTheList;
  std::vector<DocBlock> blocks = ReadBlocks(EXPR_LANGUAGE_DOC);
  int examples = 0;
  for (const DocBlock& block : blocks) {
    EXPECT_FALSE(block.Examples.empty()) << "language.md:" << block.Line << ": empty block";
    std::vector<std::string> before;
    for (const DocExample& ex : block.Examples) {
      EXPECT_EQ(Evaluate(ex.Text, before), ex.Expected)
          << "language.md:" << ex.Line << ": " << ex.Text;
      before.push_back(ex.Text);
    }
    examples += static_cast<int>(block.Examples.size());
  }
  // Guards the reader itself: a change of notation that hid the examples from
  // it would otherwise pass with nothing checked.
  EXPECT_GE(blocks.size(), 10u);
  EXPECT_GE(examples, 100);
}

}  // namespace
}  // namespace expr
