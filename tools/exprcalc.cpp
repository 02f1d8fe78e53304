// exprcalc: the expression engine at a terminal, in scripts and in pipelines.
//
// One engine evaluates every expression of a run (the arguments, or else the
// lines of standard input), so variables persist from one to the next. The
// listing, the tree and the timing captions are the work-bench window's, as
// text. The terminal speaks UTF-8, the engine code page 936: input is encoded
// before SetText, and everything the engine hands back is decoded for output.
//
// Exit status: 0 when every expression succeeded, 1 when any failed, 2 for a
// bad command line.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/node_text.h"
#include "base/clock.h"
#include "base/cp936.h"
#include "base/exception.h"
#include "base/textconv.h"
#include "base/variant.h"
#include "engine/expr_parser.h"

namespace expr {
namespace {

constexpr const char* kUsage = "usage: exprcalc [options] [EXPR ...]\n";

constexpr const char* kHelp =
    "usage: exprcalc [options] [EXPR ...]\n"
    "\n"
    "Evaluates each EXPR in turn with one engine, so a variable assigned by one\n"
    "expression is still set in the next. Without EXPR, every line of standard\n"
    "input is one expression, with a \"> \" prompt when standard input is a\n"
    "terminal. Each result is printed as text on a line of its own (an empty\n"
    "line for no value).\n"
    "\n"
    "For every expression: parse, fold constants (--merge), evaluate, print.\n"
    "\n"
    "Options:\n"
    "  --listing   print the node listing first: one line a node, with its links\n"
    "  --tree      print the node tree: \"Expr\" at the top, two blanks a level\n"
    "  --merge     fold constant sub-expressions before evaluating\n"
    "  --time N    time N parses of the expression; print the result, then\n"
    "              \"Use Time: <seconds>s\" for the N parses together\n"
    "  --calc      with --time: time N evaluations instead (each with the\n"
    "              conversion of its result to text, after --merge) and print\n"
    "              \"Result: <result>, Use Time: <seconds>s\" in place of the result\n"
    "  -h, --help  print this text\n"
    "  --          end of options: every later argument is an expression\n"
    "\n"
    "Every argument that begins with \"--\" is an option, anywhere before \"--\";\n"
    "options apply to all expressions. Any other argument, \"-5\" too, is an\n"
    "expression. When --listing and --tree are both given the listing comes first.\n"
    "\n"
    "Text is UTF-8 at the terminal and code page 936 (GBK) inside the engine, so\n"
    "Chinese operator words such as 大于 work; a character that code page 936\n"
    "cannot represent is an error for that expression.\n"
    "\n"
    "An error prints \"error: <message>\" to standard error; the next expression\n"
    "is still evaluated.\n"
    "\n"
    "Exit status: 0 when every expression succeeded, 1 when any failed,\n"
    "2 for a bad command line.\n";

struct Options {
  bool Listing = false;
  bool Tree = false;
  bool Merge = false;
  bool TimeCalc = false;
  int32_t TimeRuns = 0;  // 0: no timing
  bool Help = false;
  std::vector<std::string> Exprs;
};

// Reads the command line into `options`; on a bad one returns false with the
// reason in `error`.
bool ParseArgs(int argc, char** argv, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || !(arg.starts_with("--") || arg == "-h")) {
      options.Exprs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--listing") {
      options.Listing = true;
    } else if (arg == "--tree") {
      options.Tree = true;
    } else if (arg == "--merge") {
      options.Merge = true;
    } else if (arg == "--calc") {
      options.TimeCalc = true;
    } else if (arg == "--time" || arg.starts_with("--time=")) {
      std::string_view count;
      if (arg == "--time") {
        if (i + 1 >= argc) {
          error = "--time needs a count";
          return false;
        }
        count = argv[++i];
      } else {
        count = arg.substr(7);
      }
      int32_t runs = 0;
      const char* end = count.data() + count.size();
      auto [ptr, ec] = std::from_chars(count.data(), end, runs);
      if (ec != std::errc() || ptr != end || runs < 1) {
        error =
            "--time needs a whole number from 1 to 2147483647, not '" + std::string(count) + "'";
        return false;
      }
      options.TimeRuns = runs;
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (options.TimeCalc && options.TimeRuns == 0 && !options.Help) {
    error = "--calc needs --time";
    return false;
  }
  return true;
}

void WriteOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteLine(std::string_view text) {
  WriteOut(text);
  std::fputc('\n', stdout);
}

void WriteListing(const TExprParser& parser) {
  for (const TExprNode& node : parser.Nodes()) {
    WriteLine(Cp936ToUtf8(NodeText(parser.Text(), node, true)));
  }
}

// The tree as the window's tree view shows it, one item a line indented two
// blanks a level, node 0 titled "Expr".
void WriteTree(const TExprParser& parser) {
  const TExprNodes& nodes = parser.Nodes();
  std::string line;
  auto writeItem = [&](int depth, std::string_view text) {
    line.assign(static_cast<size_t>(depth) * 2, ' ');
    line += text;
    WriteLine(line);
  };
  WalkTree(
      nodes, 0, 0,
      [&](int32_t index, int depth) {
        writeItem(depth, depth == 0 ? std::string("Expr")
                                    : Cp936ToUtf8(NodeText(parser.Text(), nodes[index], false)));
      },
      [&](int depth) { writeItem(depth, kTooDeepText); });
}

std::string Seconds(int64_t t0, int64_t t1, int64_t frequency) {
  return FormatG3(static_cast<double>(t1 - t0) / static_cast<double>(frequency));
}

// Runs one expression; engine errors leave as exceptions.
void RunOne(TExprParser& parser, const Options& options, std::string text) {
  parser.SetText(std::move(text));
  const bool timeParse = options.TimeRuns > 0 && !options.TimeCalc;
  const bool timeCalc = options.TimeRuns > 0 && options.TimeCalc;
  Variant result;
  std::string seconds;

  if (timeParse) {
    const int64_t frequency = PerfFrequency();
    const int64_t t0 = PerfCounter();
    for (int32_t i = 0; i < options.TimeRuns; ++i)
      parser.Parse();
    seconds = Seconds(t0, PerfCounter(), frequency);
  }
  parser.Parse();
  if (options.Merge) parser.MergeConst();
  if (timeCalc) {
    const int64_t frequency = PerfFrequency();
    const int64_t t0 = PerfCounter();
    for (int32_t i = 0; i < options.TimeRuns; ++i) {
      parser.Calc(result);
      std::string discarded = result.AsString();
    }
    seconds = Seconds(t0, PerfCounter(), frequency);
  }

  if (options.Listing) WriteListing(parser);
  if (options.Tree) WriteTree(parser);

  parser.Calc(result);
  const std::string resultText = Cp936ToUtf8(result.AsString());
  if (timeCalc) {
    WriteLine("Result: " + resultText + ", Use Time: " + seconds + "s");
  } else {
    WriteLine(resultText);
    if (timeParse) WriteLine("Use Time: " + seconds + "s");
  }
}

void ReportError(std::string_view message) {
  std::fflush(stdout);
  std::string line = "error: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Returns false when the expression failed (the error is already reported).
bool Evaluate(TExprParser& parser, const Options& options, std::string_view utf8) {
  std::string text;
  try {
    text = Utf8ToCp936(utf8);
  } catch (const std::exception& e) {
    ReportError(e.what());  // names the character in UTF-8 already
    return false;
  }
  try {
    RunOne(parser, options, std::move(text));
  } catch (const std::exception& e) {
    // Engine messages can quote engine text (a key, a name): code page 936.
    ReportError(Cp936ToUtf8(e.what()));
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArgs(argc, argv, options, error)) {
    std::fprintf(stderr, "exprcalc: %s\n%sTry 'exprcalc --help' for more.\n", error.c_str(),
                 kUsage);
    return 2;
  }
  if (options.Help) {
    WriteOut(kHelp);
    return 0;
  }

  TExprParser parser;
  bool allOk = true;
  if (!options.Exprs.empty()) {
    for (const std::string& expr : options.Exprs)
      allOk = Evaluate(parser, options, expr) && allOk;
  } else {
    const bool prompt = isatty(STDIN_FILENO) == 1;
    std::string line;
    for (;;) {
      if (prompt) {
        WriteOut("> ");
        std::fflush(stdout);
      }
      if (!std::getline(std::cin, line)) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      allOk = Evaluate(parser, options, line) && allOk;
      if (prompt) std::fflush(stdout);
    }
    if (prompt) WriteOut("\n");  // leave the terminal on a fresh line after end of input
  }
  std::fflush(stdout);
  return allOk ? 0 : 1;
}

}  // namespace
}  // namespace expr

int main(int argc, char** argv) {
  return expr::Run(argc, argv);
}
