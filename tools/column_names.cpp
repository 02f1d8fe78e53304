#include "tools/column_names.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/cp936.h"
#include "engine/char_classes.h"
#include "engine/token_reader.h"

namespace expr {

namespace {

// At most this many names are suggested for one finding.
constexpr size_t kSuggested = 3;

bool IsWideAt(std::string_view text, size_t i) noexcept {
  return i + 1 < text.size() && WideLeadChars[static_cast<uint8_t>(text[i])] &&
         WideTrailChars[static_cast<uint8_t>(text[i + 1])];
}

// Upper-cased as names compare (base/cp936.h: a..z only, never a byte of a
// double-byte character).
std::string Folded(std::string_view text) {
  std::string folded(text);
  UpperCase936(folded);
  return folded;
}

// The characters of a text, each one or two bytes.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < text.size();) {
    const size_t size = CharSize936(text, i);
    chars.push_back(text.substr(i, size));
    i += size;
  }
  return chars;
}

// Whether `text` holds `folded` (a header upper-cased) at byte `at`, where a
// character begins, case aside.
bool SpellsAt(std::string_view text, size_t at, std::string_view folded) {
  if (text.size() - at < folded.size()) return false;
  const char c = text[at];  // the first byte of a character: a..z fold alone
  if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != folded.front()) return false;
  return Folded(text.substr(at, folded.size())) == folded;
}

// Where the text's tokens begin and end (1-based, the end past the token),
// strings and comments left out: the text spells a column's header as names
// and operators only from such a start to such an end.
struct TTokenEdges {
  std::vector<int32_t> Starts;
  std::vector<int32_t> Ends;  // ascending
};

TTokenEdges TokenEdges(const TExprParser& engine) {
  const std::string& text = engine.Text();
  TTokenEdges edges;
  const TTokenReader reader(engine.Idens());
  TExprNode tokens[2];
  int32_t pos = 1;
  for (;;) {
    InitNode(tokens[0]);
    InitNode(tokens[1]);
    const int32_t count = reader.Read(text, pos, tokens);
    if (count == 0) break;
    if (count == 2) {
      edges.Starts.push_back(tokens[1].Pos);
      edges.Ends.push_back(tokens[1].Pos + tokens[1].Len);
    }
    const TExprNode& token = tokens[0];
    const bool quoted =
        token.Kind == nkComment || (token.Kind == nkData && token.DataType == dtString);
    if (!quoted && token.Pos > 0) {
      edges.Starts.push_back(token.Pos);
      edges.Ends.push_back(token.Pos + token.Len);
    }
  }
  return edges;
}

// The findings a place touches: they overlap it, or only blanks lie between
// them. Findings come in text order; the place is widened over the blanks
// around it, so a finding touches it when it begins at most at the widened
// end and ends at least at the widened start. The first such finding is found
// by binary search over the running maximum of the findings' ends.
class TTouchedFindings {
 public:
  TTouchedFindings(std::string_view text, std::span<const TDiagnostic> findings)
      : FText(text), FFindings(findings) {
    FEnds.reserve(findings.size());
    int32_t furthest = 0;
    for (const TDiagnostic& finding : findings) {
      furthest = std::max(furthest, finding.Position + finding.Length);
      FEnds.push_back(furthest);
    }
  }

  // The index of the first finding touching [start, end) (1-based, end past
  // it); the count of findings when none does.
  size_t First(int32_t start, int32_t end) const {
    while (start > 1 && IsBlank(start - 1))
      --start;
    while (static_cast<size_t>(end) <= FText.size() && IsBlank(end))
      ++end;
    const size_t at = static_cast<size_t>(
        std::lower_bound(FEnds.begin(), FEnds.end(), start) - FEnds.begin());
    return at < FFindings.size() && FFindings[at].Position <= end ? at : FFindings.size();
  }

 private:
  bool IsBlank(int32_t position) const {
    return BlankChars[static_cast<uint8_t>(FText[static_cast<size_t>(position) - 1])];
  }

  std::string_view FText;
  std::span<const TDiagnostic> FFindings;
  std::vector<int32_t> FEnds;  // the furthest end of the findings up to each
};

std::string Suggestion(const TColumnName& column) {
  std::string text = column.Name;
  if (column.Name != column.Header) text += " (the column \"" + column.Header + "\")";
  return text;
}

void AppendSuggestions(std::string& message, const std::vector<std::string>& names) {
  if (names.empty()) return;
  message += "; did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += i + 1 == names.size() ? " or " : ", ";
    message += names[i];
  }
  message += '?';
}

}  // namespace

bool ReadsAsName(const TExprParser& engine, std::string_view text) {
  if (text.empty()) return false;
  TExprNode tokens[2];
  InitNode(tokens[0]);
  InitNode(tokens[1]);
  int32_t pos = 1;
  return TTokenReader(engine.Idens()).Read(text, pos, tokens) == 1 && tokens[0].Kind == nkIden &&
         tokens[0].Pos == 1 && static_cast<size_t>(tokens[0].Len) == text.size();
}

