// Test program of the score geometry and renderer. The renderer's fonts need
// a GUI application object; it is created offscreen unless a platform is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#if defined(PARTIVA_HAVE_RENDER)
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if defined(PARTIVA_HAVE_RENDER)
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}
