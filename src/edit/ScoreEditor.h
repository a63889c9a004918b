#pragma once
// The score editor: the edit cursor of one shown member of a score (member,
// finger, list position, chord note, tuplet note and the selected range) and
// every editing command on it: notes, rests, bars and tuplet groups at the
// cursor, the pitch keys, chords, accidentals, tie and dot, the eraser and
// the clef toggle, Backspace and Delete, the range commands through the
// program's one copy buffer, undo and redo, and the document changes of the
// property dialogs. Every change goes through the document's history steps.
//
// It knows nothing of windows: whoever shows the score (the score view, a
// test) listens for what changed, places the caret, scrolls and redraws, and
// runs the dialogs. Positions under the pointer are found by the shower too;
// the editor takes the finger row and list position they give.
//
// It is a command target for the editing commands and answers their
// enabled and checked states.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/EditHistory.h"
#include "model/ScoreCursor.h"
#include "platform/CommandTarget.h"

class CMusicDataObject;
class COrviDTMDoc;
class COrviFinger;

namespace partiva {

// The program's one copy buffer, shared by every editor of every score. Its
// copies live in the shared arena, so they outlive every score.
using CopyBuffer = std::vector<std::unique_ptr<CMusicDataObject>>;

// The entry settings an editor reads at each command.
struct EditorSettings {
  // A note or rest typed (or played) goes after the cursor's object and the
  // cursor moves onto it; a new note takes the staff step of the note before
  // it. Off: it goes before the cursor's object and the cursor stays.
  bool advanceCursor = false;
  // A measure bar goes in by itself once the objects since the last bar
  // fill the time signature's measure: right after the note or rest that
  // fills it when the cursor advances, otherwise before the next one entered.
  bool autoBars = false;
};

// A note that an editing command entered or changed the pitch of, to be
// heard: the member's instrument (program 0-127, bank) as the performance
// starts it, the finger's dynamics as velocity, the sounding MIDI key.
struct SoundedNote {
  uint8_t member = 0;
  uint8_t finger = 0;
  uint8_t key = 60;
  uint8_t velocity = 100;
  uint8_t program = 0;
  uint8_t bank = 0;
};

// What an editor needs from the program around it.
struct EditorServices {
  // Tells the user something and waits for OK (internal errors), UTF-8;
  // without one, partiva::ShowMessage.
  std::function<void(const std::string&)> showMessage;
  // The refused-edit notice (with the error beep), UTF-8.
  std::function<void(const std::string&)> showStatusError;
  // The description of what the cursor is on, UTF-8.
  std::function<void(const std::string&)> setCursorText;
  // The shared copy buffer; an editor uses one of its own when none is set.
  CopyBuffer* copyBuffer = nullptr;
  // The entry settings; the defaults when none are set.
  const EditorSettings* settings = nullptr;
};

// What one command changed, told once when it ends. Flags say what the
// shower has to bring up to date, in this order: the shown member, the
// scroll range, the scroll position, the selection and caret marks, the
// picture, the caret.
struct EditorChange {
  // The score: the fingers of member `nMember` whose objects changed (bit
  // f for finger f), from list position `nFromIndex` on (the lowest of all
  // changes; 1 when a whole finger may differ).
  int nMember = -1;
  uint16_t nFingers = 0;
  int32_t nFromIndex = 0;
  // An attribute list changed (the score's, a member's or a finger's).
  bool bAttributes = false;
  // The picture shows something else: the score changed, or the cursor
  // moved to or from a chord (its chord-note mark is drawn in the picture).
  bool bRedraw = false;
  // The cursor was placed (moved or not): the caret and the status line
  // follow it. `bCursorMoved` when its member, finger or position changed.
  bool bCursorPlaced = false;
  bool bCursorMoved = false;
  // Another member is shown; `bScrollToStart` when its picture starts at
  // the score's beginning.
  bool bMemberShown = false;
  bool bScrollToStart = false;
  // Finger lengths may have changed: the scroll range follows.
  bool bLengths = false;
  // The cursor's finger row into the window, then the cursor sideways.
  bool bRevealRow = false;
  bool bRevealCursor = false;
  // The selected range changed; when it was cleared, the caret shows again,
  // while a range is dragged it hides.
  bool bSelection = false;
  bool bSelectionCleared = false;
  bool bSelectionDragged = false;

