// Command 33059 (Enter) of the score view: which object the note/rest
// property sheet works on, its refusals, and what OK and キャンセル leave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "DialogTestSupport.h"
#include "StringIds.h"
#include "StringTable.h"
#include "dialogs/NotePropertySheet.h"
#include "dialogs/SpinButton.h"
#include "model/AttributeIds.h"
#include "model/MessageRecorder.h"
#include "platform/qt/DialogRunner.h"
#include "view/ViewHostWindow.h"

namespace cmd = partiva::cmd;
namespace obj = attr::object;

namespace {

// Drives the note property sheet through the view's command and checks what it leaves in the
// document. A test fills `finger` directly, calls Open() for a view and an unmarked score, sets
// the cursor, chord or tuplet index where it matters, then calls Enter() with a script that plays
// the user. The script runs inside OnCommand(), reaches controls through Page() and closes the
// sheet with Press(), so expectations after Enter() see the finished command. doc is declared
// ahead of finger, which refers into it, and ahead of host, so the window is destroyed before the
// document.
class NoteSheetCommand : public ::testing::Test {
 protected:
  std::unique_ptr<COrviDTMDoc> doc = NewScore();
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
  COrviFinger& finger = *doc->GetMusicData(0, 0);

  void Open() {
    view = OpenViewInHost(doc.get(), host);
    // Cleared last, so that a later IsModified() tells only what the command under test did.
    doc->SetModifiedFlag(false);
  }
  // Runs Enter with `script` acting on the sheet; the number of sheets shown.
  int Enter(const std::function<int(QDialog&)>& script) {
    int runs = 0;
    // The runner has to stay in scope across OnCommand(), which is when the script gets the sheet.
    // If the command refuses, the script is not called and runs stays 0.
    partiva::ScopedDialogRunner runner([&](QDialog& d) {
      ++runs;
      return script(d);
    });
    // A refusal counts as handled too: the command returns true although no sheet was shown.
    EXPECT_TRUE(view->OnCommand(cmd::kNoteProperties));
    return runs;
  }
  static QWidget& Page(QDialog& d, int i) { return *d.findChild<QTabWidget*>()->widget(i); }
  static int Press(QDialog& d, const char* button) {
    // click() emits its signal before it returns, so result() already holds what the sheet was
    // closed with. "1" is OK, "2" is キャンセル.
    Control<QPushButton>(d, button)->click();
    return d.result();
  }
};

TEST_F(NoteSheetCommand, EnterIsEnabledAndTheSheetHasItsFivePages) {
  finger.InsertNote(-1, 30, length::kQuarter, 0);
  Open();
  partiva::CommandState s;
  ASSERT_TRUE(view->OnUpdateCommand(cmd::kNoteProperties, s));
  EXPECT_TRUE(s.enabled);
  Enter([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), U("音符／休符のプロパティ"));
    auto* tabs = d.findChild<QTabWidget*>();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    EXPECT_EQ(captions, (QStringList{U("基本属性"), U("メンバー属性１"), U("メンバー属性２"), U("フィンガー属性"),
                                     U("その他")}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Control<QLabel>(Page(d, 0), "1171")->text(), U("４分音符"));
    return Press(d, "2");
  });
}

