// Diagnose: each text gives its findings at the right byte positions, in text
// order; a text the tree builder reads as written gives none; and Diagnose
// agrees with the tree builder on what it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp936.h"
#include "engine/expr_engine.h"

namespace expr {
namespace {

// "position:length kind" for each finding, joined by " | ".
std::string Findings(const std::vector<TDiagnostic>& found) {
  std::string out;
  for (const TDiagnostic& d : found) {
    if (!out.empty()) out += " | ";
    out += std::to_string(d.Position) + ":" + std::to_string(d.Length) + " " +
           std::string(DiagnosticKindName(d.Kind));
  }
  return out;
}

std::vector<TDiagnostic> DiagnoseText(TExprParser& engine, std::string_view utf8) {
  engine.SetText(Utf8ToCp936(utf8));
  engine.Parse();
  return engine.Diagnose();
}

struct Case {
  const char* Text;  // UTF-8
  const char* Expected;
};

TEST(Diagnose, EachTextGivesItsFindingsAtTheirPlaces) {
  const Case cases[] = {
      // An operator without its operand: where it stands, the one dropped.
      {"1 +* 2", "4:1 dkMissingOperand"},
      {"* 5", "1:1 dkMissingOperand"},
      {"1 +", "3:1 dkMissingOperand"},
      {"1 + -", "5:1 dkMissingOperand"},
      {"(1 +)", "5:1 dkMissingOperand"},
      {"1 ?? 2", "4:1 dkMissingOperand"},
      {"if(1,,2)", "6:1 dkMissingOperand"},
      {"x := ; 1", "1:1 dkUnknownName | 3:2 dkMissingOperand | 8:1 dkAfterEnd"},
      {"'中' +* 2", "7:1 dkMissingOperand"},  // positions count bytes
      // A value where an operator belongs.
      {"3 4", "3:1 dkMissingOperator"},
      {"1 ! 2", "3:1 dkMissingOperator"},
      {"int(1)(2)", "7:1 dkMissingOperator"},
      {"2 大于1", "3:5 dkMissingOperator"},  // the name is left out of the tree
      // Brackets.
      {"(1 + 2", "1:1 dkUnmatchedBracket"},
      {"1)", "2:1 dkUnmatchedBracket"},
      {"(1]", "3:1 dkUnmatchedBracket"},
      {"s := 'ab', s[1", "13:1 dkUnmatchedBracket"},
      {"((1) + (2", "1:1 dkUnmatchedBracket | 8:1 dkUnmatchedBracket"},
      // Text that is skipped, and what it leaves.
      {"2 ^ 10", "3:1 dkSkippedText | 5:2 dkMissingOperator"},
      {"10 > 5 && 2 < 3", "8:2 dkSkippedText | 11:1 dkMissingOperator"},
      {"1 }", "3:1 dkSkippedText"},
      {"~~1", "1:2 dkSkippedText"},
      // Strings and comments that run to the end.
      {"'abc", "1:1 dkUnclosed"},
      {"'it''s", "1:1 dkUnclosed"},
      {"x := 'a' || 'b'#65\"c", "13:1 dkUnclosed"},
      {"1 + '", "3:1 dkMissingOperand | 5:1 dkUnclosed"},
      {"1 /* c", "3:2 dkUnclosed"},
      {"1 /*/", "3:2 dkUnclosed"},
      {"{ c", "1:1 dkUnclosed"},
      // Numbers that do not read as written.
      {"1.5.3", "1:5 dkNumberShape"},
      {"1E3", "1:3 dkNumberShape"},
      {"1e+3", "1:4 dkNumberShape"},
      {"$FF", "1:3 dkNumberShape"},
      {"12abc + 1", "1:5 dkNumberShape"},
      {"1 + 99999999999999999999", ""},  // reads as the Double 1e+20
      {"1e400 + 1", "1:5 dkNumberShape"},
      {"1 + 1.5e308 * 10", ""},  // the product overflows, not the literal
      // An operator word glued to a number is read as that operator.
      {"5and 3", ""},
      {"12End x", "7:1 dkAfterEnd"},
      {"1e3大于 2", ""},
      // Names.
      {"foo(1)", "1:3 dkNotAFunction"},
      {"xx + 1", "1:2 dkUnknownName"},
      {"y := 1, y + z", "13:1 dkUnknownName"},
      {"[abc]", "2:3 dkUnknownName"},
      {"isnull q", "8:1 dkUnknownName"},
      {"t[1]", "1:1 dkUnknownName"},
      {"a := b := 3", "1:6 dkAssignTarget | 6:1 dkUnknownName"},
      {"'' := 1", "1:2 dkAssignTarget"},
      {"1 := 2", "1:1 dkAssignTarget"},
      // Texts read as written.
      {"x := 2, x * (3 + 4) - -1", ""},
      {"if(1 > 0, 'a', \"b\") || #65", ""},
      {"s := 'hello', s[2]", ""},
      {"case(0 : 10, 1 : 20, 30)", ""},
      {"pi + pi() + int(2.5) + now * 0", ""},
      {"1 ? 2 : 3", ""},
      {"'y' := 6, y", ""},
      {"x := 1; /* c */ // d", ""},  // blanks and comments after ";"
      {"/* ok */ 1 // fine", ""},
      {"5 大于 3 and not 0 xor 1", ""},
      {"rate.eur := 2, rate.eur mod 3", ""},
      {"a::b := 1, a::b + 1", ""},
      {"()", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    TExprParser engine;
    EXPECT_EQ(Findings(DiagnoseText(engine, c.Text)), c.Expected) << c.Text;
  }
}

TEST(Diagnose, MessagesSayWhatWasReadInstead) {
  const Case cases[] = {
      {"1 +* 2", "Expected an operand before \"*\"; \"+\" is dropped"},
      {"* 5", "Expected an operand before \"*\"; it is dropped"},
      {"1 +", "Expected an operand after \"+\"; it is dropped"},
      {"3 4", "Expected an operator before \"4\"; the values on either side are not joined"},
      {"(1 + 2", "\"(\" is not closed"},
      {"1)", "\")\" has no matching \"(\"; it is ignored"},
      {"(1]", "\"]\" does not match \"(\""},
      {"2 ^",
       "\"^\" is not part of the language; it is skipped (there is no power operator; pow(x, y) "
       "of the maths library raises x to the power y)"},
      {"1E3",
       "\"1E3\" reads as the number \"1\" followed by the name \"E3\" (the exponent mark is "
       "a lower-case e)"},
      {"1e+3",
       "\"1e+3\" reads as \"1e\" + \"3\": the exponent takes no plus sign, and \"1e\" "
       "gives 0"},
      // Operators of other languages: what this one spells instead.
      {"2 ** 3",
       "Expected an operand before \"*\"; \"*\" is dropped (there is no power operator; pow(x, "
       "y) of the maths library raises x to the power y)"},
      {"1 === 1",
       "Expected an operand before \"=\"; \"==\" is dropped (a comparison is one operator: \"=\" "
       "or \"==\" is equal, \"<>\" or \"!=\" is not equal)"},
      {"1 !== 2",
       "Expected an operand before \"=\"; \"!=\" is dropped (a comparison is one operator: \"=\" "
       "or \"==\" is equal, \"<>\" or \"!=\" is not equal)"},
      // The end marker ends the text.
      {"1; 2 + 3", "The text ends at \";\"; \"2 + 3\" after it is ignored"},
      {"1 end b /* c */", "The text ends at \"end\"; \"b /* c */\" after it is ignored"},
      {"1.5.3", "\"1.5.3\" does not read as a number; it gives 0"},
      {"2 * 1e400",
       "\"1e400\" is beyond the range of numbers; it raises \"Floating point overflow\""},
      {"foo(1)", "\"foo\" is no function; the call gives an empty value"},
      {"xx", "\"xx\" is neither a variable nor a function; it reads as empty"},
      {"'abc", "The string that begins here is not closed"},
      {"x := '中文中文中文中文中文中文中文中文中文中文中文中文中文中文', x(1)",
       "\"x\" is no function; the call gives an empty value"},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
       "\"abcdefghijklmnopqrstuvwxyzabcdefghijklmn...\" is neither a variable nor a function; it "
       "reads as empty"},
  };
  for (const Case& c : cases) {
    TExprParser engine;
    const std::vector<TDiagnostic> found = DiagnoseText(engine, c.Text);
    ASSERT_EQ(found.size(), 1u) << c.Text << ": " << Findings(found);
    EXPECT_EQ(Cp936ToUtf8(found[0].Message), c.Expected) << c.Text;
  }
}

// ParseStrict: the tree is built, then a text with findings is refused with
// the first finding's message (and a count of the rest) and place; names
// the caller will bind count as known, normalised as SetVar has them.
TEST(Diagnose, ParseStrictRefusesWhatDoesNotReadAsWritten) {
  struct StrictCase {
    const char* Text;  // UTF-8
    std::vector<std::string_view> Bound;
    const char* Refused;  // Describe of the error, "" when the text is taken
  };
  const StrictCase cases[] = {
      {"price * qty", {"price", "qty"}, ""},
      {"PRICE * Qty", {" price ", "qty"}, ""},
      {"price * qty",
       {"price"},
       "\"qty\" is neither a variable nor a function; it reads as empty\n"
       "  price * qty\n"
       "          ^~~"},
      {"x ** 2 + y",
       {"x"},
       "Expected an operand before \"*\"; \"*\" is dropped (there is no power operator; pow(x, y) "
       "of the maths library raises x to the power y) (and 1 more finding)\n"
       "  x ** 2 + y\n"
       "     ^"},
      {"单价 * 2; 3",
       {"单价"},
       "The text ends at \";\"; \"3\" after it is ignored\n"
       "  单价 * 2; 3\n"
       "  \u3000\u3000      ^"},
  };
  for (const StrictCase& c : cases) {
    TExprParser engine;
    engine.SetText(Utf8ToCp936(c.Text));
    std::vector<std::string> bound;
    for (const std::string_view name : c.Bound)
      bound.push_back(Utf8ToCp936(name));
    const std::vector<std::string_view> views(bound.begin(), bound.end());
    std::string refused;
    try {
      engine.ParseStrict(views);
    } catch (const EExprTextError& e) {
      refused = Describe(e, engine.Text());
      EXPECT_EQ(e.Findings().size(), engine.Diagnose(views).size()) << c.Text;
    }
    EXPECT_EQ(refused, c.Refused) << c.Text;
    EXPECT_GT(engine.Nodes().size(), 1u) << c.Text << ": the tree is built either way";
    // Without the bound names, every one of them is unknown.
    for (const TDiagnostic& finding : engine.Diagnose())
      EXPECT_TRUE(finding.Kind != dkUnknownName || !c.Bound.empty()) << c.Text;
  }
}

// Functions of a registered library are functions.
class TTwiceLibrary : public TExprLibrary {
 public:
  TTwiceLibrary() { AddFunction("twice", 1); }
  void DoFunction(TExprParser& engine, int32_t, const TArgList& args, int32_t count,
                  Variant& result) override {
    if (count < 1) return;
    engine.CalcNode(engine.Nodes(), args[0], result);
    VarAdd(result, result, result);
  }
};

TEST(Diagnose, NamesAreKnownFromVariablesTheTextAndFunctions) {
  TExprParser engine;
  EXPECT_EQ(Findings(DiagnoseText(engine, "v + twice(2) + twice")),
            "1:1 dkUnknownName | 5:5 dkNotAFunction | 16:5 dkUnknownName");
  engine.SetVar("V", Variant::FromInt(1));
  {
    TTwiceLibrary library;
    AddExprLibrary(library);
    EXPECT_EQ(Findings(DiagnoseText(engine, "v + twice(2) + twice")), "");
  }
  // A variable assigned by an earlier text stays known.
  DiagnoseText(engine, "w := 1");
  Variant result;
  engine.Calc(result);
  EXPECT_EQ(Findings(DiagnoseText(engine, "w + v")), "");
}

TEST(Diagnose, ChangesNeitherTheTreeNorWhatCalcGives) {
  TExprParser engine;
  engine.SetText("a := 1 +* 2, b := 3, a + (b");
  engine.Parse();
  const TExprNodes before = engine.Nodes();
  EXPECT_EQ(Findings(engine.Diagnose()), "9:1 dkMissingOperand | 26:1 dkUnmatchedBracket");
  ASSERT_EQ(engine.Nodes().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const TExprNode& a = before[i];
    const TExprNode& b = engine.Nodes()[i];
    EXPECT_TRUE(a.Kind == b.Kind && a.Oper == b.Oper && a.Pos == b.Pos && a.Len == b.Len &&
                a.Left == b.Left && a.Right == b.Right && a.Flags == b.Flags)
        << "node " << i;
  }
  // The same text without Diagnose computes the same.
  TExprParser plain;
  plain.SetText(engine.Text());
  plain.Parse();
  Variant result, expected;
  engine.Calc(result);
  plain.Calc(expected);
  EXPECT_EQ(result.AsString(), expected.AsString());
  EXPECT_EQ(result.AsString(), "2");
}

// Whether a node the tree reaches from the root starts at `pos`.
bool Reached(const TExprNodes& nodes, int32_t pos) {
  std::vector<int32_t> stack{nodes[0].Kind == nkNone ? nodes[0].Left : 0};
  for (size_t steps = 0; !stack.empty() && steps <= nodes.size(); ++steps) {
    const int32_t index = stack.back();
    stack.pop_back();
    if (index < 0 || static_cast<size_t>(index) >= nodes.size()) continue;
    if (nodes[static_cast<size_t>(index)].Pos == pos) return true;
    for (int32_t child = nodes[static_cast<size_t>(index)].Left; child > 0;
         child = nodes[static_cast<size_t>(child)].Right)
      stack.push_back(child);
  }
  return false;
}

// Texts made of random tokens: whenever Diagnose finds nothing wrong with
// their form, the tree holds every value and name of the text. This keeps the
// structural pass honest about what the tree builder keeps.
TEST(Diagnose, ATextWithoutFindingsOfFormKeepsEveryValueInTheTree) {
  const char* const pieces[] = {"1", "2.5", "'s'", "x",   "pi",  "int", "+", "-",
                                "*", "/",   ",",   "?",   ":",   ":=",  "(", ")",
                                "[", "]",   "!",   "not", "and", "<>",  "||"};
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 8);
  int clean = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    std::vector<int32_t> values;  // positions of value and name tokens
    for (int i = length(random); i > 0; --i) {
      const std::string_view piece = pieces[pick(random)];
      if (!text.empty()) text += ' ';
      const char first = piece[0];
      if ((first >= '0' && first <= '9') || first == '\'' || piece == "x" || piece == "pi" ||
          piece == "int")
        values.push_back(static_cast<int32_t>(text.size()) + 1);
      text += piece;
    }
    TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    bool formOk = true;
    for (const TDiagnostic& d : engine.Diagnose())
      formOk = formOk && d.Kind >= dkNotAFunction;
    if (!formOk) continue;
    ++clean;
    for (const int32_t pos : values)
      EXPECT_TRUE(Reached(engine.Nodes(), pos)) << text << " at " << pos;
  }
  EXPECT_GT(clean, 1000);  // the property was put to the test
}

