// CSV tables: the reader's records, field by field, and the writer's quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tools/csv_calc.h"
#include "tools/csv_table.h"

namespace expr {
namespace {

// The records of `input`, fields joined by "|", records by "/"; an unclosed
// last field is marked "<unclosed>".
std::string Records(const std::string& input, std::string* lineBreak = nullptr,
                    char delimiter = ',') {
  std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  if (input.empty()) in = nullptr;  // fmemopen refuses an empty buffer
  TCsvReader reader(in, delimiter);
  std::string out;
  int64_t expectedRecord = 0;
  while (reader.Next()) {
    EXPECT_EQ(reader.Record(), ++expectedRecord);
    if (!out.empty()) out += "/";
    for (size_t i = 0; i < reader.FieldCount(); ++i) {
      if (i > 0) out += "|";
      out += reader.Fields()[i];
    }
    if (reader.Unclosed()) out += "<unclosed>";
  }
  EXPECT_EQ(reader.BytesRead(), static_cast<int64_t>(input.size()));
  if (lineBreak) *lineBreak = std::string(reader.LineBreak());
  if (in) std::fclose(in);
  return out;
}

TEST(CsvTable, ReaderTakesRecordsAsTheRfcWritesThem) {
  struct Case {
    std::string Input;
    std::string Records;
  };
  const Case cases[] = {
      {"", ""},
      {"a,b,c", "a|b|c"},
      {"a,b\r\n1,2\r\n", "a|b/1|2"},
      {"a,b\n1,2\n", "a|b/1|2"},
      {"a,,c\n,\n", "a||c/|"},
      {"a,b,\r\n", "a|b|"},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", "x, y|say \"hi\""},
      {"\"two\r\nlines\",z\r\n", "two\r\nlines|z"},
      {"\"\"\n", ""},                  // one empty field
      {"a\n\nb\n", "a//b"},            // a blank line is a record of no fields
      {"ab\"c,d\"e\n", "ab\"c|d\"e"},  // quotes inside plain text are text
      {"\"ab\"cd,e\n", "abcd|e"},      // text after a closing quote is kept
      {"a\rb,c\n", "a\rb|c"},          // a bare CR belongs to its field
      {"\"open,\nstill", "open,\nstill<unclosed>"},
      {"中文,\"字\"\n", "中文|字"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Records(c.Input), c.Records) << c.Input;
    // After a first record, in the buffer with the lines before it.
    if (!c.Input.empty()) {
      EXPECT_EQ(Records("h\n" + c.Input), "h/" + c.Records) << c.Input;
    }
  }

