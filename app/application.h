// TApplication: the work-bench's application object and its error handler.
//
// Nothing in the engine or the window handles an error: a command that fails
// ends where the error arose, keeping what it had already done, and the
// application's handler shows the message in a message box; the window then
// goes on working. Exceptions must not unwind through Qt's own frames (Qt is
// not exception safe: it would leak or corrupt its event state), so event
// handlers run their work through RunGuarded, which hands any error to the
// handler before Qt's frames are reached. notify() catches what escapes
// anyway, as the last resort.
#pragma once

#include <QApplication>
#include <QString>
#include <utility>

#include "base/exception.h"

namespace expr {

// An error raised by the window itself, whose message is Unicode (UTF-8)
// rather than the engine's code page 936.
class EWindowError : public Exception {
 public:
  using Exception::Exception;
};

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Adds the maths library (engine/expr_library.h) to the list of libraries.
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the message of the exception being handled; call it in a catch block.
  static void HandleException();
  // Shows an error message in a modal message box over the active window.
  static void ShowError(const QString& message);
};

// Runs `work`; an error it raises ends it there and goes to the handler.
template <class Work>
void RunGuarded(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    TApplication::HandleException();
  }
}

}  // namespace expr
