// How each public operation grows with its text: a catalogue of shapes
// (chains of each operator, brackets nested, conditionals in sequence and
// nested, ":=" chains, calls with many arguments and nested calls, strings,
// comments, unknown bytes, code page 936 names, random soup), each made at
// n, 4n and 16n bytes and run through Parse, Diagnose, MergeConst, the
// first, second and third Calc, CalcColumns, the node listing and the tree
// text; with --exprcalc, exprcalc with and without --strict; with --python,
// Python's Engine.diagnose(). Prints CPU time (wall time for the processes)
// at each size and time(16n) / time(n): linear is 16, and a row above 24 is
// flagged.
//
// Each figure is the least of three runs after one run not counted, with
// freed memory kept in the process (mallopt): a row measures the
// operation's work, not the first touch of fresh pages, which on a new
// process costs the same for any linear work and varies with the machine.
//
// Usage: scaling [--base BYTES] [--only SHAPE] [--exprcalc PATH]
//                [--python PYTHON --module-dir DIR] [--processes-only]
// (default base 262144: 16n is 4 MB)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/expr_parser.h"
#include "front/node_text.h"
#include "front/timing.h"

namespace {

using namespace expr;

constexpr double kBound = 24;

// Repeats `piece` until the text holds about `bytes`; `first` and `last`
// stand before and after.
std::string Fill(size_t bytes, const std::string& first, const std::string& piece,
                 const std::string& last = "") {
  std::string text = first;
  text.reserve(bytes + first.size() + last.size() + piece.size());
  while (text.size() < bytes)
    text += piece;
  return text + last;
}

// `depth` openings around `inner`, closed again, about `bytes` in all.
std::string Nest(size_t bytes, const std::string& open, const std::string& inner,
                 const std::string& close) {
  const size_t depth = bytes / (open.size() + close.size());
  std::string text;
  text.reserve(bytes + inner.size());
  for (size_t i = 0; i < depth; ++i)
    text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i)
    text += close;
  return text;
}

std::string Soup(size_t bytes, const std::string& alphabet, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text(bytes, ' ');
  for (char& c : text)
    c = alphabet[pick(random)];
  return text;
}

struct TShape {
  const char* Name;
  std::function<std::string(size_t)> Make;
};

const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = {
      {"a+1 chain", [](size_t n) { return Fill(n, "a", "+1"); }},
      {"a-b*c/d chain", [](size_t n) { return Fill(n, "a", "-b*c/d"); }},
      {"comparisons", [](size_t n) { return Fill(n, "a", "<b=c"); }},
      {"and/or words", [](size_t n) { return Fill(n, "a", " and b or c"); }},
      {"string join", [](size_t n) { return Fill(n, "'s'", "||'xy'"); }},
      {"( nested", [](size_t n) { return Nest(n, "(", "a", ")"); }},
      {"[ nested", [](size_t n) { return Nest(n, "a[", "1", "]"); }},
      {"(+ nested", [](size_t n) { return Nest(n, "(a+", "1", ")"); }},
      {"unclosed (", [](size_t n) { return Fill(n, "", "(") + "xx"; }},
      {"stray )", [](size_t n) { return Fill(n, "", ")") + "1"; }},
      {"?: in sequence", [](size_t n) { return Fill(n, "0", "+(a<b?a:b)"); }},
      {"?: nested", [](size_t n) { return Nest(n, "a<b?", "a", ":b"); }},
      {":= chain", [](size_t n) { return Fill(n, "", "a:=") + "1"; }},
      {":= sequence", [](size_t n) { return Fill(n, "a:=1", ",a:=a+1"); }},
      {"many arguments", [](size_t n) { return Fill(n, "max(1", ",2") + ")"; }},
      {"nested calls", [](size_t n) { return Nest(n, "int(", "a", ")"); }},
      {"unknown calls", [](size_t n) { return Nest(n, "fun1(1,", "a", ")"); }},
      {"comments", [](size_t n) { return Fill(n, "1", "+1 /* c */ { d } ") + "// e"; }},
      {"unknown bytes", [](size_t n) { return Fill(n, "", "@\x01~`"); }},
      {"operator soup", [](size_t n) { return Fill(n, "1", "+*-/") + "2"; }},
      {"names and +", [](size_t n) { return Fill(n, "0", "+xx"); }},
      {"cp936 names", [](size_t n) { return Fill(n, "0", "+\xB1\xE4\xC1\xBF"); }},
      {"ASCII soup", [](size_t n) { return Soup(n, "ab1 +-*/()[]<>=?:,;.'\"{}#$", 7); }},
      {"byte soup", [](size_t n) {
         std::string alphabet;
         for (int b = 1; b < 256; ++b)
           alphabet += static_cast<char>(b);
         return Soup(n, alphabet, 11);
       }},
  };
  return shapes;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// An engine set up as exprcalc and the work-bench set theirs up: the maths
