// A score window's title marks unsaved changes, and so does the main window's
// while the score window is maximised.
#include "AppFixture.h"
#include "app/ChildFrame.h"

namespace {

class ModifiedTitleTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
};

TEST_F(ModifiedTitleTest, AsteriskFollowsTheModifiedFlag) {
  CChildFrame* frame = Frame()->MDIGetActive();
  ASSERT_NE(frame, nullptr);
  COrviDTMDoc* doc = frame->GetHost()->GetDocument();
  EXPECT_EQ(frame->windowTitle(), "楽譜1");
  // An edit in the view marks the document; the titles follow at once.
  ASSERT_TRUE(Frame()->ExecuteCommand(33013));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(frame->windowTitle(), "楽譜1 *");
  EXPECT_EQ(Frame()->windowTitle(), "Partiva - [楽譜1 *]");
  doc->SetModifiedFlag(false);
  EXPECT_EQ(frame->windowTitle(), "楽譜1");
  EXPECT_EQ(Frame()->windowTitle(), "Partiva - [楽譜1]");
}

}  // namespace
