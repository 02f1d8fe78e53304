// End-to-end tests of the exprcalc program: each case runs the built binary
// with arguments and standard input, and checks its standard output, standard
// error and exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expr_engine.h"

extern char** environ;

namespace {

struct RunResult {
  std::string Out;
  std::string Err;
  int Status = -1;
};

// An anonymous temporary file; the child's standard streams are redirected
// to such files, so no pipe can fill up and stall either side.
class TempFile {
 public:
  TempFile() : FFile(std::tmpfile()) {}
  ~TempFile() {
    if (FFile) std::fclose(FFile);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fileno(FFile); }
  void Write(const std::string& text) {
    ASSERT_EQ(write(Fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(Fd(), 0, SEEK_SET);
  }
  std::string ReadAll() {
    lseek(Fd(), 0, SEEK_SET);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(Fd(), buffer, sizeof buffer)) > 0)
      text.append(buffer, got);
    return text;
  }

 private:
  FILE* FFile;
};

// Starts exprcalc with `args` and the descriptors `in`, `out` and `err` as its
// standard streams; 0 when it cannot be started.
pid_t StartCalc(const std::vector<std::string>& args, int in, int out, int err) {
  std::vector<char*> argv;
  std::string program = EXPRCALC_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return 0;
  }
  return pid;
}

// Runs exprcalc with `args`; standard input is `input`, or the descriptor
// `stdinFd` when given; standard error is captured, or goes to `stderrFd`.
RunResult RunCalc(const std::vector<std::string>& args, const std::string& input = "",
                  int stdinFd = -1, int stderrFd = -1) {
  RunResult result;
  TempFile in, out, err;
  in.Write(input);
  const pid_t pid = StartCalc(args, stdinFd >= 0 ? stdinFd : in.Fd(), out.Fd(),
                              stderrFd >= 0 ? stderrFd : err.Fd());
  if (pid == 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Out = out.ReadAll();
  result.Err = err.ReadAll();
  return result;
}

const char* const kDefaultText = "abc := fun1(2 + 3, 4 * 5, 6 - 7);";

TEST(ExprCalc, DefaultTextListingIsTheWindowsSeventeenLines) {
  RunResult r = RunCalc({"--listing", kDefaultText});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err,
            "warning: \"fun1\" is no function; the call gives an empty value\n"
            "  abc := fun1(2 + 3, 4 * 5, 6 - 7);\n"
            "         ^~~~\n");
  // The 17 nodes, then the result line: fun1 is no function, so abc gets Empty.
  EXPECT_EQ(r.Out,
            "Oper: [0] otLeft,Left: 2, Right: -1\n"
            "Data: [1] Var: abc,Left: -1, Right: 3\n"
            "Oper: [2] otAssign,Left: 1, Right: -1\n"
            "Oper: [3] otFunLeft,fun1,Left: 5, Right: -1\n"
            "Data: [4] 2,Left: -1, Right: 6\n"
            "Oper: [5] otAdd,Left: 4, Right: 9\n"
            "Data: [6] 3,Left: -1, Right: -1\n"
            "Oper: [7] otNext,Left: 9, Right: -1\n"
            "Data: [8] 4,Left: -1, Right: 10\n"
            "Oper: [9] otMul,Left: 8, Right: 13\n"
            "Data: [10] 5,Left: -1, Right: -1\n"
            "Oper: [11] otNext,Left: 13, Right: -1\n"
            "Data: [12] 6,Left: -1, Right: 14\n"
            "Oper: [13] otSub,Left: 12, Right: -1\n"
            "Data: [14] 7,Left: -1, Right: -1\n"
            "Oper: [15] otRight,Left: -1, Right: -1\n"
            "Oper: [16] otEnd,Left: -1, Right: -1\n"
            "\n");
}

