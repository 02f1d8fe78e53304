// The fixture of the GUI tests that drive the whole window: the form shown
// and active, its controls by name, and the user's steps (click, type, run a
// command, answer an error box).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <vector>

#include "app/main_form.h"
#include "tests/app/app_test_util.h"

namespace expr {

inline const QRegularExpression kParseCaption("^Use Time: (\\d[0-9.e+-]*)s$");
inline const QRegularExpression kCalcCaption("^Result: (.*), Use Time: (\\d[0-9.e+-]*)s$");

class FormTest : public testing::Test {
 protected:
  FormTest()
      : memo(Find<TMemo>("Memo1")),
        listing(Find<TListing>("ListBox1")),
        tree(Find<TTreeView>("TreeView1")),
        parseButton(Find<QPushButton>("Button1")),
        calcButton(Find<QPushButton>("Button2")),
        mergeConst(Find<QCheckBox>("CheckBox1")) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  template <class T>
  T* Find(const char* name) {
    T* child = form.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Makes the form the active window, as the user's clicks do: keys then
  // reach it and its controls take the focus.
  void Activate() {
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  void Click(QPushButton* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(button, Qt::LeftButton, modifiers);
  }

  // Runs `text` through "Parse Tree".
  void Parse(const QString& text) {
    memo->setPlainText(text);
    Click(parseButton);
    EXPECT_TRUE(kParseCaption.match(form.windowTitle()).hasMatch()) << form.windowTitle();
  }

  // Runs `text` through "Calc Tree" and returns the result part of the caption.
  QString Calc(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    memo->setPlainText(text);
    Click(calcButton, modifiers);
    const QRegularExpressionMatch match = kCalcCaption.match(form.windowTitle());
    EXPECT_TRUE(match.hasMatch()) << form.windowTitle().toStdString();
    return match.captured(1);
  }

  // Clicks the item where it shows in the view.
  void ClickItem(const QModelIndex& item) {
    tree->scrollTo(item);
    const QRect shown = tree->visualRect(item).intersected(tree->viewport()->rect());
    ASSERT_FALSE(shown.isEmpty()) << item.data().toString();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, shown.center());
  }

  // Clicks line `line` of the listing where it shows.
  void ClickLine(int line) {
    const QModelIndex index = listing->model()->index(line, 0);
    listing->scrollTo(index);
    const QRect shown = listing->visualRect(index).intersected(listing->viewport()->rect());
    ASSERT_FALSE(shown.isEmpty()) << line;
    QTest::mouseClick(listing->viewport(), Qt::LeftButton, {}, shown.center());
  }

  // Hovers over `point` of `viewport` and answers the tooltip that shows,
  // as the user reads it ("" for none).
  static QString ToolTipAt(QWidget* viewport, QPoint point) {
    QToolTip::hideText();  // it fades: wait until it has gone
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QHelpEvent hover(QEvent::ToolTip, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &hover);
    if (!QToolTip::isVisible()) return {};
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
  }

  QStringList Listing() const { return listing->PlainText().split('\n'); }

  // Every item of the tree, top to bottom as the view lists them when all
  // are expanded.
  std::vector<QModelIndex> Items() const {
    std::vector<QModelIndex> items;
    for (int32_t k = 0; k < tree->Model()->ItemCount(); ++k)
      items.push_back(tree->Model()->IndexOf(k));
    return items;
  }

  // The first item that reads `text`.
  QModelIndex Item(const QString& text) const {
    for (const QModelIndex& item : Items()) {
      if (item.data().toString() == text) return item;
    }
    ADD_FAILURE() << "no item " << text;
    return {};
  }

  // Clicks `button`, expecting an error message box; returns its text after
  // closing it ("" when none came). `whileShown` runs while the box is up.
  QString ClickExpectingError(QPushButton* button, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                              const std::function<void()>& whileShown = {}) {
    QString message;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        message = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        if (whileShown) whileShown();
        box->accept();
      }
    });
    poll.start();
    Click(button, modifiers);
    poll.stop();
    return message;
  }

  TMainForm form;
  TMemo* memo;
  TListing* listing;
  TTreeView* tree;
  QPushButton* parseButton;
  QPushButton* calcButton;
  QCheckBox* mergeConst;
};

}  // namespace expr
