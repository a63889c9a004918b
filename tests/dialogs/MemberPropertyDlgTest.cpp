/*
 * Drives the member property dialog through its controls and checks what reaches the document. The
 * fixture holds a new score and counts redraw requests; each test opens a dialog on one member,
 * moves controls found by object name and reads the attributes back. Member values belong to the
 * whole member, while clef, octave and dynamics belong to the finger chosen in the dialog.
 * Painting matters here: the value labels and the write-back of out-of-range slider values depend
 * on the dialog having been shown. The last test attaches the document as well, so that changes
 * are recorded as undo steps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <memory>

#include "DialogTestSupport.h"
#include "dialogs/MemberPropertyDlg.h"
#include "model/AttributeIds.h"
#include "model/MessageRecorder.h"

namespace {

// The dialog works on a member owned by doc, so the score has to outlive each dialog a test opens.
// The counter goes up once for each call of the callback given to the dialog.
struct MemberDialogTest : ::testing::Test {
  std::unique_ptr<COrviDTMDoc> doc = NewScore();
  int redraws = 0;

  // With show set to false the dialog is built but not painted, which keeps the value labels at
  // "-". Otherwise processEvents() delivers the pending paint events before the caller reads a
  // label.
  std::unique_ptr<CMemberPropertyDlg> Open(int nMember, bool show = true) {
    auto dlg = std::make_unique<CMemberPropertyDlg>(doc->GetMember(nMember), nMember, [this] { ++redraws; });
    if (show) {
      dlg->show();
      QApplication::processEvents();
    }
    return dlg;
  }
  COrviMember& Member(int n) { return *doc->GetMember(n); }
};

}  // namespace

TEST_F(MemberDialogTest, CaptionNamesTheMemberLetter) {
  // The letter follows the index up to 14, which is O, but the last member, 15, is called Z and
  // not P.
  const std::pair<int, const char*> cases[] = {{0, "メンバー A のプロパティ"}, {2, "メンバー C のプロパティ"},
                                               {14, "メンバー O のプロパティ"}, {15, "メンバー Z のプロパティ"}};
  for (auto [member, caption] : cases) EXPECT_EQ(Open(member, false)->windowTitle(), U(caption)) << member;
}

TEST_F(MemberDialogTest, ShowsTheMembersMidiChannelAndThePercussionChannel) {
  // The channel shown is the member index plus one, so index 8 shows 9. Index 9 is left out of
  // this table because its label carries more than the number.
  const std::pair<int, const char*> cases[] = {{0, "1"}, {8, "9"}, {10, "11"}, {15, "16"}};
  for (auto [member, text] : cases) EXPECT_EQ(Control<QLabel>(*Open(member, false), "1420")->text(), U(text)) << member;
  const QString j = Control<QLabel>(*Open(9, false), "1420")->text();
  EXPECT_TRUE(j.startsWith("10 ")) << j.toStdString();
  EXPECT_TRUE(j.contains(U("打楽器"))) << j.toStdString();
}

TEST_F(MemberDialogTest, DefaultMemberShowsItsValues) {
  auto dlg = Open(0, false);
  // Before the sliders draw themselves the value labels show "-".
  EXPECT_EQ(Control<QLabel>(*dlg, "1253")->text(), "-");
  EXPECT_EQ(Control<QLabel>(*dlg, "1254")->text(), "-");
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "-");
  dlg->show();
  QApplication::processEvents();
  auto* key = Control<QComboBox>(*dlg, "1190");
  // One entry for no key signature, seven for sharps and seven for flats: indexes 1 to 7 are
  // sharps and 8 to 14 flats.
  ASSERT_EQ(key->count(), 15);
  EXPECT_EQ(key->itemText(0), U("指定なし"));
  EXPECT_EQ(key->itemText(1), U("♯ ×１"));
  EXPECT_EQ(key->itemText(7), U("♯ ×７"));
  EXPECT_EQ(key->itemText(8), U("♭ ×１"));
  EXPECT_EQ(key->itemText(14), U("♭ ×７"));
  EXPECT_EQ(key->currentText(), U("指定なし"));
  auto* instrument = Control<QComboBox>(*dlg, "1251");
  // The stored instrument number starts at 1 and the list index at 0, so index 127 is labelled
  // 128.
  ASSERT_EQ(instrument->count(), 128);
  EXPECT_EQ(instrument->itemText(127), U("128 : 銃声"));
  EXPECT_EQ(instrument->currentText(), U("001 : グランドピアノ"));
  EXPECT_EQ(Control<QSlider>(*dlg, "1250")->value(), 127);
  EXPECT_EQ(Control<QLabel>(*dlg, "1253")->text(), "127");
  EXPECT_EQ(Control<QSlider>(*dlg, "1252")->value(), 0);
  EXPECT_EQ(Control<QSlider>(*dlg, "1252")->minimum(), -64);
  EXPECT_EQ(Control<QSlider>(*dlg, "1252")->maximum(), 64);
  EXPECT_EQ(Control<QLabel>(*dlg, "1254")->text(), "0");
  auto* finger = Control<QComboBox>(*dlg, "1188");
  ASSERT_EQ(finger->count(), 10);
  EXPECT_EQ(finger->currentText(), "0");
  auto* clef = Control<QComboBox>(*dlg, "1189");
  ASSERT_EQ(clef->count(), 2);
  EXPECT_EQ(clef->currentText(), U("ト音記号（高音部記号）"));
  EXPECT_EQ(clef->itemText(1), U("ヘ音記号（低音部記号）"));
  auto* octave = Control<QComboBox>(*dlg, "1195");
  ASSERT_EQ(octave->count(), 9);
  EXPECT_EQ(octave->currentText(), "4");
  EXPECT_EQ(Control<QSlider>(*dlg, "1324")->value(), 100);
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "100");
  EXPECT_EQ(Control<QPushButton>(*dlg, "1")->text(), U("閉じる"));
  // Opening and painting only load the controls; a redraw request here would mean that loading had
  // run the change handlers.
  EXPECT_EQ(redraws, 0);
}

TEST_F(MemberDialogTest, OpensOnFingerZeroWithThatFingersValues) {
  // The clef is stored as 0 or 6 although its list has two entries, so the stored 6 must come up
  // as index 1.
  Member(3).GetFinger(0).SetAttrValue(attr::finger::kClef, 6);
  Member(3).GetFinger(0).SetAttrValue(attr::finger::kOctave, 2);
  Member(3).GetFinger(0).SetAttrValue(attr::finger::kDynamics, 55);
  Member(3).SetAttrValue(attr::member::kKey, 10);
  Member(3).SetAttrValue(attr::member::kInstrument, 41);
  Member(3).SetAttrValue(attr::member::kVolume, 90);
  // Attributes are unsigned 32-bit, so a negative position is stored as its two's complement and
  // has to be read back as signed to show -20.
  Member(3).SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(-20));
  auto dlg = Open(3);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1190")->currentText(), U("♭ ×３"));
  EXPECT_EQ(Control<QComboBox>(*dlg, "1251")->currentText(), U("041 : バイオリン"));
  EXPECT_EQ(Control<QLabel>(*dlg, "1253")->text(), "90");
  EXPECT_EQ(Control<QLabel>(*dlg, "1254")->text(), "-20");
  EXPECT_EQ(Control<QComboBox>(*dlg, "1189")->currentIndex(), 1);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1195")->currentText(), "2");
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "55");
  // The dialog hands out the address of the member's own finger, not a copy.
  EXPECT_EQ(dlg->GetCurrentFinger(), &Member(3).GetFinger(0));
}

TEST_F(MemberDialogTest, MemberChangesAreWrittenAtOnce) {
  auto dlg = Open(1);
  // setCurrentIndex() emits the change signal just as a user's choice does, so the handler writes
  // without any OK step.
  Control<QComboBox>(*dlg, "1190")->setCurrentIndex(10);
  EXPECT_EQ(Member(1).GetAttrValue(attr::member::kKey), 10u);
  EXPECT_EQ(redraws, 1);
  // Index 40 is stored as instrument 41, since the stored numbers start at 1.
  Control<QComboBox>(*dlg, "1251")->setCurrentIndex(40);
  EXPECT_EQ(Member(1).GetAttrValue(attr::member::kInstrument), 41u);
  EXPECT_EQ(redraws, 1);  // the instrument is not drawn
  Control<QSlider>(*dlg, "1250")->setValue(64);
  EXPECT_EQ(Member(1).GetAttrValue(attr::member::kVolume), 64u);
  EXPECT_EQ(Control<QLabel>(*dlg, "1253")->text(), "64");
  // Other members are untouched.
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kKey), 0u);
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kVolume), 127u);
}

TEST_F(MemberDialogTest, StereoLabelCarriesItsSign) {
  auto dlg = Open(0);
  auto* stereo = Control<QSlider>(*dlg, "1252");
  // Positive positions get a plus sign, negative ones keep their minus, and zero has no sign.
  const std::pair<int, const char*> cases[] = {{20, "+20"}, {-20, "-20"}, {64, "+64"}, {-64, "-64"}, {0, "0"}};
  for (auto [pos, text] : cases) {
    stereo->setValue(pos);
    EXPECT_EQ(Control<QLabel>(*dlg, "1254")->text(), text);
    EXPECT_EQ(Member(0).GetAttrValue(attr::member::kStereo), static_cast<uint32_t>(pos)) << pos;
  }
  stereo->setValue(-20);
  // The same -20 as a literal: 2^32 - 20 = 4294967276, which is 0xFFFFFFEC.
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kStereo), 0xFFFFFFECu);
}

TEST_F(MemberDialogTest, FingerChosenInTheDialogGetsTheFingerChanges) {
  Member(0).GetFinger(5).SetAttrValue(attr::finger::kOctave, 3);
  Member(0).GetFinger(5).SetAttrValue(attr::finger::kDynamics, 70);
  auto dlg = Open(0);
  // Choosing a finger only reloads the clef, octave and dynamics controls from that finger. It
  // changes no attribute, hence no redraw below.
  Control<QComboBox>(*dlg, "1188")->setCurrentIndex(5);
  EXPECT_EQ(dlg->GetCurrentFinger(), &Member(0).GetFinger(5));
  EXPECT_EQ(Control<QComboBox>(*dlg, "1195")->currentText(), "3");
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "70");
  EXPECT_EQ(redraws, 0);
  Control<QComboBox>(*dlg, "1189")->setCurrentIndex(1);
  // List index 1 is written as the stored code 6, and only to finger 5; finger 0 keeps its 0.
  EXPECT_EQ(Member(0).GetFinger(5).GetAttrValue(attr::finger::kClef), 6u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kClef), 0u);
  EXPECT_EQ(redraws, 1);
  Control<QComboBox>(*dlg, "1195")->setCurrentIndex(7);
  EXPECT_EQ(Member(0).GetFinger(5).GetAttrValue(attr::finger::kOctave), 7u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kOctave), 4u);
  EXPECT_EQ(redraws, 2);
  Control<QSlider>(*dlg, "1324")->setValue(12);
  EXPECT_EQ(Member(0).GetFinger(5).GetAttrValue(attr::finger::kDynamics), 12u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kDynamics), 100u);
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "12");
  // Back to finger 0: its own values return, clef treble again.
  Control<QComboBox>(*dlg, "1188")->setCurrentIndex(0);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1189")->currentIndex(), 0);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1195")->currentText(), "4");
  EXPECT_EQ(Control<QLabel>(*dlg, "1255")->text(), "100");
  // Index 0 is already selected, so Qt emits no change signal and nothing is written to either
  // finger.
  Control<QComboBox>(*dlg, "1189")->setCurrentIndex(0);  // no change of selection
  EXPECT_EQ(Member(0).GetFinger(5).GetAttrValue(attr::finger::kClef), 6u);
}

TEST_F(MemberDialogTest, ValuesOutsideTheListsLeaveThemUnselectedAndUntouched) {
  // Values just outside the lists: the key indexes end at 14, instruments start at 1 and octaves
  // end at 8. Clef 3 is neither of the two stored codes.
  Member(0).SetAttrValue(attr::member::kKey, 15);
  Member(0).SetAttrValue(attr::member::kInstrument, 0);
  Member(0).GetFinger(0).SetAttrValue(attr::finger::kOctave, 9);
  Member(0).GetFinger(0).SetAttrValue(attr::finger::kClef, 3);
  auto dlg = Open(0);
  // Index -1 is Qt's way to show no selection. The odd value stays in the document until the user
  // picks an entry.
  EXPECT_EQ(Control<QComboBox>(*dlg, "1190")->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1251")->currentIndex(), -1);
  EXPECT_EQ(Control<QComboBox>(*dlg, "1195")->currentIndex(), -1);
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kKey), 15u);
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kInstrument), 0u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kOctave), 9u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kClef), 3u);
  EXPECT_EQ(redraws, 0);
}

TEST_F(MemberDialogTest, SliderValuesBeyondTheRangeAreWrittenBackWhenDrawn) {
  // QSlider limits a value to its range, so 200 and 300 both become 127 in the control.
  Member(0).SetAttrValue(attr::member::kVolume, 200);
  Member(0).GetFinger(0).SetAttrValue(attr::finger::kDynamics, 300);
  auto dlg = Open(0, false);
  // Building the dialog leaves the document at 200; the limited value is written only once the
  // sliders are drawn.
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kVolume), 200u);
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(Control<QSlider>(*dlg, "1250")->value(), 127);
  EXPECT_EQ(Control<QLabel>(*dlg, "1253")->text(), "127");
  EXPECT_EQ(Member(0).GetAttrValue(attr::member::kVolume), 127u);
  EXPECT_EQ(Member(0).GetFinger(0).GetAttrValue(attr::finger::kDynamics), 127u);
}

TEST_F(MemberDialogTest, NoFingerSelectedIsAnInternalErrorAndChangesNothing) {
  auto dlg = Open(0);
  // The recorder has to exist before the selection changes, since it collects the messages the
  // dialog raises from then on.
  MessageRecorder messages;
  Control<QComboBox>(*dlg, "1188")->setCurrentIndex(-1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], " 内部エラー : [ OnSelchangeFingerSelect ] nFinger の値が不正です。変更は無効です。");
  // The refused selection leaves the previous finger current, so later edits still have a valid
  // target.
  EXPECT_EQ(dlg->GetCurrentFinger(), &Member(0).GetFinger(0));
}

TEST_F(MemberDialogTest, EachFinishedChangeIsOneUndoStep) {
  // Built by hand because Open() shows the dialog without giving it a document, and here
  // SetDocument() has to come before the dialog is shown.
  auto dlg = std::make_unique<CMemberPropertyDlg>(doc->GetMember(3), 3, [this] { ++redraws; });
  dlg->SetDocument(doc.get());
  dlg->show();
  QApplication::processEvents();
  // Showing the dialog changes nothing, so it records nothing.
  EXPECT_FALSE(doc->CanUndo());
  const std::string start = doc->SaveToBytes();

  // A whole drag, however many positions it passes, is one step.
  auto* volume = Control<QSlider>(*dlg, "1250");
  // Setting the slider down marks the start of a drag. The 87 positions from 126 to 40 then share
  // one step, which ends when the slider is released.
  volume->setSliderDown(true);
  for (int v = 126; v >= 40; --v) volume->setValue(v);
  volume->setSliderDown(false);
  EXPECT_EQ(Member(3).GetAttrValue(attr::member::kVolume), 40u);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 1u);
  // A key on the slider is a step of its own; so is a choice in a list.
  volume->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Control<QComboBox>(*dlg, "1188")->setCurrentIndex(6);
  Control<QComboBox>(*dlg, "1195")->setCurrentIndex(2);
  // Three steps: the drag, the key press and the octave. Choosing finger 6 in between changes no
  // data and adds none.
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 3u);
  EXPECT_TRUE(doc->IsModified());

  // Undo runs backwards: first the octave returns to its default 4, then the key press is taken
  // back to 40, then the whole drag.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(Member(3).GetFinger(6).GetAttrValue(attr::finger::kOctave), 4u);
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(Member(3).GetAttrValue(attr::member::kVolume), 40u);
  ASSERT_TRUE(doc->Undo());
  // Undoing the last step gives back the same saved bytes and also clears the modified flag.
  EXPECT_EQ(doc->SaveToBytes(), start);
  EXPECT_FALSE(doc->IsModified());

  // A drag still held when the dialog closes is a step too.
  auto* dynamics = Control<QSlider>(*dlg, "1324");
  dynamics->setSliderDown(true);
  dynamics->setValue(10);
  dynamics->setValue(20);
  // Accepting the dialog ends the drag that was never released, so no step is left open in the
  // history.
  dlg->accept();
  EXPECT_FALSE(doc->GetHistory().IsOpen());
  // Three undos brought the position to 0, so the held drag makes it 1, although it passed two
  // values.
  EXPECT_EQ(doc->GetHistory().GetPosition(), 1u);
  ASSERT_TRUE(doc->Undo());
  // One undo goes back past both 10 and 20 to the value before the drag.
  EXPECT_EQ(Member(3).GetFinger(6).GetAttrValue(attr::finger::kDynamics), 100u);
}
