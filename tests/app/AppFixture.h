#pragma once
// An application object started the way the program starts, on a settings
// file and program folder of the test's own.
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "app/DocumentTemplate.h"
#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"

// Fills every finger of every member with `perFinger` quarter notes, a bar
// after every four: a score whose generation takes a while when large.
inline void FillEveryFinger(COrviDTMDoc& doc, int perFinger) {
  for (int m = 0; m < 16; ++m)
    for (int f = 0; f < 10; ++f) {
      COrviFinger* finger = doc.GetMusicData(m, f);
      for (int i = 0; i < perFinger; ++i) {
        finger->InsertNote(-1, static_cast<uint8_t>(24 + (i % 20)), length::kQuarter, 0);
        if (i % 4 == 3) finger->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
      }
    }
}

// Settings of a program that has been set up and shows no logo.
inline const char* kReadyIni = "[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\n";

class AppTest : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string ini = dir / "OrviDTM.ini";
  ScopedEnv iniEnv{"PARTIVA_INI", ini};
  // Recovery data of the test's own, never the user's.
  ScopedEnv stateEnv{"XDG_STATE_HOME", dir / "state"};
  MessageLog log;
  DialogScript dialogs;
  ChooserScript chooser;
  UrlLog urls;
  std::unique_ptr<COrviDTMApp> app;

  void TearDown() override {
    if (app) Exit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  bool Start(const QStringList& args = {}) {
    app = std::make_unique<COrviDTMApp>();
    app->SetProgramPath(dir / "partiva");
    return app->InitInstance(args);
  }
  int Exit() {
    int rc = app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
  }
  CMainFrame* Frame() const { return app->GetMainFrame(); }
  DocumentTemplate* Docs() const { return app->GetDocTemplate(); }

  // A folder holding an Orvi.exe that records its arguments to `record`.
  std::string MakeOrviFolder(const std::string& name = "orvi") {
    std::string folder = dir / name;
    mkdir(folder.c_str(), 0755);
    WriteRecordingProgram(folder + "/Orvi.exe", folder + "/args.txt");
    return folder;
  }
  // A score file of a new document, as the editor writes it.
  std::string MakeScoreFile(const std::string& name) {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    std::string path = dir / name;
    WriteText(path, doc.SaveToBytes());
    return path;
  }
};
