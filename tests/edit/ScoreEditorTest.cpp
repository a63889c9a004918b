// The score editor without a window: commands typed as a user types them,
// what it tells its listener, the enabled and checked states, the range
// commands with the shared copy buffer, undo and redo, and the property
// dialogs' changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "edit/ScoreEditor.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"

namespace {

namespace cmd = partiva::cmd;
using partiva::EditorChange;
using partiva::ScoreEditor;

// Records what the editor tells; the dialogs are played by functions a test
// sets.
struct Listener : partiva::EditorListener {
  std::vector<EditorChange> changes;
  bool dotted = false;
  int dialogsClosed = 0;
  std::function<bool(CMusicDataObject&, CMusicDataObject*, uint32_t)> noteSheet;
  std::function<bool(COrviDTMDoc&)> scoreSheet;
  std::function<void(COrviDTMDoc&, int)> memberDialog;

  void OnEditorChange(const EditorChange& c) override { changes.push_back(c); }
  bool IsDottedEntry() override { return dotted; }
  bool RunNoteProperties(CMusicDataObject& o, CMusicDataObject* chord, uint32_t clef) override {
    return noteSheet && noteSheet(o, chord, clef);
  }
  bool RunScoreProperties(COrviDTMDoc& doc) override { return scoreSheet && scoreSheet(doc); }
  void RunMemberProperties(COrviDTMDoc& doc, int m) override {
    if (memberDialog) memberDialog(doc, m);
  }
  void AfterDialog() override { ++dialogsClosed; }
  const EditorChange& Last() const { return changes.back(); }
};

class ScoreEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<COrviDTMDoc>();
    doc->OnNewDocument();
    doc->SetModifiedFlag(false);
    editor = MakeEditor(*doc);
  }
  void TearDown() override {
    editor.reset();
    other.reset();
  }

  std::unique_ptr<ScoreEditor> MakeEditor(COrviDTMDoc& d) {
    partiva::EditorServices s;
    s.showStatusError = [this](const std::string& t) { errors.push_back(t); };
    s.setCursorText = [this](const std::string& t) { status = t; };
    s.copyBuffer = &copyBuffer;
    auto e = std::make_unique<ScoreEditor>(&d, s);
    e->SetListener(&listener);
    e->Start();
    return e;
  }

  void Command(unsigned id) { ASSERT_TRUE(editor->OnCommand(id)) << id; }
  partiva::CommandState State(unsigned id) {
    partiva::CommandState s;
    EXPECT_TRUE(editor->OnUpdateCommand(id, s)) << id;
    return s;
  }
  COrviFinger& Finger(int f = 0, int m = 0) { return doc->m_Members[m].GetFinger(f); }
  // Kind, step, length, dot of every object before the end position.
  std::vector<std::vector<int>> Objects(int f = 0) {
    std::vector<std::vector<int>> out;
    COrviFinger& finger = Finger(f);
    for (int i = 1; i < finger.GetCount(); ++i) {
      const CMusicDataObject* o = finger.GetObjectAt(i);
      out.push_back({o->m_nKind, o->m_nScale, o->m_nLength, o->m_bDot});
    }
    return out;
  }
  std::vector<int> ChordSteps(int index, int f = 0) {
    std::vector<int> steps;
    for (const CMusicDataObject* n = Finger(f).GetObjectAt(index); n; n = n->m_pChord) steps.push_back(n->m_nScale);
    return steps;
  }

  std::unique_ptr<COrviDTMDoc> doc;
  partiva::CopyBuffer copyBuffer;
  Listener listener;
  std::vector<std::string> errors;
  std::string status;
  std::unique_ptr<ScoreEditor> editor;
  std::unique_ptr<COrviDTMDoc> otherDoc;
  std::unique_ptr<ScoreEditor> other;
};

