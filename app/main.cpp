// The work-bench: one window over the expression engine.
#include "app/application.h"
#include "app/main_form.h"

int main(int argc, char* argv[]) {
  expr::TApplication app(argc, argv);
  expr::TMainForm mainForm;
  mainForm.show();
  return app.exec();
}
