// The repeated-evaluation loop measured under callgrind by
// bench/instructions.sh: one engine, one text, the variables a..e bound as
// Doubles, two warm-up evaluations, then `count` evaluations whose values are
// summed. Two runs with different counts give the instructions of one pass.
//
//   calc_loop ours|merged|oneshot|muparser|fparser E1..E7 count
//   calc_loop calls C1 count
//   calc_loop calls F2 count
//   calc_loop columns F2 count
//   calc_loop plain F2 count
//   calc_loop diagnose ARITH|MIXED count
//
// oneshot: SetText, Parse and one Calc of a new text per pass. calls: ours
// on «sqrt(a) + own(b)», a function of the math library and one of the
// engine's own. F2: «price > 100 ? price * 0.9 : price + sqrt(qty)» per row
// through two handles, each pass setting both to the next row's values.
// columns F2: the same text by CalcColumns over 100,000 rows, `count` times;
// plain F2: the same rows by a loop of C++ written for them, to compare with.
// diagnose: Diagnose of a parsed text of 200 KB, `count` times: ARITH repeats
// «xK + K * (yK - 4) / zK», MIXED adds strings, a comment, operator words, a
// code page 936 name, a stray byte, an exponent and a call with an index.
#include <fparser.hh>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_texts.h"
#include "engine/expr_library.h"
#include "engine/expr_parser.h"