// library, and the variables the shapes read holding Doubles.
void Prepare(TExprParser& engine, const std::string& text) {
  for (const char* name : {"a", "b", "c", "d"})
    engine.SetVar(name, Variant::FromDouble(1.5));
  engine.SetText(text);
}

// One operation's seconds on `text`, set-up excluded: `setup` runs first on
// a fresh engine, then `work` is timed.
double Time(const std::string& text, const std::function<void(TExprParser&)>& setup,
            const std::function<void(TExprParser&)>& work) {
  TExprParser engine;
  Prepare(engine, text);
  setup(engine);
  const double start = CpuSeconds();
  try {
    work(engine);
  } catch (const Exception&) {  // an error is as good an answer as a value
  }
  return CpuSeconds() - start;
}

struct TOperation {
  const char* Name;
  std::function<double(const std::string&)> Run;
};

std::vector<TOperation> Operations() {
  const auto parse = [](TExprParser& engine) { engine.Parse(); };
  const auto none = [](TExprParser&) {};
  const auto calc = [](TExprParser& engine) {
    Variant result;
    engine.Calc(result);
  };
  const auto calcs = [calc](int before) {
    return [calc, before](TExprParser& engine) {
      engine.Parse();
      for (int i = 0; i < before; ++i) {
        try {
          calc(engine);
        } catch (const Exception&) {
        }
      }
    };
  };
  return {
      {"Parse", [=](const std::string& t) { return Time(t, none, parse); }},
      {"Diagnose",
       [=](const std::string& t) {
         return Time(t, parse, [](TExprParser& engine) { (void)engine.Diagnose(); });
       }},
      {"MergeConst",
       [=](const std::string& t) {
         return Time(t, parse, [](TExprParser& engine) { engine.MergeConst(); });
       }},
      {"Calc 1", [=](const std::string& t) { return Time(t, calcs(0), calc); }},
      {"Calc 2", [=](const std::string& t) { return Time(t, calcs(1), calc); }},
      {"Calc 3", [=](const std::string& t) { return Time(t, calcs(2), calc); }},
      {"CalcColumns",
       [=](const std::string& t) {
         return Time(t, parse, [](TExprParser& engine) {
           static const double values[4] = {1.5, 2.5, 3.5, 4.5};
           const TColumn columns[] = {{"a", values}, {"b", values}, {"c", values}, {"d", values}};
           double out[4];
           engine.CalcColumns(columns, 4, out);
         });
       }},
      {"listing",
       [=](const std::string& t) {
         return Time(t, parse, [](TExprParser& engine) {
           const std::string listing = ListingText(engine.Text(), engine.Nodes());
           if (listing.empty()) std::abort();
         });
       }},
      {"tree text",
       [=](const std::string& t) {
         return Time(t, parse, [](TExprParser& engine) {
           size_t bytes = 0;
           const TExprNodes& nodes = engine.Nodes();
           WalkTree(
               nodes, 0, 0,
               [&](int32_t index, int) {
                 bytes += NodeText(engine.Text(), nodes[static_cast<size_t>(index)], false).size();
               },
               [&](int) { ++bytes; });
           if (bytes == 0) std::abort();
         });
       }},
  };
}

