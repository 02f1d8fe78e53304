#include "engine/expr_parser.h"

namespace expr {

// The operator words go in first so that the function "ifthen" replaces the
// operator word IfThen.
TExprParser::TExprParser() {
  AddOperWords();
  AddFunctions();
}

TExprParser::~TExprParser() = default;

std::unique_ptr<TExprParser> TExprParser::Create() const {
  return std::make_unique<TExprParser>();
}

void TExprParser::SetText(std::string text) {
  FText = std::move(text);
  FNodes.clear();
}

}  // namespace expr
