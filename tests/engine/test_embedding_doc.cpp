// The embedding page (docs/embedding.md) against the programs it quotes: every
// block fenced as ```cpp stands word for word in a program of examples/, and
// every ```cmake block in the outside project of tests/package. Those
// programs are built and their output checked by the example and package
// tests, so the page shows code that works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef EXPR_SOURCE_DIR
#error "EXPR_SOURCE_DIR must name the source tree"
#endif

namespace expr {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TBlock {
  int Line = 0;
  std::string Fence;  // cpp, cmake, ...
  std::string Text;
};

std::vector<TBlock> ReadBlocks(const std::string& page) {
  std::vector<TBlock> blocks;
  std::istringstream in(page);
  std::string line;
  bool inBlock = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with("```")) {
      if (!inBlock) blocks.push_back({number, line.substr(3), ""});
      inBlock = !inBlock;
    } else if (inBlock) {
      blocks.back().Text += line + "\n";
    }
  }
  EXPECT_FALSE(inBlock) << "a block is not closed";
  return blocks;
}

TEST(EmbeddingDoc, EveryExcerptStandsInATestedProgram) {
  const std::filesystem::path source = EXPR_SOURCE_DIR;
  std::string examples;
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples"))
    if (entry.path().extension() == ".cpp") examples += ReadFile(entry.path());
  const std::string outsideProject = ReadFile(source / "tests/package/CMakeLists.txt");
  int checked = 0;
  for (const TBlock& block : ReadBlocks(ReadFile(source / "docs/embedding.md"))) {
    const std::string* program = block.Fence == "cpp"     ? &examples
                                 : block.Fence == "cmake" ? &outsideProject
                                                          : nullptr;
    if (program == nullptr) continue;
    EXPECT_NE(program->find(block.Text), std::string::npos)
        << "embedding.md:" << block.Line << ": not found word for word:\n"
        << block.Text;
    ++checked;
  }
  EXPECT_GE(checked, 8);  // guards the reader: the page has that many excerpts
}

}  // namespace
}  // namespace expr
