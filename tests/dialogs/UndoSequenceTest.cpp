// Undo and redo through the score view's real commands: random sequences of
// every editing command (keys, mouse tools, chords, marks, selection, the
// three property dialogs) on random scores are undone to the byte of the ".ptv"
// form they started from and redone to the byte of where they ended, with the
// cursor put back where each step began.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "DialogTestSupport.h"
#include "model/AttributeIds.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"
#include "view/ViewHostWindow.h"

namespace cmd = partiva::cmd;

namespace {

// Plays a random user on one view and checks that the history can replay the whole run in both
// directions. FillScore() builds the starting score directly in the document; after that Wander()
// moves the cursor and Edit() issues one command through the view, leaving in `before` and
// `clicked` what the test needs to interpret the outcome. After each edit the test compares the
// history position with its own list of saved states, then walks that list back by undo and
// forward by redo. The random choices come from a single seeded generator, so adding or reordering
// a Pick() call changes the rest of the sequence.
class Sequence {
 public:
  Sequence(unsigned seed, COrviDTMDoc* doc, COrviDTMView* view) : m_rng(seed), m_doc(doc), m_view(view) {}

  // Both ends are included, so Pick(0, 5) can index a table of six.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  // Objects of every kind, chords and tuplets included, in fingers 0-3 of
  // members A and B.
  void FillScore() {
    for (int m = 0; m < 2; ++m)
      for (int f = 0; f < 4; ++f) {
        COrviFinger& finger = m_doc->m_Members[m].GetFinger(f);
        for (int i = Pick(0, 14); i > 0; --i) {
          // Out of ten values, 0 to 4 give a note, 5 and 6 a rest, 7 and 8 a bar, and 9 a tuplet.
          const int k = Pick(0, 9);
          if (k < 5) {
            // The compiler chooses the order in which these argument Pick() calls run, so a seed
            // is sure to repeat its score only with the same toolchain.
            CMusicDataObject* n = finger.InsertNote(-1, static_cast<uint8_t>(Pick(20, 40)), static_cast<uint8_t>(Pick(1, 6)), Pick(0, 3) == 0);
            if (Pick(0, 2) == 0) {
              n->m_pChord = new CMusicDataObject;
              n->m_pChord->m_nKind = kind::kNote;
              // Scales start at 20 here, so the lower chord note is at least 18 and the
              // subtraction cannot wrap.
              n->m_pChord->m_nScale = static_cast<uint8_t>(n->m_nScale - 2);
              n->m_pChord->m_nLength = n->m_nLength;
            }
          } else if (k < 7) {
            finger.InsertRest(-1, static_cast<uint8_t>(Pick(1, 6)), 0);
          } else if (k < 9) {
            finger.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
          } else {
            CMusicDataObject* t = finger.InsertObject(-1, kind::kRenfu, 30, 3, 0, nullptr, nullptr);
            // The head counts as the first note, so two more links, j = 1 and 2, make a tuplet of
            // three.
            for (int j = 1; j < 3; ++j) {
              t->m_pRenfu = new CMusicDataObject;
              t = t->m_pRenfu;
              t->m_nKind = kind::kRenfu;
              t->m_nScale = static_cast<uint8_t>(Pick(25, 35));
              t->m_nLength = 3;
            }
          }
        }
      }
  }

  // Somewhere else in the score before the next edit: member, finger,
  // position.
  void Wander() {
    if (Pick(0, 5) == 0) m_view->OnCommand(cmd::kMemberCommands[Pick(0, 1)]);
    if (Pick(0, 2) == 0) m_view->OnCommand(cmd::kFinger0 + static_cast<unsigned>(Pick(0, 3)));
    // Position 0 is left out: the lowest position an edit is aimed at is 1.
    if (m_view->m_pFinger) m_view->SetCursorIndex(Pick(1, m_view->m_pFinger->GetCount()));
    if (Pick(0, 3) == 0) Key(Qt::Key_Right);
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(m_view, key, mods); }

