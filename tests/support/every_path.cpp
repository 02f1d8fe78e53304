#include "tests/support/every_path.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/cp936.h"
#include "engine/tree_facts.h"
#include "hashes/variant_hash.h"

namespace expr::test {

namespace {

// One way of evaluating a parsed text.
struct TPath {
  const char* Name;
  bool Merge;      // MergeConst after every Parse
  TCalcTier Tier;  // the highest tier Calc may use
  // The runs go through CalcColumns instead of Calc: one row, then the other
  // runs as a block of rows (again from the row after an error). Such a
  // path is compared by AsDouble() of the reference's values.
  bool Columns;
  // The output is the first column's own array (where the text reads a
  // Double variable): each row must read its value before its result
  // overwrites it, and leave the variable as row by row does.
  bool OverColumn = false;
  // Each run is this many rows of CalcColumns, all with the same values,
  // which must give the same answer: enough for whole groups of rows of
  // the vector code and rows after them. (One row where the runs differ.)
  size_t Repeat = 1;
  // TCalcOptions::ColumnVectors.
  bool Vectors = true;
};

// Every path; the first one's answers are the reference. Later tiers add
// their entries here.
constexpr TPath kPaths[] = {
    {"walk", false, TCalcTier::Walk, false},
    {"compiled", false, TCalcTier::Compiled, false},
    {"native", false, TCalcTier::Native, false},
    {"merged", true, TCalcTier::Native, false},
    {"merged walk", true, TCalcTier::Walk, false},
    {"columns", false, TCalcTier::Native, true},
    {"merged columns", true, TCalcTier::Native, true},
    {"columns over a column", false, TCalcTier::Native, true, true},
    {"columns in vectors", false, TCalcTier::Native, true, false, 9, true},
    {"columns in blocks", false, TCalcTier::Native, true, false, 9, false},
};

// What one path gave: for every step (each prelude text, then each run of
// the text) the answer, the place of an error and the variables it left;
// and the answer as a column gives it, the AsDouble() of the value or the
// error raised by Calc or by AsDouble, with that error's place.
struct TTrace {
  std::vector<std::string> Answers;
  std::vector<std::string> Places;
  std::vector<std::string> Variables;
  std::vector<std::string> Doubles;
  std::vector<std::string> DoublePlaces;
  std::string VariablesBefore;  // before the first run of the text
};

std::string PlaceOf(const Exception& e) {
  return std::to_string(e.Position()) + ":" + std::to_string(e.Length());
}

// A double to the bit: NaNs and signed zeros are told apart.
std::string DoubleText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "AsDouble %.17g (0x%016llx)", value,
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
  return text;
}

// Runs Calc once and appends the step's answer, place, column answer and
// column place; `prepared`, when not empty, stands for all of them. An
// error of Describe (a date out of range has no text) counts as the answer.
void CalcStep(TExprParser& engine, std::string prepared, TTrace& trace) {
  std::string answer, place, asDouble, doublePlace;
  Variant result;
  const auto raised = [](const Exception& e, std::string& text, std::string& where) {
    text = "error: " + e.Message();
    where = PlaceOf(e);
  };
  if (!prepared.empty()) {
    answer = asDouble = std::move(prepared);
  } else {
    try {
      engine.Calc(result);
      try {
        answer = Describe(result);
      } catch (const Exception& e) {
        raised(e, answer, place);
      }
      try {
        asDouble = DoubleText(result.AsDouble());
      } catch (const Exception& e) {
        raised(e, asDouble, doublePlace);
      }
    } catch (const Exception& e) {
      raised(e, answer, place);
      raised(e, asDouble, doublePlace);
    }
  }
  trace.Answers.push_back(std::move(answer));
  trace.Places.push_back(std::move(place));
  trace.Doubles.push_back(std::move(asDouble));
  trace.DoublePlaces.push_back(std::move(doublePlace));
}

// The variables by slot, in the order they were first set.
std::string DescribeVars(const TExprParser& engine) {
  std::string out;
  const TVariantHash& vars = engine.Vars();
  for (int32_t slot = 0; slot < vars.ValueCount(); ++slot) {
    if (slot > 0) out += ", ";
    out += Describe(vars.ValueAt(slot));
  }
  return out;
}

// SetText, Parse and the path's preparation. An error of MergeConst, or a
// second MergeConst that folds more, is returned as the step's answer.
std::string Prepare(TExprParser& engine, const TPath& path, std::string_view text,
                    const std::function<void(const TExprParser&, int32_t)>& afterParse) {
  engine.SetText(std::string(text));
  const int32_t parsed = engine.Parse();
  if (afterParse) afterParse(engine, parsed);
  engine.SetCalcOptions({.Tier = path.Tier, .ColumnVectors = path.Vectors});
  if (!path.Merge) return {};
  try {
    engine.MergeConst();
    if (const int32_t again = engine.MergeConst(); again != 0)
      return "a second MergeConst folded " + std::to_string(again) + " nodes";
  } catch (const Exception& e) {
    return "MergeConst raised: " + e.Message();
  }
  return {};
}

// The columns a column path passes: every variable the text reads that holds
// a Double, each row holding that same value, so that a row sees what a run
// of Calc sees. None when a run changed a variable: a named variable is set
// anew for every row.
struct TColumns {
  std::vector<std::string> Names;
  std::vector<std::vector<double>> Values;
  std::vector<TColumn> Columns;
};

TColumns ChooseColumns(const TExprParser& engine, const TTrace& reference, size_t firstRun,
                       size_t rows) {
  TColumns chosen;
  for (size_t i = firstRun; i < reference.Variables.size(); ++i)
    if (reference.Variables[i] != reference.VariablesBefore) return chosen;
  std::vector<std::string> keys;
  for (const TExprNode& node : engine.Nodes()) {
    if (node.Kind != nkData || node.DataType != dtVar) continue;
    const std::string name(NodeSpelling(engine.Text(), node));
    std::string key = NormalizeName(name);
    int32_t slot = 0;
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end() ||
        !engine.Vars().FindIndex(key, slot) ||
        engine.Vars().ValueAt(slot).Kind() != VarKind::Double)
      continue;
    keys.push_back(std::move(key));
    chosen.Names.push_back(name);
    chosen.Values.emplace_back(rows, engine.Vars().ValueAt(slot).DoubleValue());
  }
  for (size_t c = 0; c < chosen.Names.size(); ++c)
    chosen.Columns.push_back({chosen.Names[c], chosen.Values[c].data()});
  return chosen;
}

