// Undo and redo in a real score view: typed notes and a deleted range come
// back with the cursor where it was, the shown member and the scroll
// position follow the step, the commands are enabled while there is a step,
// and the modified mark follows the saved state.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServices().copyBuffer.clear();
    TestServices().showStatusError = [](const std::string&) {};
    doc = sample::NewScore();
  }
  void TearDown() override {
    TestServices().showStatusError = nullptr;
    host.reset();
  }
  void Open() { view = OpenViewInHost(doc.get(), host); }
  COrviFinger& Finger(int m = 0, int f = 0) { return doc->m_Members[m].GetFinger(f); }
  void Command(unsigned id) { ASSERT_TRUE(view->OnCommand(id)) << id; }
  bool Enabled(unsigned id) {
    partiva::CommandState s;
    EXPECT_TRUE(view->OnUpdateCommand(id, s));
    return s.enabled;
  }
  std::vector<int> Steps(int m = 0, int f = 0) {
    std::vector<int> s;
    for (int i = 1; i < Finger(m, f).GetCount(); ++i) s.push_back(Finger(m, f).GetObjectAt(i)->m_nScale);
    return s;
  }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
};

TEST_F(UndoTest, ADeletedRangeComesBackWithTheCursorAndGoesAgain) {
  Open();
  EXPECT_FALSE(Enabled(cmd::kEditUndo));
  EXPECT_FALSE(Enabled(cmd::kEditRedo));
  // A melody: four quarter notes, each a step above the one before (a
  // typed note takes the pitch of the note before it).
  for (int i = 0; i < 4; ++i) {
    Command(cmd::kInsertNote4);
    if (i > 0) QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Right);
  }
  ASSERT_EQ(Steps(), (std::vector<int>{30, 31, 32, 33}));
  doc->SetModifiedFlag(false);  // saved
  const std::string saved = doc->SaveToBytes();
  EXPECT_TRUE(Enabled(cmd::kEditUndo));

  view->SetCursorIndex(2);
  view->m_SelectPos_Start = 2;
  view->m_SelectPos_End = 4;
  Command(cmd::kEditClear);
  EXPECT_EQ(Steps(), (std::vector<int>{30, 33}));
  EXPECT_TRUE(doc->IsModified());

  Command(cmd::kEditUndo);
  EXPECT_EQ(doc->SaveToBytes(), saved);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(view->m_SelectPos_Start, 0);
  EXPECT_TRUE(view->m_bCaretShown);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(Enabled(cmd::kEditRedo));

  Command(cmd::kEditRedo);
  EXPECT_EQ(Steps(), (std::vector<int>{30, 33}));
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(Enabled(cmd::kEditRedo));

  // Back through every typed step to the empty score.
  int undone = 0;
  while (Enabled(cmd::kEditUndo)) {
    Command(cmd::kEditUndo);
    ++undone;
  }
  EXPECT_EQ(undone, 1 + 4 + 3);  // the delete, four notes, three pitch keys
  EXPECT_EQ(Finger().GetCount(), 1);
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(UndoTest, UndoShowsTheStepsMemberFingerAndPositionAndScrollsThere) {
  for (int i = 0; i < 300; ++i) sample::Note(Finger(1, 7), 30, 3);
  Open();
  Command(cmd::kMemberCommands[1]);
  Command(cmd::kFinger0 + 7);
  view->SetCursorIndex(280);
  view->EnsureCursorVisible();
  view->m_nChordIndex = 0;
  Command(cmd::kChordMake);  // a chord note at position 280
  ASSERT_EQ(Finger(1, 7).GetObjectAt(280)->GetChordCount(), 2);
  const int chordIndex = view->m_nChordIndex;
  // Elsewhere: member A, finger 0, scrolled to the start.
  Command(cmd::kMemberCommands[0]);
  view->SetVScrollPos(0);
  ASSERT_EQ(view->GetHScrollPos(), 0);

  Command(cmd::kEditUndo);
  EXPECT_EQ(Finger(1, 7).GetObjectAt(280)->GetChordCount(), 1);
  EXPECT_EQ(view->m_nMember, 1);
  EXPECT_EQ(view->m_nFinger, 7);
  EXPECT_EQ(view->m_nCursorIndex, 280);
  EXPECT_EQ(view->m_pFinger, &Finger(1, 7));
  // The cursor is in the window: sideways and down to finger 7's row.
  const QPoint caret = view->GetCaretPos();
  EXPECT_GE(caret.x(), 300);
  EXPECT_LT(caret.x(), view->viewport()->width());
  EXPECT_GE(caret.y(), 0);
  EXPECT_LT(caret.y() + COrviDTMView::kCaretHeight, view->viewport()->height() + 1);

  Command(cmd::kMemberCommands[0]);
  Command(cmd::kEditRedo);
  EXPECT_EQ(Finger(1, 7).GetObjectAt(280)->GetChordCount(), 2);
  EXPECT_EQ(view->m_nMember, 1);
  EXPECT_EQ(view->m_nCursorIndex, 280);
  EXPECT_EQ(view->m_nChordIndex, chordIndex);  // the new chord note, as after the step
}

TEST_F(UndoTest, ANewStepDropsTheRedoSteps) {
  Open();
  Command(cmd::kInsertNote4);
  Command(cmd::kInsertRest4);
  Command(cmd::kEditUndo);
  EXPECT_TRUE(Enabled(cmd::kEditRedo));
  Command(cmd::kInsertBar);  // at the cursor as it was before the rest: before the note
  EXPECT_FALSE(Enabled(cmd::kEditRedo));
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nKind, kind::kBar);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_nKind, kind::kNote);
  Command(cmd::kEditUndo);
  Command(cmd::kEditUndo);
  EXPECT_EQ(Finger().GetCount(), 1);
}

}  // namespace
