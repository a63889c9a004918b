// Quicker entry on the score editor: the cursor that advances, bars that go
// in by themselves, pitch by letter name, notes played on a MIDI keyboard,
// and the notes the editor gives to be heard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "edit/ScoreEditor.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"

namespace {

namespace cmd = partiva::cmd;
using partiva::ScoreEditor;

struct Listener : partiva::EditorListener {
  std::vector<partiva::SoundedNote> sounded;
  int changes = 0;
  void OnEditorChange(const partiva::EditorChange&) override { ++changes; }
  void OnNoteSounded(const partiva::SoundedNote& n) override { sounded.push_back(n); }
  std::function<bool(CMusicDataObject&, CMusicDataObject*)> noteSheet;
  bool RunNoteProperties(CMusicDataObject& o, CMusicDataObject* chord, uint32_t) override {
    return noteSheet && noteSheet(o, chord);
  }
  std::vector<int> Keys() const {
    std::vector<int> k;
    for (const auto& n : sounded) k.push_back(n.key);
    return k;
  }
};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<COrviDTMDoc>();
    doc->OnNewDocument();
    partiva::EditorServices s;
    s.showStatusError = [this](const std::string& t) { errors.push_back(t); };
    s.settings = &settings;
    editor = std::make_unique<ScoreEditor>(doc.get(), s);
    editor->SetListener(&listener);
    editor->Start();
  }
  void Command(unsigned id) { ASSERT_TRUE(editor->OnCommand(id)) << id; }
  // Presses keys as the view forwards them: digits, "Up", "Down", "Right", "Space".
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      if (k == "Up" || k == "Down") editor->StepPitch(k == "Up");
      else if (k == "Right") editor->CursorRight();
      else if (k == "Space") Command(cmd::kInsertBar);
      else if (k == "3") Command(cmd::kInsertNote4);
      else if (k == "4") Command(cmd::kInsertNote8);
      else if (k == "Shift+3") Command(cmd::kInsertRest4);
      else FAIL() << k;
    }
  }
  COrviFinger& Finger() { return doc->m_Members[0].GetFinger(0); }
  // "n31/3" note at step 31 length 3, "r3" rest, "|" bar; chords "n33+30/3";
  // accidentals "n31#/3" (# sharp, b flat, = natural).
  std::vector<std::string> Objects() {
    std::vector<std::string> out;
    for (int i = 1; i < Finger().GetCount(); ++i) {
      const CMusicDataObject* o = Finger().GetObjectAt(i);
      if (o->m_nKind == kind::kBar) {
        out.push_back("|");
        continue;
      }
      if (o->m_nKind == kind::kRest) {
        out.push_back("r" + std::to_string(o->m_nLength));
        continue;
      }
      std::string t = "n";
      for (const CMusicDataObject* n = o; n; n = n->m_pChord) {
        if (n != o) t += "+";
        t += std::to_string(n->m_nScale);
        static const char* const kMarks[] = {"", "#", "b", "=", "x", "bb"};
        if (n->m_nSemitone <= 5) t += kMarks[n->m_nSemitone];
      }
      t += "/" + std::to_string(o->m_nLength) + (o->m_bDot ? "." : "");
      out.push_back(t);
    }
    return out;
  }
  void SetKey(uint32_t key) { doc->m_Members[0].SetAttrValue(attr::member::kKey, key); }

  partiva::EditorSettings settings;
  std::unique_ptr<COrviDTMDoc> doc;
  Listener listener;
  std::vector<std::string> errors;
  std::unique_ptr<ScoreEditor> editor;
};

using Objs = std::vector<std::string>;

// ------------------------------------------------------------ AdvanceCursor

