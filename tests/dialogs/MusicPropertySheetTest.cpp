/*
 * Runs the score property sheet with a script in place of a user and compares the document before
 * and after. RunSheet() installs the script, which gets the open dialog, edits controls by object
 * name and ends through ClickOk() or ClickCancel(). Edits stay in the controls until OK; leaving a
 * page or pressing OK checks its input first, and a refused value keeps the sheet open on that
 * page. Time signature units are held as codes and shown as note values. Header texts are
 * Shift-JIS in the document and Unicode in the controls, which is why several tests compare raw
 * bytes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/MusicPropertySheet.h"
#include "dialogs/SpinButton.h"
#include "DialogTestSupport.h"
#include "model/AttributeIds.h"
#include "model/MessageRecorder.h"
#include "platform/qt/DialogRunner.h"

namespace {

using Script = std::function<int(QDialog&)>;

// The runner must stay alive while RunMusicPropertySheet() runs, as it supplies the script that
// stands in for the user. The return value is the sheet's own verdict, not the script's.
bool RunSheet(COrviDTMDoc& doc, Script script) {
  partiva::ScopedDialogRunner runner(std::move(script));
  return RunMusicPropertySheet(doc);
}

// A refused OK leaves the dialog open with result() still 0, so a script can test the return
// value, correct the input and click again.
int ClickOk(QDialog& d) {
  Control<QPushButton>(d, "1")->click();
  return d.result();
}

int ClickCancel(QDialog& d) {
  Control<QPushButton>(d, "2")->click();
  return d.result();
}

std::string Bytes(COrviDTMDoc& doc) {
  // Saving may fill in the format version; that is the same either side.
  return doc.SaveToBytes();
}

// Header controls in the order of ids 130..145, and a distinct text for each.
struct HeaderField {
  uint8_t id;
  int page;
  const char* control;
};
// The order follows the attribute ids, not the control numbers: 141 sits on control 1250, between
// 1245 and 1246. Index 15 is id 145, the multi-line comment, which tests pick out by that index.
const HeaderField kHeaderFields[] = {
    {130, 1, "1233"}, {131, 1, "1242"}, {132, 1, "1234"}, {133, 1, "1235"}, {134, 1, "1236"}, {135, 1, "1240"},
    {136, 1, "1237"}, {137, 1, "1238"}, {138, 2, "1243"}, {139, 2, "1244"}, {140, 2, "1245"}, {141, 2, "1250"},
    {142, 2, "1246"}, {143, 2, "1247"}, {144, 2, "1248"}, {145, 2, "1249"}};

QString TextFor(uint8_t id) { return U("見出し") + QString::number(id); }

// The fields are line edits, editable combo boxes and one multi-line box, so the control is found
// as a plain QWidget and its real type picks the setter. The ASSERT leaves only this helper, not
// the calling test.
void SetHeader(QDialog& d, const HeaderField& f, const QString& text) {
  QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(f.control));
  ASSERT_NE(w, nullptr) << f.control;
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(text);
  else FAIL() << "unexpected control " << f.control;
}

QString HeaderText(QDialog& d, const HeaderField& f) {
  QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(f.control));
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  // A text no field holds, so an unexpected control type shows up as a failed comparison.
  return U("<none>");
}

}  // namespace

TEST(MusicPropertySheet, NewScoreShowsItsDefaultsOnThreePagesInOrder) {
  auto doc = NewScore();
  // The checks sit inside the script; without this flag the test would pass even if the script
  // never ran.
  bool ran = false;
  RunSheet(*doc, [&](QDialog& d) {
    ran = true;
    EXPECT_EQ(d.windowTitle(), U("楽譜のプロパティ"));
    auto* tabs = d.findChild<QTabWidget*>();
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), U("全般"));
    EXPECT_EQ(tabs->tabText(1), U("データ詳細情報１"));
    EXPECT_EQ(tabs->tabText(2), U("データ詳細情報２"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Control<QLineEdit>(d, "1211")->text(), U("名称未設定"));
    EXPECT_EQ(Control<QLabel>(d, "1215")->text(), "4");
    EXPECT_EQ(Control<QLabel>(d, "1216")->text(), "4");
    EXPECT_EQ(Control<partiva::SpinButton>(d, "1218")->GetPos(), 4);
    // The spin holds the unit's code while the label shows the note value: code 3 is 2^(3-1) = 4.
    EXPECT_EQ(Control<partiva::SpinButton>(d, "1217")->GetPos(), 3);
    EXPECT_EQ(Control<QLineEdit>(d, "1214")->text(), "125");
    EXPECT_EQ(Control<QLabel>(d, "1325")->text(), "0-1");
    for (const HeaderField& f : kHeaderFields) EXPECT_EQ(HeaderText(d, f), QString()) << int(f.id);
    EXPECT_EQ(Control<QComboBox>(d, "1242")->count(), 0);
    return ClickCancel(d);
  });
  EXPECT_TRUE(ran);
}

TEST(MusicPropertySheet, ShowsTheDocumentsOwnValues) {
  auto doc = NewScore();
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 7);
  // Code 6 stands for 2^(6-1) = 32, the value expected in the label below.
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 6);
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 88);
  doc->m_AttrList.SetDword(attr::doc::kFormatVersion, 1, 2);
  doc->m_AttrList.SetDword(attr::doc::kFormatVersion, 2, 5);
  doc->SetScoreTitle(S("春の歌"));
  for (const HeaderField& f : kHeaderFields) doc->SetHeaderString(f.id, S(TextFor(f.id).toUtf8().constData()));
  // Replaces the one-line text the loop gave id 145. The document separates lines with CR LF,
  // while the text box gives back a single LF, so this field is compared apart from the others.
  doc->SetHeaderString(145, S("一行目\r\n二行目"));
  RunSheet(*doc, [&](QDialog& d) {
    EXPECT_EQ(Control<QLineEdit>(d, "1211")->text(), U("春の歌"));
    EXPECT_EQ(Control<QLabel>(d, "1215")->text(), "7");
    EXPECT_EQ(Control<QLabel>(d, "1216")->text(), "32");
    EXPECT_EQ(Control<QLineEdit>(d, "1214")->text(), "88");
    EXPECT_EQ(Control<QLabel>(d, "1325")->text(), "2-5");
    for (const HeaderField& f : kHeaderFields)
      if (f.id != 145) EXPECT_EQ(HeaderText(d, f), TextFor(f.id)) << int(f.id);
    EXPECT_EQ(HeaderText(d, kHeaderFields[15]), U("一行目\n二行目"));
    return ClickCancel(d);
  });
}

TEST(MusicPropertySheet, VersionIsZeroZeroWithoutTheAttribute) {
  auto doc = NewScore();
  // With the attribute gone, both halves of the version fall back to 0 instead of leaving the
  // label empty.
  doc->m_AttrList.RemoveAttribute(attr::doc::kFormatVersion);
  RunSheet(*doc, [&](QDialog& d) {
    EXPECT_EQ(Control<QLabel>(d, "1325")->text(), "0-0");
    return ClickCancel(d);
  });
}

TEST(MusicPropertySheet, UnitLabelShowsTheNoteValue) {
  // Codes 1 to 7 map to 2^(code-1), so 7 gives 64. Values outside that range, here 0 and 9, show a
  // cross.
  const std::pair<uint32_t, const char*> cases[] = {{1, "1"}, {2, "2"}, {3, "4"}, {4, "8"},
                                                    {5, "16"}, {6, "32"}, {7, "64"}, {0, "×"}, {9, "×"}};
  for (auto [code, text] : cases) EXPECT_EQ(CMusicProperty_All::GetUnitText(code), U(text)) << code;
  auto doc = NewScore();
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 1);
  RunSheet(*doc, [&](QDialog& d) {
    EXPECT_EQ(Control<QLabel>(d, "1216")->text(), "1");
    return ClickCancel(d);
  });
}

TEST(MusicPropertySheet, OkWithoutChangesKeepsEveryValueAndMarksModified) {
  auto doc = NewScore();
  const std::string before = Bytes(*doc);
  // OK counts as a change even when the saved bytes are the same, so the modified flag is expected
  // to be set.
  EXPECT_TRUE(RunSheet(*doc, ClickOk));
  EXPECT_EQ(Bytes(*doc), before);
  EXPECT_TRUE(doc->IsModified());
}

TEST(MusicPropertySheet, CancelAfterEditingEveryPageChangesNothing) {
  auto doc = NewScore();
  const std::string before = Bytes(*doc);
  // Changing tabs runs the check of the page being left. The walk through the pages shows that
  // even accepted page changes put nothing into the document before OK.
  EXPECT_FALSE(RunSheet(*doc, [&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    Control<QLineEdit>(d, "1211")->setText(U("別の曲"));
    Control<partiva::SpinButton>(d, "1218")->Step(+1);
    Control<QLineEdit>(d, "1214")->setText("200");
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(2);
    for (const HeaderField& f : kHeaderFields) SetHeader(d, f, TextFor(f.id));
    tabs->setCurrentIndex(0);
    return ClickCancel(d);
  }));
  EXPECT_EQ(Bytes(*doc), before);
  EXPECT_FALSE(doc->IsModified());
}

TEST(MusicPropertySheet, OkWritesEveryFieldBack) {
  auto doc = NewScore();
  EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
    Control<QLineEdit>(d, "1211")->setText(U("冬の夜"));
    auto* beats = Control<partiva::SpinButton>(d, "1218");
    // One step down from the default of 4 beats.
    beats->Step(-1);
    EXPECT_EQ(Control<QLabel>(d, "1215")->text(), "3");
    auto* unit = Control<partiva::SpinButton>(d, "1217");
    // The code goes from 3 to 4, so the label doubles from 4 to 8 while the document later holds
    // 4.
    unit->Step(+1);
    EXPECT_EQ(Control<QLabel>(d, "1216")->text(), "8");
    Control<QLineEdit>(d, "1214")->setText("96");
    for (const HeaderField& f : kHeaderFields) SetHeader(d, f, TextFor(f.id));
    SetHeader(d, kHeaderFields[15], U("一行目\n二行目"));
    return ClickOk(d);
  }));
  // The value is reused for each read; the EXPECT_TRUE around GetDword() tells a missing attribute
  // from a stale number.
  uint32_t v = 0;
  EXPECT_TRUE(doc->m_AttrList.GetDword(attr::doc::kTimeSignature, 1, v));
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(doc->m_AttrList.GetDword(attr::doc::kTimeSignature, 2, v));
  EXPECT_EQ(v, 4u);
  EXPECT_TRUE(doc->m_AttrList.GetDword(attr::doc::kTempo, 1, v));
  EXPECT_EQ(v, 96u);
  EXPECT_EQ(doc->GetScoreTitle(), S("冬の夜"));
  for (const HeaderField& f : kHeaderFields)
    if (f.id != 145) EXPECT_EQ(doc->GetHeaderString(f.id), S(TextFor(f.id).toUtf8().constData())) << int(f.id);
  // The comment keeps its line break, stored as CR LF.
  EXPECT_EQ(doc->GetHeaderString(145), S("一行目\r\n二行目"));
  EXPECT_TRUE(doc->IsModified());
}

TEST(MusicPropertySheet, MissingTextsAreAddedInTheWriteBackOrder) {
  auto doc = NewScore();
  // Takes out the title and the header texts; the tempo follows, so OK has to create each of them
  // again.
  for (uint8_t id = 128; id <= 145; ++id) doc->m_AttrList.RemoveAttribute(id);
  doc->m_AttrList.RemoveAttribute(attr::doc::kTempo);
  EXPECT_TRUE(RunSheet(*doc, ClickOk));
  std::vector<int> ids;
  for (CMusicAttribute* a : doc->m_AttrList) ids.push_back(a->m_nID);
  // Ids 3 and 1 were never removed and keep their places. The rest are appended in the order the
  // sheet writes them: title, tempo, then the headers with 142 ahead of 141. Id 129 was removed as
  // well and does not come back.
  const std::vector<int> expected = {3, 1, 128, 2, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 142, 141, 143, 144, 145};
  EXPECT_EQ(ids, expected);
}

TEST(MusicPropertySheet, SpinsStopAtTheirRangeAndKeepTheirLabels) {
  struct Case {
    const char* spin;
    const char* label;
    uint8_t slot;
    uint32_t start;
    int step;
    int expectedPos;
    const char* expectedLabel;
  };
  // Beats run from 1 to 20 and unit codes from 1 to 6. The spin therefore ends at label 32,
  // although GetUnitText() also knows code 7. Each limit is tried both from the limit itself and,
  // at the upper end, from one step below it.
  const Case cases[] = {
      {"1218", "1215", 1, 20, +1, 20, "20"}, {"1218", "1215", 1, 1, -1, 1, "1"},
      {"1218", "1215", 1, 19, +1, 20, "20"}, {"1217", "1216", 2, 1, -1, 1, "1"},
      {"1217", "1216", 2, 6, +1, 6, "32"},   {"1217", "1216", 2, 5, +1, 6, "32"},
  };
  for (const Case& c : cases) {
    auto doc = NewScore();
    // Sets only the slot under test; the other half of the time signature keeps its default.
    doc->m_AttrList.SetDword(attr::doc::kTimeSignature, c.slot, c.start);
    EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
      auto* spin = Control<partiva::SpinButton>(d, c.spin);
      spin->Step(c.step);
      EXPECT_EQ(spin->GetPos(), c.expectedPos) << c.spin << " from " << c.start;
      EXPECT_EQ(Control<QLabel>(d, c.label)->text(), U(c.expectedLabel)) << c.spin << " from " << c.start;
      return ClickOk(d);
    }));
    uint32_t v = 0;
    doc->m_AttrList.GetDword(attr::doc::kTimeSignature, c.slot, v);
    // The position, not the label, is what gets stored: a unit label of 32 is saved as 6.
    EXPECT_EQ(v, static_cast<uint32_t>(c.expectedPos)) << c.spin << " from " << c.start;
  }
}

TEST(MusicPropertySheet, TempoSpinWritesIntoItsEditBoxWithinRange) {
  auto doc = NewScore();
  RunSheet(*doc, [&](QDialog& d) {
    auto* tempo = Control<QLineEdit>(d, "1214");
    auto* spin = Control<partiva::SpinButton>(d, "1220");
    spin->Step(+1);
    EXPECT_EQ(tempo->text(), "126");
    // The spin continues from the text now in the box, not from its earlier position: 998 goes to
    // 999, and the second step stays there.
    tempo->setText("998");
    spin->Step(+1);
    spin->Step(+1);
    EXPECT_EQ(tempo->text(), "999");
    tempo->setText("1");
    spin->Step(-1);
    EXPECT_EQ(tempo->text(), "1");
    return ClickCancel(d);
  });
}

TEST(MusicPropertySheet, BadTempoIsRefusedAndTheSheetStaysOnItsPage) {
  // Just below and just above the range 1 to 999, then a negative number, a text that is no
  // number, and an empty box.
  for (const char* bad : {"0", "1000", "-5", "abc", ""}) {
    auto doc = NewScore();
    MessageRecorder messages;
    EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
      auto* tabs = d.findChild<QTabWidget*>();
      Control<QLineEdit>(d, "1214")->setText(bad);
      Control<QLineEdit>(d, "1211")->setText(U("変更"));
      // The refused OK leaves the sheet running, so the same script can go on to try a page change
      // and then correct the value.
      EXPECT_NE(ClickOk(d), QDialog::Accepted) << bad;
      EXPECT_EQ(messages.messages.size(), 1u) << bad;
      tabs->setCurrentIndex(2);
      // The page change is undone by the same check and raises a second message.
      EXPECT_EQ(tabs->currentIndex(), 0) << bad;
      EXPECT_EQ(messages.messages.size(), 2u) << bad;
      EXPECT_FALSE(doc->IsModified());
      Control<QLineEdit>(d, "1214")->setText("999");
      return ClickOk(d);
    }));
    uint32_t v = 0;
    doc->m_AttrList.GetDword(attr::doc::kTempo, 1, v);
    EXPECT_EQ(v, 999u) << bad;
    // The title typed before the refusal is still in its box and is written by the later OK.
    EXPECT_EQ(doc->GetScoreTitle(), S("変更"));
  }
}

TEST(MusicPropertySheet, TextShiftJisCannotHoldIsRefusedNotReplaced) {
  auto doc = NewScore();
  const std::string before = Bytes(*doc);
  MessageRecorder messages;
  bool refused = false;
  RunSheet(*doc, [&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    tabs->setCurrentIndex(2);
    // The emoji has no Shift-JIS form. Replacing it silently would lose what the user typed, so
    // the text is refused.
    SetHeader(d, kHeaderFields[15], U("雪 😀 だるま"));
    // Leaving the page is refused.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // So is OK, from any page.
    EXPECT_NE(ClickOk(d), QDialog::Accepted);
    refused = true;
    return ClickCancel(d);
  });
  EXPECT_TRUE(refused);
  // One message for the refused page change and one for the refused OK. The first must show the
  // character that caused it.
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_NE(messages.messages[0].find("😀"), std::string::npos) << messages.messages[0];
  EXPECT_EQ(Bytes(*doc), before);
  EXPECT_FALSE(doc->IsModified());
}

TEST(MusicPropertySheet, RefusedTitleOnOkStaysAndLaterFixIsWritten) {
  auto doc = NewScore();
  MessageRecorder messages;
  EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    Control<QLineEdit>(d, "1211")->setText(U("曲😀"));
    // The title page refuses to be left, so the tab stays at 0 and the correction below goes into
    // the same box.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    Control<QLineEdit>(d, "1211")->setText(U("曲"));
    return ClickOk(d);
  }));
  // Only the page change raised a message; the OK after the correction adds none.
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(doc->GetScoreTitle(), S("曲"));
}

TEST(MusicPropertySheet, RunnerEndingWithOkStillChecksThePages) {
  auto doc = NewScore();
  const std::string before = Bytes(*doc);
  MessageRecorder messages;
  // A runner that reports OK without pressing the button.
  EXPECT_FALSE(RunSheet(*doc, [&](QDialog& d) {
    Control<QLineEdit>(d, "1214")->setText("0");
    // Returning Accepted skips the OK button and its handler, so the sheet has to check the pages
    // itself before it writes. The tempo of 0 makes that check fail.
    return int(QDialog::Accepted);
  }));
  EXPECT_EQ(Bytes(*doc), before);
  EXPECT_FALSE(doc->IsModified());
}

TEST(MusicPropertySheet, ArrowKeysMoveTheTimeSignatureSpins) {
  auto doc = NewScore();
  EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
    auto* beats = Control<partiva::SpinButton>(d, "1218");
    // Two key presses raise the beats from 4 to 6.
    QTest::keyClick(beats, Qt::Key_Up);
    QTest::keyClick(beats, Qt::Key_Up);
    EXPECT_EQ(Control<QLabel>(d, "1215")->text(), "6");
    auto* unit = Control<partiva::SpinButton>(d, "1217");
    // The unit code falls from 3 to 2, and 2^(2-1) is also 2, so the label and the stored code
    // happen to agree here.
    QTest::keyClick(unit, Qt::Key_Down);
    EXPECT_EQ(Control<QLabel>(d, "1216")->text(), "2");
    return ClickOk(d);
  }));
  uint32_t v = 0;
  doc->m_AttrList.GetDword(attr::doc::kTimeSignature, 1, v);
  EXPECT_EQ(v, 6u);
  doc->m_AttrList.GetDword(attr::doc::kTimeSignature, 2, v);
  EXPECT_EQ(v, 2u);
}

namespace {

// ---------------------------------------------- untouched texts, keys, order

TEST(MusicPropertySheet, UntouchedTextsKeepTheirBytesExactly) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each byte sequence is one that decoding to Unicode and encoding again cannot be relied on to
  // give back. An untouched field must therefore keep its original bytes rather than a converted
  // copy.
  const Case cases[] = {
      {"bytes Shift-JIS cannot decode", std::string("ab\x81\x20\xFF", 5)},
      {"a lone lead byte at the end", std::string("x\x88", 2)},
      {"NEC-selected IBM extension", std::string("\xED\x40\xEE\xEF", 4)},
      {"NEC row 13 twin of a JIS character", std::string("\x87\x90\x87\x9A", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = NewScore();
    // The fields cover the title, a combo box, line edits and the multi-line comment, so each kind
    // of control is tried with the same bytes.
    for (uint8_t id : {uint8_t{128}, uint8_t{131}, uint8_t{141}, uint8_t{142}, uint8_t{145}})
      doc->m_AttrList.SetString(id, c.bytes);
    MessageRecorder messages;
    int runs = 0;
    EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
      ++runs;
      // Another field is edited; the others are left alone.
      Control<QLineEdit>(d, "1234")->setText(U("作曲者"));
      return ClickOk(d);
    }));
    // Guards against a script that never ran, which would leave the bytes unchanged for the wrong
    // reason.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages.messages.empty());
    std::string title;
    doc->m_AttrList.GetString(128, title);
    EXPECT_EQ(title, c.bytes);
    for (uint8_t id : {uint8_t{131}, uint8_t{141}, uint8_t{142}, uint8_t{145}})
      EXPECT_EQ(doc->GetHeaderString(id), c.bytes) << int(id);
    // The edited neighbour is written as usual, so keeping the old bytes is decided field by
    // field.
    EXPECT_EQ(doc->GetHeaderString(132), S("作曲者"));
  }
}

TEST(MusicPropertySheet, ATouchedTextIsTakenAsTyped) {
  auto doc = NewScore();
  doc->m_AttrList.SetString(130, std::string("\xED\x40", 2));
  doc->m_AttrList.SetString(133, std::string("\x81\x20", 2));
  MessageRecorder messages;
  EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
    auto* title = Control<QLineEdit>(d, "1233");
    // Typed away and back: still the old bytes.
    title->setText(title->text() + "x");
    // The final text equals the loaded one, so the field counts as untouched. What matters is the
    // text at OK, not whether it was edited on the way.
    title->setText(title->text().chopped(1));
    // A text still holding the replacement character is refused once touched.
    auto* lyricist = Control<QLineEdit>(d, "1235");
    lyricist->setText(lyricist->text() + "y");
    // A result of 0 means the dialog was not accepted and is still open, so the lyricist can be
    // replaced and OK pressed again.
    EXPECT_EQ(ClickOk(d), 0);
    EXPECT_EQ(messages.messages.size(), 1u);
    lyricist->setText(U("作詞"));
    return ClickOk(d);
  }));
  EXPECT_EQ(doc->GetHeaderString(130), std::string("\xED\x40", 2));
  EXPECT_EQ(doc->GetHeaderString(133), S("作詞"));
}

TEST(MusicPropertySheet, UpAndDownInTheTempoBoxStepTheTempo) {
  auto doc = NewScore();
  EXPECT_TRUE(RunSheet(*doc, [&](QDialog& d) {
    auto* tempo = Control<QLineEdit>(d, "1214");
    // The keys go to the edit box itself, not to the spin next to it, and still step the tempo:
    // 125 becomes 127 after two presses.
    QTest::keyClick(tempo, Qt::Key_Up);
    QTest::keyClick(tempo, Qt::Key_Up);
    EXPECT_EQ(tempo->text(), "127");
    QTest::keyClick(tempo, Qt::Key_Down);
    EXPECT_EQ(tempo->text(), "126");
    tempo->setText("999");
    QTest::keyClick(tempo, Qt::Key_Up);
    // The upper limit of the spin holds for the keys as well.
    EXPECT_EQ(tempo->text(), "999");
    return ClickOk(d);
  }));
  uint32_t tempo = 0;
  doc->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  EXPECT_EQ(tempo, 999u);
}

TEST(MusicPropertySheet, DataVersionStandsAbovePlayerVersion) {
  auto doc = NewScore();
  RunSheet(*doc, [&](QDialog& d) {
    // Looks the page up by its own object name, so the grid found below it belongs to that page.
    QWidget* page = d.findChild<QWidget*>("265");
    auto* grid = page->findChild<QGridLayout*>();
    auto row = [&](const char* id) {
      int r = -1, c = -1, rs = 0, cs = 0;
      // Finds the grid cell that holds a control; only the row is used, the other three results
      // are required by the call.
      grid->getItemPosition(grid->indexOf(Control<QWidget>(*page, id)), &r, &c, &rs, &cs);
      return r;
    };
    // The rows follow the order of the header ids 140, 141, 142 and 143, even though 141 has the
    // out-of-order control number 1250.
    EXPECT_EQ(row("1245") + 1, row("1250"));
    EXPECT_EQ(row("1250") + 1, row("1246"));
    EXPECT_EQ(row("1246") + 1, row("1247"));
    // The caption stands in column 0 of the control's row. Reading it there checks that the label
    // moved together with its field.
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row("1250"), 0)->widget());
    EXPECT_EQ(label ? label->text() : QString(), U("データバージョン(&W)"));
    return ClickCancel(d);
  });
}

}  // namespace
