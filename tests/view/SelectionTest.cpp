// Selecting by dragging with the selection tool, and Copy, Cut, Paste and
// Delete through the one copy buffer.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServices().copyBuffer.clear();
    doc = sample::NewScore();
    for (int s = 30; s < 36; ++s) sample::Note(Finger(), s, 3);  // positions 1..6 at x 310, 390, ...
    view = OpenViewInHost(doc.get(), host);
  }
  void TearDown() override { TestServices().copyBuffer.clear(); }
  COrviFinger& Finger() { return doc->m_Members[0].GetFinger(0); }
  std::vector<int> Steps() {
    std::vector<int> s;
    for (int i = 1; i < Finger().GetCount(); ++i) s.push_back(Finger().GetObjectAt(i)->m_nScale);
    return s;
  }
  int EdgeOf(int index) { return 310 + 80 * (index - 1); }
  // Press on `from`, drag to `to` and release, in window coordinates.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  }
  bool Enabled(unsigned id) {
    partiva::CommandState s;
    EXPECT_TRUE(view->OnUpdateCommand(id, s));
    return s.enabled;
  }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
};

TEST_F(SelectionTest, DraggingSelectsPositions) {
  const int y = 120;
  // From just left of position 3 into the body of position 5: hit 6.
  Drag(QPoint(EdgeOf(3) - 2, y), QPoint(EdgeOf(5) + 30, y));
  EXPECT_EQ(view->m_SelectPos_Start, 3);
  EXPECT_EQ(view->m_SelectPos_End, 6);
  EXPECT_FALSE(view->m_bCaretShown);
  EXPECT_TRUE(Enabled(cmd::kEditCopy));
  // Leftwards from position 5 into the header: 1..4.
  Drag(QPoint(EdgeOf(5) - 2, y), QPoint(250, y));
  EXPECT_EQ(view->m_SelectPos_Start, 1);
  EXPECT_EQ(view->m_SelectPos_End, 5);
  // A click without movement leaves no selection and shows the caret again.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(EdgeOf(2) - 2, y));
  EXPECT_EQ(view->m_SelectPos_Start, 0);
  EXPECT_EQ(view->m_SelectPos_End, 0);
  EXPECT_TRUE(view->m_bCaretShown);
  EXPECT_FALSE(Enabled(cmd::kEditCopy));
  EXPECT_FALSE(Enabled(cmd::kEditCut));
  EXPECT_TRUE(Enabled(cmd::kEditPaste));
  EXPECT_TRUE(Enabled(cmd::kEditClear));
}

TEST_F(SelectionTest, CopyAndPasteAtTheEnd) {
  view->m_SelectPos_Start = 3;
  view->m_SelectPos_End = 6;
  view->OnCommand(cmd::kEditCopy);
  EXPECT_EQ(TestServices().copyBuffer.size(), 3u);
  EXPECT_FALSE(doc->IsModified());
  view->SetCursorIndex(Finger().GetCount());
  view->OnCommand(cmd::kEditPaste);
  EXPECT_EQ(Steps(), (std::vector<int>{30, 31, 32, 33, 34, 35, 32, 33, 34}));
  EXPECT_EQ(view->m_nCursorIndex, Finger().GetCount());
  view->OnCommand(cmd::kEditPaste);
  EXPECT_EQ(Finger().GetCount(), 13);
  EXPECT_EQ(view->m_SelectPos_Start, 0);
  EXPECT_TRUE(doc->IsModified());
  // Pasting before an object keeps the cursor on that object.
  view->SetCursorIndex(2);
  view->OnCommand(cmd::kEditPaste);
  EXPECT_EQ(view->m_nCursorIndex, 5);
  EXPECT_EQ(Finger().GetObjectAt(5)->m_nScale, 31);
}

