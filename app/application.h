// TApplication: the work-bench's application object.
//
// Nothing in the engine or the window catches an error: a command that fails
// ends where the error arose, keeping what it had already done. Exceptions
// must not unwind through Qt's event loop, so the application object catches
// them where an event is delivered and shows the message in a message box;
// the window then goes on working.
#pragma once

#include <QApplication>
#include <QString>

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
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows an error message in a modal message box over the active window.
  static void ShowError(const QString& message);
};

}  // namespace expr
