// Fuzz target: Parse, Calc, MergeConst and Calc again of any bytes on one
// engine, so that variables carry over from input to input, plus the node
// listing of every node and its part of the text; then the same bytes
// through every evaluation path (tests/support/every_path.h), which must all
// give the same answers, and CalcColumns over a block of rows and more
// against SetVar and Calc row by row, on fresh engines. The maths library
// (engine/expr_library.h) is registered throughout, so that calls of sqrt,
// exp, ln, pow, atan2, min, max, ... run through every path and through the
// column plan's blocks. The only exceptions allowed out are the
// system's own errors (value-type errors, hash errors); anything else that escapes, a disagreement
// between the paths, a crash or a sanitizer report is a finding.
//
// The language has no loops, yet every string concatenation can double a
// string, so a few kilobytes of text can ask for more memory than there is.
// That is the language, not a fault, and the target keeps it bounded: inputs
// that can make strings are evaluated only with few concatenation operators,
// and the engine is replaced once the heap has grown past a limit.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "base/variant.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"
#include "front/node_spans.h"
#include "front/node_text.h"
#include "front/source_map.h"
#include "hashes/hash.h"
#include "tests/support/error_kinds.h"
#include "tests/support/every_path.h"
#include "tests/support/node_array_checks.h"

// Present in sanitizer builds; without one the target falls back to a count.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

constexpr size_t kHeapGrowthLimit = 256 * 1024;
constexpr int kInputsPerEngineWithoutHeapStats = 256;
constexpr int kMaxConcatOpsWithStrings = 4;

[[noreturn]] void Fail(const char* step, const std::string& fault) {
  std::fprintf(stderr, "fuzz_engine: %s: %s\n", step, fault.c_str());
  std::abort();
}

size_t CountIgnoringCase(std::string_view text, std::string_view word) {
  size_t n = 0;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < word.size() && match; ++k)
      match = std::toupper(static_cast<unsigned char>(text[i + k])) == word[k];
    n += match;
  }
  return n;
}

// Whether the text can make a string at all: a literal, a "||" / StrCat,
// str(), or the maths library's text functions (substr is found by STR).
bool CanMakeStrings(std::string_view text) {
  return text.find_first_of("'\"#") != std::string_view::npos ||
         text.find("||") != std::string_view::npos || CountIgnoringCase(text, "STR") > 0 ||
         CountIgnoringCase(text, "UPPER") > 0 || CountIgnoringCase(text, "LOWER") > 0 ||
         CountIgnoringCase(text, "TRIM") > 0;
}

// An upper bound of the operators that can join two strings.
size_t ConcatOps(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '+')) +
         CountIgnoringCase(text, "||") + CountIgnoringCase(text, "ADD") +
         CountIgnoringCase(text, "STRCAT");
}

// A library function's refusal of a call's count of arguments:
// «Function "pow" takes 2 arguments, not 3».
bool IsArgCountMessage(std::string_view m) {
  return m.starts_with("Function \"") && m.find("\" takes ") != std::string_view::npos &&
         m.find(", not ") != std::string_view::npos;
}

// Runs one engine step; lets the system's own errors pass and fails on anything else.
void Guarded(const char* step, const std::function<void()>& work) {
  try {
    work();
  } catch (const expr::EVariantError& e) {
    if (!expr::checks::IsVariantErrorMessage(e.Message()))
      Fail(step, "value-type error with a foreign message: " + e.Message());
  } catch (const expr::EExprArgCountError& e) {
    if (!IsArgCountMessage(e.Message()))
      Fail(step, "argument-count error with a foreign message: " + e.Message());
  } catch (const expr::EHashError&) {
  } catch (const expr::Exception& e) {
    Fail(step, "unexpected engine error: " + e.Message());
  } catch (const std::exception& e) {
    Fail(step, std::string("foreign exception: ") + e.what());
  } catch (...) {
    Fail(step, "unknown exception");
  }
}

void CheckResult(const char* step, const expr::Variant& result) {
  // Evaluation makes no Null and no array; only an outside library could.
  if (result.IsNull() || result.IsArray())
    Fail(step, std::string("result of kind ") + expr::VarKindName(result.Kind()));
  std::string text;
  Guarded(step, [&] { result.AppendText(text); });
}