TEST_F(ScoreEditorTest, TypingAMelody) {
  Command(cmd::kInsertNote4);
  editor->CursorRight();
  Command(cmd::kInsertNote4);
  editor->StepPitch(true);
  editor->CursorRight();
  Command(cmd::kInsertBar);
  Command(cmd::kInsertNote2);  // takes its step from the note before the bar
  for (int i = 0; i < 6; ++i) editor->StepPitch(true);
  editor->CursorRight();
  listener.dotted = true;
  Command(cmd::kInsertRest4);
  listener.dotted = false;
  editor->CursorRight();
  Command(cmd::kInsertNote8);
  editor->DeleteAtCursor();
  EXPECT_EQ(Objects(), (std::vector<std::vector<int>>{
                           {kind::kNote, 30, 3, 0},
                           {kind::kNote, 31, 3, 0},
                           {kind::kBar, 0, 0, 0},
                           {kind::kNote, 37, 2, 0},
                           {kind::kRest, 0, 3, 1},
                       }));
  EXPECT_EQ(editor->m_nCursorIndex, 6);
  EXPECT_EQ(status, "メンバー A フィンガー 0  ");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(errors.empty());

  // Backspace removes the object before the cursor and follows it back.
  editor->Backspace();
  EXPECT_EQ(Objects().size(), 4u);
  EXPECT_EQ(editor->m_nCursorIndex, 5);
  EXPECT_EQ(status, "メンバー A フィンガー 0  ");
  editor->CursorLeft();
  EXPECT_EQ(status, "メンバー A フィンガー 0  ２分音符 [レ]");
}

TEST_F(ScoreEditorTest, TellsWhatEachCommandChanged) {
  Command(cmd::kInsertNote4);
  {
    const EditorChange& c = listener.Last();
    EXPECT_EQ(c.nMember, 0);
    EXPECT_EQ(c.nFingers, 1u);
    EXPECT_EQ(c.nFromIndex, 1);
    EXPECT_TRUE(c.bRedraw);
    EXPECT_TRUE(c.bLengths);
    EXPECT_TRUE(c.bCursorPlaced);
    EXPECT_FALSE(c.bCursorMoved) << "the cursor stays on the new note";
    EXPECT_FALSE(c.bRevealCursor);
  }
  editor->CursorRight();
  {
    const EditorChange& c = listener.Last();
    EXPECT_EQ(c.nFingers, 0u) << "moving changes no object";
    EXPECT_TRUE(c.bCursorMoved);
    EXPECT_TRUE(c.bRevealCursor);
  }
  // A move between two plain notes needs no new picture (the end position
  // does); SetCursorIndex(-1) only places the caret again.
  Command(cmd::kInsertNote4);
  editor->CursorRight();
  editor->SetCursorIndex(2);
  EXPECT_TRUE(listener.Last().bRedraw);
  const size_t before = listener.changes.size();
  editor->SetCursorIndex(1);
  ASSERT_EQ(listener.changes.size(), before + 1);
  EXPECT_FALSE(listener.Last().bRedraw);
  EXPECT_TRUE(listener.Last().bCursorMoved);
  editor->SetCursorIndex(-1);
  EXPECT_FALSE(listener.Last().bCursorMoved);
  EXPECT_TRUE(listener.Last().bCursorPlaced);
  // Onto a chord, the chord mark is drawn in the picture.
  editor->MakeChord();
  EXPECT_TRUE(listener.Last().bRedraw);
  editor->SetCursorIndex(2);
  EXPECT_TRUE(listener.Last().bRedraw);

  // A change in another finger names that finger.
  editor->PlaceCursor(4, 1);
  EXPECT_EQ(editor->m_nFinger, 4);
  Command(cmd::kInsertRest8);
  EXPECT_EQ(listener.Last().nFingers, 1u << 4);
  // One command tells once, however many steps it takes inside.
  editor->PlaceCursor(0, 1);
  editor->DragSelection(3);
  editor->EndSelectionDrag();
  const size_t n = listener.changes.size();
  Command(cmd::kEditCut);
  EXPECT_EQ(listener.changes.size(), n + 1);
  EXPECT_TRUE(listener.Last().bSelectionCleared);
  EXPECT_EQ(listener.Last().nFromIndex, 1);
}

TEST_F(ScoreEditorTest, RefusedMovesAndDeletesGoToTheStatusLine) {
  editor->CursorLeft();
  editor->CursorRight();
  editor->Backspace();
  editor->StepPitch(true);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "エラー : これ以上カーソルを移動できません",
                        "エラー : これ以上カーソルを移動できません",
                        "エラー : ここには音符／休符はありません、削除できません",
                        "エラー : ここには音符はありません",
                    }));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->CanUndo());

  std::vector<std::string> messages;
  partiva::ScopedMessageHandler scope([&](const std::string& t) { messages.push_back(t); });
  EXPECT_FALSE(editor->SetCursorIndex(2));
  editor->ChangeMember(16);
  EXPECT_EQ(messages, (std::vector<std::string>{"内部エラー : [ SetCursorIndex ] Indexが最高値を上回りました",
                                                "内部エラー : [ ChangeMember ] nMember が異常値"}));
}