TEST_F(NoteSheetCommand, RefusalsShowNoSheetAndMarkNothing) {
  finger.InsertNote(-1, 30, length::kQuarter, 0);
  CMusicDataObject* tuplet = finger.InsertObject(-1, kind::kRenfu, 30, length::kEighth, 0, nullptr, nullptr);
  // A tuplet is a chain through m_pRenfu: the inserted head is index 0 and this link is index 1,
  // so the index 2 used below runs off its end.
  tuplet->m_pRenfu = new CMusicDataObject;
  tuplet->m_pRenfu->m_nKind = kind::kRenfu;
  Open();
  struct Case {
    const char* what;
    int cursor, chord, renfu;
    std::string message;
  };
  // The note stands at position 1 and the tuplet at 2, which makes 3 the position behind the last
  // object. The note has no m_pChord, so chord index 1 finds nothing there.
  const Case cases[] = {
      {"end position", 3, 0, 0, partiva::LoadResourceString(partiva::str::kNoObjectAtCursor)},
      {"missing chord note", 1, 1, 0, "内部エラー : [ OnEditNoteproperty ] 和音オブジェクトの取得に失敗しました"},
      {"missing tuplet note", 2, 0, 2, "内部エラー : [ OnEditNoteproperty ] 連符オブジェクトの取得に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Casting to the field's own declared type lets the table hold plain ints whatever width the
    // view uses.
    view->m_nCursorIndex = static_cast<std::remove_reference_t<decltype(view->m_nCursorIndex)>>(c.cursor);
    view->m_nChordIndex = static_cast<std::remove_reference_t<decltype(view->m_nChordIndex)>>(c.chord);
    view->m_nRenfuIndex = static_cast<std::remove_reference_t<decltype(view->m_nRenfuIndex)>>(c.renfu);
    MessageRecorder messages;
    // The script would press OK if a sheet did come up, so a lost refusal shows in the count of
    // runs.
    EXPECT_EQ(Enter([](QDialog& d) { return Press(d, "1"); }), 0);
    EXPECT_EQ(messages.messages, std::vector<std::string>{c.message});
    EXPECT_FALSE(doc->IsModified());
  }
}

TEST_F(NoteSheetCommand, OkKeepsTheChangesAndMarksModified) {
  finger.InsertNote(-1, 30, length::kQuarter, 0);
  Open();
  Enter([](QDialog& d) {
    // The combo index goes into the attribute as it is: 6 here becomes m_dwValue1 of kStaccato,
    // and 4 in "1276" becomes m_dwValue2 of kVolume. The checkbox "1274" is what adds the volume
    // attribute, hence two attributes in the list afterwards.
    Control<QComboBox>(Page(d, 0), "1168")->setCurrentIndex(6);
    d.findChild<QTabWidget*>()->setCurrentIndex(1);
    Control<QCheckBox>(Page(d, 1), "1274")->click();
    Control<QComboBox>(Page(d, 1), "1276")->setCurrentIndex(4);
    return Press(d, "1");
  });
  EXPECT_TRUE(doc->IsModified());
  const CMusicDataObject* o = finger.GetObjectAt(1);
  ASSERT_EQ(o->m_AttrList.GetCount(), 2u);
  EXPECT_EQ(o->m_AttrList.Find(obj::kStaccato)->m_dwValue1, 6u);
  EXPECT_EQ(o->m_AttrList.Find(obj::kVolume)->m_dwValue2, 4u);
  // The score shows the new labels, and the file keeps them.
  COrviDTMDoc reread;
  ASSERT_TRUE(reread.LoadFromBytes(doc->SaveToBytes(), "score.ptv"));
  EXPECT_EQ(reread.GetMusicData(0, 0)->GetObjectAt(1)->m_AttrList.Find(obj::kVolume)->m_dwValue2, 4u);
}

TEST_F(NoteSheetCommand, CancelPutsTheWholeEntryBack) {
  // A chord of three notes with attributes on the top and the second note.
  CMusicDataObject* top = finger.InsertNote(-1, 34, length::kQuarter, 0);
  top->m_AttrList.AddDword(obj::kReverb, 50, 1, 0);
  top->m_AttrList.AddString(obj::kFreeMml, S("l8"));
  top->m_pChord = new CMusicDataObject;
  top->m_pChord->m_nKind = kind::kNote;
  top->m_pChord->m_nScale = 30;
  top->m_pChord->m_nLength = length::kQuarter;
  top->m_pChord->m_AttrList.AddDword(obj::kVolume, 9, 0, 0);
  top->m_pChord->m_pChord = new CMusicDataObject;
  top->m_pChord->m_pChord->m_nKind = kind::kNote;
  top->m_pChord->m_pChord->m_nScale = 27;
  Open();
  // Chord indices count from the top note down the m_pChord chain: 0 is scale 34, 1 is 30, 2 is
  // 27. The sheet therefore opens for the middle note, while the attributes at stake hang on the
  // top note as well.
  view->m_nChordIndex = 1;
  const std::string before = doc->SaveToBytes();
  bool liveRedraw = false;
  Enter([&](QDialog& d) {
    // copy() detaches the picture from the view's buffer, so repainting during the edits below
    // cannot change the reference too.
    const QImage shown = view->GetBackBuffer()->Image().copy();
    Control<partiva::SpinButton>(Page(d, 0), "1170")->Step(+1);
    Control<QComboBox>(Page(d, 0), "1167")->setCurrentIndex(3);
    Control<QCheckBox>(Page(d, 0), "1174")->click();
    // Edits reach the score while the sheet is still open, which is why キャンセル has something to put
    // back.
    liveRedraw = view->GetBackBuffer()->Image() != shown;
    d.findChild<QTabWidget*>()->setCurrentIndex(2);
    Control<QCheckBox>(Page(d, 2), "1280")->click();  // clears R
    d.findChild<QTabWidget*>()->setCurrentIndex(4);
    Control<QLineEdit>(Page(d, 4), "1323")->setText("v100");
    Control<QPushButton>(Page(d, 4), "1176")->click();
    return Press(d, "2");
  });
  EXPECT_TRUE(liveRedraw);
  // Comparing the saved bytes covers the notes of the chord and their attribute lists in one
  // check.
  EXPECT_EQ(doc->SaveToBytes(), before);
  // The score is as it was, so it is not marked and there is nothing to undo.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->CanUndo());
  // The cursor still stands on a real chord note.
  EXPECT_NE(view->GetCurrentNote(), nullptr);
  EXPECT_EQ(view->GetCurrentNote()->m_nScale, 30);
}

TEST_F(NoteSheetCommand, EachOkIsOneUndoStepOfTheWholeEntry) {
  CMusicDataObject* top = finger.InsertNote(-1, 34, length::kQuarter, 0);
  top->m_pChord = new CMusicDataObject;
  top->m_pChord->m_nKind = kind::kNote;
  top->m_pChord->m_nScale = 30;
  Open();
  view->m_nChordIndex = 1;
  const std::string before = doc->SaveToBytes();
  Enter([](QDialog& d) {
    Control<QComboBox>(Page(d, 0), "1168")->setCurrentIndex(6);
    Control<QCheckBox>(Page(d, 0), "1174")->click();
    d.findChild<QTabWidget*>()->setCurrentIndex(1);
    Control<QCheckBox>(Page(d, 1), "1274")->click();
    return Press(d, "1");
  });
  const std::string after = doc->SaveToBytes();
  // Without a real change, the comparisons after undo and redo would hold trivially.
  ASSERT_NE(after, before);
  Enter([](QDialog& d) { return Press(d, "1"); });  // OK without a change: a step too
  ASSERT_EQ(doc->GetHistory().GetStepCount(), 2u);
  // The cursor is moved away first, so finding it at position 1 again proves that undo restored
  // it.
  view->SetCursorIndex(2);
  ASSERT_TRUE(view->OnCommand(cmd::kEditUndo));
  ASSERT_TRUE(view->OnCommand(cmd::kEditUndo));
  EXPECT_EQ(doc->SaveToBytes(), before);
  EXPECT_FALSE(doc->IsModified());
  // The cursor is back on the chord note the sheet was opened for.
  EXPECT_EQ(view->m_nCursorIndex, 1);
  EXPECT_EQ(view->m_nChordIndex, 1);
  // One redo is enough to reach `after`: the first step carries the edits, and the second was the
  // OK without a change.
  ASSERT_TRUE(view->OnCommand(cmd::kEditRedo));
  EXPECT_EQ(doc->SaveToBytes(), after);
}

TEST_F(NoteSheetCommand, CancelWithoutAChangeLeavesTheScoreUnmarked) {
  finger.InsertNote(-1, 30, length::kQuarter, 0)->m_AttrList.AddDword(obj::kVolume, 200, 0, 0);
  Open();
  const CMusicDataObject* entry = finger.GetObjectAt(1);
  Enter([](QDialog& d) {
    // Visiting a page must not write its controls back into the score. The pointer check below
    // also shows that キャンセル did not swap the entry for a copy.
    for (int i = 0; i < 5; ++i) d.findChild<QTabWidget*>()->setCurrentIndex(i);
    return Press(d, "2");
  });
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(finger.GetObjectAt(1), entry);
  EXPECT_EQ(entry->m_AttrList.GetAt(0)->m_dwValue1, 200u);
}

TEST_F(NoteSheetCommand, EachKindOfObjectGetsItsPages) {
  CMusicDataObject* top = finger.InsertNote(-1, 34, length::kQuarter, 0);
  top->m_pChord = new CMusicDataObject;
  top->m_pChord->m_nKind = kind::kNote;
  top->m_pChord->m_nScale = 31;
  finger.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  finger.InsertRest(-1, length::kHalf, 1);
  CMusicDataObject* tuplet = finger.InsertObject(-1, kind::kRenfu, 30, length::kEighth, 0, nullptr, nullptr);
  tuplet->m_pRenfu = new CMusicDataObject;
  tuplet->m_pRenfu->m_nKind = kind::kRenfu;
  tuplet->m_pRenfu->m_nScale = 33;
  Open();
  struct Case {
    int cursor, chord, renfu;
    const char* kindText;
    const char* name;
    const CMusicDataObject* listOwner;  // whose attributes pages 2 to 5 edit
  };
  // Positions follow the order of insertion: chord 1, bar 2, rest 3, tuplet 4. The chord case
  // shows the name of the lower note, scale 31, yet edits the top note's list, whereas a tuplet
  // note has a list of its own.
  const Case cases[] = {
      {1, 1, 0, "４分音符", "ミ", top},
      {2, 0, 0, "小節区切り", "不明", finger.GetObjectAt(2)},
      {3, 0, 0, "２分休符", "－", finger.GetObjectAt(3)},
      {4, 0, 1, "連符", "ソ", tuplet->m_pRenfu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kindText);
    view->m_nCursorIndex = static_cast<std::remove_reference_t<decltype(view->m_nCursorIndex)>>(c.cursor);
    view->m_nChordIndex = static_cast<std::remove_reference_t<decltype(view->m_nChordIndex)>>(c.chord);
    view->m_nRenfuIndex = static_cast<std::remove_reference_t<decltype(view->m_nRenfuIndex)>>(c.renfu);
    Enter([&](QDialog& d) {
      EXPECT_EQ(Control<QLabel>(Page(d, 0), "1171")->text(), U(c.kindText));
      EXPECT_EQ(Control<QLabel>(Page(d, 0), "1172")->text(), U(c.name));
      d.findChild<QTabWidget*>()->setCurrentIndex(3);
      Control<QCheckBox>(Page(d, 3), "1314")->click();
      return Press(d, "1");
    });
    // The owner pointers were taken before any sheet opened, so OK has to leave the edited object
    // at its address. No owner occurs twice in the table, so one click gives exactly one
    // attribute.
    ASSERT_EQ(c.listOwner->m_AttrList.GetCount(), 1u);
    EXPECT_EQ(c.listOwner->m_AttrList.GetAt(0)->m_nID, obj::kDynamics);
  }
  // The neighbours that could have been picked by mistake, the lower chord note and the tuplet's
  // head, must have received nothing.
  EXPECT_EQ(top->m_pChord->m_AttrList.GetCount(), 0u);
  EXPECT_EQ(tuplet->m_AttrList.GetCount(), 0u);
}

}  // namespace