  // A click with the given mouse tool at a document point of finger `row`.
  void ClickWith(unsigned tool, int x, int row, int dy) {
    clicked = true;
    m_view->OnCommand(tool);
    const int y = 100 * row + dy;
    // Brings the point to 200 below the top of the view where that is possible. Row 3 with dy 120
    // gives y = 420 and asks for scroll 220; row 0 gives y = 120 and stays at scroll 0. The
    // position is read back below, so the click still lands on the point if the view settles on
    // another scroll value.
    m_view->SetVScrollPos(std::max(0, y - 200));
    // One unit of horizontal scroll stands for ten document units, while vertical scroll is
    // counted one to one.
    const QPoint w(x - 10 * m_view->GetHScrollPos(), y - m_view->GetVScrollPos());
    QTest::mouseMove(m_view->viewport(), w);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, w);
    // Returns to the select tool, so that a note tool or the eraser does not stay active for later
    // edits.
    m_view->OnCommand(cmd::kToolSelect);
  }

  void SelectSomething() {
    const int count = m_view->m_pFinger->GetCount();
    const int a = Pick(1, count);
    const int b = Pick(1, count);
    // The two ends are drawn independently, so they are put in order here; they may also be equal.
    m_view->m_SelectPos_Start = std::min(a, b);
    m_view->m_SelectPos_End = std::max(a, b);
  }