std::string ColumnVariableName(const TExprParser& engine, std::string_view header) {
  const std::string_view trimmed = TrimBlanks(header);
  if (trimmed.empty() || ReadsAsName(engine, trimmed)) return std::string(trimmed);
  // A name that begins with a double-byte character may go on with more of
  // them; one that begins with an ASCII letter may not.
  const bool wide = IsWideAt(trimmed, 0);
  std::string name;
  for (size_t i = 0; i < trimmed.size();) {
    if (IsWideAt(trimmed, i)) {
      if (wide) {
        name.append(trimmed, i, 2);
      } else {
        name += '_';
      }
      i += 2;
      continue;
    }
    const char c = trimmed[i++];
    name += IdentChars[static_cast<uint8_t>(c)] ? c : '_';
  }
  if (!wide && !IdentStartChars[static_cast<uint8_t>(name.front())]) name.insert(0, 1, '_');
  TExprOperType op = otNop;
  if (engine.OperatorWord(name, op)) name += '_';
  return name;
}

size_t NameDistance(std::string_view first, std::string_view second) {
  const std::string foldedFirst = Folded(first);
  const std::string foldedSecond = Folded(second);
  const std::vector<std::string_view> a = Characters(foldedFirst);
  const std::vector<std::string_view> b = Characters(foldedSecond);
  // Three rows of the table of distances between prefixes, for the swap.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = a[i - 1] == b[j - 1];
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

void SuggestColumns(const TExprParser& engine, std::span<const TColumnName> columns,
                    std::vector<TDiagnostic>& findings) {
  const std::string& text = engine.Text();
  std::vector<std::vector<std::string>> suggested(findings.size());

  // Names a slip of the keyboard away from a name that is no variable.
  std::vector<size_t> columnLengths;  // in characters
  columnLengths.reserve(columns.size());
  for (const TColumnName& column : columns)
    columnLengths.push_back(Characters(column.Name).size());
  for (size_t f = 0; f < findings.size(); ++f) {
    const TDiagnostic& finding = findings[f];
    if (finding.Kind != dkUnknownName) continue;
    const std::string_view name = std::string_view(text).substr(
        static_cast<size_t>(finding.Position) - 1, static_cast<size_t>(finding.Length));
    const size_t nameChars = Characters(name).size();
    std::vector<std::pair<size_t, const TColumnName*>> close;
    for (size_t c = 0; c < columns.size(); ++c) {
      const size_t columnChars = columnLengths[c];
      const size_t shorter = std::min(nameChars, columnChars);
      const size_t allowed = std::max(nameChars, columnChars) <= 4 ? 1 : 2;
      // The distance is at least the difference in length.
      if (std::max(nameChars, columnChars) - shorter > allowed) continue;
      const size_t distance = NameDistance(name, columns[c].Name);
      if (distance <= allowed && distance < shorter) close.emplace_back(distance, &columns[c]);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < close.size() && i < kSuggested; ++i)
      suggested[f].push_back(Suggestion(*close[i].second));
  }

  // Headers that are not names, spelled where a token begins: the first
  // finding they touch names the column; where none does, a finding of
  // their own says how the column is named.
  std::vector<TDiagnostic> own;
  const TTouchedFindings touched(text, findings);
  TTokenEdges edges;
  bool edgesRead = false;
  for (const TColumnName& column : columns) {
    if (column.Name == column.Header || column.Header.empty()) continue;
    if (!edgesRead) {
      edges = TokenEdges(engine);
      edgesRead = true;
    }
    const std::string folded = Folded(column.Header);
    // An operator word that a text uses as an operator reads as written;
    // only the end marker, which ends the text, never does.
    TExprOperType op = otNop;
    const bool operatorWord = engine.OperatorWord(column.Header, op) && op != otEnd;
    for (const int32_t start : edges.Starts) {
      if (!SpellsAt(text, static_cast<size_t>(start) - 1, folded)) continue;
      const int32_t end = start + static_cast<int32_t>(column.Header.size());
      if (!std::binary_search(edges.Ends.begin(), edges.Ends.end(), end)) continue;
      const size_t f = touched.First(start, end);
      const bool told = f < findings.size();
      if (told) {
        const std::string hint = Suggestion(column);
        std::vector<std::string>& names = suggested[f];
        if (std::find(names.begin(), names.end(), hint) == names.end()) names.push_back(hint);
      }
      if (!told && !operatorWord)
        own.push_back({start, end - start, dkUnknownName,
                       "\"" + column.Header + "\" here is not the column \"" + column.Header +
                           "\", whose name is " + column.Name});
    }
  }

  for (size_t f = 0; f < findings.size(); ++f)
    AppendSuggestions(findings[f].Message, suggested[f]);
  if (own.empty()) return;
  findings.insert(findings.end(), own.begin(), own.end());
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const TDiagnostic& x, const TDiagnostic& y) { return x.Position < y.Position; });
}

}  // namespace expr
