// "テキストエディタを起動" with an empty "EditorPath": the desktop's editor is
// started, and when there is none the message says where it was looked for.
#include "AppFixture.h"
#include "StringIds.h"
#include "StringTable.h"

namespace {

class TextEditorCommand : public AppTest {
 protected:
  std::string bin = dir / "bin";
  std::string empty = dir / "nothing";
  ScopedEnv home{"HOME", dir / "home"};
  ScopedEnv configHome{"XDG_CONFIG_HOME", empty};
  ScopedEnv configDirs{"XDG_CONFIG_DIRS", empty};
  ScopedEnv dataHome{"XDG_DATA_HOME", empty};
  ScopedEnv dataDirs{"XDG_DATA_DIRS", empty};
  ScopedEnv terminal{"TERMINAL", nullptr};
  ScopedEnv editor{"EDITOR", nullptr};

  void SetUp() override {
    mkdir(bin.c_str(), 0755);
    WriteText(ini, std::string(kReadyIni) + "EditorPath=\n");
    ASSERT_TRUE(Start());
    ASSERT_EQ(app->m_strEditorPath, "");
  }
};

TEST_F(TextEditorCommand, AnEmptySettingStartsTheEditorOfVisual) {
  WriteRecordingProgram(bin + "/myedit", dir / "args.txt");
  ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  ScopedEnv visual("VISUAL", "myedit --new-window");
  Frame()->ExecuteCommand(32833);
  EXPECT_EQ(WaitForLines(dir / "args.txt"), (std::vector<std::string>{"--new-window"}));
  EXPECT_EQ(Frame()->GetLastCommandLine(), "\"myedit\" \"--new-window\"");
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(TextEditorCommand, WithNoEditorAnywhereTheMessageSaysWhereItLooked) {
  ScopedEnv path("PATH", bin);
  ScopedEnv visual("VISUAL", "vim");  // a terminal editor with no terminal window to run in
  WriteText(bin + "/vim", "#!/bin/sh\n");
  chmod((bin + "/vim").c_str(), 0755);
  Frame()->ExecuteCommand(32833);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], partiva::LoadResourceString(partiva::str::kNoEditorFound));
  EXPECT_NE(log.messages[0].find("VISUAL"), std::string::npos);
  EXPECT_EQ(Frame()->GetLastCommandLine(), "");
}

}  // namespace
