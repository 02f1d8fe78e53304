#include "engine/expr_parser.h"

#include "engine/calc_program.h"
#include "engine/library_view.h"
#include "engine/tree_builder.h"

namespace expr {

// The operator words go in first so that the function "ifthen" replaces the
// operator word IfThen.
TExprParser::TExprParser()
    : FBuilder(std::make_unique<TTreeBuilder>()), FProgram(std::make_unique<TCalcProgram>()) {
  AddOperWords();
  AddFunctions();
}

TExprParser::~TExprParser() = default;

std::unique_ptr<TExprParser> TExprParser::Create() const {
  return std::make_unique<TExprParser>();
}

void TExprParser::SetText(const std::string& text) {
  RefuseWhileEvaluating("SetText");
  FText.assign(text);
  SetAsideNodes();
  NewGeneration();
}

void TExprParser::SetText(std::string&& text) {
  RefuseWhileEvaluating("SetText");
  FText = std::move(text);
  SetAsideNodes();
  NewGeneration();
}

int32_t TExprParser::Parse() {
  RefuseWhileEvaluating("Parse");
  NewGeneration();
  if (FNodes.empty() && !FText.empty() && !FSpareNodes.empty()) FNodes.swap(FSpareNodes);
  return FBuilder->Parse(TTokenReader(FIdens), FText, FNodes);
}

// The nodes of the old text are set aside rather than destroyed: the next
// Parse overwrites them in place instead of constructing new ones.
void TExprParser::SetAsideNodes() {
  if (FSpareNodes.empty())
    FNodes.swap(FSpareNodes);
  else
    FNodes.clear();
}

}  // namespace expr
