// Runs the shell's tests inside one offscreen QApplication.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {
QtMessageHandler g_previous = nullptr;
// The offscreen platform reports window hints it cannot honour; that noise
// hides the test output.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("propagateSizeHints"))) return;
  if (g_previous) g_previous(type, context, text);
}
}  // namespace

int main(int argc, char** argv) {
  g_previous = qInstallMessageHandler(FilterQtMessages);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
