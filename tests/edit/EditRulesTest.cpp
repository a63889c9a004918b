// The score-only editing rules: current note, typed pitch, Home and End,
// Up and Down in chords, chord notes by click, the status line.
#include <gtest/gtest.h>

#include <functional>

#include "FingerBuilder.h"
#include "model/OrviFinger.h"
#include "edit/EditRules.h"

namespace {

// The step comes from the entry right before the cursor or, when that is a bar, from the entry
// before the bar; with no usable note there it is 30. A tuplet counts only across a bar: {31, 33,
// 35} and a bar give 35, the same tuplet right before the cursor gives 30. A rest is not searched
// past, so note 36 then a rest gives 30.
TEST(EditRules, TypedNoteTakesStepFromTheEntryBefore) {
  struct Case {
    const char* what;
    std::function<void(FingerBuilder&)> build;
    int cursor;
    int step;
  };
  const Case cases[] = {
      {"empty finger", [](FingerBuilder&) {}, 1, 30},
      {"after a note", [](FingerBuilder& b) { b.Note(36); }, 2, 36},
      {"after a chord: its top", [](FingerBuilder& b) { b.Chord({40, 38}); }, 2, 40},
      {"note, bar", [](FingerBuilder& b) { b.Note(36).Bar(); }, 3, 36},
      {"tuplet, bar: its last note", [](FingerBuilder& b) { b.Tuplet({31, 33, 35}).Bar(); }, 3, 35},
      {"tuplet right before", [](FingerBuilder& b) { b.Tuplet({31, 33, 35}); }, 2, 30},
      {"rest before", [](FingerBuilder& b) { b.Note(36).Rest(); }, 3, 30},
      {"rest, bar", [](FingerBuilder& b) { b.Rest().Bar(); }, 3, 30},
      {"bar first: nothing before it", [](FingerBuilder& b) { b.Bar(); }, 2, 30},
      {"cursor at 1 with objects after", [](FingerBuilder& b) { b.Note(40); }, 1, 30},
  };
  for (const Case& c : cases) {
    FingerBuilder b;
    c.build(b);
    EXPECT_EQ(edit::InferStaffStep(b.f, c.cursor), c.step) << c.what;
  }
}

TEST(EditRules, HomeAndEndTargets) {
  // note, note, bar, note, note at positions 1..5; end position 6.
  FingerBuilder b;
  b.Note(30).Note(30).Bar().Note(30).Note(30);
  struct Case {
    int cursor, home, end;
  };
  // End goes to the position after the next bar, or else to the end position: 1, 2 and 3 give 4,
  // while 4, 5 and 6 give 6. Home from 4 or 5 lands on 2, the note before the bar at 3, but from
  // the end position 6 it lands on the bar itself.
  const Case cases[] = {{5, 2, 6}, {1, 1, 4}, {2, 1, 4}, {3, 2, 4}, {4, 2, 6}, {6, 3, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(edit::HomeTarget(b.f, c.cursor), c.home) << "Home from " << c.cursor;
    EXPECT_EQ(edit::EndTarget(b.f, c.cursor), c.end) << "End from " << c.cursor;
  }
  // Without a bar, Home from the end goes to position 1.
  FingerBuilder plain;
  plain.Note(30).Note(30);
  EXPECT_EQ(edit::HomeTarget(plain.f, 3), 1);
  EXPECT_EQ(edit::EndTarget(plain.f, 1), 3);
}

TEST(EditRules, UpAndDownWrapAndRespectChordNeighbours) {
  struct Case {
    const char* what;
    std::vector<int> chord;
    // Counts from 0 at the top note downwards, so the neighbour above is at chordIndex - 1.
    uint8_t chordIndex;
    bool up;
    edit::PitchResult result;
    std::vector<int> after;
  };
  using R = edit::PitchResult;
  // A move is blocked when it would land on a neighbouring chord note's step. In {34, 33, 30},
  // index 1 going up would reach 34, which the top holds; going down it reaches 32, still clear of
  // 30. The top going up and the lowest going down have no neighbour to meet.
  const Case cases[] = {
      {"255 up wraps", {255}, 0, true, R::kMoved, {0}},
      {"0 down wraps", {0}, 0, false, R::kMoved, {255}},
      {"top rises freely", {34, 33, 30}, 0, true, R::kMoved, {35, 33, 30}},
      {"middle blocked above", {34, 33, 30}, 1, true, R::kBlocked, {34, 33, 30}},
      {"middle moves down", {34, 33, 30}, 1, false, R::kMoved, {34, 32, 30}},
      {"lowest falls freely", {34, 33, 30}, 2, false, R::kMoved, {34, 33, 29}},
      {"lowest rises to gap", {34, 31, 30}, 2, true, R::kBlocked, {34, 31, 30}},
      {"top down blocked", {34, 33}, 0, false, R::kBlocked, {34, 33}},
      {"chord index past the chord", {34, 33}, 3, true, R::kMissingChordNote, {34, 33}},
  };
  for (const Case& c : cases) {
    FingerBuilder b;
    b.Chord(c.chord);
    EXPECT_EQ(edit::StepPitch(b.f, 1, 0, c.chordIndex, c.up), c.result) << c.what;
    // Compared on blocked and missing rows too, since a refused step must leave the chord
    // unchanged.
    EXPECT_EQ(ChordSteps(b.f, 1), c.after) << c.what;
  }
  FingerBuilder rest;
  rest.Rest().Bar();
  EXPECT_EQ(edit::StepPitch(rest.f, 1, 0, 0, true), R::kNoNote);
  EXPECT_EQ(edit::StepPitch(rest.f, 2, 0, 0, true), R::kNoNote);
  EXPECT_EQ(edit::StepPitch(rest.f, 3, 0, 0, true), R::kNoNote);  // end position
  FingerBuilder tuplet;
  tuplet.Tuplet({30, 31, 32});
  // The third argument picks the note inside the tuplet, from 0: index 2 is the 32 that becomes
  // 33, and index 3 lies past the last note.
  EXPECT_EQ(edit::StepPitch(tuplet.f, 1, 2, 0, true), R::kMoved);
  EXPECT_EQ(tuplet.f.GetObjectAt(1)->GetRenfuObject(2)->m_nScale, 33);
  EXPECT_EQ(edit::StepPitch(tuplet.f, 1, 3, 0, true), R::kMissingRenfu);
}

TEST(EditRules, ClickedChordNotesKeepDescendingOrder) {
  FingerBuilder b;
  CMusicDataObject* t = b.f.InsertNote(-1, 30, 4, 1);
  // Above the top: the new note becomes the list entry.
  EXPECT_EQ(edit::AddChordNote(b.f, 1, 34), 0);
  EXPECT_EQ(ChordSteps(b.f, 1), (std::vector<int>{34, 30}));
  // The old top stays the same object, now linked under the new entry, which takes over its length
  // 4 and its dot.
  EXPECT_EQ(b.f.GetObjectAt(1)->m_pChord, t);
  EXPECT_EQ(b.f.GetObjectAt(1)->m_nLength, 4);
  EXPECT_EQ(b.f.GetObjectAt(1)->m_bDot, 1);
  // In the middle and at the bottom.
  EXPECT_EQ(edit::AddChordNote(b.f, 1, 32), 1);
  // The return value is the new note's place in the chord: 26 goes under 34, 32 and 30, hence 3.
  EXPECT_EQ(edit::AddChordNote(b.f, 1, 26), 3);
  EXPECT_EQ(ChordSteps(b.f, 1), (std::vector<int>{34, 32, 30, 26}));
  // A step the chord holds is refused and nothing changes.
  EXPECT_EQ(edit::AddChordNote(b.f, 1, 32), -1);
  EXPECT_EQ(edit::AddChordNote(b.f, 1, 34), -1);
  EXPECT_EQ(ChordSteps(b.f, 1), (std::vector<int>{34, 32, 30, 26}));
  // Only on notes.
  b.Rest();
  EXPECT_EQ(edit::AddChordNote(b.f, 2, 40), -1);
}

TEST(EditRules, StatusTexts) {
  FingerBuilder b;
  b.Note(30).Bar().Rest().Tuplet({30, 31, 32}).Tuplet({30, 31, 32, 33, 34}).Note(0).Chord({40, 36});
  b.f.GetObjectAt(1)->m_nLength = 3;
  struct Case {
    int cursor;
    uint8_t renfu, chord;
    bool bass;
    const char* body;
  };
  const Case cases[] = {
      {1, 0, 0, false, "４分音符 [レ]"},
      {1, 0, 0, true, "４分音符 [ファ]"},  // bass clef: (30 - 6) mod 7 = 3
      {2, 0, 0, false, "小節区切り"},
      {3, 0, 0, false, "休符"},
      {4, 1, 0, false, "３連符 [ミ]"},
      {5, 4, 0, false, "５連符 [ラ]"},
      {6, 0, 0, false, "４分音符 "},      // step 0: no name
      {7, 0, 1, false, "４分音符 [ド]"},  // the chord's second note, step 36
      {8, 0, 0, false, ""},               // end position
  };
  for (const Case& c : cases) {
    // The rows share one finger, so each pass sets the clef again; otherwise the bass row would
    // change the note names of the rows after it.
    b.f.SetAttrValue(attr::finger::kClef, c.bass ? 6 : 0);
    std::string text = edit::StatusText('Z', 3, b.f, c.cursor, c.renfu, c.chord);
    EXPECT_EQ(text, std::string("メンバー Z フィンガー 3  ") + c.body) << c.cursor;
  }
}

}  // namespace