TEST_F(SelectionTest, OneBufferForEveryScore) {
  view->m_SelectPos_Start = 1;
  view->m_SelectPos_End = 3;
  view->OnCommand(cmd::kEditCopy);
  auto other = sample::NewScore();
  std::unique_ptr<QWidget> otherHost;
  COrviDTMView* otherView = OpenViewInHost(other.get(), otherHost);
  otherView->OnCommand(cmd::kEditPaste);
  const COrviFinger& f = other->m_Members[0].GetFinger(0);
  ASSERT_EQ(f.GetCount(), 3);
  EXPECT_EQ(f.GetObjectAt(1)->m_nScale, 30);
  EXPECT_EQ(f.GetObjectAt(2)->m_nScale, 31);
}

// What was cut stays in the copy buffer after its score is closed, also when
// the closed score is large enough to be released on a thread of its own
// (its memory then goes back to the system), and pastes into another score.
TEST_F(SelectionTest, CutObjectsOutliveTheirClosedScore) {
  for (int i = 0; i < 70000; ++i) sample::Note(doc->m_Members[1].GetFinger(0), 40, 4);
  view->m_SelectPos_Start = 2;
  view->m_SelectPos_End = 5;
  view->OnCommand(cmd::kEditCut);
  ASSERT_EQ(TestServices().copyBuffer.size(), 3u);
  host.reset();
  view = nullptr;
  doc.reset();
  COrviDTMDoc::WaitForClosedScores();

  auto other = sample::NewScore();
  std::unique_ptr<QWidget> otherHost;
  COrviDTMView* otherView = OpenViewInHost(other.get(), otherHost);
  otherView->OnCommand(cmd::kEditPaste);
  otherView->OnCommand(cmd::kEditPaste);
  const COrviFinger& f = other->m_Members[0].GetFinger(0);
  ASSERT_EQ(f.GetCount(), 7);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.GetObjectAt(1 + i)->m_nScale, 31 + i % 3) << i;
  ASSERT_TRUE(other->Undo());
  EXPECT_EQ(f.GetCount(), 4);
}

TEST_F(SelectionTest, DeleteAndCut) {
  // Without a selection Delete removes the object at the cursor.
  view->SetCursorIndex(2);
  view->OnCommand(cmd::kEditClear);
  EXPECT_EQ(Steps(), (std::vector<int>{30, 32, 33, 34, 35}));
  EXPECT_EQ(view->m_nCursorIndex, 2);
  // Cut of a rightward selection leaves the cursor on the object after it.
  Drag(QPoint(EdgeOf(2) - 2, 120), QPoint(EdgeOf(3) + 30, 120));  // 2..3
  view->OnCommand(cmd::kEditCut);
  EXPECT_EQ(Steps(), (std::vector<int>{30, 34, 35}));
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_nScale, 34);
  EXPECT_EQ(TestServices().copyBuffer.size(), 2u);
  // Leftwards from the end position: the cursor stays on what followed the
  // block (here the end), never beyond the finger.
  view->SetCursorIndex(Finger().GetCount());
  Drag(QPoint(EdgeOf(4) - 2, 120), QPoint(250, 120));  // 1..3
  EXPECT_EQ(view->m_SelectPos_Start, 1);
  EXPECT_EQ(view->m_SelectPos_End, 4);
  std::vector<std::string> messages;
  partiva::ScopedMessageHandler rec([&](const std::string& t) { messages.push_back(t); });
  view->OnCommand(cmd::kEditCut);
  EXPECT_EQ(Finger().GetCount(), 1);
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SelectionTest, CopyWithoutAProperRangeIsRefused) {
  TestServices().copyBuffer.clear();
  view->m_SelectPos_Start = 3;
  view->m_SelectPos_End = 3;  // a drag still in progress
  std::vector<std::string> messages;
  partiva::ScopedMessageHandler rec([&](const std::string& t) { messages.push_back(t); });
  view->OnCommand(cmd::kEditCopy);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "内部エラー : [ COrviDTMView::OnEditCopy ] m_SelectPos_Start > m_SelectPos_End です。"
                          "処理できませんでした。"});
  EXPECT_TRUE(TestServices().copyBuffer.empty());
  EXPECT_EQ(Finger().GetCount(), 7);
}

}  // namespace
