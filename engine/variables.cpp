// The engine's variables and text as the host reaches them: variable handles
// and the UTF-8 entry points.
#include "base/cp936.h"
#include "engine/engine_state.h"
#include "engine/expr_parser.h"

namespace expr {

TVarRef TExprParser::VarRef(std::string_view name) {
  const NormalName key(name);
  TVariantHash& vars = FState->Vars;
  return TVarRef(&vars.ValueAt(vars.AddKey(key.View())), FState.get());
}

void TVarRef::Set(const Variant& value) {
  if (value.Kind() != VarKind::Double) ++FEngine->Stamp;
  *FValue = value;
}

void TVarRef::Set(Variant&& value) noexcept {
  if (value.Kind() != VarKind::Double) ++FEngine->Stamp;
  *FValue = std::move(value);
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
