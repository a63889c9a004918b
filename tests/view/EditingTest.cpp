// Editing in a real score view: cursor, caret and status line, the keys, note
// entry and the mouse tools, with real key and mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"
#include "view/ViewSettings.h"

namespace {

namespace cmd = partiva::cmd;

class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServices().viewSettings = partiva::ViewSettings{};
    TestServices().showStatusError = [this](const std::string& t) { errors.push_back(t); };
    TestServices().setCursorText = nullptr;
    doc = sample::NewScore();
  }
  void TearDown() override {
    TestServices().showStatusError = nullptr;
    host.reset();
  }

  // Creates the view in a host window of the given client size and runs the
  // initial update.
  void Open(int width = 1000, int height = 600) { view = OpenViewInHost(doc.get(), host, width, height); }

  COrviFinger& Finger(int f = 0) { return doc->m_Members[0].GetFinger(f); }
  std::string Status() const { return TestServices().lastCursorText; }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view, key, mods); }
  void Command(unsigned id) { ASSERT_TRUE(view->OnCommand(id)) << id; }
  // A command sent while Ctrl is held down, as Ctrl+digit sends it.
  void CommandWithCtrl(unsigned id) {
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    Command(id);
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
  }
  // A click at a document point (the view is not scrolled in these tests
  // unless said).
  void Click(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPoint w(x - 10 * view->GetHScrollPos(), y - view->GetVScrollPos());
    QTest::mouseMove(view->viewport(), w);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, w);
  }
  int LeftEdge(int index, int finger = 0) {
    ScorePosition pos;
    pos.finger = &Finger(finger);
    pos.row = finger;
    pos.index = index;
    GetObjectPosition(pos);
    return pos.x;
  }
  std::vector<int> Kinds(int finger = 0) {
    std::vector<int> k;
    for (int i = 1; i < Finger(finger).GetCount(); ++i) k.push_back(Finger(finger).GetObjectAt(i)->m_nKind);
    return k;
  }
  // A part of the back buffer as an image, to tell whether it was re-rendered.
  QImage TitleArea() { return view->GetBackBuffer()->Image().copy(300, 0, 400, 50); }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
  std::vector<std::string> errors;
};

TEST_F(EditingTest, NewScoreCursorAndStatusLine) {
  Open();
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_EQ(Status(), "メンバー A フィンガー 0  ");
  // Caret: 2 pixels left of position 1 (x = 310), in the row's staff.
  EXPECT_EQ(view->GetCaretPos(), QPoint(308, 90));
}

TEST_F(EditingTest, SetCursorIndexBounds) {
  sample::Note(Finger(), 30, 3);
  Open();
  std::vector<std::string> messages;
  partiva::ScopedMessageHandler rec([&](const std::string& t) { messages.push_back(t); });
  EXPECT_FALSE(view->SetCursorIndex(0));
  EXPECT_FALSE(view->SetCursorIndex(3));
  EXPECT_EQ(messages, (std::vector<std::string>{"内部エラー : [ SetCursorIndex ] Indexが最低値を下回りました",
                                                "内部エラー : [ SetCursorIndex ] Indexが最高値を上回りました"}));
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_TRUE(view->SetCursorIndex(2));  // the end position
  EXPECT_EQ(view->m_nCursorIndex, 2);
}

// Moving between two plain objects only moves the caret; onto a chord or the
// end position the member is drawn again.
TEST_F(EditingTest, CursorMovesRedrawOnlyWhenNeeded) {
  sample::Note(Finger(), 30, 3);
  sample::Note(Finger(), 32, 3);
  sample::Chord(Finger(), {36, 34}, 3);
  Open();
  const QImage before = TitleArea();
  doc->SetScoreTitle("changed");  // shows only after a re-render
  view->SetCursorIndex(2);
  EXPECT_EQ(TitleArea(), before) << "plain to plain re-rendered";
  view->SetCursorIndex(3);  // onto the chord
  EXPECT_NE(TitleArea(), before);

  const QImage now = TitleArea();
  doc->SetScoreTitle("again");
  view->SetCursorIndex(1);  // off the chord
  EXPECT_NE(TitleArea(), now);
  const QImage third = TitleArea();
  doc->SetScoreTitle("end");
  view->SetCursorIndex(4);  // end position
  EXPECT_NE(TitleArea(), third);
}