void ListNodes(const expr::TExprParser& engine) {
  for (const expr::TExprNode& node : engine.Nodes()) {
    for (bool withLinks : {false, true}) {
      const std::string line = expr::NodeText(engine.Text(), node, withLinks);
      if (!line.starts_with("Data: ") && !line.starts_with("Oper: ") &&
          !line.starts_with("Root: ") && !line.starts_with("["))
        Fail("NodeText", "line of unknown form: " + line);
    }
  }
  // Every node's part of the text lies in the text, holds the node's own
  // text, and maps to characters and back without losing a byte of it.
  const std::string& text = engine.Text();
  const std::vector<expr::TTextSpan> spans = expr::NodeSpans(text, engine.Nodes());
  const expr::TSourceMap map(text);
  const auto size = static_cast<int32_t>(text.size());
  for (size_t k = 0; k < spans.size(); ++k) {
    const expr::TTextSpan span = spans[k];
    const expr::TTextSpan own = expr::OwnSpan(text, engine.Nodes()[k]);
    const expr::TTextSpan back = map.ByteSpan(map.CharSpan(span));
    if (span.Begin < 0 || span.Begin > span.End || span.End > size)
      Fail("NodeSpans", "span outside the text of node " + std::to_string(k));
    if (!own.Empty() && (own.Begin < span.Begin || own.End > span.End))
      Fail("NodeSpans", "span without its own text of node " + std::to_string(k));
    if (back.Begin > span.Begin || back.End < span.End)
      Fail("TSourceMap", "characters lose bytes of node " + std::to_string(k));
  }
  // The innermost node at a few nodes' own text holds that text (or is the top).
  const size_t step = spans.size() / 8 + 1;
  for (size_t k = 0; k < spans.size(); k += step) {
    const expr::TTextSpan own = expr::OwnSpan(text, engine.Nodes()[k]);
    const int32_t inner = expr::InnermostNode(engine.Nodes(), spans, own);
    if (inner < 0 || static_cast<size_t>(inner) >= spans.size() ||
        (inner != 0 && !spans[static_cast<size_t>(inner)].Holds(own)))
      Fail("InnermostNode", "no holder of node " + std::to_string(k) + "'s text");
  }
}

// An engine whose clock functions, now and tick, give fixed values, so that
// paths that run at different moments can agree.
class TFixedClockEngine : public expr::TExprParser {
 public:
  void DoFunction(const expr::TExprNodes& nodes, int32_t code, const expr::TArgList& args,
                  int32_t count, expr::Variant& result) override {
    if (code == 1)
      result.SetDate(45000.5);
    else if (code == 2)
      result.SetLongWord(123456);
    else
      TExprParser::DoFunction(nodes, code, args, count, result);
  }
};

// CalcColumns and SetVar + Calc row by row, each on a fresh engine, must
// write the same values (to the bit) and stop with the same error at the
// same row. The rows fill a block of CalcColumns and part of a second; the
// values that make a step give up (a product beyond the doubles, a zero
// divisor, a NaN) stand in the second, so the first runs through the block
// program whole. A text that names a clock runs on engines whose clocks
// are fixed, so that the two runs agree on now and tick; any other on plain
// engines, whose pure calls the block program computes itself.
void CheckColumns(const std::string& text) {
  constexpr size_t kRows = 300;
  static const struct TRows {
    double A[kRows], B[kRows], X[kRows];
    TRows() {
      for (size_t i = 0; i < kRows; ++i) {
        A[i] = static_cast<double>(i % 9) - 4 + 0.5 * static_cast<double>(i % 2);
        B[i] = static_cast<double>(i % 4) - 1.5;
        X[i] = static_cast<double>(i % 7) * 0.25;
      }
      A[270] = 1e308;
      B[280] = 0;
      X[290] = std::numeric_limits<double>::quiet_NaN();
    }
  } rows;
  const expr::TColumn columns[] = {{"a", rows.A}, {"b", rows.B}, {"x", rows.X}};
  const bool clock = CountIgnoringCase(text, "NOW") > 0 || CountIgnoringCase(text, "TICK") > 0;
  const auto makeEngine = [clock]() -> std::unique_ptr<expr::TExprParser> {
    if (clock) return std::make_unique<TFixedClockEngine>();
    return std::make_unique<expr::TExprParser>();
  };
  const auto outcome = [](const double* out, size_t rows, const std::string& end) {
    std::string s;
    for (size_t i = 0; i < rows; ++i)
      s += std::to_string(std::bit_cast<uint64_t>(out[i])) + " ";
    return s + end;
  };
  const auto load = [&text](expr::TExprParser& engine) {
    engine.SetText(text);
    engine.Parse();
  };
  std::string byColumns;
  Guarded("CalcColumns", [&] {
    const std::unique_ptr<expr::TExprParser> engine = makeEngine();
    load(*engine);
    std::vector<double> out(kRows);
    try {
      engine->CalcColumns(columns, kRows, out.data(), expr::TNameCheck::Lenient);
      byColumns = outcome(out.data(), kRows, "done");
    } catch (const expr::EExprRowError& e) {
      byColumns =
          outcome(out.data(), e.Row(), "error at " + std::to_string(e.Row()) + ": " + e.Message());
    }
  });
  std::string byRows;
  Guarded("Calc by rows", [&] {
    const std::unique_ptr<expr::TExprParser> engine = makeEngine();
    load(*engine);
    std::vector<double> out(kRows);
    expr::Variant result;
    for (size_t row = 0; row < kRows; ++row) {
      for (const expr::TColumn& column : columns)
        engine->SetVar(column.Name, expr::Variant::FromDouble(column.Values[row]));
      try {
        engine->Calc(result);
        out[row] = result.AsDouble();
      } catch (const expr::Exception& e) {
        byRows = outcome(out.data(), row, "error at " + std::to_string(row) + ": " + e.Message());
        return;
      }
    }
    byRows = outcome(out.data(), kRows, "done");
  });
  if (byColumns != byRows) Fail("CalcColumns", "columns: " + byColumns + "; rows: " + byRows);
}