namespace {

const bench::TPeerText* Find(const char* name) {
  for (const bench::TPeerText& text : bench::PeerTexts())
    if (std::strcmp(text.Name, name) == 0) return &text;
  return nullptr;
}

double Ours(const std::string& text, bool merged, long count) {
  expr::TExprParser engine;
  engine.AddFunction("own", 1, [](double x) { return x + 1; });
  for (int i = 0; i < 5; ++i)
    engine.SetVar(bench::kNames[i], expr::Variant::FromDouble(bench::kValues[i]));
  engine.SetText(text);
  engine.Parse();
  if (merged) engine.MergeConst();
  expr::Variant result;
  engine.Calc(result);
  engine.Calc(result);
  double sum = 0;
  for (long i = 0; i < count; ++i) {
    engine.Calc(result);
    sum += result.AsDouble();
  }
  return sum;
}

// One-shot work: a new text each pass (the text and the text after a blank in
// turn), parsed and evaluated once.
double OneShot(const std::string& text, long count) {
  expr::TExprParser engine;
  for (int i = 0; i < 5; ++i)
    engine.SetVar(bench::kNames[i], expr::Variant::FromDouble(bench::kValues[i]));
  const std::string texts[2] = {text, " " + text};
  expr::Variant result;
  double sum = 0;
  for (long i = 0; i < count + 2; ++i) {
    engine.SetText(texts[i & 1]);
    engine.Parse();
    engine.Calc(result);
    sum += result.AsDouble();
  }
  return sum;
}

double MuParser(const std::string& text, long count) {
  mu::Parser parser;
  double vars[5];
  for (int i = 0; i < 5; ++i) {
    vars[i] = bench::kValues[i];
    parser.DefineVar(bench::kNames[i], &vars[i]);
  }
  parser.SetExpr(text);
  parser.Eval();
  parser.Eval();
  double sum = 0;
  for (long i = 0; i < count; ++i)
    sum += parser.Eval();
  return sum;
}

double FParser(const std::string& text, long count) {
  FunctionParser parser;
  double vars[5];
  for (int i = 0; i < 5; ++i)
    vars[i] = bench::kValues[i];
  if (parser.Parse(text, "a,b,c,d,e") >= 0) {
    std::fprintf(stderr, "fparser refuses the text: %s\n", parser.ErrorMsg());
    std::exit(2);
  }
  parser.Eval(vars);
  parser.Eval(vars);
  double sum = 0;
  for (long i = 0; i < count; ++i)
    sum += parser.Eval(vars);
  return sum;
}

// F2 per row: the handles set, then Calc.
double PerRowF2(long count) {
  expr::TExprParser engine;
  expr::TVarRef price = engine.VarRef("price");
  expr::TVarRef qty = engine.VarRef("qty");
  price.Set(1.0);
  qty.Set(1.0);
  engine.SetText("price > 100 ? price * 0.9 : price + sqrt(qty)");
  engine.Parse();
  expr::Variant result;
  engine.Calc(result);
  engine.Calc(result);
  double sum = 0;
  for (long i = 0; i < count; ++i) {
    price.Set(static_cast<double>(i % 200) + 0.5);
    qty.Set(static_cast<double>(i % 16));
    engine.Calc(result);
    sum += result.AsDouble();
  }
  return sum;
}


// The rows of columns F2.
struct TF2Rows {
  static constexpr size_t kRows = 100000;
  std::vector<double> Price, Qty, Out;
  TF2Rows() : Price(kRows), Qty(kRows), Out(kRows) {
    for (size_t i = 0; i < kRows; ++i) {
      Price[i] = static_cast<double>(i % 200) + 0.5;
      Qty[i] = static_cast<double>(i % 16);
    }
  }
};

double ColumnsF2(long count) {
  TF2Rows rows;
  expr::TExprParser engine;
  engine.SetText("price > 100 ? price * 0.9 : price + sqrt(qty)");
  engine.Parse();
  const expr::TColumn columns[] = {{"price", rows.Price.data()}, {"qty", rows.Qty.data()}};
  double sum = 0;
  for (long i = 0; i < count; ++i) {
    engine.CalcColumns(columns, TF2Rows::kRows, rows.Out.data());
    sum += rows.Out[static_cast<size_t>(i) % TF2Rows::kRows];
  }
  return sum;
}

double PlainF2(long count) {
  TF2Rows rows;
  const double* const price = rows.Price.data();
  const double* const qty = rows.Qty.data();
  double* const out = rows.Out.data();
  double sum = 0;
  for (long i = 0; i < count; ++i) {
    for (size_t r = 0; r < TF2Rows::kRows; ++r)
      out[r] = price[r] > 100 ? price[r] * 0.9 : price[r] + std::sqrt(qty[r]);
    asm volatile("" : : "r"(out) : "memory");  // each pass computes its rows anew
    sum += out[static_cast<size_t>(i) % TF2Rows::kRows];
  }
  return sum;
}

size_t DiagnoseLoop(bool mixed, long count) {
  std::string text;
  for (int k = 0; text.size() < 200000; ++k) {
    const std::string n = std::to_string(k);
    if (k > 0) text += ", ";
    if (mixed)
      text += "x" + n + " := " + n + ".5 * (y" + n + " - 4) / \xB5\xA5\xBC\xDB" + n +
              " + 'str' /* c */ and not z" + n + " || \"q\" ~ 1e3 + f(" + n + ", 2)[1]";
    else
      text += "x" + n + " + " + n + " * (y" + n + " - 4) / z" + n;
  }
  expr::TExprParser engine;
  engine.SetText(text);
  engine.Parse();
  size_t found = 0;
  for (long i = 0; i < count; ++i)
    found += engine.Diagnose().size();
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "calls") == 0 && std::strcmp(argv[2], "C1") == 0) {
    expr::AddExprLibrary(expr::MathLibrary());
    std::printf("%.17g\n", Ours("sqrt(a) + own(b)", false, std::strtol(argv[3], nullptr, 10)));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "columns") == 0 && std::strcmp(argv[2], "F2") == 0) {
    expr::AddExprLibrary(expr::MathLibrary());
    std::printf("%.17g\n", ColumnsF2(std::strtol(argv[3], nullptr, 10)));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "plain") == 0 && std::strcmp(argv[2], "F2") == 0) {
    std::printf("%.17g\n", PlainF2(std::strtol(argv[3], nullptr, 10)));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "calls") == 0 && std::strcmp(argv[2], "F2") == 0) {
    expr::AddExprLibrary(expr::MathLibrary());
    std::printf("%.17g\n", PerRowF2(std::strtol(argv[3], nullptr, 10)));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "diagnose") == 0 &&
      (std::strcmp(argv[2], "ARITH") == 0 || std::strcmp(argv[2], "MIXED") == 0)) {
    const bool mixed = std::strcmp(argv[2], "MIXED") == 0;
    std::printf("%zu\n", DiagnoseLoop(mixed, std::strtol(argv[3], nullptr, 10)));
    return 0;
  }
  const bench::TPeerText* text = argc == 4 ? Find(argv[2]) : nullptr;
  if (text == nullptr) {
    std::fprintf(stderr, "usage: calc_loop ours|merged|oneshot|muparser|fparser E1..E7 count\n");
    return 2;
  }
  const std::string engine = argv[1];
  const long count = std::strtol(argv[3], nullptr, 10);
  double sum = 0;
  if (engine == "ours" || engine == "merged") {
    sum = Ours(text->Ours, engine == "merged", count);
  } else if (engine == "oneshot") {
    sum = OneShot(text->Ours, count);
  } else if (engine == "muparser" && !text->MuParser.empty()) {
    sum = MuParser(text->MuParser, count);
  } else if (engine == "fparser" && !text->FParser.empty()) {
    sum = FParser(text->FParser, count);
  } else {
    std::fprintf(stderr, "%s has no spelling of %s\n", engine.c_str(), text->Name);
    return 3;
  }
  std::printf("%.17g\n", sum);
  return 0;
}