TEST_F(ScoreEditorTest, MessagesGoToTheServicesSinkWhenThereIsOne) {
  std::vector<std::string> global, sink;
  partiva::ScopedMessageHandler scope([&](const std::string& t) { global.push_back(t); });
  partiva::EditorServices s;
  s.showMessage = [&](const std::string& t) { sink.push_back(t); };
  ScoreEditor e(doc.get(), s);
  e.Start();
  e.ChangeMember(-1);
  e.EditNoteProperties();  // nothing at the cursor
  ASSERT_EQ(sink.size(), 2u);
  EXPECT_EQ(sink[0], "内部エラー : [ ChangeMember ] nMember が異常値");
  EXPECT_TRUE(global.empty());
}

TEST_F(ScoreEditorTest, ChordsAtTheCursor) {
  Command(cmd::kInsertNote4);
  Command(cmd::kInsertRest4);  // before the note: the cursor is on the rest
  EXPECT_FALSE(State(cmd::kChordMake).enabled);
  EXPECT_FALSE(State(cmd::kChordNext).enabled);
  editor->CursorRight();
  EXPECT_TRUE(State(cmd::kChordMake).enabled);

  Command(cmd::kChordNext);  // past the lowest: a note a third below
  EXPECT_EQ(ChordSteps(2), (std::vector<int>{30, 28}));
  EXPECT_EQ(editor->m_nChordIndex, 1);
  Command(cmd::kChordPrev);
  Command(cmd::kChordPrev);  // on the top: a new top a third above
  EXPECT_EQ(ChordSteps(2), (std::vector<int>{32, 30, 28}));
  EXPECT_EQ(editor->m_nChordIndex, 0);
  EXPECT_EQ(status, "メンバー A フィンガー 0  ４分音符 [ファ]");
  // Up on the top note raises it; Down on the middle one is held by the
  // note below it only when they touch.
  editor->StepPitch(true);
  Command(cmd::kChordNext);
  editor->StepPitch(false);
  editor->StepPitch(false);
  EXPECT_EQ(ChordSteps(2), (std::vector<int>{33, 29, 28}));
  Command(cmd::kChordDelete);
  EXPECT_EQ(ChordSteps(2), (std::vector<int>{33, 28}));
  EXPECT_EQ(editor->m_nChordIndex, 0);

  // Every chord command that changed the chord was one step (walking within
  // it and a blocked move record nothing): undo takes them back in turn.
  int undone = 0;
  while (doc->CanUndo() && ChordSteps(2).size() > 1) {
    editor->Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 5);
  EXPECT_EQ(ChordSteps(2), (std::vector<int>{30}));
}