struct State {
  std::unique_ptr<expr::TExprParser> engine;
  size_t heapAtStart = 0;
  int inputs = 0;
  bool holdsStrings = false;

  void RenewIfGrown() {
    const bool haveStats = __sanitizer_get_current_allocated_bytes != nullptr;
    const size_t heap = haveStats ? __sanitizer_get_current_allocated_bytes() : 0;
    const bool grown = haveStats ? heap > heapAtStart + kHeapGrowthLimit
                                 : inputs >= kInputsPerEngineWithoutHeapStats;
    if (engine && !grown) return;
    engine.reset();
    engine = std::make_unique<expr::TExprParser>();
    heapAtStart = haveStats ? __sanitizer_get_current_allocated_bytes() : 0;
    inputs = 0;
    holdsStrings = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  expr::AddExprLibrary(expr::MathLibrary());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  state.RenewIfGrown();
  ++state.inputs;
  expr::TExprParser& engine = *state.engine;
  const std::string text(reinterpret_cast<const char*>(data), size);

  engine.SetText(text);
  const int32_t count = engine.Parse();
  if (std::string f = expr::checks::CheckParsedNodes(engine.Nodes(), count, text.empty());
      !f.empty())
    Fail("Parse", f);
  ListNodes(engine);

  if (CanMakeStrings(text) || state.holdsStrings) {
    if (ConcatOps(text) > kMaxConcatOpsWithStrings) return 0;
    state.holdsStrings = true;
  }

  expr::Variant result;
  Guarded("Calc", [&] { engine.Calc(result); });
  CheckResult("Calc", result);

  Guarded("MergeConst", [&] {
    engine.MergeConst();
    // Merged nodes are skipped, and what was not folded stays unfolded.
    if (const int32_t again = engine.MergeConst(); again != 0)
      Fail("MergeConst", "a second merge folded " + std::to_string(again) + " nodes");
  });
  ListNodes(engine);

  const expr::TExprNodes merged = engine.Nodes();
  result.Clear();
  Guarded("Calc after MergeConst", [&] { engine.Calc(result); });
  CheckResult("Calc after MergeConst", result);
  if (std::string f = expr::checks::CompareNodeArrays(merged, engine.Nodes()); !f.empty())
    Fail("Calc changed the node array", f);

  // Fresh engines with variables of several kinds, one per path; from the
  // third run on, d and i change kind, after the compiled form was made.
  static const expr::test::TEveryPath kPaths{
      .MakeEngine = [] { return std::make_unique<TFixedClockEngine>(); },
      .Setup = expr::test::SetVars({{"d", expr::Variant::FromDouble(1.25)},
                                    {"i", expr::Variant::FromInt(-4)},
                                    {"s", expr::Variant::FromString("12")},
                                    {"n", expr::Variant::MakeNull()},
                                    {"b", expr::Variant::FromByte(1)}}),
      .BeforeRun =
          [](expr::TExprParser& e, int run) {
            if (run < 2) return;
            e.SetVar("d", expr::Variant::FromInt(3));
            e.SetVar("i", expr::Variant::FromDouble(0.5));
          }};
  const expr::test::TPathAnswer answer = expr::test::RunEveryPath(text, kPaths);
  if (!answer.Disagreement.empty()) Fail("every path", answer.Disagreement);
  for (const std::string& run : answer.Runs)
    if (run.starts_with("error: ") && !expr::checks::IsVariantErrorMessage(run.substr(7)) &&
        !IsArgCountMessage(run.substr(7)))
      Fail("every path", "unexpected error: " + run);

  CheckColumns(text);
  return 0;
}
