// TMainForm: the work-bench window.
//
// An expression typed into Memo1 is handed to the one engine, FParser, by two
// commands: "Parse Tree" (Button1Click) and "Calc Tree" (Button2Click). Each
// renders the engine's node array as a tree (TreeView1) and as a listing of
// one line per node (ListBox1) and writes the time it measured into the
// caption. Holding Ctrl on the click repeats the timed engine work 10000
// times, under a busy cursor. Text crosses from Unicode to code page 936 at
// this window's edge.
//
// The keyboard: F6 presses "Parse Tree" and F5 "Calc Tree" from anywhere in
// the window, Ctrl+F6 and Ctrl+F5 as a Ctrl-click; Return or Enter presses
// the button that has the focus. A node selected in the tree, its text in
// Memo1 and its listing line follow one another (TNodeSelection). After each
// command Memo1 underlines what the engine skipped or could not read; after
// an evaluation error it selects the text of the node that raised it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/expr_show.h"
#include "app/icons.h"
#include "app/listing.h"
#include "app/memo.h"
#include "app/node_selection.h"
#include "base/exception.h"
#include "engine/expr_engine.h"

namespace expr {

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::string_view kInitialText = "abc := fun1(2 + 3, 4 * 5, 6 - 7);";

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void Button1Click();
  void Button2Click();

  // Fills ListBox1 with one line per node, NodeText with links.
  void ShowListing(std::string_view source, const TExprNodes& nodes);

  // A place of the engine's text, Pos and Len in bytes as the engine counts
  // (Pos 1-based), with a note in code page 936.
  struct TSourcePlace {
    int32_t Pos = 0;
    int32_t Len = 0;
    std::string Note;
  };
  // Underlines each place in Memo1, with its note as a tooltip; `source` is
  // Memo1's text as the engine has it.
  void ShowFindings(std::string_view source, const std::vector<TSourcePlace>& findings);

  const TExprParser& Parser() const noexcept { return *FParser; }

 private:
  void FormCreate();
  // The memo's text in code page 936, its lines joined by CR LF. Raises
  // EWindowError naming a character that code page 936 cannot hold.
  std::string MemoText() const;
  // What the engine skipped or could not read in the text it parsed last,
  // each with what it found there.
  std::vector<TSourcePlace> Findings() const;
  // Selects in Memo1 the text of the node whose evaluation raised `error`
  // (the engine's nodes of `source`), and its item and line where they show
  // that text. An error without a place selects nothing.
  void SelectErrorNode(std::string_view source, const Exception& error);

  TMemo* Memo1;
  QPushButton* Button1;
  TListing* ListBox1;
  TTreeView* TreeView1;
  TImageList* Icons1;
  QPushButton* Button2;
  QCheckBox* CheckBox1;
  QLabel* Label1;
  QLabel* Label2;

  std::unique_ptr<TExprParser> FParser;
  TNodeSelection* FSelection;
};

}  // namespace expr