  std::string lineBreak;
  Records("a\r\nb\n", &lineBreak);
  EXPECT_EQ(lineBreak, "\r\n");
  Records("a\nb\r\n", &lineBreak);
  EXPECT_EQ(lineBreak, "\n");
}

TEST(CsvTable, AnotherDelimiterTakesTheCommasPlace) {
  struct Case {
    char Delimiter;
    std::string Input;
    std::string Records;
  };
  const Case cases[] = {
      {'\t', "a\tb\tc\n1\t2\t3\n", "a|b|c/1|2|3"},
      {'\t', "a,b\tc\n", "a,b|c"},  // a comma is text
      {'\t', "\"x\ty\"\t\"say \"\"hi\"\"\"\n", "x\ty|say \"hi\""},
      {'\t', "a\t\r\n\tb\n", "a|/|b"},  // a delimiter at either end: an empty field
      {';', "a;b;\n1,5;\"2;3\"\n", "a|b|/1,5|2;3"},
      {';', "\"open;\nstill", "open;\nstill<unclosed>"},
      {'|', "中文|字\n", "中文|字"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Records(c.Input, nullptr, c.Delimiter), c.Records) << c.Input;
}

TEST(CsvTable, TheHeaderLineShowsTheDelimiter) {
  struct Case {
    std::string Text;
    char Delimiter;
    size_t Tabs;
    size_t Semicolons;
  };
  const Case cases[] = {
      {"", ',', 0, 0},
      {"a\n1\n", ',', 0, 0},
      {"a,b\n", ',', 0, 0},
      {"a\tb\tc\n1,5\t2\t3\n", '\t', 2, 0},  // later lines are not looked at
      {"a;b\n", ';', 0, 1},
      {"a;b\tc;d\n", ';', 1, 2},           // the more frequent one
      {"a;b\tc\n", '\t', 1, 1},            // a tab when as many
      {"a,b\tc;d\n", ',', 1, 1},           // any comma: commas
      {"\"a,b\"\t\"c,d\"\n", '\t', 1, 0},  // commas in quotes are text
      {"\"a\n,b\"\tc\n,", '\t', 1, 0},     // as are line breaks
      {"\"x;\"\"y\"\"\",z\n", ',', 0, 0},  // doubled quotes stay inside
      {"a;b", ';', 0, 1},                  // no line break at all
  };
  for (const Case& c : cases) {
    size_t tabs = 99;
    size_t semicolons = 99;
    EXPECT_EQ(GuessDelimiter(c.Text, tabs, semicolons), c.Delimiter) << c.Text;
    EXPECT_EQ(tabs, c.Tabs) << c.Text;
    EXPECT_EQ(semicolons, c.Semicolons) << c.Text;
  }
}

TEST(CsvTable, LongFieldsCrossTheReadBuffer) {
  const std::string big(200000, 'x');
  const std::string quoted(150000, '"');  // 75000 doubled quotes
  EXPECT_EQ(Records(big + "," + big + "\n\"" + quoted + "\"\n"),
            big + "|" + big + "/" + std::string(75000, '"'));
}

// A table of many records of every kind of field, across many reads of the
// buffer: the records come back as they were written.
TEST(CsvTable, ManyRecordsOfEveryKind) {
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&](uint64_t n) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state % n;
  };
  for (const char delimiter : {',', '\t'}) {
    std::string input;
    std::string expected;
    for (int record = 0; record < 30000; ++record) {
      if (record > 0) expected += "/";
      const uint64_t fields = next(5) + 1;
      for (uint64_t f = 0; f < fields; ++f) {
        if (f > 0) {
          input += delimiter;
          expected += "|";
        }
        std::string text;
        for (uint64_t n = next(9); n > 0; --n)
          text += "ab1.x "[next(6)];
        switch (next(4)) {
          case 0:  // quoted, with what only quotes can hold
            text += std::string(1, delimiter) + "\"\r\n"[next(3)];
            input += '"';
            for (const char c : text)
              input += c == '"' ? std::string("\"\"") : std::string(1, c);
            input += '"';
            break;
          case 1:  // empty
            text.clear();
            if (fields == 1) input += "\"\"";  // else a blank line
            break;
          default:
            input += text;
        }
        expected += text;
      }
      input += next(3) == 0 ? "\r\n" : "\n";
    }
    EXPECT_EQ(Records(input, nullptr, delimiter), expected);
  }
}

TEST(CsvTable, WriterQuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* Field;
    const char* Written;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"1.5", "1.5"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases) {
    std::string out = "|";
    AppendCsvField(out, c.Field);
    EXPECT_EQ(out, std::string("|") + c.Written) << c.Field;
    // What the writer writes, the reader reads back.
    EXPECT_EQ(Records(out.substr(1) + "\n"), c.Field);
  }

  // With another delimiter, that one is quoted and the comma is not.
  const Case semicolonCases[] = {
      {"a,b", "a,b"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
  };
  for (const Case& c : semicolonCases) {
    std::string out;
    AppendCsvField(out, c.Field, ';');
    EXPECT_EQ(out, c.Written) << c.Field;
    EXPECT_EQ(Records(out + ";x\n", nullptr, ';'), std::string(c.Field) + "|x");
  }
}

TEST(CsvTable, CellsThatAreNumbers) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* Cell;
    bool Number;
    double Value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"-2.5", true, -2.5},
      {" 7 ", true, 7},
      {"1e3", true, 1000},
      {"1E-2", true, 0.01},
      {".5", true, 0.5},
      {"abc", false, 0},
      {"$10", false, 0},
      {"1,5", false, 0},
      {"inf", false, 0},
      {"1 2", false, 0},
      // An empty or blank cell is a missing number.
      {"", true, kNaN},
      {" \t ", true, kNaN},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(CsvNumber(c.Cell, value), c.Number) << c.Cell;
    if (c.Number && std::isnan(c.Value)) {
      EXPECT_TRUE(std::isnan(value)) << c.Cell;
    } else if (c.Number) {
      EXPECT_DOUBLE_EQ(value, c.Value) << c.Cell;
    }
  }
}

}  // namespace
}  // namespace expr