TEST_F(ScoreEditorTest, AccidentalsTieAndDot) {
  Command(cmd::kInsertNote4);
  // Each command toggles its accidental; "none" clears. The command whose
  // accidental the note has is checked.
  struct Case {
    unsigned command;
    int code;
    int expected;
  };
  const Case cases[] = {
      {cmd::kSharp, semitone::kSharp, semitone::kSharp},
      {cmd::kSharp, semitone::kSharp, semitone::kNone},
      {cmd::kFlat, semitone::kFlat, semitone::kFlat},
      {cmd::kDoubleSharp, semitone::kDoubleSharp, semitone::kDoubleSharp},
      {cmd::kSemitoneNone, semitone::kNone, semitone::kNone},
      {cmd::kSemitoneNone, semitone::kNone, semitone::kNone},
      {cmd::kNatural, semitone::kNatural, semitone::kNatural},
      {cmd::kDoubleFlat, semitone::kDoubleFlat, semitone::kDoubleFlat},
  };
  for (const Case& c : cases) {
    Command(c.command);
    EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, c.expected) << c.command;
    EXPECT_TRUE(State(c.command).enabled);
    EXPECT_EQ(State(c.command).checked, c.expected == c.code) << c.command;
    EXPECT_TRUE(State(cmd::kSemitoneNone).checked == (c.expected == semitone::kNone)) << c.command;
  }
  EXPECT_TRUE(State(cmd::kSemitoneNone).enabled);

  Command(cmd::kTie);
  Command(cmd::kDot);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_bTie, 1);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_bDot, 1);
  EXPECT_TRUE(State(cmd::kTie).checked);
  EXPECT_TRUE(State(cmd::kDot).checked);
  // On a rest: no accidental, no tie; the dot works; the tie mark keeps its
  // last state while disabled.
  editor->CursorRight();
  Command(cmd::kInsertRest8);
  EXPECT_FALSE(State(cmd::kSharp).enabled);
  Command(cmd::kSharp);
  Command(cmd::kTie);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_nSemitone, semitone::kNone);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_bTie, 0);
  const partiva::CommandState tie = State(cmd::kTie);
  EXPECT_FALSE(tie.enabled);
  EXPECT_TRUE(tie.checked);
  EXPECT_TRUE(tie.checkable);
  EXPECT_FALSE(State(cmd::kDot).checked);
  Command(cmd::kDot);
  EXPECT_EQ(Finger().GetObjectAt(2)->m_bDot, 1);
}

TEST_F(ScoreEditorTest, SelectCopyAndPasteIntoAnotherScore) {
  for (unsigned id : {cmd::kInsertNote1, cmd::kInsertNote2, cmd::kInsertNote4, cmd::kInsertNote8}) {
    Command(id);
    editor->CursorRight();
  }
  EXPECT_FALSE(State(cmd::kEditCopy).enabled);
  // Dragged from position 4 back to 2: the range is 2..3 once the drag ends.
  editor->SetCursorIndex(4);
  editor->DragSelection(2);
  EXPECT_TRUE(listener.Last().bSelectionDragged);
  editor->EndSelectionDrag();
  EXPECT_EQ(editor->m_SelectPos_Start, 2);
  EXPECT_EQ(editor->m_SelectPos_End, 4);
  EXPECT_TRUE(State(cmd::kEditCopy).enabled);
  EXPECT_TRUE(State(cmd::kEditCut).enabled);
  Command(cmd::kEditCopy);
  ASSERT_EQ(copyBuffer.size(), 2u);
  EXPECT_EQ(copyBuffer[0]->m_nLength, 2);
  EXPECT_EQ(copyBuffer[1]->m_nLength, 3);

  // A drag that ends where it began selects nothing.
  editor->DragSelection(4);
  editor->EndSelectionDrag();
  EXPECT_FALSE(editor->HasSelection());
  EXPECT_TRUE(listener.Last().bSelectionCleared);

  // The buffer is shared: another score's editor pastes it before its cursor.
  otherDoc = std::make_unique<COrviDTMDoc>();
  otherDoc->OnNewDocument();
  other = MakeEditor(*otherDoc);
  other->InsertRestAtCursor(6, false);
  other->OnCommand(cmd::kEditPaste);
  const COrviFinger& f = otherDoc->m_Members[0].GetFinger(0);
  ASSERT_EQ(f.GetCount(), 4);
  EXPECT_EQ(f.GetObjectAt(1)->m_nLength, 2);
  EXPECT_EQ(f.GetObjectAt(2)->m_nLength, 3);
  EXPECT_EQ(f.GetObjectAt(3)->m_nKind, kind::kRest);
  EXPECT_EQ(other->m_nCursorIndex, 3) << "the cursor stays on the object it was on";
  // The copies are the other score's own.
  EXPECT_NE(f.GetObjectAt(1), copyBuffer[0].get());
  other.reset();
  otherDoc.reset();

  // Cut removes the range; the cursor after it moves back with it.
  editor->SetCursorIndex(1);
  editor->DragSelection(3);
  editor->EndSelectionDrag();
  editor->SetCursorIndex(4);
  Command(cmd::kEditCut);
  EXPECT_EQ(Objects(), (std::vector<std::vector<int>>{{kind::kNote, 30, 3, 0}, {kind::kNote, 30, 4, 0}}));
  EXPECT_EQ(editor->m_nCursorIndex, 2);
  ASSERT_EQ(copyBuffer.size(), 2u);
  EXPECT_EQ(copyBuffer[0]->m_nLength, 1);
  // Paste at the cursor, then undo and redo it.
  Command(cmd::kEditPaste);
  EXPECT_EQ(Objects().size(), 4u);
  EXPECT_EQ(editor->m_nCursorIndex, 4);
  Command(cmd::kEditUndo);
  EXPECT_EQ(Objects().size(), 2u);
  EXPECT_EQ(editor->m_nCursorIndex, 2);
  Command(cmd::kEditRedo);
  EXPECT_EQ(Objects().size(), 4u);
  EXPECT_EQ(editor->m_nCursorIndex, 4);
}

