// The GUI tests need the work-bench's application object (its error handler
// included) before any widget exists. They run on the offscreen platform
// unless told otherwise.
#include <gtest/gtest.h>

#include "app/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  expr::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
