// Diagnose's structural pass checked against the tree builder over random
// token texts. The tree Parse built is read back as the sequence of tokens it
// stands for; where that sequence parts from the text's own tokens, the
// builder recovered from the text (dropped an operator, left a value out,
// closed or ignored a bracket), and a finding must say so there. Bytes the
// builder skips (runs of unrecognised bytes, text after the end marker) must
// each be a finding where they begin. Where the two sequences agree, the
// builder read the text as written, and no structural finding may stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr_parser.h"
#include "engine/token_reader.h"
#include "engine/token_reader_body.h"
#include "engine/tree_facts.h"

namespace expr {
namespace {

// One token of the text or of the tree read back: where it begins (0 where a
// tree does not say, as for a closing bracket, which has no node in it;
// kMissing for an operand the tree lacks), up to where it reaches (a name
// glued with "::" reaches over three tokens), and its operator as the text
// spells it (otNop for a value or a name).
struct TItem {
  int32_t Pos;
  int32_t End;
  TExprOperType Oper;
};
constexpr int32_t kMissing = -1;

// The operators the builder renames by their place, as the text has them.
TExprOperType Spelled(TExprOperType op) {
  switch (op) {
    case otMinus:
      return otSub;
    case otPlus:
      return otAdd;
    case otNext:  // a comma directly in a conditional becomes its ":"
      return otFix;
    case otFunLeft:
      return otLeft;
    case otGetArray:
      return otVarLeft;
    default:
      return op;
  }
}

// The tokens the tree reached from node 0 stands for, in text order.
class TReadBack {
 public:
  explicit TReadBack(const TExprNodes& nodes) : FNodes(nodes) {}

  std::vector<TItem> Run() {
    if (FNodes.size() > 1 && FNodes[0].Kind == nkOper) List(Children(0));
    return std::move(FItems);
  }

 private:
  std::vector<int32_t> Children(int32_t index) const {
    std::vector<int32_t> children;
    for (int32_t child = FNodes[static_cast<size_t>(index)].Left;
         IsChild(FNodes, child) && children.size() < FNodes.size();
         child = FNodes[static_cast<size_t>(child)].Right)
      children.push_back(child);
    return children;
  }

  void Mark(int32_t pos, TExprOperType oper) { FItems.push_back({pos, 0, Spelled(oper)}); }

  void List(const std::vector<int32_t>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) Mark(0, otFix);
      Node(items[i]);
    }
  }

  // `count` operands at least, joined by `op` (its own node's place on the
  // first only: which of a chain's operators keeps the node is the builder's
  // choice).
  void Operands(const TExprNode& node, const std::vector<int32_t>& children, size_t count) {
    const size_t total = std::max(children.size(), count);
    for (size_t i = 0; i < total; ++i) {
      if (i == 1) Mark(total > 2 ? 0 : node.Pos, node.Oper);
      if (i > 1) Mark(0, node.Oper);
      if (i < children.size())
        Node(children[i]);
      else
        FItems.push_back({kMissing, 0, otNop});
    }
  }

  void Node(int32_t index) {
    if (++FDepth > 200) return;  // a generated text is far shallower
    const TExprNode& node = FNodes[static_cast<size_t>(index)];
    const std::vector<int32_t> children = Children(index);
    const TItem self{node.Pos, node.Pos + node.Len, otNop};
    if (node.Kind == nkOper && node.Oper == otPrefix) {
      // "::" joined no two names: its node stands for no reading of the text.
      FItems.push_back({kMissing, 0, otNop});
    } else if (node.Kind != nkOper) {
      FItems.push_back(self);
    } else if (node.Oper == otFunLeft || node.Oper == otGetArray) {
      FItems.push_back(self);
      Mark(0, node.Oper);
      List(children);
      Mark(0, node.Oper == otFunLeft ? otRight : otVarRight);
    } else if (node.Oper == otLeft || node.Oper == otVarLeft) {
      Mark(node.Pos, node.Oper);
      List(children);
      Mark(0, node.Oper == otLeft ? otRight : otVarRight);
    } else if (IsPrefixOper(node.Oper, otNop)) {
      Mark(node.Pos, node.Oper);
      if (children.empty()) FItems.push_back({kMissing, 0, otNop});
      for (const int32_t child : children)
        Node(child);
    } else {
      Operands(node, children, 2);
    }
    --FDepth;
  }

  const TExprNodes& FNodes;
  std::vector<TItem> FItems;
  int FDepth = 0;
};

// The text as the token reader hands it over: its tokens up to the first end
// marker, without comments, and where the builder skips bytes.
struct TTextTokens {
  std::vector<TItem> Tokens;
  std::vector<int32_t> Skipped;  // runs, and the first piece after the end marker
};

