// The engine's own members (engine/expr_parser.h): making an engine, its text
// and tree, the word table, and what a derived engine and a front end read.
#include "engine/expr_parser.h"

#include "engine/engine_state.h"
#include "engine/function_table.h"
#include "engine/library_view.h"
#include "engine/token_reader.h"
#include "engine/tree_builder.h"

namespace expr {

TEngineState::TEngineState(TExprParser& engine, uint64_t& stamp)
    : Engine(engine), Stamp(stamp), Builder(std::make_unique<TTreeBuilder>()) {}

TEngineState::~TEngineState() = default;

void TEngineState::RaiseEvaluating(const char* operation) {
  throw Exception(std::string(operation) + " cannot run while the engine is evaluating");
}

// The operator words go in first so that the function "ifthen" replaces the
// operator word IfThen.
TExprParser::TExprParser() : FState(std::make_unique<TEngineState>(*this, FStamp)) {
  AddOperWords();
  AddFunctions();
}

TExprParser::~TExprParser() = default;

std::unique_ptr<TExprParser> TExprParser::Create() const {
  return std::make_unique<TExprParser>();
}

const std::string& TExprParser::Text() const noexcept {
  return FState->Text;
}

const TExprNodes& TExprParser::Nodes() const noexcept {
  return FState->Nodes;
}

const TVariantHash& TExprParser::Vars() const noexcept {
  return FState->Vars;
}

TExprNodes& TExprParser::EditNodes() noexcept {
  FState->NewGeneration();
  return FState->Nodes;
}

std::string& TExprParser::EditText() noexcept {
  FState->NewGeneration();
  return FState->Text;
}

const TIdenHash& TExprParser::Idens() const noexcept {
  return FState->Idens;
}

namespace {

// The nodes of the old text are set aside rather than destroyed: the next
// Parse overwrites them in place instead of constructing new ones.
void SetAsideNodes(TEngineState& state) {
  if (state.SpareNodes.empty())
    state.Nodes.swap(state.SpareNodes);
  else
    state.Nodes.clear();
}

}  // namespace

void TExprParser::SetText(const std::string& text) {
  FState->RefuseWhileEvaluating("SetText");
  FState->Text.assign(text);
  SetAsideNodes(*FState);
  FState->NewGeneration();
}

void TExprParser::SetText(std::string&& text) {
  FState->RefuseWhileEvaluating("SetText");
  FState->Text = std::move(text);
  SetAsideNodes(*FState);
  FState->NewGeneration();
}

int32_t TExprParser::Parse() {
  TEngineState& state = *FState;
  state.RefuseWhileEvaluating("Parse");
  state.NewGeneration();
  if (state.Nodes.empty() && !state.Text.empty() && !state.SpareNodes.empty())
    state.Nodes.swap(state.SpareNodes);
  return state.Builder->Parse(TTokenReader(state.Idens), state.Text, state.Nodes);
}

void TExprParser::AddIden(std::string_view word, uint8_t kind, int32_t code) {
  FState->Idens.Add(word, kind, code);
  FState->NewGeneration();
}

uint8_t TExprParser::FindIden(std::string_view word, int32_t& code) const {
  return FState->Idens.Find(word, code);
}

void TExprParser::AddOperWords() {
  FState->Idens.AddOperWords();
  FState->NewGeneration();
}

void TExprParser::AddFunctions() {
  FState->Idens.AddFunctions();
  FState->NewGeneration();
}

bool TExprParser::OperatorWord(std::string_view word, TExprOperType& op) const {
  return FState->Idens.OperatorWord(word, op);
}

}  // namespace expr