  bool Any() const {
    return nFingers || bAttributes || bRedraw || bCursorPlaced || bMemberShown || bLengths || bRevealRow ||
           bRevealCursor || bSelection;
  }
};

class EditorListener {
 public:
  virtual ~EditorListener() = default;
  virtual void OnEditorChange(const EditorChange& change) = 0;
  // Whether a note or rest that a command enters now is dotted (the score
  // view: Ctrl is held down).
  virtual bool IsDottedEntry() { return false; }
  // The property dialogs. The score sheet and the member dialog write into
  // the document themselves (the editor records the member dialog's visit);
  // the note sheet writes into `object` (and `pChord`) while it is open, and
  // answers whether it ended with OK.
  virtual bool RunScoreProperties(COrviDTMDoc& /*doc*/) { return false; }
  virtual void RunMemberProperties(COrviDTMDoc& /*doc*/, int /*nMember*/) {}
  virtual bool RunNoteProperties(CMusicDataObject& /*object*/, CMusicDataObject* /*pChord*/, uint32_t /*dwClef*/) {
    return false;
  }
  // After any of the dialogs closed (typing goes on in the score).
  virtual void AfterDialog() {}
  // A note was entered or its pitch changed (told at once, before the
  // command's change is told).
  virtual void OnNoteSounded(const SoundedNote& /*note*/) {}
};

class ScoreEditor : public CommandTarget, public CScoreCursorState {
 public:
  ScoreEditor(COrviDTMDoc* pDoc, EditorServices services = {});
  ~ScoreEditor() override;
  ScoreEditor(const ScoreEditor&) = delete;
  ScoreEditor& operator=(const ScoreEditor&) = delete;

  COrviDTMDoc* GetDocument() const { return m_pDocument; }
  void SetListener(EditorListener* pListener) { m_pListener = pListener; }
  void SetServices(EditorServices services) { m_Services = std::move(services); }
  const EditorServices& GetServices() const { return m_Services; }
  CopyBuffer& GetCopyBuffer() { return m_Services.copyBuffer ? *m_Services.copyBuffer : m_OwnCopyBuffer; }

  // The cursor of a freshly shown score: member A, finger 0, position 1,
  // nothing selected. Nothing is told.
  void Start();

  // ---- the cursor
  // Moves the cursor to `nIndex` (1..count; -1 keeps it and only places it
  // again). Moving clears the chord and tuplet notes. False, after an
  // internal-error message, outside the finger.
  bool SetCursorIndex(int nIndex);
  // The note the editing commands act on, or none.
  CMusicDataObject* GetCurrentNote() const;
  void UpdateStatusText();
  // Makes finger `nFinger` (0..9) current with the cursor at position 1;
  // tells nothing.
  void SwitchFinger(int nFinger);
  // The cursor to list position `nIndex` of finger row `nRow` (as found
  // under a point; -1 or another number outside 0..9: no row there).
  void PlaceCursor(int nRow, int nIndex);
  // Left and Right: along a tuplet group's notes, then over the objects.
  void CursorLeft();
  void CursorRight();
  void CursorHome();
  void CursorEnd();
  // Shows member `nMember` (0..15) with finger 0 current.
  void ChangeMember(int nMember);

  // ---- editing at the cursor
  void StepPitch(bool bUp);
  void Backspace();
  void DeleteAtCursor();
  void InsertNoteAtCursor(uint8_t nLength, bool bDotted);
  void InsertRestAtCursor(uint8_t nLength, bool bDotted);
  void InsertBarAtCursor();
  void InsertRenfu(int nCount, uint8_t nLength);
  void MakeChord();
  void NextChordNote();
  void PreviousChordNote();
  void DeleteChordNote();
  // 0 clears the accidental; 1..5 toggle that accidental.
  void SetAccidental(uint8_t nCode);
  void ToggleTie();
  void ToggleDot();
  // Letter name `nLetter` (0 C .. 6 B): the note at the cursor goes to the
  // nearest staff step of that letter (its accidental cleared, so it sounds
  // as the key has it); without a note there, the next note entered takes it.
  void SetLetterPitch(int nLetter);
  int GetPendingLetter() const { return m_nPendingLetter; }

  // ---- MIDI keyboard step entry
  // The length the next played note gets: the last one typed or chosen.
  void SetEntryLength(uint8_t nLength, bool bDotted);
  uint8_t GetEntryLength() const { return m_nEntryLength; }
  bool GetEntryDotted() const { return m_bEntryDot; }
  // The keys of one chord (MIDI key numbers) entered as a note or chord of
  // the entry length where a typed note would go, spelled in the member's
  // key (MidiSpelling.h). False, with a status-line error, when a key lies
  // beyond the staff: nothing is entered then.
  bool InsertMidiChord(const std::vector<uint8_t>& keys);

  // ---- the mouse tools, at what lies under the pointer
  // Switches the clef of finger `nRow` between treble and bass and makes
  // that finger current.
  void ToggleClef(int nRow);
  // The eraser on list position `nIndex` of finger `nRow` (nIndex <= 0:
  // nothing there; the cursor is only placed again).
  void EraseAt(int nRow, int nIndex);
  // A note or rest tool at a hit: finger row, list position, staff step and
  // the remainder of the hit (see HitTestPosition: <= 10 on a note head's
  // column adds a chord note, < 0 before a bar line inserts a bar first).
  void InsertAtHit(int nRow, int nIndex, int nStep, int nRemainder, uint8_t nLength, bool bDotted, bool bNote);