TEST(ExprCalc, TreeIsIndentedTwoBlanksALevel) {
  RunResult r = RunCalc({"--tree", kDefaultText});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out,
            "Expr\n"
            "  Oper: [2] otAssign\n"
            "    Data: [1] Var: abc\n"
            "    Oper: [3] otFunLeft,fun1\n"
            "      Oper: [5] otAdd\n"
            "        Data: [4] 2\n"
            "        Data: [6] 3\n"
            "      Oper: [9] otMul\n"
            "        Data: [8] 4\n"
            "        Data: [10] 5\n"
            "      Oper: [13] otSub\n"
            "        Data: [12] 6\n"
            "        Data: [14] 7\n"
            "\n");

  // An empty text: one blank root, shown as "Expr" alone; listing before tree.
  r = RunCalc({"--listing", "--tree", ""});
  EXPECT_EQ(r.Out, "Root: [0] ,Left: 0, Right: 0\nExpr\n\n");

  // Like the window, the tree stops 200 levels below "Expr" with a marker item.
  const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  r = RunCalc({"--tree", deep});
  EXPECT_EQ(r.Status, 0);
  std::vector<std::string> lines;
  for (size_t begin = 0, end; (end = r.Out.find('\n', begin)) != std::string::npos; begin = end + 1)
    lines.push_back(r.Out.substr(begin, end - begin));
  ASSERT_EQ(lines.size(), 203u);  // Expr, 200 brackets, the marker, the result
  EXPECT_EQ(lines[200], std::string(400, ' ') + "Oper: [200] otLeft");
  EXPECT_EQ(lines[201], std::string(402, ' ') + "... (nested too deeply to show)");
  EXPECT_EQ(lines[202], "1");
}

TEST(ExprCalc, VariablesPersistAcrossArgumentsAndLines) {
  RunResult r = RunCalc({"x := 2", "x * 5", " X + 1"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "2\n10\n3\n");

  // Stdin: one expression a line; a CR before the LF is not part of the line
  // (an unclosed string would keep it), and a last line needs no LF.
  r = RunCalc({}, "s := 'ab\r\ns + 'c'\r\n\nlen := 4\nlen * 2");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "warning: The string that begins here is not closed\n  s := 'ab\n       ^\n");
  EXPECT_EQ(r.Out, "ab\nabc\n\n4\n8\n");
}

TEST(ExprCalc, MergeFoldsConstantsBeforeEvaluating) {
  EXPECT_EQ(RunCalc({"--merge", "2 * 3 + 4", "y := 1 + 2", "y * 2"}).Out, "10\n3\n6\n");

  // "if" evaluates only the branch it takes, and merging never runs an
  // assignment: the branch not taken assigns nothing either way.
  EXPECT_EQ(RunCalc({"if(0, 'y' := 6, 0)", "y"}).Out, "0\n\n");
  EXPECT_EQ(RunCalc({"--merge", "if(0, 'y' := 6, 0)", "y"}).Out, "0\n\n");
}