TTextTokens ReadText(const TExprParser& engine, std::string_view text) {
  TTextTokens out;
  const TTokenReader reader(engine.Idens());
  TExprNode slots[2];
  InitNode(slots[0]);
  InitNode(slots[1]);
  TTokenReader::TNotes notes;
  bool ended = false;
  bool ignored = false;  // the first piece after the end marker is noted
  const auto piece = [&](int32_t pos, int32_t len, uint8_t kind, TExprOperType oper) {
    if (kind == nkComment || ignored) return;
    if (ended) {
      out.Skipped.push_back(pos);
      ignored = true;
      return;
    }
    if (kind == nkNone) {
      out.Skipped.push_back(pos);
    } else if (kind == nkOper && oper == otEnd) {
      ended = true;
    } else {
      out.Tokens.push_back({pos, pos + len, kind == nkOper ? Spelled(oper) : otNop});
    }
  };
  int32_t pos = 1;
  while (pos <= static_cast<int32_t>(text.size())) {
    const int32_t count = reader.Read(text, pos, slots, notes);
    if (slots[1].Pos > 0) piece(slots[1].Pos, slots[1].Len, nkNone, otNop);
    if (count > 0) piece(slots[0].Pos, slots[0].Len, slots[0].Kind, slots[0].Oper);
    if (notes.RunPos > 0) piece(notes.RunPos, notes.RunEnd - notes.RunPos, nkNone, otNop);
    InitNode(slots[0]);
    InitNode(slots[1]);
  }
  return out;
}

// Where the tree read back first parts from the text's tokens: an index into
// the text's tokens (their count when the tree holds more), -1 when the two
// agree. A tree item that reaches over several tokens (a glued name) takes
// them all.
int32_t FirstDifference(const std::vector<TItem>& text, const std::vector<TItem>& tree) {
  size_t at = 0;
  for (const TItem& item : tree) {
    if (at >= text.size()) return static_cast<int32_t>(text.size());
    const TItem& token = text[at];
    if (item.Pos == kMissing || item.Oper != token.Oper || (item.Pos != 0 && item.Pos != token.Pos))
      return static_cast<int32_t>(at);
    ++at;
    while (item.End > 0 && at < text.size() && text[at].Pos < item.End)
      ++at;
  }
  return at == text.size() ? -1 : static_cast<int32_t>(at);
}

// The same from the end: the last text token where the two part, -1 when
// they agree.
int32_t LastDifference(const std::vector<TItem>& text, const std::vector<TItem>& tree) {
  int32_t at = static_cast<int32_t>(text.size()) - 1;
  for (auto item = tree.rbegin(); item != tree.rend(); ++item) {
    if (at < 0) return 0;
    while (item->Pos > 0 && at > 0 && text[static_cast<size_t>(at)].Pos > item->Pos &&
           text[static_cast<size_t>(at)].Pos < item->End)
      --at;
    const TItem& token = text[static_cast<size_t>(at)];
    if (item->Pos == kMissing || item->Oper != token.Oper ||
        (item->Pos != 0 && item->Pos != token.Pos))
      return at;
    --at;
  }
  return at;
}

bool IsFormFinding(TDiagnosticKind kind) {
  return kind != dkNotAFunction && kind != dkUnknownName && kind != dkAssignTarget;
}

bool IsStructuralFinding(TDiagnosticKind kind) {
  return kind == dkMissingOperand || kind == dkMissingOperator || kind == dkUnmatchedBracket;
}

std::string Describe(std::string_view text, const std::vector<TItem>& items) {
  std::string out;
  for (const TItem& item : items) {
    if (!out.empty()) out += ' ';
    if (item.Pos == kMissing)
      out += "<missing>";
    else if (item.Oper != otNop)
      out += std::string(OperName(item.Oper)) + "@" + std::to_string(item.Pos);
    else
      out += std::string(
          text.substr(static_cast<size_t>(item.Pos) - 1, static_cast<size_t>(item.End - item.Pos)));
  }
  return out;
}

std::string Describe(const std::vector<TDiagnostic>& found) {
  std::string out;
  for (const TDiagnostic& d : found)
    out += " " + std::to_string(d.Position) + ":" + std::to_string(d.Length) + " " +
           std::string(DiagnosticKindName(d.Kind));
  return out;
}

