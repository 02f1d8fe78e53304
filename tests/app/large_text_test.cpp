// The window with a megabyte of text: no step a user takes holds the event
// loop up for long. Each step runs while a timer ticks every few
// milliseconds; the longest gap between two ticks is how long the window did
// not answer. The bounds are generous (several times what the window takes
// on a slow machine), so that only a freeze fails them.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/app/form_fixture.h"

namespace expr {
namespace {

// «x := 2, 0+x*0.5-0.25+x*0.5-0.25+…», 1,000,001 bytes.
QString MegabyteSum() {
  std::string text = "x := 2, 0";
  const std::string term = "+x*0.5-0.25";
  while (text.size() + term.size() <= 1000001)
    text += term;
  text += std::string(1000001 - text.size(), '0');  // the last number longer
  return QString::fromStdString(text);
}

// The longest gap, in milliseconds, between the ticks of a timer that runs
// while `step` runs and for `settle` milliseconds after it (what the step left
// queued: layouts, paints, deferred work).
qint64 LongestStall(const std::function<void()>& step, int settle = 300) {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(2);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  clock.start();
  tick.start();
  QTimer::singleShot(0, [&] { step(); });
  QTest::qWait(settle);
  const qint64 now = clock.elapsed();
  return std::max(longest, now - last);
}

class LargeTextTest : public FormTest {
 protected:
  LargeTextTest() { Activate(); }

  void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
  }
};

TEST_F(LargeTextTest, NoStepFreezesTheWindow) {
  const QString text = MegabyteSum();
  ASSERT_EQ(text.size(), 1000001);
  QApplication::clipboard()->setText(text);
  memo->setFocus();
  memo->selectAll();

  struct Step {
    const char* name;
    std::function<void()> run;
    qint64 bound;  // milliseconds
    int settle = 300;
  };
  // Bounds: a command puts tree and listing on screen; a typed character
  // lays out the block of the long line it lands in; a paste, undo or
  // clearing replaces many blocks, laid out when shown; the rest works on
  // what is on screen or does nothing.
  // An unoptimised, sanitized build runs the engine twenty times slower:
  // there the bounds catch a hang only, and the steps run for the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  constexpr qint64 kSlower = 15;
#else
  constexpr qint64 kSlower = 1;
#endif
  constexpr qint64 kCommand = 4000 * kSlower;
  constexpr qint64 kType = 100 * kSlower;
  constexpr qint64 kEdit = 500 * kSlower;
  constexpr qint64 kIdle = 250 * kSlower;
  constexpr qint64 kView = 500 * kSlower;
  const Step steps[] = {
      {"paste", [&] { Key(memo, Qt::Key_V, Qt::ControlModifier); }, kEdit},
      {"idle in the text box", [] {}, kIdle, 1500},
      {"Parse Tree", [&] { QTest::keyClick(form.windowHandle(), Qt::Key_F6); }, kCommand},
      {"Calc Tree", [&] { QTest::keyClick(form.windowHandle(), Qt::Key_F5); }, kCommand},
      {"idle in the text box after the commands", [&] { memo->setFocus(); }, kIdle, 1500},
      {"a text position selecting its node deep down",
       [&] {
         memo->moveCursor(QTextCursor::End);
         memo->moveCursor(QTextCursor::Left);
       },
       kView},
      {"a character at the end",
       [&] {
         memo->moveCursor(QTextCursor::End);
         QTest::keyClicks(memo, "1");
       },
       kType},
      {"a character at the start",
       [&] {
         memo->moveCursor(QTextCursor::Start);
         QTest::keyClicks(memo, "1");
       },
       kType},
      {"undo", [&] { Key(memo, Qt::Key_Z, Qt::ControlModifier); }, kEdit},
      {"End in the tree",
       [&] {
         tree->setFocus();
         Key(tree, Qt::Key_End);
       },
       kView},
      {"a click in the tree", [&] { ClickItem(tree->Model()->IndexOf(2)); }, kView},
      {"scrolling the tree",
       [&] { tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2); },
       kView},
      {"End in the listing",
       [&] {
         listing->setFocus();
         Key(listing, Qt::Key_End);
       },
       kView},
      {"a click in the listing", [&] { ClickLine(listing->CurrentLine() - 3); }, kView},
      {"scrolling the listing", [&] { listing->verticalScrollBar()->setValue(1000); }, kView},
      {"clearing the text box",
       [&] {
         memo->selectAll();
         Key(memo, Qt::Key_Delete);
       },
       kEdit},
  };
  for (const Step& step : steps) {
    const qint64 stall = LongestStall(step.run, step.settle);
    RecordProperty(step.name, static_cast<int>(stall));
    if (qEnvironmentVariableIsSet("EXPR_SHOW_STALLS"))
      std::printf("%-45s %6lld ms\n", step.name, static_cast<long long>(stall));
    EXPECT_LE(stall, step.bound) << step.name;
  }
  // Every step did its work: the commands showed the sum's nodes, the text box is empty.
  const auto nodes = static_cast<int>(form.Parser().Nodes().size());
  EXPECT_GT(nodes, 500000);
  EXPECT_EQ(listing->LineCount(), nodes);
  EXPECT_EQ(tree->Model()->ItemCount(), nodes - 1);  // every node but the comma
  EXPECT_EQ(memo->toPlainText(), "");
}

}  // namespace
}  // namespace expr