TEST_F(EditingTest, CaretInsideTupletAndStatusOfTuplets) {
  sample::Note(Finger(), 30, 3);
  sample::Renfu(Finger(), 3, {30, 31, 32});
  Open();
  view->SetCursorIndex(2);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(view->m_nRenfuIndex, 2);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(view->GetCaretPos().x(), LeftEdge(2) + 2 * 26 - 2);
  EXPECT_EQ(Status(), "メンバー A フィンガー 0  ３連符 [ファ]");
  Key(Qt::Key_Right);  // out of the group
  EXPECT_EQ(view->m_nCursorIndex, 3);
  EXPECT_EQ(view->m_nRenfuIndex, 0);
  Key(Qt::Key_Left);  // back in on its last note
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(view->m_nRenfuIndex, 2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(EditingTest, LeftAndRightStopAtTheEnds) {
  sample::Note(Finger(), 30, 3);
  Open();
  Key(Qt::Key_Left);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(errors, (std::vector<std::string>{"エラー : これ以上カーソルを移動できません",
                                              "エラー : これ以上カーソルを移動できません"}));
}

TEST_F(EditingTest, UpDownOnNotesChordsAndOtherObjects) {
  sample::Chord(Finger(), {34, 33, 30}, 3);
  sample::Rest(Finger(), 3);
  Open();
  view->m_nChordIndex = 1;
  Key(Qt::Key_Up);  // 34 holds the step above: nothing changes, nothing to undo
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(Finger().GetObjectAt(1)->GetChordObject(1)->m_nScale, 33);
  Key(Qt::Key_Down);
  EXPECT_EQ(Finger().GetObjectAt(1)->GetChordObject(1)->m_nScale, 32);
  // Shift+Up belongs to the chord commands and does nothing here.
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Finger().GetObjectAt(1)->GetChordObject(1)->m_nScale, 32);
  Key(Qt::Key_Right);
  Key(Qt::Key_Up);
  Key(Qt::Key_Right);
  Key(Qt::Key_Down);
  EXPECT_EQ(errors, (std::vector<std::string>{"エラー : ここには音符はありません", "エラー : ここには音符はありません"}));
}

TEST_F(EditingTest, BackspaceAndDelete) {
  for (int s : {30, 31, 32}) sample::Note(Finger(), s, 3);
  Open();
  Key(Qt::Key_Backspace);
  EXPECT_EQ(errors, std::vector<std::string>{"エラー : ここには音符／休符はありません、削除できません"});
  view->SetCursorIndex(3);
  Key(Qt::Key_Backspace);  // removes 31; the cursor stays on 32
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_nScale, 32);
  EXPECT_TRUE(doc->IsModified());
  Key(Qt::Key_Delete);  // removes 32 at the cursor
  ASSERT_EQ(Finger().GetCount(), 2);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  doc->SetModifiedFlag(false);
  Key(Qt::Key_Delete);  // end position: nothing removed, so no step and no mark
  EXPECT_EQ(Finger().GetCount(), 2);
  EXPECT_FALSE(doc->IsModified());
  Key(Qt::Key_Delete, Qt::ShiftModifier);  // the chord command's key, not Delete
  EXPECT_EQ(Finger().GetCount(), 2);
}

TEST_F(EditingTest, HomeEndAndPageKeys) {
  for (int i = 0; i < 2; ++i) sample::Note(Finger(), 30, 3);
  sample::Bar(Finger());
  for (int i = 0; i < 2; ++i) sample::Note(Finger(), 30, 3);
  sample::Note(Finger(4), 30, 3);   // finger 4: x 310..390
  sample::Note(Finger(4), 30, 3);   // 390..470
  Open();
  view->SetCursorIndex(5);
  Command(cmd::kCursorHome);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  view->SetCursorIndex(1);
  Command(cmd::kCursorEnd);
  EXPECT_EQ(view->m_nCursorIndex, 4);

  // Page Down from a note starting at x = 390 in finger 3 lands in finger 4
  // on the first position at or right of x = 388.
  sample::Note(Finger(3), 30, 3);
  sample::Note(Finger(3), 30, 3);
  view->SwitchFinger(3);
  view->SetCursorIndex(2);
  Command(cmd::kCursorPageDown);
  EXPECT_EQ(view->m_nFinger, 4);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  EXPECT_EQ(view->GetVScrollPos(), std::min(400, view->GetVScrollLimit()));
  Command(cmd::kCursorPageUp);
  EXPECT_EQ(view->m_nFinger, 3);

  // Page Up in finger 0 and Page Down in finger 9 keep their finger.
  view->SwitchFinger(0);
  view->SetCursorIndex(3);
  Command(cmd::kCursorPageUp);
  EXPECT_EQ(view->m_nFinger, 0);
  EXPECT_EQ(view->m_nCursorIndex, 3);
  view->SwitchFinger(9);
  view->SetCursorIndex(1);
  Command(cmd::kCursorPageDown);
  EXPECT_EQ(view->m_nFinger, 9);
  EXPECT_EQ(view->m_nCursorIndex, 1);
}