TEST(Diagnose, AnyBytesGiveFindingsInsideTheText) {
  std::mt19937 random(777);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<size_t>(round % 60), ' ');
    for (char& c : text)
      c = static_cast<char>(byte(random));
    TExprParser engine;
    engine.SetText(text);
    engine.Parse();
    int32_t last = 0;
    for (const TDiagnostic& d : engine.Diagnose()) {
      EXPECT_GE(d.Position, last) << "text order";
      EXPECT_GE(d.Position, 1);
      EXPECT_GE(d.Length, 1);
      EXPECT_LE(d.Position + d.Length - 1, static_cast<int32_t>(text.size()));
      last = d.Position;
    }
  }
  // Deep nesting and long runs are walked without recursion.
  TExprParser engine;
  engine.SetText(std::string(200000, '(') + "q" + std::string(100000, ')'));
  engine.Parse();
  const std::vector<TDiagnostic> found = engine.Diagnose();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.size(), 100001u);  // 100000 unclosed brackets and the unknown name
}

// «a := a := ... := 1» groups to the left: each target but the innermost is
// an assignment, whose finding covers all the text to its left. Each extent
// comes from one pass over the tree, not a walk per finding.
TEST(Diagnose, LongChainsOfAssignmentsAreMeasuredOnce) {
  constexpr int kChain = 50000;
  std::string text;
  for (int i = 0; i < kChain; ++i)
    text += "a:=";
  text += "1";
  TExprParser engine;
  engine.SetText(text);
  engine.Parse();
  std::vector<int32_t> lengths;
  for (const TDiagnostic& d : engine.Diagnose()) {
    ASSERT_EQ(d.Kind, dkAssignTarget);
    EXPECT_EQ(d.Position, 1);
    lengths.push_back(d.Length);
  }
  ASSERT_EQ(lengths.size(), static_cast<size_t>(kChain - 1));
  std::sort(lengths.begin(), lengths.end());
  for (size_t i = 0; i < lengths.size(); ++i)
    ASSERT_EQ(lengths[i], static_cast<int32_t>(4 + 3 * i)) << i;  // «a:=a», «a:=a:=a», ...
}

// Code page 936 bytes as the engine reads them: a lead byte without its
// trail byte is skipped like any unknown byte; a character whose trail byte
// looks like "}" or "a" is one character.
TEST(Diagnose, CodePage936BytesAsTheReaderReadsThem) {
  const struct {
    const char* Text;  // code page 936
    const char* Expected;
  } cases[] = {
      {"1 + 2\xB4", "6:1 dkSkippedText"},      {"\xB4 + 1", "1:1 dkSkippedText"},
      {"x\xB4\x7F := 1", "2:2 dkSkippedText"}, {"2 + 3 {\x82\x7D * 100}", ""},
      {"\x82\x83 := 2, \x82\x83 * 3", ""},
  };
  for (const auto& row : cases) {
    TExprParser engine;
    engine.SetText(row.Text);
    engine.Parse();
    EXPECT_EQ(Findings(engine.Diagnose()), row.Expected) << row.Text;
  }
}

}  // namespace
}  // namespace expr
