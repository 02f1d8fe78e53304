#include "tests/support/every_path.h"

#include <utility>

namespace expr::test {

namespace {

// One way of evaluating a parsed text.
struct TPath {
  const char* Name;
  bool Merge;      // MergeConst after every Parse
  TCalcTier Tier;  // the highest tier Calc may use
};

// Every path; the first one's answers are the reference. Later tiers add
// their entries here.
constexpr TPath kPaths[] = {
    {"walk", false, TCalcTier::Walk},
    {"compiled", false, TCalcTier::Compiled},
    {"merged", true, TCalcTier::Compiled},
    {"merged walk", true, TCalcTier::Walk},
};

// What one path gave: for every step (each prelude text, then each run of
// the text) the answer, the place of an error and the variables it left.
struct TTrace {
  std::vector<std::string> Answers;
  std::vector<std::string> Places;
  std::vector<std::string> Variables;
};

// The answer, and the place of an error ("position:length") in `place`.
std::string Outcome(TExprParser& engine, std::string& place) {
  try {
    Variant result;
    engine.Calc(result);
    return Describe(result);
  } catch (const Exception& e) {
    place = std::to_string(e.Position()) + ":" + std::to_string(e.Length());
    return "error: " + e.Message();
  }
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
  engine.SetCalcTier(path.Tier);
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

TTrace RunPath(const TPath& path, std::string_view text, const TEveryPath& options,
               bool first) {
  std::unique_ptr<TExprParser> engine =
      options.MakeEngine ? options.MakeEngine() : std::make_unique<TExprParser>();
  if (options.Setup) options.Setup(*engine);
  TTrace trace;
  const auto step = [&](std::string prepared) {
    std::string place;
    trace.Answers.push_back(prepared.empty() ? Outcome(*engine, place) : std::move(prepared));
    trace.Places.push_back(std::move(place));
    trace.Variables.push_back(DescribeVars(*engine));
  };
  for (const std::string& before : options.Prelude)
    step(Prepare(*engine, path, before, {}));
  const std::string prepared =
      Prepare(*engine, path, text, first ? options.AfterParse : std::function<void(const TExprParser&, int32_t)>{});
  for (int run = 0; run < options.Runs; ++run)
    step(run == 0 ? prepared : std::string());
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
  out += value.AsString();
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
  const TTrace reference = RunPath(kPaths[0], text, options, true);
  TPathAnswer answer;
  const size_t prelude = options.Prelude.size();
  answer.Runs.assign(reference.Answers.begin() + static_cast<std::ptrdiff_t>(prelude),
                     reference.Answers.end());
  answer.Places.assign(reference.Places.begin() + static_cast<std::ptrdiff_t>(prelude),
                       reference.Places.end());
  for (size_t p = 1; p < std::size(kPaths) && answer.Disagreement.empty(); ++p) {
    const TTrace trace = RunPath(kPaths[p], text, options, false);
    for (size_t i = 0; i < trace.Answers.size(); ++i) {
      // What differs first: the answer, the place of its error, the variables.
      const auto differs = [&](const std::vector<std::string>& a,
                               const std::vector<std::string>& b, const char* label) {
        if (a[i] == b[i]) return false;
        const std::string what = i < prelude ? "prelude text " + std::to_string(i + 1)
                                             : "run " + std::to_string(i - prelude + 1);
        answer.Disagreement = "paths disagree on " + what + " of \"" + Clip(text) + "\": " +
                              kPaths[0].Name + " gives " + label + Clip(b[i]) + ", " +
                              kPaths[p].Name + " gives " + label + Clip(a[i]);
        return true;
      };
      if (differs(trace.Answers, reference.Answers, "") ||
          differs(trace.Places, reference.Places, "the place ") ||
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