// The runs of a column path: row 0 alone, then the other runs as one block
// of rows, started again from the row after an error. The variables are
// seen only after each call; for the rows inside a block the reference's
// stand in.
void ColumnRuns(TExprParser& engine, const TTrace& reference, int runs, const TPath& path,
                TTrace& trace) {
  const size_t first = trace.Answers.size();
  const size_t rows = static_cast<size_t>(runs);
  // A text that changes variables, or whose runs give different answers (a
  // function that counts its calls), gives each row its own answer: its
  // runs are one row each.
  bool alike = true;
  for (size_t i = first; i < reference.Variables.size(); ++i)
    alike = alike && reference.Variables[i] == reference.VariablesBefore &&
            reference.Doubles[i] == reference.Doubles[first];
  const size_t repeat = alike ? path.Repeat : 1;
  bool overColumn = path.OverColumn;
  TColumns columns = ChooseColumns(engine, reference, first, rows * repeat);
  std::vector<double> own(rows * repeat);
  overColumn = overColumn && !columns.Values.empty();
  std::vector<double>& out = overColumn ? columns.Values.front() : own;
  const double firstValue = overColumn ? out.front() : 0.0;
  size_t done = 0;
  while (done < rows) {
    const size_t count = done == 0 ? 1 : rows - done;
    size_t written = count;
    std::string error, place;
    if (overColumn) std::fill(out.begin(), out.end(), firstValue);
    try {  // any text, as Calc evaluates it
      engine.CalcColumns(columns.Columns, count * repeat, out.data(), TNameCheck::Lenient);
    } catch (const EExprRowError& e) {
      written = e.Row() / repeat;
      error = "error: " + e.Message();
      // Every row of a run holds the same values: the first one raises.
      if (e.Row() % repeat != 0)
        error += " (at row " + std::to_string(e.Row() % repeat) + " of a run's rows)";
      place = PlaceOf(e);
    }
    for (size_t row = 0; row < written; ++row) {
      std::string answer = DoubleText(out[row * repeat]);
      for (size_t k = 1; k < repeat; ++k) {
        const std::string other = DoubleText(out[row * repeat + k]);
        if (other != answer) {
          answer += " but row " + std::to_string(k) + " of the run's rows gave " + other;
          break;
        }
      }
      trace.Doubles.push_back(std::move(answer));
      trace.DoublePlaces.emplace_back();
    }
    if (!error.empty()) {
      trace.Doubles.push_back(error);
      trace.DoublePlaces.push_back(place);
      ++written;
    }
    done += written;
    for (size_t step = trace.Variables.size(); step + 1 < first + done; ++step)
      trace.Variables.push_back(reference.Variables[step]);
    trace.Variables.push_back(DescribeVars(engine));
  }
  trace.Answers = trace.Doubles;
  trace.Places = trace.DoublePlaces;
}

