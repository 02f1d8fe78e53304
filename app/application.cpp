/*
 * Turns any exception that reaches Qt's event dispatch into a message box over the active window,
 * and lets the application keep running.
 */
#include "app/application.h"

#include <QMessageBox>
#include <exception>

#include "app/expr_show.h"
#include "engine/expr_engine.h"

namespace expr {

// The maths library is there for every engine of the work-bench.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  AddExprLibrary(MathLibrary());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    // Returning true marks the event as handled, so Qt goes on with its loop.
    return true;
  }
}

void TApplication::HandleException() {
  try {
    // Rethrows the current exception so that it can be sorted by type; outside a catch block this
    // would call std::terminate.
    throw;
  } catch (const EWindowError& e) {
    ShowError(QString::fromStdString(e.Message()));
  } catch (const Exception& e) {
    ShowError(Cp936ToQString(e.Message()));
  } catch (const std::exception& e) {
    ShowError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
}

void TApplication::ShowError(const QString& message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        message);
}

}  // namespace expr
