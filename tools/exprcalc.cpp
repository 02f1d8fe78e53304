// exprcalc: the expression engine at a terminal, in scripts and in pipelines.
//
// One engine evaluates every expression of a run (the arguments, or else the
// lines of standard input), so variables persist from one to the next. The
// listing, the tree and the timing captions are the work-bench window's, as
// text. The terminal speaks UTF-8, the engine code page 936: input is encoded
// before SetText, and everything the engine hands back is decoded for output.
//
// After parsing, Diagnose's findings are shown like a compiler's, with the
// line and a caret under the place: as warnings, or with --strict as errors
// that stop the expression. Runtime errors show their place the same way.
// With --csv the one expression runs over every row of a table.
//
// Exit status: 0 when every expression succeeded, 1 when any failed, 2 for a
// bad command line.
#include <editline/readline.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cp936.h"
#include "base/exception.h"
#include "base/textconv.h"
#include "base/variant.h"
#include "engine/expr_engine.h"
#include "front/node_text.h"
#include "front/source_place.h"
#include "front/timing.h"
#include "tools/column_names.h"
#include "tools/csv_calc.h"
#include "tools/progress.h"

namespace expr {
namespace {

constexpr const char* kUsage = "usage: exprcalc [options] [EXPR ...]\n";

constexpr const char* kHelp =
    "usage: exprcalc [options] [EXPR ...]\n"
    "       exprcalc [options] --csv FILE [--delimiter C] [--as NAME] [--only-result] EXPR\n"
    "\n"
    "Evaluates each EXPR in turn with one engine, so a variable assigned by one\n"
    "expression is still set in the next. Without EXPR, every line of standard\n"
    "input is one expression; at a terminal with a \"> \" prompt, line editing\n"
    "and history. Each result is printed as text on a line of its own (an empty\n"
    "line for no value).\n"
    "\n"
    "For every expression: parse, report what the text does not say plainly,\n"
    "fold constants (--merge), evaluate, print. The maths library (sqrt, abs,\n"
    "min, max, round, len, substr, ...) is on.\n"
    "\n"
    "Options:\n"
    "  --strict    what the parser skipped or read otherwise than written, and\n"
    "              names that will read as empty, are errors: the expression is\n"
    "              not evaluated (without --strict they are warnings)\n"
    "  --set NAME=VALUE  set a variable first (repeatable); a VALUE that reads\n"
    "              as a number is a number, any other a string\n"
    "  --csv FILE  evaluate EXPR for every row of the CSV table FILE (\"-\":\n"
    "              standard input), whose first row names the columns; each row\n"
    "              binds them as variables (numbers as numbers, an empty cell\n"
    "              as a missing number, NaN, other cells as strings; a column\n"
    "              without a name binds nothing). Prints the table with the\n"
    "              result as one more column, separated as the input is\n"
    "  --delimiter C  with --csv: fields are separated by the character C\n"
    "              (\\t or tab: a tab). Without it, a comma; but a header line\n"
    "              with tabs or semicolons and no comma is taken as separated by\n"
    "              them, with a warning\n"
    "  --as NAME   with --csv: the result column's name (default \"result\")\n"
    "  --only-result  with --csv: print the result column alone (its name, then\n"
    "              one line a record), not the table with it\n"
    "  --lenient   with --csv: what the parser skipped or read otherwise than\n"
    "              written, and names that are no column, variable or function,\n"
    "              are warnings and the rows run (with --csv they are errors\n"
    "              by default, reported before any row)\n"
    "  --listing   print the node listing first: one line a node, with its links\n"
    "  --tree      print the node tree: \"Expr\" at the top, two blanks a level\n"
    "  --merge     fold constant sub-expressions before evaluating\n"
    "  --no-math   leave the maths library out: only the built-in functions\n"
    "  --time N    time N parses of the expression; print the result, then\n"
    "              \"Use Time: <seconds>s\" for the N parses together\n"
    "  --calc      with --time: time N evaluations instead (each with the\n"
    "              conversion of its result to text, after --merge) and print\n"
    "              \"Result: <result>, Use Time: <seconds>s\" in place of the result\n"
    "  --version   print the version\n"
    "  -h, --help  print this text\n"
    "  --          end of options: every later argument is an expression\n"
    "\n"
    "Every argument that begins with \"--\" is an option, anywhere before \"--\";\n"
    "options apply to all expressions. Any other argument, \"-5\" too, is an\n"
    "expression. When --listing and --tree are both given the listing comes first.\n"
    "\n"
    "A column whose header does not read as one name (\"unit price\", \"net-qty\",\n"
    "\"2024\", an operator word such as \"end\") is the variable made of it:\n"
    "every character that cannot be in a name becomes \"_\", a \"_\" goes\n"
    "before a digit at the start and after an operator word: unit_price,\n"
    "net_qty, _2024, end_. A name that is no variable is shown with the\n"
    "columns it may have meant (\"did you mean net_qty?\").\n"
    "\n"
    "Text is UTF-8 at the terminal and code page 936 (GBK) inside the engine, so\n"
    "Chinese operator words such as 大于 work; a character that code page 936\n"
    "cannot represent is an error for that expression.\n"
    "\n"
    "A warning or an error prints \"warning: <message>\" or \"error: <message>\"\n"
    "to standard error, with the line of the expression and a caret under the\n"
    "place when there is one (a long line cut to a window about the place, \"…\"\n"
    "marking the cuts); at most 20 findings an expression are shown, then\n"
    "\"… and N more\". The next expression is still evaluated. With\n"
    "--csv an error names the row (the header is row 1) and leaves that row's\n"
    "result empty.\n"
    "\n"
    "Exit status: 0 when every expression succeeded, 1 when any failed,\n"
    "2 for a bad command line.\n";

struct Options {
  bool Strict = false;
  bool Lenient = false;
  bool OnlyResult = false;
  bool Version = false;
  std::vector<std::pair<std::string, std::string>> Sets;  // NAME, VALUE
  bool Csv = false;
  std::string CsvFile;
  char Delimiter = 0;  // 0: a comma, or what the header line shows
  std::string ResultName = "result";
  bool ResultNamed = false;
  bool Listing = false;
  bool Tree = false;
  bool Merge = false;
  bool Math = true;
  bool TimeCalc = false;
  int32_t TimeRuns = 0;  // 0: no timing
  bool Help = false;
  std::vector<std::string> Exprs;
};

// The value of an option written "--name VALUE" or "--name=VALUE"; false at
// the end of the arguments.
bool OptionValue(int argc, char** argv, int& i, std::string_view name, std::string_view& value) {
  const std::string_view arg = argv[i];
  if (arg.size() > name.size()) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}

// A --delimiter value: one byte, or "\t" or "tab" for a tab; not a quote, a
// line break or a byte of a UTF-8 character.
bool ReadDelimiter(std::string_view value, Options& options) {
  if (value == "\\t" || value == "tab") {
    options.Delimiter = '\t';
    return true;
  }
  if (value.size() != 1) return false;
  const char c = value.front();
  if (c == '"' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80) return false;
  options.Delimiter = c;
  return true;
}

bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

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
    std::string_view value;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--strict") {
      options.Strict = true;
    } else if (arg == "--lenient") {
      options.Lenient = true;
    } else if (arg == "--only-result") {
      options.OnlyResult = true;
    } else if (arg == "--listing") {
      options.Listing = true;
    } else if (arg == "--tree") {
      options.Tree = true;
    } else if (arg == "--merge") {
      options.Merge = true;
    } else if (arg == "--no-math") {
      options.Math = false;
    } else if (arg == "--calc") {
      options.TimeCalc = true;
    } else if (IsOption(arg, "--set")) {
      const size_t equals = OptionValue(argc, argv, i, "--set", value) ? value.find('=') : 0;
      if (equals == 0 || equals == std::string_view::npos) {
        error = "--set needs NAME=VALUE";
        return false;
      }
      options.Sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (IsOption(arg, "--csv")) {
      if (!OptionValue(argc, argv, i, "--csv", value) || value.empty()) {
        error = "--csv needs a file name (\"-\" for standard input)";
        return false;
      }
      options.Csv = true;
      options.CsvFile = value;
    } else if (IsOption(arg, "--delimiter")) {
      if (!OptionValue(argc, argv, i, "--delimiter", value) || !ReadDelimiter(value, options)) {
        error =
            "--delimiter needs one character other than a quote or a line break (\\t or tab: "
            "a tab)";
        return false;
      }
    } else if (IsOption(arg, "--as")) {
      if (!OptionValue(argc, argv, i, "--as", value)) {
        error = "--as needs a column name";
        return false;
      }
      options.ResultName = value;
      options.ResultNamed = true;
    } else if (IsOption(arg, "--time")) {
      if (!OptionValue(argc, argv, i, "--time", value)) {
        error = "--time needs a count";
        return false;
      }
      int32_t runs = 0;
      const char* end = value.data() + value.size();
      auto [ptr, ec] = std::from_chars(value.data(), end, runs);
      if (ec != std::errc() || ptr != end || runs < 1) {
        error =
            "--time needs a whole number from 1 to 2147483647, not '" + std::string(value) + "'";
        return false;
      }
      options.TimeRuns = runs;
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (options.Help || options.Version) return true;
  if (options.TimeCalc && options.TimeRuns == 0) {
    error = "--calc needs --time";
    return false;
  }
  if (options.ResultNamed && !options.Csv) {
    error = "--as needs --csv";
    return false;
  }
  if (options.Delimiter != 0 && !options.Csv) {
    error = "--delimiter needs --csv";
    return false;
  }
  if (options.OnlyResult && !options.Csv) {
    error = "--only-result needs --csv";
    return false;
  }
  if (options.Lenient && (options.Strict || !options.Csv)) {
    error = options.Strict ? "--lenient does not go with --strict" : "--lenient needs --csv";
    return false;
  }
  if (options.Csv) {
    if (options.Exprs.size() != 1) {
      error = "--csv needs exactly one expression";
      return false;
    }
    if (options.Listing || options.Tree || options.TimeRuns > 0) {
      error = "--csv does not go with --listing, --tree or --time";
      return false;
    }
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
  WriteLine(Cp936ToUtf8(ListingText(parser.Text(), parser.Nodes())));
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

// "<severity>: <message>" on standard error, then the place in `text` (code
// page 936) when there is one. The message is UTF-8.
void Report(std::string_view severity, std::string_view message, std::string_view text = {},
            int32_t position = 0, int32_t length = 0) {
  std::fflush(stdout);
  std::string out(severity);
  out += ": ";
  out += message;
  out += '\n';
  out += ShowSourcePlace(text, position, length);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void ReportError(std::string_view message) {
  Report("error", message);
}

// At most this many findings are shown for one expression; a count of the
// rest follows them.
constexpr size_t kFindingsShown = 20;

// Reports what Diagnose found, with the names that the columns of a table
// suggest; true when the expression may be evaluated (no findings, or they
// are only warnings). The output grows with the findings shown, however
// many there are and however long the line.
bool ReportFindings(const TExprParser& parser, bool strict,
                    std::span<const TColumnName> columns = {}) {
  std::vector<TDiagnostic> found = parser.Diagnose();
  if (!columns.empty()) SuggestColumns(parser, columns, found);
  const size_t shown = std::min(found.size(), kFindingsShown);
  for (size_t i = 0; i < shown; ++i)
    Report(strict ? "error" : "warning", Cp936ToUtf8(found[i].Message), parser.Text(),
           found[i].Position, found[i].Length);
  if (found.size() > shown) {
    const std::string more = "\u2026 and " + std::to_string(found.size() - shown) + " more\n";
    std::fwrite(more.data(), 1, more.size(), stderr);
    std::fflush(stderr);
  }
  return !strict || found.empty();
}

// Reports an error raised while evaluating the engine's text: its message
// and the excerpt of its place (engine/diagnostics.h).
void ReportRaised(const TExprParser& parser, const std::exception& error) {
  const auto* raised = dynamic_cast<const Exception*>(&error);
  Report("error", raised != nullptr ? Describe(*raised, parser.Text()) : error.what());
}

// Runs one expression; false when the findings stop it (reported). Engine
// errors leave as exceptions.
bool RunOne(TExprParser& parser, const Options& options, std::string text) {
  parser.SetText(std::move(text));
  const bool timeParse = options.TimeRuns > 0 && !options.TimeCalc;
  const bool timeCalc = options.TimeRuns > 0 && options.TimeCalc;
  Variant result;
  std::string seconds;

  if (timeParse) seconds = TimeParses(parser, options.TimeRuns).Seconds();
  parser.Parse();
  if (!ReportFindings(parser, options.Strict)) return false;
  if (options.Merge) parser.MergeConst();
  if (timeCalc) seconds = TimeCalcs(parser, options.TimeRuns).Seconds();

  if (options.Listing) WriteListing(parser);
  if (options.Tree) WriteTree(parser);

  parser.Calc(result);
  const std::string resultText = Cp936ToUtf8(result.AsString());
  if (timeCalc) {
    WriteLine(CalcCaption(resultText, seconds));
  } else {
    WriteLine(resultText);
    if (timeParse) WriteLine(ParseCaption(seconds));
  }
  return true;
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
    return RunOne(parser, options, std::move(text));
  } catch (const std::exception& e) {
    ReportRaised(parser, e);
    return false;
  }
}

// A --set value: an integer or a real number when the text reads as one, as
// the language reads a string as a number; a string otherwise.
Variant SetValue(const std::string& cp936) {
  const std::string_view text = TrimBlanks(cp936);
  int32_t int32 = 0;
  int64_t int64 = 0;
  double real = 0;
  if (TryStrToInt32(text, int32)) return Variant::FromInt(int32);
  if (TryStrToInt64(text, int64)) return Variant::FromInt64(int64);
  if (TryStrToFloat(text, real)) return Variant::FromDouble(real);
  return Variant::FromString(cp936);
}

// Sets the --set variables; false when one cannot be (reported).
bool SetVariables(TExprParser& parser, const Options& options) {
  for (const auto& [name, value] : options.Sets) {
    const auto fail = [&name = name, &value = value](std::string_view why) {
      std::string text = "--set ";
      text.append(name).append("=").append(value).append(": ").append(why);
      ReportError(text);
      return false;
    };
    try {
      const std::string key = Utf8ToCp936(name);
      if (TrimBlanks(key).empty()) return fail("the name is empty");
      parser.SetVar(key, SetValue(Utf8ToCp936(value)));
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  return true;
}

// Warns of what the header made of the table that the user may not expect:
// a separator other than the comma chosen from the header line, and columns
// whose names are one variable (the later column's cell is the one read).
void ReportTableShape(const TCsvCalc& table) {
  if (table.DelimiterGuessed()) {
    const bool tab = table.Delimiter() == '\t';
    const size_t count = tab ? table.HeaderTabs() : table.HeaderSemicolons();
    Report("warning", "the header line has no comma but " + std::to_string(count) +
                          (tab ? (count == 1 ? " tab" : " tabs")
                               : (count == 1 ? " semicolon" : " semicolons")) +
                          ": fields are read as separated by " + (tab ? "tabs" : "semicolons") +
                          " (--delimiter chooses)");
  }
  const std::vector<TColumnName>& columns = table.Columns();
  std::unordered_map<std::string, size_t> first;  // normalised name: its first column
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto [seen, added] = first.try_emplace(NormalizeName(columns[i].Name), i);
    if (added) continue;
    const TColumnName& earlier = columns[seen->second];
    Report("warning", Cp936ToUtf8("the columns \"" + earlier.Header + "\" and \"" +
                                  columns[i].Header + "\" are both the variable " + earlier.Name +
                                  "; it holds the later one's cell"));
  }
}

// The expression over every row of the --csv table; the exit status.
int RunCsv(TExprParser& parser, const Options& options) {
  const bool standardInput = options.CsvFile == "-";
  std::FILE* in = standardInput ? stdin : std::fopen(options.CsvFile.c_str(), "rb");
  if (in == nullptr) {
    ReportError("cannot read " + options.CsvFile + ": " + std::strerror(errno));
    return 1;
  }
  struct stat info {};
  const int64_t total = fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode)
                            ? static_cast<int64_t>(info.st_size)
                            : 0;
  int status = 0;
  try {
    TCsvCalc table(parser, in, stdout);
    table.SetOnlyResult(options.OnlyResult);
    table.SetDelimiter(options.Delimiter);
    if (table.ReadHeader()) {
      ReportTableShape(table);
      parser.SetText(Utf8ToCp936(options.Exprs.front()));
      parser.Parse();
      // Over a table the findings are errors unless asked otherwise: a
      // mistyped column name would read as empty in every row.
      if (!ReportFindings(parser, !options.Lenient, table.Columns())) {
        status = 1;
      } else {
        if (options.Merge) parser.MergeConst();
        TProgress progress(isatty(STDERR_FILENO) == 1 ? stderr : nullptr, total);
        const auto onError = [&parser](int64_t record, const std::string& message, int32_t position,
                                       int32_t length) {
          Report("error", "row " + std::to_string(record) + ": " + message, parser.Text(), position,
                 length);
        };
        if (table.Run(options.ResultName, onError, &progress) > 0) status = 1;
      }
    }
    // A read that failed ends the table early, or makes it look empty.
    if (table.ReadError() != 0) {
      ReportError("cannot read " + options.CsvFile + ": " + std::strerror(table.ReadError()));
      status = 1;
    }
  } catch (const std::exception& e) {
    ReportRaised(parser, e);
    status = 1;
  }
  if (!standardInput) std::fclose(in);
  return status;
}

// The lines of standard input, each one expression; at a terminal with a
// prompt, line editing and history.
bool RunLines(TExprParser& parser, const Options& options) {
  bool allOk = true;
  if (isatty(STDIN_FILENO) != 1) {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      allOk = Evaluate(parser, options, line) && allOk;
    }
    return allOk;
  }
  // The line editor reads characters as the C library's LC_CTYPE has them,
  // and the terminal speaks UTF-8: the user's locale when it is UTF-8, else
  // C.UTF-8.
  const char* ctype = std::setlocale(LC_CTYPE, "");
  if (ctype == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // The prompt and the line being edited go where the results go, or to
  // standard error when the results go elsewhere (a file, a pipe).
  std::FILE* const terminal = isatty(STDOUT_FILENO) == 1 ? stdout : stderr;
  rl_outstream = terminal;
  using_history();
  while (char* typed = readline("> ")) {
    const std::string line = typed;
    std::free(typed);
    if (!TrimBlanks(line).empty()) add_history(line.c_str());
    allOk = Evaluate(parser, options, line) && allOk;
    std::fflush(stdout);
  }
  // Leaves the terminal on a fresh line after end of input.
  if (isatty(fileno(terminal)) == 1) std::fputc('\n', terminal);
  return allOk;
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
  if (options.Version) {
    WriteLine("exprcalc " EXPR_VERSION);
    return 0;
  }

  if (options.Math) AddExprLibrary(MathLibrary());
  TExprParser parser;
  if (!SetVariables(parser, options)) return 1;
  if (options.Csv) return RunCsv(parser, options);
  bool allOk = true;
  if (!options.Exprs.empty()) {
    for (const std::string& expr : options.Exprs)
      allOk = Evaluate(parser, options, expr) && allOk;
  } else {
    allOk = RunLines(parser, options);
  }
  std::fflush(stdout);
  return allOk ? 0 : 1;
}

}  // namespace
}  // namespace expr

int main(int argc, char** argv) {
  return expr::Run(argc, argv);
}
