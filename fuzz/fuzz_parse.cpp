// Fuzz target: Parse of any bytes. After every parse the node array must be
// sound (see node_array_checks.h), and parsing the same text again, with and
// without SetText in between, must give the same array field by field.
// Diagnose then gives findings inside the text, in text order, and leaves the
// array as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/expr_parser.h"
#include "tests/support/node_array_checks.h"

namespace {

[[noreturn]] void Fail(const char* step, const std::string& fault) {
  std::fprintf(stderr, "fuzz_parse: %s: %s\n", step, fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One engine for the whole run: a parse must not depend on what was parsed before.
  static expr::TExprParser engine;
  const std::string text(reinterpret_cast<const char*>(data), size);

  engine.SetText(text);
  const int32_t count = engine.Parse();
  if (std::string f = expr::checks::CheckParsedNodes(engine.Nodes(), count, text.empty());
      !f.empty())
    Fail("first parse", f);
  const expr::TExprNodes first = engine.Nodes();

  if (engine.Parse() != count) Fail("parse again", "the count changed");
  if (std::string f = expr::checks::CompareNodeArrays(first, engine.Nodes()); !f.empty())
    Fail("parse again", f);

  engine.SetText(text);
  if (engine.Parse() != count) Fail("parse after SetText", "the count changed");
  if (std::string f = expr::checks::CompareNodeArrays(first, engine.Nodes()); !f.empty())
    Fail("parse after SetText", f);

  int32_t last = 1;
  for (const expr::TDiagnostic& finding : engine.Diagnose()) {
    if (finding.Position < last || finding.Length < 1 ||
        static_cast<size_t>(finding.Position) + static_cast<size_t>(finding.Length) - 1 >
            text.size())
      Fail("Diagnose", "finding at " + std::to_string(finding.Position) + ", length " +
                           std::to_string(finding.Length) + ": " + finding.Message);
    last = finding.Position;
  }
  if (std::string f = expr::checks::CompareNodeArrays(first, engine.Nodes()); !f.empty())
    Fail("Diagnose", f);
  return 0;
}
