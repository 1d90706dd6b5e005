#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "numeric/Extended.h"

int main(int argc, char** argv) {
  // No window may appear on the developer's screen, and nothing the tests do
  // may reach the user's own settings.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  if (!config.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  wortwise::InitFloatingPoint();
  return RUN_ALL_TESTS();
}
