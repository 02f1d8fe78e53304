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
}

void TExprParser::SetText(std::string&& text) {
  RefuseWhileEvaluating("SetText");
  FText = std::move(text);
  SetAsideNodes();
}

// The nodes of the old text are set aside rather than destroyed: the next
// Parse overwrites them in place instead of constructing new ones.
void TExprParser::SetAsideNodes() {
  if (FSpareNodes.empty())
    FNodes.swap(FSpareNodes);
  else
    FNodes.clear();
}

TVarRef TExprParser::VarRef(std::string_view name) {
  const NormalName key(name);
  return TVarRef(&FVars.ValueAt(FVars.AddKey(key.View())));
}

namespace {

// A String value with its text converted; other values as they are.
void ConvertString(Variant& value, std::string (*convert)(std::string_view)) {
  if (value.IsString()) value = Variant::FromString(convert(value.StringValue()));
}

}  // namespace

void TExprParser::SetTextUtf8(std::string_view text) {
  SetText(Utf8ToCp936(text));
}

void TExprParser::CalcUtf8(Variant& result) {
  Calc(result);
  ConvertString(result, Cp936ToUtf8);
}

void TExprParser::GetVarUtf8(std::string_view name, Variant& value) {
  const std::string key = Utf8ToCp936(name);
  Variant found;
  GetVar(key, found);
  ConvertString(found, Cp936ToUtf8);
  value = std::move(found);
}

void TExprParser::SetVarUtf8(std::string_view name, const Variant& value) {
  const std::string key = Utf8ToCp936(name);
  Variant engineValue = value;
  ConvertString(engineValue, Utf8ToCp936);
  SetVar(key, engineValue);
}

TVarRef TExprParser::VarRefUtf8(std::string_view name) {
  return VarRef(Utf8ToCp936(name));
}

}  // namespace expr