TEST_F(ScoreEditorTest, UndoAndRedoPutTheCursorBack) {
  Command(cmd::kInsertNote4);
  editor->CursorRight();
  Command(cmd::kMemberCommands[3]);
  EXPECT_TRUE(listener.Last().bMemberShown);
  EXPECT_TRUE(listener.Last().bScrollToStart);
  EXPECT_TRUE(State(cmd::kMemberCommands[3]).checked);
  EXPECT_FALSE(State(cmd::kMemberCommands[0]).checked);
  editor->PlaceCursor(2, 1);
  Command(cmd::kInsertNote8);
  editor->StepPitch(false);
  EXPECT_EQ(doc->m_Members[3].GetFinger(2).GetObjectAt(1)->m_nScale, 29);

  EXPECT_TRUE(State(cmd::kEditUndo).enabled);
  EXPECT_FALSE(State(cmd::kEditRedo).enabled);
  Command(cmd::kEditUndo);
  EXPECT_EQ(doc->m_Members[3].GetFinger(2).GetObjectAt(1)->m_nScale, 30);
  // Back in member A, finger 0, on the end position after the first note.
  Command(cmd::kEditUndo);
  Command(cmd::kEditUndo);
  EXPECT_EQ(editor->m_nMember, 0);
  EXPECT_EQ(editor->m_nFinger, 0);
  EXPECT_EQ(editor->m_nCursorIndex, 1);
  EXPECT_TRUE(listener.Last().bMemberShown);
  EXPECT_TRUE(listener.Last().bRevealRow);
  EXPECT_EQ(Finger().GetCount(), 1);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(State(cmd::kEditUndo).enabled);
  Command(cmd::kEditRedo);
  Command(cmd::kEditRedo);
  EXPECT_EQ(editor->m_nMember, 3);
  EXPECT_EQ(editor->m_nFinger, 2);
  EXPECT_EQ(doc->m_Members[3].GetFinger(2).GetCount(), 2);
  EXPECT_FALSE(listener.Last().bScrollToStart);
}

TEST_F(ScoreEditorTest, MouseToolsAtAHit) {
  Command(cmd::kInsertNote4);
  // A click on the note's head column adds a chord note there.
  editor->InsertAtHit(0, 1, 34, 5, 3, false, true);
  EXPECT_EQ(ChordSteps(1), (std::vector<int>{34, 30}));
  EXPECT_EQ(editor->m_nChordIndex, 0);
  editor->InsertAtHit(0, 1, 34, 5, 3, false, true);  // already there: nothing
  EXPECT_EQ(ChordSteps(1), (std::vector<int>{34, 30}));
  // Before a bar line's column: a bar first, then the note, dotted.
  editor->InsertAtHit(0, 2, 27, -3, 4, true, true);
  EXPECT_EQ(Objects(), (std::vector<std::vector<int>>{
                           {kind::kNote, 34, 3, 0}, {kind::kBar, 0, 0, 0}, {kind::kNote, 27, 4, 1}}));
  EXPECT_EQ(editor->m_nCursorIndex, 3);
  // Nothing under the pointer: refused, the finger switch stays.
  editor->InsertAtHit(5, 0, 30, 0, 3, false, false);
  EXPECT_EQ(errors.back(), "エラー : ここには音符を挿入できません");
  EXPECT_EQ(editor->m_nFinger, 5);

  // The eraser in another finger makes it current.
  editor->EraseAt(0, 2);
  EXPECT_EQ(editor->m_nFinger, 0);
  EXPECT_EQ(Objects().size(), 2u);
  EXPECT_EQ(editor->m_nCursorIndex, 2);
  editor->EraseAt(0, 0);
  EXPECT_EQ(Objects().size(), 2u);

  // The clef toggles between treble and bass, one step each.
  editor->ToggleClef(7);
  EXPECT_EQ(editor->m_nFinger, 7);
  EXPECT_EQ(Finger(7).GetAttrValue(attr::finger::kClef), attr::finger::kClefBass);
  EXPECT_TRUE(listener.Last().bAttributes);
  editor->ToggleClef(7);
  EXPECT_EQ(Finger(7).GetAttrValue(attr::finger::kClef), attr::finger::kClefTreble);
  editor->Undo();
  EXPECT_EQ(Finger(7).GetAttrValue(attr::finger::kClef), attr::finger::kClefBass);
}

