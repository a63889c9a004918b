// An installed editor: the program in <prefix>/bin, its help pages in
// <prefix>/share/partiva/help, its settings in the user's configuration
// folder; in the build folder the help beside the program still wins.
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

#include "AppFixture.h"
#include "app/Help.h"
#include "app/HelpWindow.h"

namespace {

class InstalledTest : public AppTest {
 protected:
  std::string prefix = dir / "prefix";

  void Install() {
    std::string cmd = "mkdir -p '" + prefix + "/bin' '" + prefix + "/share/partiva' && cp -r '" +
                      PARTIVA_HELP_SOURCE + "' '" + prefix + "/share/partiva/help'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  bool StartInstalled() {
    app = std::make_unique<COrviDTMApp>();
    app->SetProgramPath(prefix + "/bin/partiva");
    return app->InitInstance({});
  }
  static std::string UrlOf(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  }
};

TEST_F(InstalledTest, TheHelpCommandOpensTheInstalledIndexPage) {
  Install();
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(StartInstalled());
  EXPECT_EQ(GetHelpFolder(), prefix + "/share/partiva/help/");
  Frame()->ExecuteCommand(32816);
  CHelpWindow* help = CHelpWindow::Find(Frame());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetBrowser()->source().toString().toStdString(), UrlOf(prefix + "/share/partiva/help/index.html"));
  EXPECT_TRUE(urls.urls.empty());
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(InstalledTest, HelpBesideTheProgramWinsAsInTheBuildFolder) {
  Install();
  std::string cmd = std::string("cp -r '") + PARTIVA_HELP_SOURCE + "' '" + prefix + "/bin/help'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(FindHelpFolder(prefix + "/bin"), prefix + "/bin/help/");
  EXPECT_FALSE(IsInstalledProgramFolder(prefix + "/bin"));
  // Without any help the message names the place beside the program.
  EXPECT_EQ(FindHelpFolder(dir / "nowhere"), dir / "nowhere/help/");
}

TEST_F(InstalledTest, AnInstalledProgramKeepsItsSettingsInTheConfigurationFolder) {
  Install();
  ScopedEnv noIni("PARTIVA_INI", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  // The bin folder can be written (a prefix of the user's own), still the
  // settings are not put among the programs.
  EXPECT_TRUE(IsInstalledProgramFolder(prefix + "/bin"));
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(prefix + "/bin"), dir / "config/partiva/OrviDTM.ini");
  // A build folder keeps them beside the program, as before.
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(dir.path()), dir / "OrviDTM.ini");
}

}  // namespace