  // One editing command, picked at random; returns its name. `before` is the
  // cursor the command starts from, `clicked` whether it was a click.
  const char* Edit() {
    before = m_view->GetEditCursor();
    clicked = false;
    static const unsigned kNotes[] = {cmd::kInsertNote1, cmd::kInsertNote2,  cmd::kInsertNote4,
                                      cmd::kInsertNote8, cmd::kInsertNote16, cmd::kInsertNote32};
    static const unsigned kRests[] = {cmd::kInsertRest1, cmd::kInsertRest2,  cmd::kInsertRest4,
                                      cmd::kInsertRest8, cmd::kInsertRest16, cmd::kInsertRest32};
    static const unsigned kTuplets[] = {cmd::kInsertTriplet2,    cmd::kInsertTriplet4,    cmd::kInsertTriplet8,
                                        cmd::kInsertQuintuplet2, cmd::kInsertQuintuplet4, cmd::kInsertQuintuplet8};
    static const unsigned kMarks[] = {cmd::kSemitoneNone, cmd::kSharp,       cmd::kFlat, cmd::kNatural,
                                      cmd::kDoubleSharp,  cmd::kDoubleFlat,  cmd::kTie,  cmd::kDot};
    static const unsigned kChords[] = {cmd::kChordMake, cmd::kChordNext, cmd::kChordPrev, cmd::kChordDelete};
    // Values 14 and 16 have no case of their own and fall to default, so the member dialog comes
    // up in 2 of 17 draws.
    switch (Pick(0, 16)) {
      case 0:
        m_view->OnCommand(kNotes[Pick(0, 5)]);
        return "note";
      case 1:
        m_view->OnCommand(kRests[Pick(0, 5)]);
        return "rest";
      case 2:
        m_view->OnCommand(Pick(0, 1) ? cmd::kInsertBar : kTuplets[Pick(0, 5)]);
        return "bar or tuplet";
      case 3:
        Key(Pick(0, 1) ? Qt::Key_Up : Qt::Key_Down);
        return "pitch";
      case 4:
        m_view->OnCommand(kChords[Pick(0, 3)]);
        return "chord";
      case 5:
        m_view->OnCommand(kMarks[Pick(0, 7)]);
        return "mark";
      case 6:
        Key(Pick(0, 1) ? Qt::Key_Backspace : Qt::Key_Delete);
        return "backspace or delete";
      case 7:
        ClickWith(Pick(0, 1) ? cmd::kToolNote1 + static_cast<unsigned>(Pick(0, 3)) : cmd::kToolRest1,
                  Pick(310, 1200), Pick(0, 3), Pick(85, 150));
        return "mouse note or rest";
      case 8:
        ClickWith(cmd::kToolEraser, Pick(310, 1200), Pick(0, 3), 120);
        return "eraser";
      case 9:
        // x = 215 lies left of the range from 310 on that the note and eraser clicks use, so this
        // click aims at the clef.
        ClickWith(cmd::kToolSelect, 215, Pick(0, 3), 120);
        return "clef";
      case 10:
        SelectSomething();
        m_view->OnCommand(cmd::kEditClear);
        return "range delete";
      case 11:
        SelectSomething();
        m_view->OnCommand(cmd::kEditCut);
        return "cut";
      case 12:
        SelectSomething();
        m_view->OnCommand(cmd::kEditCopy);
        m_view->SetCursorIndex(Pick(1, m_view->m_pFinger->GetCount()));
        // Taken again because the cursor moved after the copy: undo of the paste has to return to
        // where the paste began.
        before = m_view->GetEditCursor();
        m_view->OnCommand(cmd::kEditPaste);
        return "paste";
      case 13: {
        const bool ok = Pick(0, 3) != 0;
        const std::string tempo = std::to_string(Pick(60, 200));
        const std::string title = "t" + std::to_string(Pick(0, 3));
        partiva::ScopedDialogRunner runner([&](QDialog& d) {
          Control<QLineEdit>(d, "1214")->setText(QString::fromStdString(tempo));
          Control<QLineEdit>(d, "1211")->setText(QString::fromStdString(title));
          Control<QPushButton>(d, ok ? "1" : "2")->click();
          return d.result();
        });
        m_view->OnCommand(cmd::kScoreProperties);
        return "score sheet";
      }
      case 15: {
        // The note sheet on whatever the cursor is on; OK or キャンセル.
        const bool ok = Pick(0, 2) != 0;
        const int staccato = Pick(0, 6), page = Pick(0, 1);
        partiva::ScopedDialogRunner runner([&](QDialog& d) {
          auto* tabs = d.findChild<QTabWidget*>();
          // The control is looked up without being required, since the sheet may open on any kind
          // of object. On a position without an object the command refuses and this script does
          // not run at all.
          if (auto* c = tabs->widget(0)->findChild<QComboBox*>(QStringLiteral("1168"))) c->setCurrentIndex(staccato);
          if (page == 1) {
            tabs->setCurrentIndex(1);
            if (auto* b = tabs->widget(1)->findChild<QCheckBox*>(QStringLiteral("1274"))) b->click();
          }
          Control<QPushButton>(d, ok ? "1" : "2")->click();
          return d.result();
        });
        m_view->OnCommand(cmd::kNoteProperties);
        return "note sheet";
      }
      default: {
        const int key = Pick(0, 14), octave = Pick(0, 8), finger = Pick(0, 9);
        const int volume = Pick(0, 127), dynamics = Pick(0, 127);
        // One change per visit, so each visit is at most one step: a slider's
        // whole drag is one.
        const int what = Pick(0, 4);
        partiva::ScopedDialogRunner runner([&](QDialog& d) {
          d.show();
          QApplication::processEvents();
          if (what == 0) Control<QComboBox>(d, "1190")->setCurrentIndex(key);
          // Set on every visit and not counted as the one change. It precedes the controls below,
          // so those act with this finger chosen.
          Control<QComboBox>(d, "1188")->setCurrentIndex(finger);
          if (what == 1) Control<QComboBox>(d, "1195")->setCurrentIndex(octave);
          if (what == 2) Control<QComboBox>(d, "1189")->setCurrentIndex(Pick(0, 1));
          // Imitates a drag: press, one value at a time, release. From 60 to 63 the loop sets 60,
          // 61 and 62, and the call after it sets 63. If the slider already stands at the target,
          // nothing changes and no step is expected.
          auto drag = [](QSlider* s, int to) {
            s->setSliderDown(true);
            for (int v = s->value(); v != to; v += v < to ? 1 : -1) s->setValue(v);
            s->setValue(to);
            s->setSliderDown(false);
          };
          if (what == 3) drag(Control<QSlider>(d, "1250"), volume);
          if (what == 4) drag(Control<QSlider>(d, "1324"), dynamics);
          Control<QPushButton>(d, "1")->click();
          return d.result();
        });
        m_view->OnCommand(cmd::kMemberProperties);
        return "member dialog";
      }
    }
  }