TEST_F(EditingTest, KeyboardEntryOfNotesRestsBarsAndTuplets) {
  Open();
  Command(cmd::kInsertNote4);
  ASSERT_EQ(Finger().GetCount(), 2);
  EXPECT_EQ(view->m_nCursorIndex, 1);  // now on the new note
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nScale, 30);
  EXPECT_TRUE(doc->IsModified());
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  Key(Qt::Key_Right);                  // end position, after the note at 32
  Command(cmd::kInsertBar);
  EXPECT_EQ(view->m_nCursorIndex, 3);  // on the same (end) position, after the bar
  Command(cmd::kInsertNote8);          // takes 32 from the note before the bar
  EXPECT_EQ(Finger().GetObjectAt(3)->m_nScale, 32);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_nLength, 4);
  CommandWithCtrl(cmd::kInsertNote2);  // dotted half
  EXPECT_EQ(Finger().GetObjectAt(3)->m_nLength, 2);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_bDot, 1);
  Command(cmd::kInsertRest2);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_nKind, kind::kRest);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_bDot, 0);
  CommandWithCtrl(cmd::kInsertRest2);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_bDot, 1);
  Command(cmd::kInsertQuintuplet4);
  const CMusicDataObject* t = Finger().GetObjectAt(3);
  EXPECT_EQ(t->m_nKind, kind::kRenfu);
  EXPECT_EQ(t->GetRenfuCount(), 5);
  for (uint8_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t->GetRenfuObject(i)->m_nScale, 30);
    EXPECT_EQ(t->GetRenfuObject(i)->m_nLength, 3);
  }
  // The 64th items have no handler.
  EXPECT_FALSE(view->OnCommand(cmd::kInsertNote64));
  EXPECT_FALSE(view->OnCommand(cmd::kToolNote64));
  EXPECT_EQ(Kinds(), (std::vector<int>{2, 1, 4, 3, 3, 2, 2}));
}

TEST_F(EditingTest, MouseToolsAreRadioCommandsWithPointers) {
  Open();
  partiva::CommandState s;
  ASSERT_TRUE(view->OnUpdateCommand(cmd::kToolSelect, s));
  EXPECT_TRUE(s.checked && s.radio);
  Command(cmd::kToolRest8);
  EXPECT_EQ(view->m_nMouseTool, 23);
  EXPECT_EQ(view->GetPointerResource(), 242);
  view->OnUpdateCommand(cmd::kToolSelect, s);
  EXPECT_FALSE(s.checked);
  view->OnUpdateCommand(cmd::kToolRest8, s);
  EXPECT_TRUE(s.checked);
  // Over a clef the clef pointer shows.
  QTest::mouseMove(view->viewport(), QPoint(215, 120));
  EXPECT_EQ(view->m_nHoverClefRow, 0);
  EXPECT_EQ(view->GetPointerResource(), 271);
  QTest::mouseMove(view->viewport(), QPoint(400, 120));
  EXPECT_EQ(view->m_nHoverClefRow, -1);
}