TTrace RunPath(const TPath& path, std::string_view text, const TEveryPath& options,
               const TTrace* reference) {
  std::unique_ptr<TExprParser> engine =
      options.MakeEngine ? options.MakeEngine() : std::make_unique<TExprParser>();
  if (options.Setup) options.Setup(*engine);
  TTrace trace;
  const auto step = [&](std::string prepared) {
    CalcStep(*engine, std::move(prepared), trace);
    trace.Variables.push_back(DescribeVars(*engine));
  };
  for (const std::string& before : options.Prelude)
    step(Prepare(*engine, path, before, {}));
  std::string prepared =
      Prepare(*engine, path, text,
              reference == nullptr ? options.AfterParse
                                   : std::function<void(const TExprParser&, int32_t)>{});
  trace.VariablesBefore = DescribeVars(*engine);
  if (path.Columns && prepared.empty() && options.Runs > 0) {
    ColumnRuns(*engine, *reference, options.Runs, path, trace);
    return trace;
  }
  for (int run = 0; run < options.Runs; ++run) {
    if (options.BeforeRun) options.BeforeRun(*engine, run);
    step(run == 0 ? std::move(prepared) : std::string());
  }
  return trace;
}

std::string Clip(std::string_view text) {
  constexpr size_t kShown = 60;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string Describe(const Variant& value) {
  std::string out = VarKindName(value.Kind());
  if (value.IsEmpty() || value.IsNull() || value.IsArray()) return out;
  out += " ";
  try {
    out += value.AsString();
  } catch (const Exception&) {
    // A Date beyond the calendar has no text form: its number, exactly.
    char exact[40];
    std::snprintf(exact, sizeof exact, "%a", value.DoubleValue());
    out += exact;
  }
  return out;
}

std::string TPathAnswer::Text() const {
  if (!Disagreement.empty()) return Disagreement;
  std::string out;
  bool same = true;
  for (const std::string& run : Runs)
    same = same && run == Runs.front();
  if (same && !Runs.empty()) return Runs.front();
  for (const std::string& run : Runs) {
    if (!out.empty()) out += " | ";
    out += run;
  }
  return out;
}

TPathAnswer RunEveryPath(std::string_view text, const TEveryPath& options) {
  const TTrace reference = RunPath(kPaths[0], text, options, nullptr);
  TPathAnswer answer;
  const size_t prelude = options.Prelude.size();
  answer.Runs.assign(reference.Answers.begin() + static_cast<std::ptrdiff_t>(prelude),
                     reference.Answers.end());
  answer.Places.assign(reference.Places.begin() + static_cast<std::ptrdiff_t>(prelude),
                       reference.Places.end());
  for (size_t p = 1; p < std::size(kPaths) && answer.Disagreement.empty(); ++p) {
    // A column holds one value per variable for all its rows: it cannot
    // follow variables changed between runs.
    if (kPaths[p].Columns && options.BeforeRun) continue;
    const TTrace trace = RunPath(kPaths[p], text, options, &reference);
    // A column path gives doubles: it is held to the reference's AsDouble().
    const std::vector<std::string>& answers =
        kPaths[p].Columns ? reference.Doubles : reference.Answers;
    const std::vector<std::string>& places =
        kPaths[p].Columns ? reference.DoublePlaces : reference.Places;
    for (size_t i = 0; i < trace.Answers.size(); ++i) {
      // What differs first: the answer, the place of its error, the variables.
      const auto differs = [&](const std::vector<std::string>& a, const std::vector<std::string>& b,
                               const char* label) {
        if (a[i] == b[i]) return false;
        const std::string what = i < prelude ? "prelude text " + std::to_string(i + 1)
                                             : "run " + std::to_string(i - prelude + 1);
        answer.Disagreement = "paths disagree on " + what + " of \"" + Clip(text) +
                              "\": " + kPaths[0].Name + " gives " + label + Clip(b[i]) + ", " +
                              kPaths[p].Name + " gives " + label + Clip(a[i]);
        return true;
      };
      if (differs(trace.Answers, answers, "") || differs(trace.Places, places, "the place ") ||
          differs(trace.Variables, reference.Variables, "the variables "))
        break;
    }
  }
  return answer;
}

std::function<void(TExprParser&)> SetVars(std::vector<std::pair<std::string, Variant>> vars) {
  return [vars = std::move(vars)](TExprParser& engine) {
    for (const auto& [name, value] : vars)
      engine.SetVar(name, value);
  };
}

}  // namespace expr::test