TEST(ExprCalc, ChineseTextIsUtf8AtTheTerminal) {
  RunResult r = RunCalc({"3 大于 2", "3 小于 2", "2 大于等于 2", "1 不等于 1", "'中文' + '字'"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "1\n0\n1\n0\n中文字\n");

  // Listing and tree decode the engine's text too.
  r = RunCalc({"--listing", "--tree", "变量 := '值'"});
  EXPECT_EQ(r.Out,
            "Oper: [0] otLeft,Left: 2, Right: -1\n"
            "Data: [1] Var: 变量,Left: -1, Right: 3\n"
            "Oper: [2] otAssign,Left: 1, Right: -1\n"
            "[3] Data: 值,Left: -1, Right: -1\n"
            "Expr\n"
            "  Oper: [2] otAssign\n"
            "    Data: [1] Var: 变量\n"
            "    [3] Data: 值\n"
            "值\n");
}

TEST(ExprCalc, ErrorInAPipelineIsReportedAndLaterLinesStillRun) {
  // A value error and a character outside code page 936, each in mid-stream.
  RunResult r = RunCalc({}, "a := 2\n1 / 0\na * 3\n'\xF0\x9F\x98\x80'\na + 1\n");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "2\n6\n3\n");
  ASSERT_EQ(r.Err.rfind("error: Division by zero\n  1 / 0\n    ^\nerror: ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find("\xF0\x9F\x98\x80"), std::string::npos) << "names the character: " << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 4);

  // The same through arguments.
  r = RunCalc({"1 / 0", "7"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "7\n");
}

TEST(ExprCalc, TimeRepeatsTheTimedWork) {
  const std::string secs = "[0-9][0-9.e+-]*s";
  // --calc: 5 timed evaluations and then the one whose result is shown, so the
  // counter ends at 6.
  RunResult r = RunCalc({"--time", "5", "--calc", "n := n + 1", "n"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(std::regex_match(
      r.Out, std::regex("Result: 6, Use Time: " + secs + "\nResult: 6, Use Time: " + secs + "\n")))
      << r.Out;

  // Without --calc only parsing repeats: the expression is evaluated once.
  r = RunCalc({"--time=3", "m := m + 1", "m"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(
      std::regex_match(r.Out, std::regex("1\nUse Time: " + secs + "\n1\nUse Time: " + secs + "\n")))
      << r.Out;
}

TEST(ExprCalc, OptionsAndExitStatus) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Out;  // nullptr: not checked
  };
  const Case cases[] = {
      {{"--bogus", "1"}, 2, ""},
      {{"--time"}, 2, ""},
      {{"--time", "0", "1"}, 2, ""},
      {{"--time", "x", "1"}, 2, ""},
      {{"--time=5x", "1"}, 2, ""},
      {{"--calc", "1"}, 2, ""},
      {{"--set"}, 2, ""},
      {{"--set", "x", "1"}, 2, ""},
      {{"--set", "=1", "1"}, 2, ""},
      {{"--set", " =1", "1"}, 1, ""},  // a name of blanks only is no name
      {{"--csv"}, 2, ""},
      {{"--csv", "-"}, 2, ""},
      {{"--csv", "-", "a", "b"}, 2, ""},
      {{"--csv", "-", "--tree", "a"}, 2, ""},
      {{"--csv", "-", "--time", "3", "a"}, 2, ""},
      {{"--as", "x", "1"}, 2, ""},
      {{"--lenient", "1"}, 2, ""},
      {{"--only-result", "1"}, 2, ""},
      {{"--delimiter", ";", "1"}, 2, ""},  // only with --csv
      {{"--csv", "-", "--delimiter", ";;", "a"}, 2, ""},
      {{"--csv", "-", "--delimiter", "\"", "a"}, 2, ""},
      {{"--csv", "-", "--delimiter", "\n", "a"}, 2, ""},
      {{"--csv", "-", "--delimiter", "", "a"}, 2, ""},
      {{"--csv", "-", "--delimiter", "\xC2\xA7", "a"}, 2, ""},  // § is two bytes
      {{"--csv", "-", "--delimiter"}, 2, ""},
      {{"--csv", "-", "--strict", "--lenient", "a"}, 2, ""},
      {{"--csv", "/nonexistent/table.csv", "a"}, 1, ""},
      {{"--csv", "/", "a"}, 1, ""},           // a directory cannot be read
      {{"-5", "1 + 2"}, 0, "-5\n3\n"},        // a leading "-" alone is no option
      {{"--", "--5", "--tree"}, 0, "5\n\n"},  // after "--" everything is an expression
      {{"1", "--listing"},
       0,
       "Oper: [0] otLeft,Left: 1, Right: -1\nData: [1] 1,Left: -1, Right: -1\n1\n"},
      {{"-h", "1 / 0"}, 0, nullptr},
      {{"sqrt(16)", "max(1, 5, 3) || upper('a')"}, 0, "4\n5A\n"},  // the maths library is on
      {{"--no-math", "sqrt(16)", "pi"}, 0, "\n3.14159265358979\n"},
      {{"sqrt()"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& arg : c.Args)
      label += arg + " ";
    RunResult r = RunCalc(c.Args);
    EXPECT_EQ(r.Status, c.Status) << label;
    if (c.Out) {
      EXPECT_EQ(r.Out, c.Out) << label;
    }
    if (c.Status == 2) {
      EXPECT_NE(r.Err.find("usage: exprcalc"), std::string::npos) << label;
    }
  }

  RunResult help = RunCalc({"--help"});
  for (const char* word :
       {"usage: exprcalc",  "--listing",  "--tree",     "--merge",       "--no-math",
        "--time N",         "--calc",     "--strict",   "--lenient",     "--only-result",
        "--set NAME=VALUE", "--csv FILE", "--as NAME",  "--delimiter C", "unit_price",
        "did you mean",     "--version",  "Use Time: ", "Result: ",      "warning: ",
        "error: ",          "Exit status"}) {
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
  }
}

TEST(ExprCalc, FindingsAreWarningsOrWithStrictErrors) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Out;
    const char* Err;
  };
  const Case cases[] = {
      // Warnings: the result is still printed.
      {{"1 +* 2"},
       0,
       "2\n",
       "warning: Expected an operand before \"*\"; \"+\" is dropped\n"
       "  1 +* 2\n"
       "     ^\n"},
      {{"xx + 1", "2 ^ 10"},
       0,
       "1\n2\n",
       "warning: \"xx\" is neither a variable nor a function; it reads as empty\n"
       "  xx + 1\n"
       "  ^~\n"
       "warning: \"^\" is not part of the language; it is skipped (there is no power operator; "
       "pow(x, y) of the maths library raises x to the power y)\n"
       "  2 ^ 10\n"
       "    ^\n"
       "warning: Expected an operator before \"10\"; the values on either side are not joined\n"
       "  2 ^ 10\n"
       "      ^~\n"},
      // --strict: the expression stops there; the next one still runs.
      {{"--strict", "1 +* 2", "6 * 7"},
       1,
       "42\n",
       "error: Expected an operand before \"*\"; \"+\" is dropped\n"
       "  1 +* 2\n"
       "     ^\n"},
      {{"--strict", "x := 1", "x + 1"}, 0, "1\n2\n", ""},
      // The caret's column counts characters: the two Chinese characters take
      // one each (two bytes each in the engine, three in UTF-8).
      {{"'中文' || 3 4"},
       0,
       "中文\n",
       "warning: Expected an operator before \"4\"; the values on either side are not joined\n"
       "  '中文' || 3 4\n"
       "   \u3000\u3000       ^\n"},
      // The line of a text of several lines that holds the place.
      {{"1 +\n* 2"},
       0,
       "2\n",
       "warning: Expected an operand before \"*\"; \"+\" is dropped\n"
       "  * 2\n"
       "  ^\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunCalc(c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args.back();
    EXPECT_EQ(r.Out, c.Out) << c.Args.back();
    EXPECT_EQ(r.Err, c.Err) << c.Args.back();
  }
}

TEST(ExprCalc, RuntimeErrorsShowTheirPlace) {
  const RunResult r = RunCalc({"1 + 2 + 'x' * 3", "x := 中文 || 1 / 0", "7"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "7\n");
  EXPECT_EQ(r.Err,
            "error: Could not convert variant of type (String) into type (Double)\n"
            "  1 + 2 + 'x' * 3\n"
            "              ^\n"
            "warning: \"中文\" is neither a variable nor a function; it reads as empty\n"
            "  x := 中文 || 1 / 0\n"
            "       ^~~~\n"
            "error: Division by zero\n"
            "  x := 中文 || 1 / 0\n"
            "       \u3000\u3000      ^\n");
}

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i)
    text += unit;
  return text;
}

// A text with thousands of findings in one long line, on standard input and
// as an argument: the first twenty are shown, each with its line cut to a
// window about the place, then a count of the rest. The error output stays a
// few kilobytes however long the line and however many the findings.
TEST(ExprCalc, ManyFindingsInALongLineAreShownTwentyAndCounted) {
  const std::string texts[] = {std::string(100000, ')') + "1", Repeat("xx+", 8000) + "1",
                               "1" + Repeat("+*-/", 25000) + "2"};
  for (const std::string& text : texts) {
    expr::TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    const size_t found = engine.Diagnose().size();
    ASSERT_GT(found, 20u) << text.substr(0, 12);
    for (const bool strict : {false, true}) {
      const RunResult r = strict ? RunCalc({"--strict", "--", text}) : RunCalc({}, text + "\n");
      EXPECT_EQ(r.Status, strict ? 1 : 0);
      EXPECT_EQ(r.Out.empty(), strict);
      const std::vector<std::string> lines = Lines(r.Err);
      ASSERT_EQ(lines.size(), 20u * 3 + 1) << r.Err.substr(0, 2000);
      for (size_t i = 0; i < 60; i += 3) {
        EXPECT_TRUE(lines[i].starts_with(strict ? "error: " : "warning: ")) << lines[i];
        EXPECT_LE(lines[i + 1].size(), 2u + 100 + 2 * 2) << lines[i + 1];  // two 3-byte marks
        EXPECT_LE(lines[i + 2].size(), 2u + 100) << lines[i + 2];
      }
      EXPECT_EQ(lines.back(), "\u2026 and " + std::to_string(found - 20) + " more");
    }
  }
}

// An error deep in a long line shows a window of the line with the caret
// under the operator that raised it.
TEST(ExprCalc, AnErrorInALongLineShowsAWindowAboutItsPlace) {
  const RunResult r =
      RunCalc({}, Repeat("1 + ", 50000) + "2 / 0 + " + Repeat("3 + ", 50000) + "4\n");
  EXPECT_EQ(r.Status, 1);
  const std::vector<std::string> lines = Lines(r.Err);
  ASSERT_EQ(lines.size(), 3u) << r.Err.substr(0, 2000);
  EXPECT_EQ(lines[0], "error: Division by zero");
  EXPECT_TRUE(lines[1].starts_with("  \u2026") && lines[1].ends_with("\u2026")) << lines[1];
  EXPECT_LE(lines[1].size(), 2u + 100 + 2 * 2);
  // Both cut marks are three bytes and one column: the caret's byte index
  // in its line is the operator's, less the two extra bytes of the mark.
  const size_t caret = lines[2].find('^');
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(lines[1].substr(caret + 2, 5), "/ 0 +");
}

TEST(ExprCalc, SetGivesVariablesBeforeTheFirstExpression) {
  RunResult r =
      RunCalc({"--set", "n=3", "--set=s=abc", "--set", "w=中文", "--set", "r=2.5", "--set", "h=$10",
               "--set", "e=", "n * 2", "s || n", "w", "r * 2", "h", "isnull e"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "6\nabc3\n中文\n5\n16\n0\n");
  // Integers stay integers: a Double would give 9.22337203685478e+18.
  r = RunCalc({"--set", "big=9223372036854775807", "big + 1"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "error: Arithmetic overflow");
  // A later --set of the same name wins; names ignore case.
  EXPECT_EQ(RunCalc({"--set", "k=1", "--set", "K=2", "k"}).Out, "2\n");
}

TEST(ExprCalc, VersionNamesTheProgram) {
  const RunResult r = RunCalc({"--version", "1 / 0"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(std::regex_match(r.Out, std::regex("exprcalc [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.Out;
}

// A table of strings, numbers and quoted fields (a comma, doubled quotes, a
// line break, Chinese text) in CRLF records, with one row whose evaluation
// fails: the output is the input with the result column, byte for byte. Rows
// are numbered by record, the header being row 1.
TEST(ExprCalc, CsvRoundTripsWithAResultColumn) {
  const std::string input =
      "name,qty,price,note\r\n"
      "\"Widget, large\",3,2.5,\"say \"\"hi\"\"\"\r\n"
      "Gadget,0,0,\"two\r\nlines\"\r\n"
      "中文,2,1.25,plain\r\n"
      "Broken,1,x,bad\r\n"
      "Last,4,0.5,\r\n";
  const std::string expected =
      "name,qty,price,note,total\r\n"
      "\"Widget, large\",3,2.5,\"say \"\"hi\"\"\",\"Widget, large: 7.5\"\r\n"
      "Gadget,0,0,\"two\r\nlines\",Gadget: 0\r\n"
      "中文,2,1.25,plain,中文: 2.5\r\n"
      "Broken,1,x,bad,\r\n"
      "Last,4,0.5,,Last: 2\r\n";
  const std::string expression = "name || ': ' || qty * price";
  RunResult r = RunCalc({"--csv", "-", "--as", "total", expression}, input);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, expected);
  EXPECT_EQ(r.Err,
            "error: row 5: Could not convert variant of type (String) into type (Double)\n"
            "  name || ': ' || qty * price\n"
            "                      ^\n");

  // The same from a file, the result column named "result".
  char path[] = "/tmp/exprcalc_csv_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  r = RunCalc({"--csv", path, expression});
  unlink(path);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.substr(0, r.Out.find('\r')), "name,qty,price,note,result");
  EXPECT_EQ(r.Out.substr(r.Out.find('\n') + 1), expected.substr(expected.find('\n') + 1));
}

// A run of exprcalc --csv reading Input from standard input, with Args
// after the file name; Err nullptr: not checked.
struct TCsvCase {
  std::vector<std::string> Args;
  const char* Input;
  int Status;
  const char* Out;
  const char* Err;
};

void ExpectCsvCases(std::span<const TCsvCase> cases) {
  for (const TCsvCase& c : cases) {
    std::vector<std::string> args = {"--csv", "-"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const RunResult r = RunCalc(args, c.Input);
    EXPECT_EQ(r.Status, c.Status) << c.Input;
    EXPECT_EQ(r.Out, c.Out) << c.Input;
    if (c.Err) {
      EXPECT_EQ(r.Err, c.Err) << c.Input;
    }
  }
}

TEST(ExprCalc, CsvBindsNumbersAsNumbersAndOtherCellsAsStrings) {
  const TCsvCase cases[] = {
      // Numbers add, strings join; a number is a Double.
      {{"a + b"}, "a,b\n1,2\nx,y\n 7 ,1e1\n", 0, "a,b,result\n1,2,3\nx,y,xy\n 7 ,1e1,17\n", ""},
      {{"a / 2"}, "a\n7\n", 0, "a,result\n7,3.5\n", ""},
      // An empty or blank cell is a missing number: a NaN, which arithmetic
      // refuses at its row.
      {{"a || '|' || isnull(a)"}, "a,b\n,1\n", 0, "a,b,result\n,1,nan|0\n", ""},
      {{"a * b"},
       "a,b\n1,\n ,2\n3,4\n",
       1,
       "a,b,result\n1,,\n ,2,\n3,4,12\n",
       "error: row 2: Invalid floating point operation\n"
       "  a * b\n"
       "    ^\n"
       "error: row 3: Invalid floating point operation\n"
       "  a * b\n"
       "    ^\n"},
      // A column without a name binds no variable; its cells pass through.
      {{"a * 2"}, "a,\n1,2\n", 0, "a,,result\n1,2,2\n", ""},
      {{"a || '!'"}, "a, \nx,\"\"\n1,y\n", 0, "a, ,result\nx,,x!\n1,y,1!\n", ""},
      // --set comes first; the columns' names are known to the findings.
      {{"--set", "k=10", "a * k"}, "a\n2\n", 0, "a,result\n2,20\n", ""},
      // Findings are errors over a table: a mistyped column stops the run
      // before any row; --lenient makes them warnings, and the rows run.
      {{"price * qtty"},
       "price,qty\n2,3\n",
       1,
       "",
       "error: \"qtty\" is neither a variable nor a function; it reads as empty; did you mean "
       "qty?\n"
       "  price * qtty\n"
       "          ^~~~\n"},
      {{"--lenient", "a + zz"},
       "a\n1\n",
       0,
       "a,result\n1,1\n",
       "warning: \"zz\" is neither a variable nor a function; it reads as empty\n"
       "  a + zz\n"
       "      ^~\n"},
      {{"a; b"},
       "a,b\n1,2\n",
       1,
       "",
       "error: The text ends at \";\"; \"b\" after it is ignored\n"
       "  a; b\n"
       "     ^\n"},
      {{"--strict", "a +* 2"},
       "a\n1\n",
       1,
       "",
       "error: Expected an operand before \"*\"; \"+\" is dropped\n"
       "  a +* 2\n"
       "     ^\n"},
      // Rows that cannot be evaluated are named and written with no result.
      {{"a + b"},
       "a,b\n1\n1,2,3\n4,5\n",
       1,
       "a,b,result\n1,\n1,2,3,\n4,5,9\n",
       "error: row 2: 1 field where the header has 2\n"
       "error: row 3: 3 fields where the header has 2\n"},
      {{"a"},
       "a\n\"open\n",
       1,
       "a,result\n\"open\n\",\n",
       "error: row 2: a quoted field is not closed\n"},
      // The result column alone: a failed row and a blank line keep their
      // lines, so the lines still stand for the records.
      {{"--only-result", "--as", "total", "a / b"},
       "a,b\n1,2\n\n4,0\n9,3\n",
       1,
       "total\n0.5\n\n\n3\n",
       "error: row 4: Division by zero\n"
       "  a / b\n"
       "    ^\n"},
      {{"--only-result", "a || b"}, "a,b\nx,\"y,z\"\n", 0, "result\n\"xy,z\"\n", ""},
      // Blank lines pass through; an empty input gives an empty output.
      {{"a * 2"}, "a\n1\n\n2\n", 0, "a,result\n1,2\n\n2,4\n", ""},
      {{"a"}, "", 0, "", ""},
  };
  ExpectCsvCases(cases);
}

TEST(ExprCalc, CsvDelimitersAndColumnsWhoseHeaderIsNoName) {
  const TCsvCase cases[] = {
      // A header line with tabs or semicolons and no comma: the table is
      // read and written with them, and a warning says so.
      {{"a || '/' || b"},
       "a\tb\n1\t2\n3,5\t1\n",
       0,
       "a\tb\tresult\n1\t2\t1/2\n3,5\t1\t3,5/1\n",
       "warning: the header line has no comma but 1 tab: fields are read as separated by tabs "
       "(--delimiter chooses)\n"},
      {{"a * b"},
       "a;b;c\n2;3;x\n",
       0,
       "a;b;c;result\n2;3;x;6\n",
       "warning: the header line has no comma but 2 semicolons: fields are read as separated by "
       "semicolons (--delimiter chooses)\n"},
      // Given, it is taken without a word; a field holding it is quoted.
      {{"--delimiter", ";", "a || ';' || b"},
       "a;b\nx;\"y;z\"\n",
       0,
       "a;b;result\nx;\"y;z\";\"x;y;z\"\n",
       ""},
      {{"--delimiter", "tab", "a + b"}, "a\tb\n1\t2\n", 0, "a\tb\tresult\n1\t2\t3\n", ""},
      {{"--delimiter=\\t", "a + b"}, "a\tb\n1\t2\n", 0, "a\tb\tresult\n1\t2\t3\n", ""},
      {{"--delimiter", "|", "--only-result", "a"}, "a|b\n1|2\n", 0, "result\n1\n", ""},
      // Any comma in the header line keeps the comma; a tab is then part
      // of a name, which binds b_c.
      {{"a + b_c"}, "a,b\tc\n1,2\n", 0, "a,b\tc,result\n1,2,3\n", ""},
      // --delimiter , reads a semicolon header as one column.
      {{"--delimiter", ",", "len(a;b)"}, "a;b\nxy\n", 1, "", nullptr},
      // Headers that are no names bind the names made of them.
      {{"unit_price * net_qty + end_ - _2024 + 净额_2"},
       "unit price,net-qty,end,2024,净额 2\n2,3,4,5,10\n",
       0,
       "unit price,net-qty,end,2024,净额 2,result\n2,3,4,5,10,15\n",
       ""},
      // Written as the header, such a column is an error naming it, before
      // any row; --lenient runs the rows as the text reads.
      {{"net-qty * 2"},
       "net-qty\n3\n",
       1,
       "",
       "error: \"net\" is neither a variable nor a function; it reads as empty; did you mean "
       "net_qty (the column \"net-qty\")?\n"
       "  net-qty * 2\n"
       "  ^~~\n"
       "error: \"qty\" is neither a variable nor a function; it reads as empty\n"
       "  net-qty * 2\n"
       "      ^~~\n"},
      {{"end"},
       "end\n1\n",
       1,
       "",
       "error: \"end\" here is not the column \"end\", whose name is end_\n"
       "  end\n"
       "  ^~~\n"},
      {{"--lenient", "end * 2"},
       "end\n1\n",
       0,
       "end,result\n1,\n",
       "warning: The text ends at \"end\"; \"* 2\" after it is ignored; did you mean end_ (the "
       "column \"end\")?\n"
       "  end * 2\n"
       "      ^~~\n"},
      {{"unit_prise * 2"},
       "unit price\n3\n",
       1,
       "",
       "error: \"unit_prise\" is neither a variable nor a function; it reads as empty; did you "
       "mean unit_price (the column \"unit price\")?\n"
       "  unit_prise * 2\n"
       "  ^~~~~~~~~~\n"},
      // Two columns of one name: the later one's cell is read, with a warning.
      {{"a"},
       "a,A,x y,x_y\n1,2,3,4\n",
       0,
       "a,A,x y,x_y,result\n1,2,3,4,2\n",
       "warning: the columns \"a\" and \"A\" are both the variable a; it holds the later one's "
       "cell\n"
       "warning: the columns \"x y\" and \"x_y\" are both the variable x_y; it holds the later "
       "one's cell\n"},
  };
  ExpectCsvCases(cases);
}

// A pseudo terminal that exprcalc takes as its terminal (standard input,
// output and error), driven from the test's side like a user at a keyboard.
class Terminal {
 public:
  Terminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) return;
    FSlave = open(ptsname(FMaster), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (FSlave >= 0) close(FSlave);
    if (FMaster >= 0) close(FMaster);
  }
  bool Ready() const { return FSlave >= 0; }
  int Slave() const { return FSlave; }

  // Starts exprcalc with the terminal for all three streams.
  void Start(const std::vector<std::string>& args) {
    FPid = StartCalc(args, FSlave, FSlave, FSlave);
  }
  // Whether nothing shows on the terminal for `ms` milliseconds.
  bool Quiet(int ms) {
    pollfd poll_fd{FMaster, POLLIN, 0};
    return poll(&poll_fd, 1, ms) == 0;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Types `keys` once the line editor has the terminal: it shows its prompt
  // first and only then takes the terminal out of line mode, and what is
  // typed in between is read as lines.
  void TypeAtPrompt(const std::string& keys) {
    termios mode{};
    for (int waited = 0;
         waited < 10000 && tcgetattr(FSlave, &mode) == 0 && (mode.c_lflag & ICANON) != 0;
         waited += 5)
      usleep(5000);
    EXPECT_EQ(mode.c_lflag & ICANON, 0u) << "the line editor did not take the terminal";
    Type(keys);
  }
  // Whether `text` shows on the terminal (waiting for it at most 10
  // seconds), after what an earlier call found.
  bool Shows(const std::string& text) {
    for (int waited = 0; waited < 10000;) {
      const size_t found = FShown.find(text, FSeen);
      if (found != std::string::npos) {
        FSeen = found + text.size();
        return true;
      }
      pollfd poll_fd{FMaster, POLLIN, 0};
      if (poll(&poll_fd, 1, 100) <= 0) {
        waited += 100;
        continue;
      }
      char buffer[1024];
      const ssize_t got = read(FMaster, buffer, sizeof buffer);
      if (got <= 0) break;
      FShown.append(buffer, static_cast<size_t>(got));
    }
    ADD_FAILURE() << "not shown: " << text << "\nthe terminal shows: " << FShown.substr(FSeen);
    return false;
  }
  // The exit status; the program is stopped after 10 seconds.
  int Wait() {
    int status = 0;
    for (int waited = 0; waitpid(FPid, &status, WNOHANG) == 0; waited += 10) {
      if (waited == 10000) {
        ADD_FAILURE() << "exprcalc did not end; the terminal shows: " << FShown.substr(FSeen);
        kill(FPid, SIGKILL);
      }
      usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  int FMaster = -1;
  int FSlave = -1;
  pid_t FPid = 0;
  std::string FShown;  // everything the terminal showed
  size_t FSeen = 0;    // how much of it earlier calls of Shows used
};

TEST(ExprCalc, CsvShowsNoProgressForAShortRunAtATerminal) {
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminal available";
  const RunResult r = RunCalc({"--csv", "-", "a * 2"}, "a\n1\n2\n", -1, terminal.Slave());
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "a,result\n1,2\n2,4\n");
  EXPECT_TRUE(terminal.Quiet(50)) << "something was drawn on the terminal";
}

TEST(ExprCalc, TheTerminalPromptEditsLinesAndKeepsHistory) {
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminal available";
  // Each line is typed once the prompt for it shows.
  terminal.Start({});
  ASSERT_TRUE(terminal.Shows("> "));
  terminal.TypeAtPrompt("1 + 1\r");
  EXPECT_TRUE(terminal.Shows("\n2\r\n> "));
  terminal.TypeAtPrompt("x := 40\r");
  EXPECT_TRUE(terminal.Shows("\n40\r\n> "));
  // Up arrow twice: the line before the last, evaluated again.
  terminal.TypeAtPrompt("\x1b[A\x1b[A\r");
  EXPECT_TRUE(terminal.Shows("\n2\r\n> "));
  // "x2", the cursor one left, "+ ": the line reads "x+ 2".
  terminal.TypeAtPrompt("x2\x1b[D+ \r");
  EXPECT_TRUE(terminal.Shows("\n42\r\n> "));
  // Chinese text, typed and shown as UTF-8.
  terminal.TypeAtPrompt("'中文' || (3 大于 2)\r");
  EXPECT_TRUE(terminal.Shows("\n中文1\r\n> "));
  // A finding shows on the terminal with its caret.
  terminal.TypeAtPrompt("3 4\r");
  EXPECT_TRUE(
      terminal.Shows("warning: Expected an operator before \"4\"; the values on either "
                     "side are not joined\r\n  3 4\r\n    ^\r\n3\r\n> "));
  terminal.TypeAtPrompt("\x04");  // Ctrl-D: end of input
  EXPECT_EQ(terminal.Wait(), 0);
}

TEST(ExprCalc, PromptsOnlyAtATerminal) {
  // Lines from a pipe: no prompt.
  EXPECT_EQ(RunCalc({}, "1 + 1\n").Out, "2\n");

  // Typed at a terminal while the results go to a file: the file holds the
  // results alone.
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo terminal available";
  terminal.Type("1 + 1\n\x04");
  RunResult r = RunCalc({}, "", terminal.Slave());
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "2\n");
}

}  // namespace
