// Column headers as names of the engine's variables, and what a text that
// misses a column's name is likely to have meant.
//
// The language has no quoted form of a name, so a header that does not read
// as one name ("unit price", "net-qty", "2024", "end") is bound under a name
// made from it: every character that cannot stand in a name becomes "_", a
// "_" goes before a first character that cannot begin one, and an operator
// word gets a "_" after it. So "unit price" is unit_price, "net-qty" is
// net_qty, "2024" is _2024, "end" is end_ and "大于" is 大于_. A header that
// is a name ("qty", "净额", "a.b") is bound under itself.
//
// A text that spells such a header as written reads otherwise ("net-qty" as
// net - qty, "end" as the end of the text). SuggestColumns adds what the
// columns suggest to the findings of Diagnose: the bound name of a header the
// text spells at that place, and for a name that is no variable, the columns
// whose names are a slip of the keyboard away (one edit for a name of up to
// four characters, two for a longer one; a swap of neighbours is one edit).
// All text here is code page 936, as the engine's.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr_engine.h"

namespace expr {

struct TColumnName {
  std::string Header;  // as written, blanks around it trimmed
  std::string Name;    // the variable it is bound to
};

// Whether `text` reads as one name of `engine`'s language: one identifier,
// not an operator word.
bool ReadsAsName(const TExprParser& engine, std::string_view text);

// The variable a header is bound to, as above; empty for a header that is
// empty or blank.
std::string ColumnVariableName(const TExprParser& engine, std::string_view header);

// Adds to the messages of `findings` (Diagnose's, of the engine's text) the
// columns they suggest, as "did you mean net_qty (the column "net-qty")?",
// and adds a finding of its own where the text spells a header that is not a
// name and no finding touches that place (the column "end" in «end», the
// columns x-y, x and y in «x-y»); not for an operator word other than the
// end marker, which the text may well use as the operator it is.
void SuggestColumns(const TExprParser& engine, std::span<const TColumnName> columns,
                    std::vector<TDiagnostic>& findings);

// The edit distance of two names, case aside: insertions, deletions,
// replacements and swaps of neighbouring characters, each one edit.
size_t NameDistance(std::string_view a, std::string_view b);

}  // namespace expr
