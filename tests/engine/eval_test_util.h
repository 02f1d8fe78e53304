// Test support for evaluation: a run of the engine over a text, with or
// without constant merging, that shows the value or the error as Describe()
// does ("Integer 3", "error: Division by zero"). TOpenEngine and TTreeMaker
// let a test hand the engine node arrays that the tree builder would not make.
// Tables of cases go through CalcEveryPath (tests/support/every_path.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/expr_node.h"
#include "engine/expr_parser.h"
#include "tests/support/every_path.h"

namespace expr::test {

// SetText, Parse, optionally MergeConst, then Calc: the described value, or
// "error: " and the message.
inline std::string RunText(TExprParser& engine, std::string_view text, bool merge = false) {
  engine.SetText(std::string(text));
  engine.Parse();
  try {
    if (merge) engine.MergeConst();
    Variant result;
    engine.Calc(result);
    return Describe(result);
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

// The variable's value, described; "missing" when it is not set.
inline std::string DescribeVar(TExprParser& engine, std::string_view name) {
  Variant value = Variant::FromString("missing");
  engine.GetVar(name, value);
  if (value.IsString() && value.StringValue() == "missing") return "missing";
  return Describe(value);
}

}  // namespace expr::test

namespace expr::test {

// An engine whose node array and text a test can set and change, through
// the accessors a derived engine has.
class TOpenEngine : public TExprParser {
 public:
  using TExprParser::EditNodes;
  using TExprParser::EditText;
};

// Builds a node array by hand, for shapes the tree builder does not make.
// Node 0 is a grouping root over the nodes passed to Root; data and call
// nodes take their source text from Text.
class TTreeMaker {
 public:
  TTreeMaker() { FNodes.emplace_back(); }

  int32_t Data(uint8_t dataType, std::string_view source) {
    TExprNode& node = Add();
    node.Kind = nkData;
    node.DataType = dataType;
    Spell(node, source);
    if (dataType == dtString) node.Text = std::string(source);
    return node.Index;
  }
  int32_t Oper(TExprOperType op, std::initializer_list<int32_t> children,
               std::string_view name = {}) {
    const int32_t index = Add().Index;
    Link(index, children);
    TExprNode& node = FNodes[static_cast<size_t>(index)];
    node.Kind = nkOper;
    node.Oper = op;
    Spell(node, name);
    return index;
  }
  // Makes node 0 the grouping root over `children` and loads the engine.
  void Load(TOpenEngine& engine, std::initializer_list<int32_t> children) {
    Link(0, children);
    FNodes[0].Kind = nkOper;
    FNodes[0].Oper = otLeft;
    engine.EditNodes() = FNodes;
    engine.EditText() = FText;
  }
  TExprNodes& Nodes() { return FNodes; }

 private:
  TExprNode& Add() {
    TExprNode& node = FNodes.emplace_back();
    InitNode(node);
    node.Index = static_cast<int32_t>(FNodes.size()) - 1;
    return node;
  }
  void Spell(TExprNode& node, std::string_view source) {
    if (source.empty()) return;
    node.Pos = static_cast<int32_t>(FText.size()) + 1;
    node.Len = static_cast<int32_t>(source.size());
    FText += source;
    FText += ' ';
  }
  void Link(int32_t parent, std::initializer_list<int32_t> children) {
    int32_t previous = -1;
    for (const int32_t child : children) {
      if (previous < 0)
        FNodes[static_cast<size_t>(parent)].Left = child;
      else
        FNodes[static_cast<size_t>(previous)].Right = child;
      previous = child;
    }
  }

  TExprNodes FNodes;
  std::string FText;
};

}  // namespace expr::test