  CEditCursor before;
  bool clicked = false;

 private:
  std::mt19937 m_rng;
  COrviDTMDoc* m_doc;
  COrviDTMView* m_view;
};

TEST(UndoSequence, RandomEditsUndoToTheStartAndRedoToTheEnd) {
  // Random commands are sometimes refused, so messages and status errors are swallowed instead of
  // interrupting the run.
  partiva::ScopedMessageHandler quiet([](const std::string&) {});
  TestServices().showStatusError = [](const std::string&) {};
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    auto doc = NewScore();
    std::unique_ptr<QWidget> host;
    COrviDTMView* view = OpenViewInHost(doc.get(), host);
    Sequence seq(seed, doc.get(), view);
    seq.FillScore();
    // The view was opened before the score was filled, so it has to be drawn again before clicks
    // can refer to what is there.
    view->RedrawScore();
    // One state per history position, with the cursor its step began at.
    // Two clicks in a row at one place are a double click, which inserts or
    // erases twice: two steps, the state between them not seen here.
    std::vector<std::optional<std::string>> states{doc->SaveToBytes()};
    std::vector<std::optional<CEditCursor>> cursors{view->GetEditCursor()};
    std::vector<std::string> names{"start"};
    for (int i = 0; i < 70; ++i) {
      seq.Wander();
      const char* name = seq.Edit();
      const std::string now = doc->SaveToBytes();
      const size_t position = doc->GetHistory().GetPosition();
      // With 5 states recorded the history stands at position 4. A double click takes it to 6,
      // which is size + 1, so an unseen state 5 goes in ahead of state 6. A single step would have
      // ended at 5.
      if (position == states.size() + 1 && seq.clicked) {
        states.push_back(std::nullopt);
        cursors.push_back(seq.before);
        names.emplace_back(name);
        states.push_back(now);
        cursors.push_back(std::nullopt);
        names.emplace_back(name);
      } else if (position == states.size()) {
        states.push_back(now);
        cursors.push_back(seq.before);
        names.emplace_back(name);
      } else {
        // No step: then nothing may have changed.
        ASSERT_EQ(position, states.size() - 1) << name;
        // back() always holds a value here, because each branch that adds entries finishes with a
        // state that was seen.
        ASSERT_EQ(now, *states.back()) << name << " changed the score without a step";
      }
    }
    // Requires at least 20 real steps from the 70 edits, so that a run of refused commands cannot
    // pass.
    ASSERT_GT(states.size(), 20u);
    // Undoing step i has to give state i - 1 and the cursor that step i started from, which is why
    // the two lists are read at different indices.
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_TRUE(view->OnCommand(cmd::kEditUndo));
      if (states[i - 1]) ASSERT_EQ(doc->SaveToBytes(), *states[i - 1]) << "undo of " << names[i];
      if (cursors[i]) EXPECT_EQ(view->GetEditCursor(), *cursors[i]) << "cursor after the undo of " << names[i];
    }
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_FALSE(doc->IsModified());
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(view->OnCommand(cmd::kEditRedo));
      // Redo is held to the bytes only; the cursor is not compared in this direction.
      if (states[i]) ASSERT_EQ(doc->SaveToBytes(), *states[i]) << "redo of " << names[i];
    }
    EXPECT_FALSE(doc->CanRedo());
    EXPECT_TRUE(doc->IsModified());
    // The window goes while the document it was opened on still exists.
    host.reset();
  }
  // Takes the silencing hook out again, so that it does not stay set for tests that run later.
  TestServices().showStatusError = nullptr;
}

}  // namespace