// Seconds of wall time a command takes with `text` in a file on its
// standard input; its output is dropped.
double RunCommand(const std::string& command, const std::string& text) {
  char path[] = "/tmp/scaling-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  {
    std::ofstream file(path, std::ios::binary);
    file << text << '\n';
  }
  // A command that would run for minutes is cut off: its row is over the
  // bound by then.
  const std::string line = "timeout 100 " + command + " < " + path + " > /dev/null 2>&1";
  const double start = WallSeconds();
  const int status = std::system(line.c_str());
  const double seconds = WallSeconds() - start;
  std::remove(path);
  close(fd);
  return status == -1 ? -1 : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  size_t base = 262144;
  std::string only, exprcalc, python, moduleDir;
  bool processesOnly = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--processes-only") {
      processesOnly = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (option == "--base") base = std::stoul(argv[i + 1]);
    else if (option == "--only") only = argv[i + 1];
    else if (option == "--exprcalc") exprcalc = argv[i + 1];
    else if (option == "--python") python = argv[i + 1];
    else if (option == "--module-dir") moduleDir = argv[i + 1];
  }
  // Every block from the heap (the threshold for mapping a block of its own
  // stops at 32 MB), and none of it given back.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  std::vector<TOperation> operations;
  if (!processesOnly) operations = Operations();
  if (!exprcalc.empty()) {
    operations.push_back({"exprcalc", [exprcalc](const std::string& t) {
                            return RunCommand(exprcalc + " --no-math", t);
                          }});
    operations.push_back({"exprcalc --strict", [exprcalc](const std::string& t) {
                            return RunCommand(exprcalc + " --no-math --strict", t);
                          }});
  }
  if (!python.empty()) {
    const std::string script =
        "import sys; sys.path.insert(0, '" + moduleDir +
        "'); import exprengine; e = exprengine.Engine(); "
        "e.parse(sys.stdin.buffer.read().decode('latin-1').rstrip('\\n')); e.diagnose()";
    operations.push_back({"Python diagnose", [python, script](const std::string& t) {
                            return RunCommand(python + " -c \"" + script + "\"", t);
                          }});
  }
  std::printf("| shape | operation | n = %zu KB | 4n | 16n | 16n / n |\n", base / 1024);
  std::printf("|---|---|---|---|---|---|\n");
  int flagged = 0;
  for (const TShape& shape : Shapes()) {
    if (!only.empty() && only != shape.Name) continue;
    const std::string texts[] = {shape.Make(base), shape.Make(4 * base), shape.Make(16 * base)};
    for (const TOperation& operation : operations) {
      double seconds[3];
      for (int size = 0; size < 3; ++size) {
        // The least of a few runs: the noise of a shared machine only adds.
        seconds[size] = 1e30;
        operation.Run(texts[size]);
        for (int run = 0; run < 3; ++run)
          seconds[size] = std::min(seconds[size], operation.Run(texts[size]));
      }
      // Times below a millisecond say little: the ratio is taken from 1 ms.
      const double ratio = std::max(seconds[2], 1e-3) / std::max(seconds[0], 1e-3);
      const bool over = ratio > kBound;
      flagged += over;
      std::printf("| %s | %s | %.4f s | %.4f s | %.4f s | %.1f%s |\n", shape.Name, operation.Name,
                  seconds[0], seconds[1], seconds[2], ratio, over ? " **over 24**" : "");
      std::fflush(stdout);
    }
  }
  std::printf("\n%d rows over %.0f\n", flagged, kBound);
  return flagged == 0 ? 0 : 1;
}
