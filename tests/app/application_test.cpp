/*
 * Checks that RunGuarded turns each kind of thrown error into exactly one message box text and
 * stops the work at the throw, and that an error escaping an event handler is shown too.
 * CollectErrors drives both tests: a 5 ms timer records and accepts whatever modal message box is
 * open while the action runs.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "tests/app/app_test_util.h"

namespace expr {
namespace {

// Runs `action`, closing every error message box it opens; returns their texts.
QStringList CollectErrors(const std::function<void()>& action) {
  QStringList messages;
  // The action runs synchronously, so this timer can only fire inside a nested event loop, such as
  // the one a modal box runs.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      messages << box->text();
      box->accept();
    }
  });
  poll.start();
  action();
  return messages;
}

TEST(Application, GuardedWorkShowsEachKindOfError) {
  struct Case {
    std::function<void()> raise;
    QString message;
  };
  const Case cases[] = {
      {[] { throw EWindowError("The character U+00E9 (\xC3\xA9) is unknown"); },
       QString::fromUtf8("The character U+00E9 (é) is unknown")},
      // The engine's messages are code page 936 text.
      {[] { throw Exception("Key \"\xD6\xD0\" not found"); },
       QString::fromUtf8("Key \"中\" not found")},
      {[] { throw std::runtime_error("plain"); }, "plain"},
      {[] { throw 42; }, "Unknown error"},
  };
  for (const Case& c : cases) {
    bool after = false;
    // `after` stays false only if the throw ends the guarded work before its next line.
    const QStringList messages = CollectErrors([&] {
      RunGuarded([&] {
        c.raise();
        after = true;
      });
    });
    EXPECT_EQ(messages, QStringList(c.message));
    EXPECT_FALSE(after);
  }
  // Work that does not throw opens no box.
  EXPECT_EQ(CollectErrors([] { RunGuarded([] {}); }), QStringList());
}

// An event handler that fails: the application's last-resort handler shows it.
class TFailingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw Exception("Division by zero");
    return QObject::event(event);
  }
};

TEST(Application, ErrorEscapingAnEventHandlerIsShown) {
  TFailingObject failing;
  QEvent event(QEvent::User);
  bool delivered = false;
  // The box is shown during sendEvent, and sendEvent still returns true afterwards.
  EXPECT_EQ(CollectErrors([&] { delivered = QCoreApplication::sendEvent(&failing, &event); }),
            QStringList("Division by zero"));
  EXPECT_TRUE(delivered);
}

}  // namespace
}  // namespace expr