TEST_F(ScoreEditorTest, NotePropertySheetOkIsOneStepCancelPutsBack) {
  Command(cmd::kInsertNote4);
  editor->MakeChord();  // the cursor on chord note 1
  CMusicDataObject* const chordNote = Finger().GetObjectAt(1)->m_pChord;
  CMusicDataObject* seenChord = nullptr;
  uint32_t seenClef = 99;
  listener.noteSheet = [&](CMusicDataObject& o, CMusicDataObject* chord, uint32_t clef) {
    seenChord = chord;
    seenClef = clef;
    o.m_nSemitone = semitone::kFlat;
    o.m_bDot = 1;
    return false;  // キャンセル
  };
  Command(cmd::kNoteProperties);
  EXPECT_EQ(listener.dialogsClosed, 1);
  EXPECT_EQ(seenChord, chordNote);
  EXPECT_EQ(seenClef, Finger().GetAttrValue(attr::finger::kClef));
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kNone) << "cancel puts the note back";
  EXPECT_EQ(Finger().GetObjectAt(1)->m_bDot, 0);

  const size_t steps = doc->GetHistory().GetStepCount();
  listener.noteSheet = [](CMusicDataObject& o, CMusicDataObject*, uint32_t) {
    o.m_nSemitone = semitone::kSharp;
    return true;
  };
  Command(cmd::kNoteProperties);
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kSharp);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), steps + 1);
  // OK with nothing changed is a step too.
  listener.noteSheet = [](CMusicDataObject&, CMusicDataObject*, uint32_t) { return true; };
  Command(cmd::kNoteProperties);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), steps + 2);
  editor->Undo();
  editor->Undo();
  EXPECT_EQ(Finger().GetObjectAt(1)->m_nSemitone, semitone::kNone);

  // On the end position there is no object: a message, no dialog.
  std::vector<std::string> messages;
  partiva::ScopedMessageHandler scope([&](const std::string& t) { messages.push_back(t); });
  editor->CursorRight();
  bool opened = false;
  listener.noteSheet = [&](CMusicDataObject&, CMusicDataObject*, uint32_t) { return opened = true; };
  Command(cmd::kNoteProperties);
  EXPECT_FALSE(opened);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(listener.dialogsClosed, 4);
}

TEST_F(ScoreEditorTest, ScoreAndMemberDialogs) {
  // The member dialog that changes nothing still leaves one step, so undo
  // leads back to the state before it.
  Command(cmd::kMemberCommands[2]);
  int shownMember = -1;
  listener.memberDialog = [&](COrviDTMDoc&, int m) { shownMember = m; };
  const size_t steps = doc->GetHistory().GetStepCount();
  Command(cmd::kMemberProperties);
  EXPECT_EQ(shownMember, 2);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), steps + 1);
  EXPECT_TRUE(doc->CanUndo());

  // A dialog that records its own step adds no empty one.
  listener.memberDialog = [](COrviDTMDoc& d, int m) {
    CScoreStep step(d, EditLevel::kMemberAttrs, m);
    d.GetMember(m)->SetAttrValue(attr::member::kVolume, 77);
  };
  Command(cmd::kMemberProperties);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), steps + 2);
  EXPECT_TRUE(listener.Last().bAttributes);

  listener.scoreSheet = [](COrviDTMDoc&) { return true; };
  Command(cmd::kScoreProperties);
  EXPECT_TRUE(listener.Last().bRedraw);
  EXPECT_EQ(listener.dialogsClosed, 3);
}

}  // namespace
