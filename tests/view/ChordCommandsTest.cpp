// The chord and note-mark commands of a real view: what they do at the
// cursor, when they are enabled and which marks they show.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "CommandIds.h"
#include "SampleScores.h"
#include "ViewHostWindow.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

class ChordCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = sample::NewScore();
    COrviFinger& f = Finger();
    sample::Note(f, 30, 3);                 // 1
    sample::Rest(f, 3);                     // 2
    sample::Renfu(f, 3, {30, 31, 32});      // 3
    sample::Bar(f);                         // 4
    view = OpenViewInHost(doc.get(), host);
  }
  COrviFinger& Finger() { return doc->m_Members[0].GetFinger(0); }
  partiva::CommandState State(unsigned id) {
    partiva::CommandState s;
    EXPECT_TRUE(view->OnUpdateCommand(id, s)) << id;
    return s;
  }
  bool Enabled(unsigned id) { return State(id).enabled; }
  std::vector<int> Steps(int index) {
    std::vector<int> steps;
    for (const CMusicDataObject* o = Finger().GetObjectAt(index); o; o = o->m_pChord) steps.push_back(o->m_nScale);
    return steps;
  }

  std::unique_ptr<COrviDTMDoc> doc;
  std::unique_ptr<QWidget> host;
  COrviDTMView* view = nullptr;
};

TEST_F(ChordCommandsTest, EnablingByObjectAtTheCursor) {
  const unsigned chordCommands[] = {cmd::kChordMake, cmd::kChordNext, cmd::kChordPrev, cmd::kTie};
  struct Case {
    int cursor;
    bool chords, accidentals, dot;
  };
  const Case cases[] = {
      {1, true, true, true},     // note
      {2, false, false, true},   // rest
      {3, false, true, false},   // tuplet note
      {4, false, false, false},  // bar
      {5, false, false, false},  // end position
  };
  for (const Case& c : cases) {
    view->SetCursorIndex(c.cursor);
    for (unsigned id : chordCommands) EXPECT_EQ(Enabled(id), c.chords) << c.cursor << " " << id;
    for (unsigned id : {cmd::kSemitoneNone, cmd::kSharp, cmd::kFlat, cmd::kNatural, cmd::kDoubleSharp, cmd::kDoubleFlat})
      EXPECT_EQ(Enabled(id), c.accidentals) << c.cursor << " " << id;
    EXPECT_EQ(Enabled(cmd::kDot), c.dot) << c.cursor;
    EXPECT_TRUE(Enabled(cmd::kChordDelete)) << c.cursor;
  }
}

TEST_F(ChordCommandsTest, ChordsWalkAndExtend) {
  view->OnCommand(cmd::kChordMake);
  EXPECT_EQ(Steps(1), (std::vector<int>{30, 28}));
  EXPECT_EQ(view->m_nChordIndex, 1);
  EXPECT_TRUE(doc->IsModified());
  view->OnCommand(cmd::kChordNext);  // past the lowest: adds 26
  EXPECT_EQ(Steps(1), (std::vector<int>{30, 28, 26}));
  EXPECT_EQ(view->m_nChordIndex, 2);
  view->OnCommand(cmd::kChordPrev);
  view->OnCommand(cmd::kChordPrev);
  EXPECT_EQ(view->m_nChordIndex, 0);
  view->OnCommand(cmd::kChordPrev);  // on the top: adds 32 above
  EXPECT_EQ(Steps(1), (std::vector<int>{32, 30, 28, 26}));
  EXPECT_EQ(view->m_nChordIndex, 0);
  view->m_nChordIndex = 2;
  view->OnCommand(cmd::kChordDelete);  // removes 28
  EXPECT_EQ(Steps(1), (std::vector<int>{32, 30, 26}));
  EXPECT_EQ(view->m_nChordIndex, 1);
  EXPECT_EQ(view->m_nCursorIndex, 1);
}

TEST_F(ChordCommandsTest, AccidentalsToggleAndShowTheirMark) {
  view->OnCommand(cmd::kSharp);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kSharp);
  EXPECT_TRUE(State(cmd::kSharp).checked);
  EXPECT_FALSE(State(cmd::kSemitoneNone).checked);
  view->OnCommand(cmd::kFlat);  // another accidental replaces it
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kFlat);
  view->OnCommand(cmd::kFlat);  // the same one again clears it
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kNone);
  EXPECT_TRUE(State(cmd::kSemitoneNone).checked);
  // A tuplet note carries its own, at the tuplet index.
  view->SetCursorIndex(3);
  view->m_nRenfuIndex = 2;
  view->OnCommand(cmd::kDoubleSharp);
  EXPECT_EQ(Finger().GetObjectAt(3)->GetRenfuObject(2)->m_nSemitone, semitone::kDoubleSharp);
  EXPECT_EQ(Finger().GetObjectAt(3)->m_nSemitone, semitone::kNone);
}

TEST_F(ChordCommandsTest, TieAndDotMarksKeepTheirStateWhileDisabled) {
  view->OnCommand(cmd::kTie);
  view->OnCommand(cmd::kDot);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_bTie, 1);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_bDot, 1);
  EXPECT_TRUE(State(cmd::kTie).checked);
  EXPECT_TRUE(State(cmd::kDot).checked);
  view->SetCursorIndex(4);  // a bar: both disabled, marks as they were
  EXPECT_FALSE(State(cmd::kTie).enabled);
  EXPECT_TRUE(State(cmd::kTie).checked);
  EXPECT_TRUE(State(cmd::kDot).checked);
  view->SetCursorIndex(2);  // a rest: the dot follows the rest, the tie keeps its mark
  EXPECT_FALSE(State(cmd::kDot).checked);
  view->OnCommand(cmd::kDot);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_bDot, 1);
  view->OnCommand(cmd::kTie);  // disabled on a rest: nothing
  EXPECT_EQ(Finger().GetObjectAt(2)->m_bTie, 0);
}

}  // namespace