// Checks one text; returns whether the builder read it as written, and
// describes the text, the tree and the findings in `context`.
bool CheckText(std::string_view text, std::string& context) {
  TExprParser engine;
  engine.SetText(std::string(text));
  engine.Parse();
  const std::vector<TDiagnostic> found = engine.Diagnose();
  const TTextTokens read = ReadText(engine, text);
  const std::vector<TItem> tree = TReadBack(engine.Nodes()).Run();
  const int32_t differs = FirstDifference(read.Tokens, tree);
  context = "«" + std::string(text) + "»\n  text: " + Describe(text, read.Tokens) +
            "\n  tree: " + Describe(text, tree) + "\n  findings:" + Describe(found);

  for (const int32_t pos : read.Skipped) {
    const bool said = std::any_of(found.begin(), found.end(), [&](const TDiagnostic& d) {
      return d.Position == pos && IsFormFinding(d.Kind);
    });
    EXPECT_TRUE(said) << "skipped at " << pos << " without a finding in " << context;
  }
  if (differs < 0) {
    for (const TDiagnostic& d : found)
      EXPECT_FALSE(IsStructuralFinding(d.Kind))
          << "a finding at " << d.Position << " where the text reads as written: " << context;
    return read.Skipped.empty();
  }
  // The recovery's place: the tokens where the two part, read from either
  // end, and one either side. (A tree read back may part early where the
  // builder pulled an operand into a bracket: «1 + (* 5)» reads «(1 * 5)».)
  if (read.Tokens.empty()) {
    ADD_FAILURE() << "a tree without tokens in " << context;
    return false;
  }
  const int32_t last = static_cast<int32_t>(read.Tokens.size()) - 1;
  const int32_t differsLast = std::max(LastDifference(read.Tokens, tree), 0);
  const TItem& before =
      read.Tokens[static_cast<size_t>(std::clamp(std::min(differs, differsLast) - 1, 0, last))];
  const TItem& after =
      read.Tokens[static_cast<size_t>(std::clamp(std::max(differs, differsLast) + 1, 0, last))];
  const bool said = std::any_of(found.begin(), found.end(), [&](const TDiagnostic& d) {
    // An unclosed bracket is reported where it opens, however far before.
    return IsFormFinding(d.Kind) &&
           ((d.Position >= before.Pos && d.Position < after.End) || d.Kind == dkUnmatchedBracket);
  });
  EXPECT_TRUE(said) << "the builder recovers at token " << differs << " without a finding in "
                    << context;
  return false;
}

constexpr int kTexts = 4000;

TEST(DiagnoseProperty, RandomTokenTextsAgreeWithTheTreeBuilder) {
  // Numbers, names (ASCII and code page 936), operator words and symbols,
  // brackets, calls, strings, comments, end markers and bytes of no class.
  // \xB5\xA5\xBC\xDB is 单价 (a name), \xB4\xF3\xD3\xDA is 大于 (an operator
  // word), \xB4 alone a lead byte without its trail byte.
  // clang-format off
  constexpr std::array<std::string_view, 52> kTokens = {
      "1", "2.5", "1e3", "7", "x", "y", "pi", "int", "\xB5\xA5\xBC\xDB", "\xB4\xF3\xD3\xDA",
      "and", "or", "not", "xor", "IsNull", "End", "+", "-", "*", "/", "\\", "%", "<", "<=", "=",
      "<>", "!=", ":=", "::", "?", ":", ",", "(", ")", "[", "]", ";", "||", "!", "'s'", "/*c*/",
      "~", "^", "&&", "#", "f(", "g[", "if(", "\xB4", "$1f", "// c\n", "12ab"};
  // clang-format on
  std::mt19937 random(20261217);
  int asWritten = 0;
  for (int round = 0; round < kTexts; ++round) {
    std::string text;
    const int tokens = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < tokens; ++i) {
      text += kTokens[random() % kTokens.size()];
      if (random() % 4 != 0) text += ' ';
    }
    const int failures = ::testing::Test::HasFailure() ? 1 : 0;
    std::string context;
    asWritten += CheckText(text, context) ? 1 : 0;
    if (failures == 0 && ::testing::Test::HasFailure()) break;  // the first text that fails
  }
  EXPECT_GT(asWritten, kTexts / 100) << "too few texts read as written to test that side";
}

// Texts at the edges of the builder's recovery, each with the builder's
// reading; the property holds for each.
TEST(DiagnoseProperty, TextsAtTheEdgesOfRecovery) {
  const struct {
    const char* Text;
    bool AsWritten;
  } cases[] = {
      {"1 + 2 * (3 - x)", true},
      {"f(1, 2)[3]", false},
      {"a::b := 1", true},
      {"1 ? 2 : 3", true},
      {"1 ? 2 , 3", true},
      {"-x + +1", true},
      {"()", true},
      {"1 +* 2", false},
      {"* 5", false},
      {"1 +", false},
      {"(1 +)", false},
      {"3 4", false},
      {"(1 + 2", false},
      {"1)", false},
      {"(1]", false},
      {"2 ^ 10", false},
      {"1; 2", false},
      {"12ab + 1", false},
      {"1 + (* 5)", false},
      {"a::", false},
      {"x End ~", false},
      // An operator word glued to a number is that operator.
      {"5and 3", true},
      {"12End x", false},
  };
  for (const auto& c : cases) {
    std::string context;
    EXPECT_EQ(CheckText(c.Text, context), c.AsWritten) << context;
  }
}

}  // namespace
}  // namespace expr