TEST_F(EditingTest, MouseNotesChordsAndTheBarPastTheEnd) {
  sample::Note(Finger(1), 30, 4, 1);  // finger 1: dotted eighth at x 310
  Open();
  Command(cmd::kToolNote4);
  // 3 pixels right of the head's left edge, on step 34 of row 1.
  const int y34 = 100 + 256 - 4 * 34;
  Click(313, y34);
  EXPECT_EQ(view->m_nFinger, 1);
  const CMusicDataObject* top = Finger(1).GetObjectAt(1);
  ASSERT_EQ(top->GetChordCount(), 2);
  EXPECT_EQ(top->m_nScale, 34);
  EXPECT_EQ(top->m_nLength, 4);
  EXPECT_EQ(top->m_bDot, 1);
  EXPECT_EQ(view->m_nChordIndex, 0);
  Click(313, 100 + 256 - 4 * 32);  // between the two
  EXPECT_EQ(Finger(1).GetObjectAt(1)->GetChordCount(), 3);
  EXPECT_EQ(view->m_nChordIndex, 1);
  doc->SetModifiedFlag(false);
  Click(313, 100 + 256 - 4 * 32);  // the same step again: refused
  EXPECT_EQ(Finger(1).GetObjectAt(1)->GetChordCount(), 3);
  EXPECT_FALSE(doc->IsModified());

  // 50 pixels past the end of the finger: a bar, then the note.
  const int end = LeftEdge(2, 1);
  Click(end + 50, 100 + 256 - 4 * 36);
  EXPECT_EQ(Kinds(1), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(Finger(1).GetObjectAt(3)->m_nScale, 36);
  EXPECT_EQ(Finger(1).GetObjectAt(3)->m_nLength, 3);
  EXPECT_EQ(view->m_nCursorIndex, 3);

  // With Ctrl the note is dotted; a rest tool on a note head inserts before it.
  Click(end + 20 + 80 + 50, 100 + 256 - 4 * 36, Qt::ControlModifier);
  EXPECT_EQ(Finger(1).GetObjectAt(5)->m_bDot, 1);
  Command(cmd::kToolRest4);
  Click(313, y34);
  EXPECT_EQ(Finger(1).GetObjectAt(1)->m_nKind, kind::kRest);
  EXPECT_EQ(Finger(1).GetObjectAt(2)->GetChordCount(), 3);

  // Left of the first object nothing can be inserted.
  Click(292, y34);
  EXPECT_EQ(errors, std::vector<std::string>{"エラー : ここには音符を挿入できません"});
}

TEST_F(EditingTest, EraserAndClefToggle) {
  for (int s : {30, 31, 32}) sample::Note(Finger(4), s, 3);  // x 310, 390, 470
  Open();
  Command(cmd::kToolEraser);
  Click(400, 480);  // inside the second note: erases the third (next edge 470)
  EXPECT_EQ(view->m_nFinger, 4);
  ASSERT_EQ(Finger(4).GetCount(), 3);
  EXPECT_EQ(Finger(4).GetObjectAt(2)->m_nScale, 31);
  EXPECT_EQ(view->m_nCursorIndex, 3);  // where the erased object stood
  Click(385, 480);  // just left of the second note's edge: erases it
  EXPECT_EQ(Finger(4).GetCount(), 2);
  EXPECT_EQ(view->m_nCursorIndex, 2);
  // On the header nothing is erased.
  Click(250, 480);
  EXPECT_EQ(Finger(4).GetCount(), 2);

  // A click on the clef of finger 6 toggles it, then the tool acts there:
  // the selection tool puts the cursor on position 1 of finger 6.
  Command(cmd::kToolSelect);
  doc->SetModifiedFlag(false);
  Click(215, 720);
  EXPECT_EQ(Finger(6).GetAttrValue(attr::finger::kClef), 6u);
  EXPECT_EQ(view->m_nFinger, 6);
  EXPECT_EQ(view->m_nCursorIndex, 1);
  // The clef is part of the score: closing must ask to save it, and Ctrl+Z
  // undoes it like any other change.
  EXPECT_TRUE(doc->IsModified());
  Click(215, 720);
  EXPECT_EQ(Finger(6).GetAttrValue(attr::finger::kClef), 0u);
  Command(cmd::kEditUndo);
  EXPECT_EQ(Finger(6).GetAttrValue(attr::finger::kClef), 6u);
  Command(cmd::kEditUndo);
  EXPECT_EQ(Finger(6).GetAttrValue(attr::finger::kClef), 0u);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(EditingTest, MemberAndFingerCommands) {
  sample::Note(doc->m_Members[15].GetFinger(0), 30, 3);
  Open();
  Command(cmd::kFinger0 + 2);
  EXPECT_EQ(view->m_nFinger, 2);
  view->SetHScrollPos(5);
  Command(cmd::kMemberZ);
  EXPECT_EQ(view->m_nMember, 15);
  EXPECT_EQ(view->m_nFinger, 0);
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_EQ(view->GetHScrollPos(), 0);
  EXPECT_EQ(view->GetRenderer().GetMember(), doc->GetMember(15));
  EXPECT_EQ(Status(), "メンバー Z フィンガー 0  ４分音符 [レ]");
  partiva::CommandState s;
  view->OnUpdateCommand(33052, s);  // M is 33052, not in letter order
  EXPECT_FALSE(s.checked);
  view->OnUpdateCommand(cmd::kMemberZ, s);
  EXPECT_TRUE(s.checked);
}

}  // namespace

namespace {

// ---------------------------------------------- the object at the cursor

TEST_F(EditingTest, TypingOrErasingOnAChordOrTupletNoteMakesTheNewObjectCurrent) {
  enum Act { kTypeNote, kTypeRest, kTypeTriplet, kErase };
  struct Case {
    const char* what;
    bool tuplet;  // the cursor stands on tuplet note 1, else on chord note 1
    Act act;
    int kind;  // of the object at the cursor afterwards
  };
  const Case cases[] = {
      {"note on a chord", false, kTypeNote, kind::kNote},     {"rest on a chord", false, kTypeRest, kind::kRest},
      {"triplet on a chord", false, kTypeTriplet, kind::kRenfu}, {"note on a tuplet", true, kTypeNote, kind::kNote},
      {"rest on a tuplet", true, kTypeRest, kind::kRest},     {"eraser on a chord", false, kErase, kind::kNote},
      {"eraser on a tuplet", true, kErase, kind::kNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.tuplet)
      sample::Renfu(Finger(), 3, {30, 32, 34});
    else
      sample::Chord(Finger(), {34, 30}, 3);
    sample::Note(Finger(), 27, 3);
    Open();
    if (c.tuplet)
      view->m_nRenfuIndex = 1;
    else
      view->m_nChordIndex = 1;
    view->SetCursorIndex(-1);
    std::vector<std::string> messages;
    partiva::ScopedMessageHandler record([&](const std::string& t) { messages.push_back(t); });
    switch (c.act) {
      case kTypeNote:
        Command(cmd::kInsertNote4);
        break;
      case kTypeRest:
        Command(cmd::kInsertRest4);
        break;
      case kTypeTriplet:
        Command(cmd::kInsertTriplet4);
        break;
      case kErase:
        Command(cmd::kToolEraser);
        Click(305, 100);  // just left of the first edge: erases object 1
        break;
    }
    EXPECT_EQ(view->m_nChordIndex, 0);
    EXPECT_EQ(view->m_nRenfuIndex, 0);
    ASSERT_NE(Finger().GetObjectAt(view->m_nCursorIndex), nullptr);
    EXPECT_EQ(Finger().GetObjectAt(view->m_nCursorIndex)->m_nKind, c.kind);
    EXPECT_GT(Status().size(), std::string("メンバー A フィンガー 0  ").size());
    // Up acts on the current object (a rest refuses in the status line).
    const int before = view->GetCurrentNote() ? view->GetCurrentNote()->m_nScale : -1;
    Key(Qt::Key_Up);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    if (c.kind != kind::kRest) {
      ASSERT_NE(view->GetCurrentNote(), nullptr);
      EXPECT_EQ(view->GetCurrentNote()->m_nScale, before + 1);
    }
  }
}

TEST_F(EditingTest, AVerticalScrollThatScrollsSidewaysTakesTheCaretAlong) {
  for (int i = 0; i < 120; ++i) sample::Note(Finger(), 30, 3);
  Open(1000, 400);
  view->SetCursorIndex(60);
  view->EnsureCursorVisible();
  view->SetCursorIndex(-1);
  // The picture is moved away from the cursor sideways, then scrolled down.
  view->SetHScrollPos(0);
  view->OnVScroll(COrviDTMView::kLineDown, 0);
  const int h = view->GetHScrollPos();
  EXPECT_GT(h, 0);
  EXPECT_EQ(view->GetCaretPos(), QPoint(LeftEdge(60) - 10 * h - 2, 90 - view->GetVScrollPos()));
}

}  // namespace
