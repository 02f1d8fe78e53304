#include "app/application.h"

#include <QMessageBox>
#include <exception>

#include "app/expr_show.h"

namespace expr {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
    return true;
  }
}

void TApplication::HandleException() {
  try {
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
