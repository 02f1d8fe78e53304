// TMainForm: the work-bench window.
//
// An expression typed into Memo1 is handed to the one engine, FParser, by two
// commands: "Parse Tree" (Button1Click) and "Calc Tree" (Button2Click). Each
// renders the engine's node array as a tree (TreeView1) and as a listing of
// one line per node (ListBox1) and writes the time it measured into the
// caption. Holding Ctrl on the click repeats the timed engine work 10000
// times. Text crosses from Unicode to code page 936 at this window's edge.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "app/expr_show.h"
#include "app/icons.h"
#include "engine/expr_parser.h"

namespace expr {

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRepeatCount = 10000;
  static constexpr std::string_view kInitialText = "abc := fun1(2 + 3, 4 * 5, 6 - 7);";

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void Button1Click();
  void Button2Click();

  // Fills ListBox1 with one line per node, NodeText with links.
  void ShowListing(std::string_view source, const TExprNodes& nodes);

  const TExprParser& Parser() const noexcept { return *FParser; }

 private:
  void FormCreate();
  // The memo's text in code page 936, its lines joined by CR LF. Raises
  // EWindowError naming a character that code page 936 cannot hold.
  std::string MemoText() const;

  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  QPlainTextEdit* ListBox1;
  TTreeView* TreeView1;
  TImageList* Icons1;
  QPushButton* Button2;
  QCheckBox* CheckBox1;
  QLabel* Label1;
  QLabel* Label2;

  std::unique_ptr<TExprParser> FParser;
};

}  // namespace expr
