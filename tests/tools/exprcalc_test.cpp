// End-to-end tests of the exprcalc program: each case runs the built binary
// with arguments and standard input, and checks its standard output, standard
// error and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Runs exprcalc with `args`; standard input is `input`, or the descriptor
// `stdinFd` when given.
RunResult RunCalc(const std::vector<std::string>& args, const std::string& input = "",
                  int stdinFd = -1) {
  RunResult result;
  TempFile in, out, err;
  in.Write(input);
  std::vector<char*> argv;
  std::string program = EXPRCALC_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd >= 0 ? stdinFd : in.Fd(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.Fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.Fd(), 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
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
  EXPECT_EQ(r.Err, "");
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
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "ab\nabc\n\n4\n8\n");
}

TEST(ExprCalc, MergeFoldsConstantsBeforeEvaluating) {
  EXPECT_EQ(RunCalc({"--merge", "2 * 3 + 4", "y := 1 + 2", "y * 2"}).Out, "10\n3\n6\n");

  // "if" evaluates only the branch it takes, but merging folds every constant
  // argument first: the assignment to the literal name 'y' runs while merging.
  EXPECT_EQ(RunCalc({"if(0, 'y' := 6, 0)", "y"}).Out, "0\n\n");
  EXPECT_EQ(RunCalc({"--merge", "if(0, 'y' := 6, 0)", "y"}).Out, "0\n6\n");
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
  ASSERT_EQ(r.Err.rfind("error: Division by zero\nerror: ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find("\xF0\x9F\x98\x80"), std::string::npos) << "names the character: " << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2);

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
      {{"-5", "1 + 2"}, 0, "-5\n3\n"},        // a leading "-" alone is no option
      {{"--", "--5", "--tree"}, 0, "5\n\n"},  // after "--" everything is an expression
      {{"1", "--listing"},
       0,
       "Oper: [0] otLeft,Left: 1, Right: -1\nData: [1] 1,Left: -1, Right: -1\n1\n"},
      {{"-h", "1 / 0"}, 0, nullptr},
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
  for (const char* word : {"usage: exprcalc", "--listing", "--tree", "--merge", "--time N",
                           "--calc", "Use Time: ", "Result: ", "error: ", "Exit status"}) {
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
  }
}

TEST(ExprCalc, PromptsOnlyAtATerminal) {
  EXPECT_EQ(RunCalc({}, "1 + 1\n").Out, "2\n");

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo terminal available";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // A line, then end of input (Ctrl-D at the start of a line).
  const char typed[] = "1 + 1\n\x04";
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  RunResult r = RunCalc({}, "", slave);
  close(slave);
  close(master);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "> 2\n> \n");
}

}  // namespace
