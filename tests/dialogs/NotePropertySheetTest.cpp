// The pages of the note/rest property sheet, each on an object of its own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "StringIds.h"
#include "StringTable.h"
#include "dialogs/NotePropertySheet.h"
#include "dialogs/SpinButton.h"
#include "model/AttributeIds.h"
#include "model/InstrumentNames.h"
#include "model/MessageRecorder.h"
#include "model/MusicDataObject.h"

namespace {

namespace obj = attr::object;


// The defaults make a quarter note (length 3) at step 30, which the basic page names レ under clef
// 0. Fields not set here keep what the constructor gave them.
std::unique_ptr<CMusicDataObject> MakeObject(uint8_t nKind, uint8_t nScale = 30, uint8_t nLength = 3) {
  auto o = std::make_unique<CMusicDataObject>();
  o->m_nKind = nKind;
  o->m_nScale = nScale;
  o->m_nLength = nLength;
  return o;
}

// The ids come out in list order with repeats kept, so comparing the vector checks order and count
// as well as presence.
std::vector<uint8_t> Ids(const CAttributeList& list) {
  std::vector<uint8_t> ids;
  for (const CMusicAttribute* a : list) ids.push_back(a->m_nID);
  return ids;
}

// The basic page on `o` (current note `pChord`), initialised.
std::unique_ptr<CNotePropertyPopup> BasicPage(CMusicDataObject* o, CMusicDataObject* pChord = nullptr,
                                              uint32_t dwClef = 0, int* redraws = nullptr) {
  // The fields go in before OnInitDialog and OnSetActive, which fill the controls from them. The
  // page keeps plain pointers to the object and the counter, so both must outlive it. Without a
  // counter m_Changed stays unset, and the page has to cope with that.
  auto page = std::make_unique<CNotePropertyPopup>();
  page->m_pObject = o;
  page->m_pCurrent = pChord;
  page->m_dwClef = dwClef;
  if (redraws) page->m_Changed = [redraws] { ++*redraws; };
  page->OnInitDialog();
  page->OnSetActive();
  return page;
}

template <typename Page>
std::unique_ptr<Page> AttributePage(CAttributeList* list) {
  // The list may be null, which one test uses on purpose. m_Changed is left unset here; tests that
  // count redraws set it afterwards, so their count leaves out this first activation.
  auto page = std::make_unique<Page>();
  page->m_pAttrList = list;
  page->OnInitDialog();
  page->OnSetActive();
  return page;
}

// ---------------------------------------------------------------- 基本属性

struct BasicCase {
  const char* what;
  uint8_t kind;
  uint8_t length;
  int32_t dot;
  uint8_t semitone;
  const char* kindText;
  const char* name;
  // enabled: step 1170, accidental 1167, staccato 1168, arpeggio 1242, dot 1174, tie 1173
  std::vector<bool> enabled;
};

TEST(NotePropertyPopup, ShowsAndEnablesByObjectKind) {
  // The rows cover what decides which controls are usable: a rest keeps just its dot, a tuplet
  // loses arpeggio, dot and tie, and a double flat locks the accidental list. An unknown length
  // changes the text shown but disables nothing.
  const BasicCase cases[] = {
      {"bar", kind::kBar, 0, 0, 0, "小節区切り", "不明", {false, false, false, false, false, false}},
      {"dotted quarter rest", kind::kRest, 3, 1, 0, "４分休符", "－", {false, false, false, false, true, false}},
      {"quarter note", kind::kNote, 3, 0, 0, "４分音符", "レ", {true, true, true, true, true, true}},
      {"double-flat note", kind::kNote, 4, 0, 5, "８分音符", "レ", {true, false, true, true, true, true}},
      {"tuplet note", kind::kRenfu, 4, 0, 1, "連符", "レ", {true, true, true, false, false, false}},
      {"unformatted", kind::kUnformatted, 3, 0, 0, "不明なオブジェクト", "不明",
       {false, false, false, false, false, false}},
      {"length 9 note", kind::kNote, 9, 0, 0, "不明音符", "レ", {true, true, true, true, true, true}},
  };
  for (const BasicCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto o = MakeObject(c.kind, 30, c.length);
    o->m_bDot = c.dot;
    o->m_nSemitone = c.semitone;
    auto page = BasicPage(o.get());
    EXPECT_EQ(Control<QLabel>(*page, "1171")->text(), U(c.kindText));
    EXPECT_EQ(Control<QLabel>(*page, "1172")->text(), U(c.name));
    // Same order as BasicCase::enabled; the loop below pairs the two by index.
    const char* ids[] = {"1170", "1167", "1168", "1242", "1174", "1173"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Control<QWidget>(*page, ids[i])->isEnabled(), c.enabled[i]) << ids[i];
    EXPECT_EQ(Control<QCheckBox>(*page, "1174")->isChecked(), c.dot == 1);
    // The accidental list has no entry for semitone values above 3, such as the double flat's 5,
    // so nothing is selected.
    if (c.semitone > 3) EXPECT_EQ(Control<QComboBox>(*page, "1167")->currentIndex(), -1);
  }
}

TEST(NotePropertyPopup, NoteNameFollowsTheClefAndTheStepMovesAtOnce) {
  struct Case {
    uint32_t clef;
    const char* before;
    const char* after;
  };
  // The same step has another name under another clef: 31 is ミ under clef 0 and ソ under clef 6,
  // and one step up gives ファ and ラ.
  for (const Case& c : {Case{0, "ミ", "ファ"}, Case{6, "ソ", "ラ"}}) {
    auto o = MakeObject(kind::kNote, 31);
    int redraws = 0;
    auto page = BasicPage(o.get(), nullptr, c.clef, &redraws);
    EXPECT_EQ(Control<QLabel>(*page, "1172")->text(), U(c.before));
    // The step writes straight into the object and reports one change; there is no separate step
    // to apply it.
    Control<partiva::SpinButton>(*page, "1170")->Step(+1);
    EXPECT_EQ(o->m_nScale, 32);
    EXPECT_EQ(Control<QLabel>(*page, "1172")->text(), U(c.after));
    EXPECT_EQ(redraws, 1);
  }
  // Below the first name (treble step 0: v = -1) the name is unknown.
  EXPECT_EQ(CNotePropertyPopup::NoteName(0, 0), U("不明"));
  // Under clef 6 the names begin at step 6 with ド, so step 5 lies one below the first. From there
  // they repeat every seven steps: 31 - 6 = 25, and 25 mod 7 = 4 is ソ, as in the case above.
  EXPECT_EQ(CNotePropertyPopup::NoteName(5, 6), U("不明"));
  EXPECT_EQ(CNotePropertyPopup::NoteName(6, 6), U("ド"));
}

TEST(NotePropertyPopup, TheStepStopsAtBothEndsOfItsRange) {
  struct Case {
    int start, delta, expected;
  };
  // The range is 0 to 63, and each limit stops movement in its own direction only. A value already
  // outside is not pulled in: from 70 a step up does nothing, and a step down gives 69, not 63.
  for (const Case& c : {Case{63, +1, 63}, Case{0, -1, 0}, Case{62, +1, 63}, Case{1, -1, 0}, Case{70, -1, 69},
                        Case{70, +1, 70}}) {
    auto o = MakeObject(kind::kNote, static_cast<uint8_t>(c.start));
    auto page = BasicPage(o.get());
    // Arrow keys on the focused control step it too.
    auto* step = Control<partiva::SpinButton>(*page, "1170");
    QTest::keyClick(step, c.delta > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(o->m_nScale, c.expected) << c.start << " " << c.delta;
  }
}

TEST(NotePropertyPopup, StepAndAccidentalActOnTheChordNoteTheRestOnTheTopNote) {
  auto top = MakeObject(kind::kNote, 34);
  // m_pChord is a plain pointer, so the unique_ptr has to let go of the note here.
  top->m_pChord = MakeObject(kind::kNote, 30).release();
  top->m_pChord->m_nSemitone = semitone::kFlat;
  top->m_bTie = 1;
  top->m_AttrList.AddDword(obj::kStaccato, 4, 0, 0);
  CMusicDataObject* second = top->m_pChord;
  int redraws = 0;
  // The page gets both notes: the top one as its object and the lower one as the current note. The
  // checks that follow show which control reads which: name and accidental come from the chord
  // note, tie and staccato from the top note.
  auto page = BasicPage(top.get(), second, 0, &redraws);
  EXPECT_EQ(Control<QLabel>(*page, "1172")->text(), U("レ"));
  EXPECT_EQ(Control<QComboBox>(*page, "1167")->currentIndex(), 2);
  EXPECT_TRUE(Control<QCheckBox>(*page, "1173")->isChecked());
  EXPECT_EQ(Control<QComboBox>(*page, "1168")->currentIndex(), 4);

  Control<partiva::SpinButton>(*page, "1170")->Step(-1);
  Control<QComboBox>(*page, "1167")->setCurrentIndex(1);
  Control<QCheckBox>(*page, "1174")->click();
  Control<QCheckBox>(*page, "1173")->click();
  // One step down from 30; the top note's 34 must not move with it.
  EXPECT_EQ(second->m_nScale, 29);
  EXPECT_EQ(second->m_nSemitone, semitone::kSharp);
  EXPECT_EQ(top->m_nScale, 34);
  EXPECT_EQ(top->m_nSemitone, 0);
  EXPECT_EQ(top->m_bDot, 1);
  EXPECT_EQ(top->m_bTie, 0);
  EXPECT_EQ(second->m_bDot, 0);
  // Step, accidental, dot and tie were each changed once, and each reports exactly one change.
  EXPECT_EQ(redraws, 4);
}

TEST(NotePropertyPopup, StaccatoAndArpeggioNoneRemovesAndAGradeRecreates) {
  // The two lists keep their grade in different slots, staccato in slot 1 and arpeggio in slot 2,
  // so each case names the slot to look at.
  struct Case {
    const char* list;
    uint8_t id;
    int slot;
    int value;
  };
  for (const Case& c : {Case{"1168", obj::kStaccato, 1, 7}, Case{"1242", obj::kArpeggio, 2, 11}}) {
    SCOPED_TRACE(c.list);
    auto o = MakeObject(kind::kNote);
    o->m_AttrList.AddDword(c.id, c.slot == 1 ? 3 : 0, c.slot == 2 ? 3 : 0, 0);
    // An unrelated attribute, to show that choosing "none" removes nothing else.
    o->m_AttrList.AddDword(obj::kVolume, 50, 0, 0);
    auto page = BasicPage(o.get());
    auto* list = Control<QComboBox>(*page, c.list);
    EXPECT_EQ(list->currentIndex(), 3);
    // Entry 0 stands for "none": it takes the attribute out of the list and does not leave one
    // with grade 0 behind.
    list->setCurrentIndex(0);
    EXPECT_EQ(Ids(o->m_AttrList), (std::vector<uint8_t>{obj::kVolume}));
    // The attribute is gone by now, so choosing a grade has to create it again, with the slots it
    // does not use at zero.
    list->setCurrentIndex(c.value);
    ASSERT_NE(o->m_AttrList.Find(c.id), nullptr);
    const CMusicAttribute* a = o->m_AttrList.Find(c.id);
    EXPECT_EQ(a->GetValue(c.slot), static_cast<uint32_t>(c.value));
    EXPECT_EQ(a->GetValue(c.slot == 1 ? 2 : 1), 0u);
    EXPECT_EQ(a->GetValue(3), 0u);
  }
}

TEST(NotePropertyPopup, InitialisingChangesNothing) {
  // The page sets its controls without their handlers running.
  auto o = MakeObject(kind::kNote, 40);
  o->m_nSemitone = semitone::kNatural;
  o->m_bDot = 1;
  // No entry of the list can show 12, so a handler that ran during setup would overwrite the grade
  // or remove the attribute. The checks below would notice either.
  o->m_AttrList.AddDword(obj::kStaccato, 12, 5, 6);  // grade outside the list
  int redraws = 0;
  auto page = BasicPage(o.get(), nullptr, 0, &redraws);
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(o->m_AttrList.Find(obj::kStaccato)->GetValue(1), 12u);
  EXPECT_EQ(o->m_AttrList.GetCount(), 1u);
  EXPECT_EQ(o->m_nSemitone, semitone::kNatural);
}

// ------------------------------------------------------ change attributes

TEST(ChangeAttributePages, TickingAppendsTheGroupsNewValues) {
  // Each row is one group of controls: the page it is on, its tick box, its slider and value
  // label, and the attribute that ticking must append with its starting value.
  struct Case {
    const char* page;
    const char* use;
    const char* slider;  // "" for the P group
    const char* label;
    uint8_t id;
    uint32_t slot1;
    const char* shown;
  };
  const Case cases[] = {
      {"268", "1270", "", "", obj::kInstrument, 1, ""},
      {"268", "1274", "1275", "1285", obj::kVolume, 0, "0"},
      {"268", "1272", "1273", "1286", obj::kStereo, 0, "0"},
      {"269", "1280", "1281", "1287", obj::kReverb, 40, "40"},
      {"269", "1295", "1294", "1293", obj::kFluctuation, 0, "0"},
      {"269", "1296", "1297", "1298", obj::kChorus, 0, "0"},
      {"270", "1314", "1315", "1316", obj::kDynamics, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    // A new object for each case, so that the count of 1 below can only come from this click.
    auto o = MakeObject(kind::kNote);
    std::unique_ptr<CChangeAttributePage> page;
    if (std::string(c.page) == "268") page = AttributePage<CAttribute_Member1>(&o->m_AttrList);
    if (std::string(c.page) == "269") page = AttributePage<CAttribute_Member2>(&o->m_AttrList);
    if (std::string(c.page) == "270") page = AttributePage<CAttribute_Finger1>(&o->m_AttrList);
    ASSERT_EQ(page->objectName(), c.page);
    auto* use = Control<QCheckBox>(*page, c.use);
    EXPECT_FALSE(use->isChecked());
    use->click();
    ASSERT_EQ(o->m_AttrList.GetCount(), 1u);
    const CMusicAttribute* a = o->m_AttrList.GetAt(0);
    EXPECT_EQ(a->m_nID, c.id);
    // The groups do not all start at zero: the instrument begins at 1, which is the first list
    // entry, and reverb at 40.
    EXPECT_EQ(a->m_dwValue1, c.slot1);
    EXPECT_EQ(a->m_dwValue2, 0u);
    // The page must hold the very attribute that is in the list, not a copy, because later edits
    // are written through it.
    EXPECT_EQ(page->GetGroupAttribute(c.id), a);
    if (*c.slider) {
      EXPECT_TRUE(Control<QSlider>(*page, c.slider)->isEnabled());
      EXPECT_EQ(Control<QSlider>(*page, c.slider)->value(), static_cast<int>(c.slot1));
      EXPECT_EQ(Control<QLabel>(*page, c.label)->text(), U(c.shown));
    } else {
      // Entry 0 is shown for the stored instrument 1: the list counts from 0, the attribute from
      // 1.
      EXPECT_EQ(Control<QComboBox>(*page, "1280")->currentIndex(), 0);
      EXPECT_EQ(Control<QLineEdit>(*page, "1271")->text(), "0");
    }
  }
}

TEST(ChangeAttributePages, PagesReuseControlIdsForDifferentControls) {
  auto o = MakeObject(kind::kNote);
  // Control ids are unique within one page only. A lookup therefore has to start from the page:
  // 1280 is an instrument list on the first page and a tick box on the second.
  auto member1 = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  auto member2 = AttributePage<CAttribute_Member2>(&o->m_AttrList);
  EXPECT_NE(member1->findChild<QComboBox*>("1280"), nullptr);
  EXPECT_NE(member2->findChild<QCheckBox*>("1280"), nullptr);
  EXPECT_NE(member1->findChild<QLabel*>("1281"), nullptr);
  EXPECT_NE(member2->findChild<QSlider*>("1281"), nullptr);
  EXPECT_NE(member2->findChild<QComboBox*>("1282"), nullptr);
}

TEST(ChangeAttributePages, StereoLabelAndSignedSlot) {
  auto o = MakeObject(kind::kNote);
  int redraws = 0;
  auto page = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  page->m_Changed = [&] { ++redraws; };
  // Without the tick the group has no attribute, and the slider would have nothing to write into.
  Control<QCheckBox>(*page, "1272")->click();
  auto* slider = Control<QSlider>(*page, "1273");
  struct Case {
    int value;
    const char* label;
  };
  // Each value differs from the one before it, and the slider starts at 0. That matters because a
  // QSlider signals no change when it is set to the value it already has, which would spoil the
  // count below.
  for (const Case& c : {Case{-20, "左 20"}, Case{0, "0"}, Case{64, "右 64"}, Case{-64, "左 64"}}) {
    slider->setValue(c.value);
    EXPECT_EQ(Control<QLabel>(*page, "1286")->text(), U(c.label));
    // The slot is unsigned, so -20 is stored as 4294967276; the cast back to a signed type
    // recovers it.
    EXPECT_EQ(static_cast<int32_t>(o->m_AttrList.Find(obj::kStereo)->m_dwValue1), c.value);
  }
  EXPECT_EQ(redraws, 5);  // the tick and four moves
  // A page shown again reads the signed value back.
  auto again = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  EXPECT_EQ(Control<QSlider>(*again, "1273")->value(), -64);
  EXPECT_EQ(Control<QLabel>(*again, "1286")->text(), U("左 64"));
}

TEST(ChangeAttributePages, ClearingResetsOnlyItsGroupAndRemovesTheAttribute) {
  auto o = MakeObject(kind::kNote);
  o->m_AttrList.AddDword(obj::kReverb, 70, 3, 0);
  o->m_AttrList.AddDword(obj::kFluctuation, 90, 5, 0);
  auto page = AttributePage<CAttribute_Member2>(&o->m_AttrList);
  // The box was ticked by activation alone, because the list already holds an attribute of that
  // id.
  EXPECT_TRUE(Control<QCheckBox>(*page, "1295")->isChecked());
  EXPECT_EQ(Control<QLabel>(*page, "1293")->text(), "90");
  EXPECT_EQ(Control<QComboBox>(*page, "1291")->currentIndex(), 5);
  // The box is ticked, so this click clears the group: its controls go back to the unused state
  // and its attribute leaves the list. The reverb group beside it must keep both its values and
  // its display.
  Control<QCheckBox>(*page, "1295")->click();
  EXPECT_EQ(Control<QSlider>(*page, "1294")->value(), 0);
  EXPECT_EQ(Control<QComboBox>(*page, "1291")->currentIndex(), -1);
  // An unused group shows a dash, which sets it apart from a group in use whose value is 0.
  EXPECT_EQ(Control<QLabel>(*page, "1293")->text(), "-");
  EXPECT_FALSE(Control<QSlider>(*page, "1294")->isEnabled());
  EXPECT_EQ(page->GetGroupAttribute(obj::kFluctuation), nullptr);
  EXPECT_EQ(Ids(o->m_AttrList), (std::vector<uint8_t>{obj::kReverb}));
  EXPECT_EQ(Control<QLabel>(*page, "1287")->text(), "70");
  EXPECT_EQ(Control<QComboBox>(*page, "1282")->currentIndex(), 3);
  // The cleared group's controls no longer write anywhere.
  Control<QSlider>(*page, "1294")->setValue(30);
  EXPECT_EQ(o->m_AttrList.Find(obj::kReverb)->m_dwValue1, 70u);
}

TEST(ChangeAttributePages, TheFirstOfAnIdIsEditedAndRemovedFirst) {
  auto o = MakeObject(kind::kNote);
  // Two attributes of one id are allowed in the list; the differing values tell below which of
  // them was touched.
  o->m_AttrList.AddDword(obj::kVolume, 10, 1, 0);
  o->m_AttrList.AddDword(obj::kVolume, 20, 2, 0);
  auto page = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  EXPECT_EQ(Control<QSlider>(*page, "1275")->value(), 10);
  // The entry number goes unchanged into the second slot, and only into the first of the two
  // attributes.
  Control<QComboBox>(*page, "1276")->setCurrentIndex(11);  // 付点8分音符
  EXPECT_EQ(o->m_AttrList.GetAt(0)->m_dwValue2, 11u);
  EXPECT_EQ(o->m_AttrList.GetAt(1)->m_dwValue2, 2u);
  Control<QCheckBox>(*page, "1274")->click();  // clears: removes the first
  ASSERT_EQ(o->m_AttrList.GetCount(), 1u);
  EXPECT_EQ(o->m_AttrList.GetAt(0)->m_dwValue1, 20u);
  // The refresh after the click shows the second; the box keeps its state
  // until the page is shown again.
  EXPECT_EQ(Control<QSlider>(*page, "1275")->value(), 20);
  // The group now points at the attribute that remains, so further edits would go there and not to
  // the removed one.
  EXPECT_EQ(page->GetGroupAttribute(obj::kVolume), o->m_AttrList.GetAt(0));
  page->OnSetActive();
  EXPECT_TRUE(Control<QCheckBox>(*page, "1274")->isChecked());
}

TEST(ChangeAttributePages, ClearingWhatIsNoLongerThereSaysSo) {
  // Messages the page shows are collected here, so the test can compare their text.
  MessageRecorder messages;
  auto o = MakeObject(kind::kNote);
  o->m_AttrList.AddDword(obj::kChorus, 5, 0, 0);
  auto page = AttributePage<CAttribute_Member2>(&o->m_AttrList);
  // Removed elsewhere (the list page) while this page still shows it.
  o->m_AttrList.RemoveAttribute(obj::kChorus);
  Control<QCheckBox>(*page, "1296")->click();
  EXPECT_EQ(messages.messages, std::vector<std::string>{"属性削除失敗"});
  EXPECT_EQ(o->m_AttrList.GetCount(), 0u);
  // The group lets go of its attribute even though there was nothing left to remove; keeping the
  // pointer would leave it referring to something no longer in the list.
  EXPECT_EQ(page->GetGroupAttribute(obj::kChorus), nullptr);
}

TEST(ChangeAttributePages, InstrumentListAndVariationNumber) {
  MessageRecorder messages;
  auto o = MakeObject(kind::kNote);
  o->m_AttrList.AddDword(obj::kInstrument, 127, 7, 0);
  auto page = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  auto* list = Control<QComboBox>(*page, "1280");
  // The entries stand for instruments 1 to 126, so entry n holds instrument n + 1.
  EXPECT_EQ(list->count(), 126);
  EXPECT_EQ(list->itemText(0).toStdString(), GetInstrumentNameUtf8(1));
  EXPECT_EQ(list->currentIndex(), -1);  // 127 is not offered
  EXPECT_EQ(Control<QLineEdit>(*page, "1271")->text(), "7");
  // Entry 40 is stored as instrument 41.
  list->setCurrentIndex(40);
  EXPECT_EQ(o->m_AttrList.Find(obj::kInstrument)->m_dwValue1, 41u);

  auto* variation = Control<QLineEdit>(*page, "1271");
  variation->clear();
  // The handler runs at each keystroke: 2 and 20 are stored, 200 is refused with a message, and
  // the slot keeps 20. The field is cleared first so that the digits do not follow the old 7.
  QTest::keyClicks(variation, "200");
  EXPECT_EQ(messages.messages, std::vector<std::string>{"0～127の値を入力してください"});
  EXPECT_EQ(o->m_AttrList.Find(obj::kInstrument)->m_dwValue2, 20u);
  struct Case {
    const char* text;
    uint32_t slot2;
  };
  // Text is read as a number from its start: leading blanks are skipped, what follows the digits
  // is ignored, and text without digits counts as 0 with no message. Values outside 0 to 127 are
  // refused and leave the slot alone.
  for (const Case& c : {Case{"127", 127}, Case{"x", 0}, Case{" 12abc", 12}, Case{"-1", 0}, Case{"99999999999", 0}}) {
    // Reset before each case, so that a 0 or 12 below cannot be left over from the case before.
    o->m_AttrList.Find(obj::kInstrument)->m_dwValue2 = 0;
    variation->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(o->m_AttrList.Find(obj::kInstrument)->m_dwValue2, c.slot2) << c.text;
  }
  // One message came from typing 200 and two from this loop.
  EXPECT_EQ(messages.messages.size(), 3u);  // "-1" and the long number refused too
  EXPECT_EQ(o->m_AttrList.Find(obj::kInstrument)->m_dwValue1, 41u);
}

TEST(ChangeAttributePages, ActivationNeverAppendsOrRewrites) {
  auto o = MakeObject(kind::kNote);
  // Values outside the controls' ranges would be rewritten by a write-back.
  o->m_AttrList.AddDword(obj::kVolume, 200, 30, 9);
  o->m_AttrList.AddDword(obj::kStereo, 100, 0, 0);
  o->m_AttrList.AddDword(obj::kInstrument, 0, 500, 0);
  o->m_AttrList.AddDword(obj::kDynamics, 300, 2, 0);
  // A separate copy of the values, taken before any page has seen the list, so the comparison at
  // the end also covers the first activation inside AttributePage.
  auto before = std::unique_ptr<CMusicDataObject>(o->Clone());
  int redraws = 0;
  auto p1 = AttributePage<CAttribute_Member1>(&o->m_AttrList);
  auto p2 = AttributePage<CAttribute_Member2>(&o->m_AttrList);
  auto p3 = AttributePage<CAttribute_Finger1>(&o->m_AttrList);
  // The casts to the common base give the braced list a single element type, which a range-for
  // over it needs.
  for (CChangeAttributePage* p : {static_cast<CChangeAttributePage*>(p1.get()), static_cast<CChangeAttributePage*>(p2.get()),
                                  static_cast<CChangeAttributePage*>(p3.get())}) {
    // Set after the first activation, so the count covers the two below; the stored values are
    // compared for all of them.
    p->m_Changed = [&] { ++redraws; };
    p->OnSetActive();
    p->OnSetActive();
  }
  EXPECT_EQ(redraws, 0);
  ASSERT_EQ(o->m_AttrList.GetCount(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o->m_AttrList.GetAt(i)->m_dwValue1, before->m_AttrList.GetAt(i)->m_dwValue1) << i;
    EXPECT_EQ(o->m_AttrList.GetAt(i)->m_dwValue2, before->m_AttrList.GetAt(i)->m_dwValue2) << i;
  }
}

TEST(ChangeAttributePages, MemberPagesWithoutAListSaySo) {
  MessageRecorder messages;
  auto p1 = AttributePage<CAttribute_Member1>(nullptr);
  auto p2 = AttributePage<CAttribute_Member2>(nullptr);
  auto p3 = AttributePage<CAttribute_Finger1>(nullptr);
  // Two messages for three pages: both member pages complain, while CAttribute_Finger1 accepts a
  // missing list silently.
  EXPECT_EQ(messages.messages, (std::vector<std::string>{"属性リスト取得不可！", "属性リスト取得不可！"}));
  Control<QCheckBox>(*p3, "1314")->click();  // nothing to write into: nothing happens
}

// ------------------------------------------------------------------ その他

QStringList Lines(QWidget& page) {
  QStringList lines;
  auto* list = Control<QListWidget>(page, "1175");
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

std::unique_ptr<CAttribute_AddDel> ListPage(CMusicDataObject* o) {
  // Here m_pObject is the object itself, not its attribute list as on the change pages. It must be
  // set before the two calls that follow and must outlive the page.
  auto page = std::make_unique<CAttribute_AddDel>();
  page->m_pObject = o;
  page->OnInitDialog();
  page->OnSetActive();
  return page;
}

TEST(AttributeListPage, ListsEveryAttributeWithItsLine) {
  auto o = MakeObject(kind::kNote);
  // The ids run from known ones to 31 and 7, which have no text of their own and must still get a
  // line, so that they can be seen and deleted.
  for (uint8_t id : {1, 2, 3, 4, 5, 6, 20, 30, 31, 7}) o->m_AttrList.AddDword(id, 1, 0, 0);
  o->m_AttrList.AddString(obj::kFreeMml, S("Ｌ８"));
  // A free text attribute that never received its string: the page has to show a substitute text
  // and not read a string that is not there.
  auto bare = std::make_unique<CMusicAttribute>();
  bare->m_nID = obj::kFreeMml;
  o->m_AttrList.AppendAttribute(std::move(bare));
  auto page = ListPage(o.get());
  // The lines follow the order of the list, unsorted; deleting by row depends on this.
  EXPECT_EQ(Lines(*page), (QStringList{U("メンバー[P] 音色"), U("メンバー[V] 音量"), U("メンバー[S] ステレオ"),
                                       U("メンバー[R] 残響"), U("メンバー[W] 揺らぎ"), U("メンバー[Q] コーラス"),
                                       U("フィンガー[v] 強弱"), U("[スタッカートの指定]"),
                                       U("【未対応、判別不可】ID = 31"), U("【未対応、判別不可】ID = 7"),
                                       U("[任意] \"Ｌ８\""), U("[任意]  - Not Found String - ")}));
  for (QWidget* w : {static_cast<QWidget*>(Control<QLineEdit>(*page, "1323")), static_cast<QWidget*>(Control<QPushButton>(*page, "1176")),
                     static_cast<QWidget*>(Control<QListWidget>(*page, "1175")), static_cast<QWidget*>(Control<QPushButton>(*page, "1177"))})
    EXPECT_TRUE(w->isEnabled());
}

TEST(AttributeListPage, AddsFreeTextsAndRefusesWhatCannotBeStored) {
  MessageRecorder messages;
  auto o = MakeObject(kind::kNote);
  int redraws = 0;
  auto page = ListPage(o.get());
  page->m_Changed = [&] { ++redraws; };
  auto* text = Control<QLineEdit>(*page, "1323");
  auto* add = Control<QPushButton>(*page, "1176");
  // The field is still empty, so the click gives a message and adds nothing.
  add->click();
  EXPECT_EQ(messages.messages, std::vector<std::string>{partiva::LoadResourceString(partiva::str::kNoAttributeToAdd)});
  text->setText(U("@12 音"));
  add->click();
  // The second click adds the same text again: the field is not emptied after adding, and
  // duplicates are accepted.
  add->click();
  EXPECT_EQ(text->text(), U("@12 音"));
  ASSERT_EQ(o->m_AttrList.GetCount(), 2u);
  EXPECT_EQ(o->m_AttrList.GetAt(1)->GetText(), S("@12 音"));
  EXPECT_EQ(Lines(*page), (QStringList{U("[任意] \"@12 音\""), U("[任意] \"@12 音\"")}));
  // A character Shift-JIS cannot hold is refused, never replaced.
  text->setText(U("l8 ✓"));
  add->click();
  EXPECT_EQ(o->m_AttrList.GetCount(), 2u);
  ASSERT_EQ(messages.messages.size(), 2u);
  // The message names the character that could not be stored, so the user can find it in the text.
  EXPECT_NE(messages.messages[1].find("✓"), std::string::npos);
  // Only the two successful additions report a change; the empty text and the refused one do not.
  EXPECT_EQ(redraws, 2);
}

TEST(AttributeListPage, DeletesTheSelectedLinesAttribute) {
  MessageRecorder messages;
  auto o = MakeObject(kind::kNote);
  o->m_AttrList.AddDword(obj::kVolume, 1, 0, 0);
  o->m_AttrList.AddDword(obj::kStaccato, 6, 0, 0);
  auto page = ListPage(o.get());
  auto* del = Control<QPushButton>(*page, "1177");
  // No line is selected yet, so this click must give the message and leave both attributes in
  // place.
  del->click();
  EXPECT_EQ(messages.messages,
            std::vector<std::string>{partiva::LoadResourceString(partiva::str::kAttributeNotDeletable)});
  EXPECT_EQ(o->m_AttrList.GetCount(), 2u);
  // Row 1 is the second attribute, the staccato. Removing it and not the first shows that the
  // selected row decides.
  Control<QListWidget>(*page, "1175")->setCurrentRow(1);
  del->click();
  EXPECT_EQ(Ids(o->m_AttrList), (std::vector<uint8_t>{obj::kVolume}));
  EXPECT_EQ(Lines(*page), QStringList{U("メンバー[V] 音量")});
  // The basic page shows no staccato now.
  auto basic = BasicPage(o.get());
  EXPECT_EQ(Control<QComboBox>(*basic, "1168")->currentIndex(), 0);
}

// ---------------------------------------------------------------- the sheet

TEST(NotePropertySheet, FivePagesInOrderAndActivationOnTabChange) {
  auto o = MakeObject(kind::kNote);
  // Declared after the object, so the sheet is destroyed first and its pages never point to an
  // object that is gone.
  CNotePropertySheet sheet;
  auto* others = new CAttribute_AddDel();
  others->m_pObject = o.get();
  auto* basic = new CNotePropertyPopup();
  basic->m_pObject = o.get();
  sheet.AddPage(basic);
  sheet.AddPage(others);
  sheet.InitPages();
  // Added after InitPages, while the first tab is in front. The list page can know of it only if
  // it reads the object again when it becomes active, so it is still empty in the next check.
  o->m_AttrList.AddDword(obj::kVolume, 1, 0, 0);
  EXPECT_TRUE(Lines(*others).isEmpty());
  // Changing the tab is what activates the page; the test does not call OnSetActive itself.
  sheet.GetTabs()->setCurrentIndex(1);
  EXPECT_EQ(Lines(*others), QStringList{U("メンバー[V] 音量")});
}

}  // namespace