  // ---- the selected range: objects m_SelectPos_Start .. m_SelectPos_End - 1
  bool HasSelection() const { return m_SelectPos_Start != 0 || m_SelectPos_End != 0; }
  // The selection tool dragged from the cursor to list position `nIndex`.
  void DragSelection(int nIndex);
  // The drag ended: the range is put in order, or cleared when empty.
  void EndSelectionDrag();
  void ClearSelection();
  void Copy();
  void Cut();
  void Paste();
  // Delete on the range, or on the object at the cursor without one.
  void Clear();

  // ---- undo and redo: the score goes back (or forward) to the state of a
  // step, and the cursor and shown member to where they were then.
  void Undo();
  void Redo();
  CEditCursor GetEditCursor() const;
  // Shows the cursor's member and finger and puts the cursor there (its
  // index kept within the finger).
  void RestoreEditCursor(const CEditCursor& cursor);

  // ---- the property dialogs (run by the listener)
  void EditScoreProperties();
  void EditMemberProperties();
  // The note/rest property sheet on the object at the cursor (Enter).
  void EditNoteProperties();

  // The cursor beyond CScoreCursorState (m_nCursorIndex, m_nChordIndex,
  // m_nFinger): tuplet note, shown member, current finger, selected range.
  uint8_t m_nRenfuIndex = 0;
  uint8_t m_nMember = 0;
  COrviFinger* m_pFinger = nullptr;
  int32_t m_SelectPos_Start = 0;
  int32_t m_SelectPos_End = 0;

 private:
  // Collects what a command changes and tells it when the outermost command
  // ends.
  class Batch {
   public:
    explicit Batch(ScoreEditor& editor) : m_Editor(editor) {
      if (m_Editor.m_nBatchDepth++ == 0) m_Editor.m_BatchStart = m_Editor.GetEditCursor();
    }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ScoreEditor& m_Editor;
  };

  void MapCommands();
  void MapEntryCommands();
  void MapChordCommands();
  void MapSelectionCommands();
  void MapHistoryCommands();
  void MapDialogCommands();
  // A history step on objects nFirst .. nFirst + nCount - 1 of the current
  // finger: it records the change made while it lives (see COrviDTMDoc).
  CScoreStep ObjectStep(int32_t nFirst, int32_t nCount);
  // After the object at the cursor was replaced (typed, inserted, erased):
  // the cursor is on its top note, and on its first tuplet note.
  void ResetChordAndRenfuIndex();
  // Marks objects of finger `nFinger` of the shown member from `nFrom` on as
  // changed, and the picture for a redraw.
  void Changed(int nFinger, int32_t nFrom);
  void Redraw() { m_Pending.bRedraw = true; }
  void ShowStatusError(const std::string& text);
  void ShowMessage(const std::string& text);
  void SelectionCleared();
  bool DottedEntry() const { return m_pListener && m_pListener->IsDottedEntry(); }
  const EditorSettings& Settings() const;
  // Enters an object made by `make(index)` where typed objects go (see
  // EditorSettings), with the bars AutoBars adds, as one history step;
  // returns its list position, where the cursor now is.
  int EnterObject(const std::function<void(int32_t)>& make);
  // Where a typed object goes, and whether a bar goes in there first.
  int32_t EntryIndex() const;
  bool BarNeededBefore(int32_t nIndex) const;
  // Ticks of the objects of the measure before list position nIndex, and of
  // one measure of the score's time signature.
  uint64_t MeasureTicksBefore(int32_t nIndex) const;
  uint64_t MeasureTicks() const;
  // Tells the listener how note nChord of (tuplet note nTuplet of) the
  // object at nIndex sounds.
  void SoundNote(int32_t nIndex, uint16_t nTuplet, uint8_t nChord);
  void SoundCurrentNote() { SoundNote(m_nCursorIndex, m_nRenfuIndex, m_nChordIndex); }
  // The staff step a new note at nIndex takes.
  uint8_t NewNoteStep(int32_t nIndex);

  COrviDTMDoc* m_pDocument;
  EditorServices m_Services;
  CopyBuffer m_OwnCopyBuffer;
  EditorListener* m_pListener = nullptr;
  EditorChange m_Pending;
  int m_nBatchDepth = 0;
  CEditCursor m_BatchStart;  // where the cursor was when the outermost command began
  // The tie and dot marks keep their last state while their commands are
  // disabled.
  bool m_bTieMark = false;
  bool m_bDotMark = false;
  int m_nPendingLetter = -1;  // letter for the next note entered, -1 none
  uint8_t m_nEntryLength = 3;
  bool m_bEntryDot = false;
};

}  // namespace partiva
