// Messages shown from the generation worker thread open their box on the
// user-interface thread, and the worker waits until it is answered.
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/MessageBoxHandler.h"
#include "platform/Message.h"

namespace {

TEST(MessageBoxThread, WorkerMessagesAreShownOnTheUserInterfaceThread) {
  partiva::MessageHandler previous = partiva::SetMessageHandler(nullptr);
  InstallMessageBoxHandler();
  DialogScript dialogs;
  QThread* boxThread = nullptr;
  std::string boxText;
  dialogs.On("QMessageBox", [&](QDialog& d) {
    boxThread = QThread::currentThread();
    boxText = static_cast<QMessageBox&>(d).text().toStdString();
    return int(QMessageBox::Ok);
  });

  std::atomic<bool> done{false};
  std::thread worker([&] {
    partiva::ShowMessage("内部エラー : [ GetMusicData ] Member が異常値");
    done = true;  // only after the box was answered
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();

  EXPECT_EQ(boxThread, QCoreApplication::instance()->thread());
  EXPECT_EQ(boxText, "内部エラー : [ GetMusicData ] Member が異常値");
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"QMessageBox"});
  partiva::SetMessageHandler(std::move(previous));
}

}  // namespace
