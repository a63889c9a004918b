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

TEST_F(ModifiedTitleTest, AsteriskFollowsUndoAndRedoAroundTheSavedState) {
  CChildFrame* frame = Frame()->MDIGetActive();
  ASSERT_NE(frame, nullptr);
  COrviDTMDoc* doc = frame->GetHost()->GetDocument();
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->GetCommandAction(57643)->isEnabled());
  ASSERT_TRUE(Frame()->ExecuteCommand(33013));
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->GetCommandAction(57643)->isEnabled());
  EXPECT_FALSE(Frame()->GetCommandAction(34000)->isEnabled());
  // Undo back to the state the score was created in: no star.
  ASSERT_TRUE(Frame()->ExecuteCommand(57643));
  EXPECT_EQ(frame->windowTitle(), "楽譜1");
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->GetCommandAction(34000)->isEnabled());
  ASSERT_TRUE(Frame()->ExecuteCommand(34000));
  EXPECT_EQ(frame->windowTitle(), "楽譜1 *");
  doc->SetModifiedFlag(false);  // as a save leaves it
  ASSERT_TRUE(Frame()->ExecuteCommand(57643));
  EXPECT_EQ(Frame()->windowTitle(), "Partiva - [楽譜1 *]");
  ASSERT_TRUE(Frame()->ExecuteCommand(34000));
  EXPECT_EQ(Frame()->windowTitle(), "Partiva - [楽譜1]");
}

}  // namespace