TEST_F(EntryTest, AdvancingCursorKeepsTheTypedOrderAndThePitchBefore) {
  settings.advanceCursor = true;
  Keys({"3", "Up", "3", "Up", "Up", "4"});
  EXPECT_EQ(Objects(), (Objs{"n31/3", "n33/3", "n33/4"}));
  EXPECT_EQ(editor->m_nCursorIndex, 3);  // on the last note typed
  // The note before is found over rests and bars.
  Keys({"Shift+3", "Space", "3"});
  EXPECT_EQ(Objects(), (Objs{"n31/3", "n33/3", "n33/4", "r3", "|", "n33/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 6);
  // In the middle of a finger the note goes right after the cursor's object.
  editor->SetCursorIndex(1);
  Keys({"4"});
  EXPECT_EQ(Objects(), (Objs{"n31/3", "n31/4", "n33/3", "n33/4", "r3", "|", "n33/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 2);
  // Undo takes the note away and the cursor back.
  editor->Undo();
  EXPECT_EQ(Objects(), (Objs{"n31/3", "n33/3", "n33/4", "r3", "|", "n33/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 1);
}

TEST_F(EntryTest, WithoutAdvanceCursorTypingStaysAsBefore) {
  Keys({"3", "Up", "3", "Up", "Up", "4"});
  // Each note goes before the one at the cursor and starts from the entry before it.
  EXPECT_EQ(Objects(), (Objs{"n30/4", "n32/3", "n31/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 1);
}

// ------------------------------------------------------------------ AutoBars

TEST_F(EntryTest, AutoBarsAfterAFullMeasure) {
  settings.autoBars = true;
  settings.advanceCursor = true;
  Keys({"3", "3", "3", "3"});
  // The bar is there as soon as the measure is full.
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3", "|"}));
  EXPECT_EQ(editor->m_nCursorIndex, 4);
  Keys({"3"});
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3", "|", "n30/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 6);
  // A quarter, a half and a quarter rest fill the next one.
  Command(cmd::kInsertNote2);
  Keys({"Shift+3", "4", "4"});
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3", "|", "n30/3", "n30/2", "r3", "|", "n30/4", "n30/4"}));
}

TEST_F(EntryTest, AutoBarsWhileTheCursorStays) {
  settings.autoBars = true;
  // Typing with Right after each note: the bar goes in before the note after
  // the full measure.
  Keys({"3", "Right", "3", "Right", "3", "Right", "3", "Right"});
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3"}));
  Keys({"3"});
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3", "|", "n30/3"}));
  EXPECT_EQ(editor->m_nCursorIndex, 6);  // on the new note
  // One undo step takes the note and its bar.
  editor->Undo();
  EXPECT_EQ(Objects(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3"}));
}

TEST_F(EntryTest, AutoBarsFollowTheTimeSignature) {
  settings.autoBars = true;
  settings.advanceCursor = true;
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 3);
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 4);  // 3/8
  Keys({"4", "4", "4", "4"});
  EXPECT_EQ(Objects(), (Objs{"n30/4", "n30/4", "n30/4", "|", "n30/4"}));
  // Off, nothing goes in by itself.
  settings.autoBars = false;
  Keys({"4", "4", "4"});
  EXPECT_EQ(Objects(), (Objs{"n30/4", "n30/4", "n30/4", "|", "n30/4", "n30/4", "n30/4", "n30/4"}));
}

// ---------------------------------------------------------------- letters

TEST_F(EntryTest, LetterNamesGoToTheNearestStep) {
  Keys({"3"});  // step 30: D in the treble clef
  struct Case {
    unsigned command;
    int step;
  };
  // From D (30): C one below, F two above, G three above (four below), B two
  // below (five above), A three below.
  const Case cases[] = {{cmd::kLetterC, 29}, {cmd::kLetterC + 3, 32}, {cmd::kLetterC + 4, 33},
                        {cmd::kLetterC + 6, 28}, {cmd::kLetterC + 5, 27}, {cmd::kLetterC + 1, 30}};
  int from = 30;
  for (const Case& c : cases) {
    Finger().GetObjectAt(1)->m_nScale = static_cast<uint8_t>(from);
    Finger().GetObjectAt(1)->m_nSemitone = semitone::kSharp;
    Command(c.command);
    EXPECT_EQ(Finger().GetObjectAt(1)->m_nScale, c.step) << c.command;
    EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kNone) << "sounds as the key has it";
  }
  // In the bass clef step 30 is F.
  Finger().SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  Finger().GetObjectAt(1)->m_nScale = 30;
  Command(cmd::kLetterC + 4);  // G
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nScale, 31);
}

TEST_F(EntryTest, LetterWithoutANoteSetsTheNextNote) {
  settings.advanceCursor = true;
  Command(cmd::kLetterC + 5);  // A: the end position holds no note
  EXPECT_TRUE(Objects().empty());
  Keys({"3"});
  EXPECT_EQ(Objects(), (Objs{"n27/3"}));  // the A nearest to the default D
  Command(cmd::kLetterC + 6);  // B: now on the note
  Keys({"3"});
  EXPECT_EQ(Objects(), (Objs{"n28/3", "n28/3"}));
}

TEST_F(EntryTest, LetterKeepsAChordInOrder) {
  Keys({"3"});
  editor->NextChordNote();  // 30, 28
  ASSERT_EQ(editor->m_nChordIndex, 1);
  Command(cmd::kLetterC + 1);  // D is the top note's step: refused
  EXPECT_EQ(Objects(), (Objs{"n30+28/3"}));
  Command(cmd::kLetterC);  // C
  EXPECT_EQ(Objects(), (Objs{"n30+29/3"}));
}

// ------------------------------------------------------------ MIDI keyboard

TEST_F(EntryTest, PlayedNotesTakeTheEntryLengthAndSpelling) {
  settings.advanceCursor = true;
  Command(cmd::kInsertNote8);  // the last length typed
  ASSERT_TRUE(editor->InsertMidiChord({60}));  // C4
  ASSERT_TRUE(editor->InsertMidiChord({61}));  // C sharp
  ASSERT_TRUE(editor->InsertMidiChord({60}));  // C again: the sharp is remembered, so a natural
  editor->SetEntryLength(2, true);             // a dotted half chosen
  ASSERT_TRUE(editor->InsertMidiChord({64, 67, 60}));  // C E G
  EXPECT_EQ(Objects(), (Objs{"n30/4", "n29/4", "n29#/4", "n29=/4", "n33+31+29/2."}));
  EXPECT_EQ(editor->m_nCursorIndex, 5);
  EXPECT_TRUE(errors.empty());
}

TEST_F(EntryTest, PlayedNotesInSharpAndFlatKeys) {
  settings.advanceCursor = true;
  SetKey(2);  // D major: F sharp, C sharp
  ASSERT_TRUE(editor->InsertMidiChord({66}));  // F sharp: in the key, no mark
  ASSERT_TRUE(editor->InsertMidiChord({65}));  // F: a natural
  ASSERT_TRUE(editor->InsertMidiChord({68}));  // G sharp
  Command(cmd::kInsertBar);
  SetKey(10);  // E flat major: B, E, A flat
  ASSERT_TRUE(editor->InsertMidiChord({63}));  // E flat: in the key
  ASSERT_TRUE(editor->InsertMidiChord({61}));  // D flat
  ASSERT_TRUE(editor->InsertMidiChord({71}));  // B: a natural
  EXPECT_EQ(Objects(), (Objs{"n32/3", "n32=/3", "n33#/3", "|", "n31/3", "n30b/3", "n35=/3"}));
}

TEST_F(EntryTest, APitchTheStaffCannotShowIsRefused) {
  settings.advanceCursor = true;
  ASSERT_FALSE(editor->InsertMidiChord({5}));  // far below step 0 in the treble clef
  EXPECT_TRUE(Objects().empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "エラー : この高さの音は譜表に書けません");
  // One key of a chord beyond the staff refuses the chord.
  ASSERT_FALSE(editor->InsertMidiChord({60, 2}));
  EXPECT_TRUE(Objects().empty());
  // The bass clef and the octave attribute move the staff.
  Finger().SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  ASSERT_TRUE(editor->InsertMidiChord({12}));  // C0
  Finger().SetAttrValue(attr::finger::kOctave, 2);  // sounds two octaves lower than written
  ASSERT_TRUE(editor->InsertMidiChord({36}));       // C2 written as C4
  EXPECT_EQ(Objects(), (Objs{"n13/3", "n41/3"}));
}

// ------------------------------------------------------------ what sounds

TEST_F(EntryTest, EnteredAndChangedNotesSoundAsTheyPlay) {
  doc->m_Members[0].SetAttrValue(attr::member::kInstrument, 41);  // violin
  Finger().SetAttrValue(attr::finger::kDynamics, 90);
  SetKey(1);  // G major: F sharp
  Keys({"3"});  // D4 at step 30
  ASSERT_EQ(listener.sounded.size(), 1u);
  EXPECT_EQ(listener.sounded[0].key, 62);
  EXPECT_EQ(listener.sounded[0].program, 40);
  EXPECT_EQ(listener.sounded[0].velocity, 90);
  EXPECT_EQ(listener.sounded[0].member, 0);
  Keys({"Up", "Up"});                  // E4, F sharp 4 by the key
  Command(cmd::kNatural);              // F4
  Command(cmd::kLetterC + 4);          // G4
  editor->NextChordNote();             // a chord note a third below: E4
  Keys({"Right", "Shift+3"});          // a rest sounds nothing
  EXPECT_EQ(listener.Keys(), (std::vector<int>{62, 64, 66, 65, 67, 64}));
  // A click with the quarter-note tool: the note at the clicked step (B4),
  // then a chord note on its head (D5).
  editor->InsertAtHit(0, 1, 35, 20, 3, false, true);
  editor->InsertAtHit(0, 1, 37, 3, 3, false, true);
  // The note sheet: a pitch changed with OK sounds, anything else does not.
  listener.noteSheet = [](CMusicDataObject& o, CMusicDataObject* chord) {
    (chord ? *chord : o).m_nScale = 36;  // C5
    return true;
  };
  editor->EditNoteProperties();
  listener.noteSheet = [](CMusicDataObject& o, CMusicDataObject*) {
    o.m_nScale = 40;
    return false;  // キャンセル
  };
  editor->EditNoteProperties();
  EXPECT_EQ(listener.Keys(), (std::vector<int>{62, 64, 66, 65, 67, 64, 71, 74, 72}));
  // A finger of dynamics 0 plays nothing, so nothing sounds.
  Finger().SetAttrValue(attr::finger::kDynamics, 0);
  Keys({"3"});
  EXPECT_EQ(listener.sounded.size(), 9u);
}

TEST_F(EntryTest, SoundedPitchFollowsTheMeasuresAccidentals) {
  Finger().SetAttrValue(attr::finger::kOctave, 5);  // an octave up
  settings.advanceCursor = true;
  Keys({"3"});
  Command(cmd::kSharp);  // D sharp 5
  Keys({"3"});           // the same step, remembered sharp
  Keys({"Space", "3"});  // after the bar, plain D again
  EXPECT_EQ(listener.Keys(), (std::vector<int>{74, 75, 75, 74}));
  // Member J's notes sound too (the player gives them the drum kit).
  editor->ChangeMember(9);
  Keys({"3"});
  EXPECT_EQ(listener.sounded.back().member, 9);
}

}  // namespace
