// The score editor's command map: note, rest, bar and tuplet entry, Home and
// End, the members, chords and note marks, the range commands, undo and
// redo, and the property dialogs, with their enabling rules.
#include "CommandIds.h"
#include "edit/ScoreEditor.h"
#include "model/OrviDTMDoc.h"

namespace partiva {

namespace {

// Insert commands and the length code each enters.
struct LengthCommand {
  unsigned command;
  uint8_t length;
};
// The length code goes up by one each time the note value halves: 1 is a whole note, 3 a quarter,
// 6 a thirty-second. Rests use the same codes.
constexpr LengthCommand kNoteCommands[] = {{cmd::kInsertNote1, 1},  {cmd::kInsertNote2, 2},
                                           {cmd::kInsertNote4, 3},  {cmd::kInsertNote8, 4},
                                           {cmd::kInsertNote16, 5}, {cmd::kInsertNote32, 6}};
constexpr LengthCommand kRestCommands[] = {{cmd::kInsertRest1, 1},  {cmd::kInsertRest2, 2},
                                           {cmd::kInsertRest4, 3},  {cmd::kInsertRest8, 4},
                                           {cmd::kInsertRest16, 5}, {cmd::kInsertRest32, 6}};
// One entry per tuplet command: count is the number of notes in the group and length the code
// given to each of them, so {3, 4} makes a group of three eighths.
struct RenfuCommand {
  unsigned command;
  int count;
  uint8_t length;
};
constexpr RenfuCommand kRenfuCommands[] = {
    {cmd::kInsertTriplet2, 3, 2},    {cmd::kInsertTriplet4, 3, 3},    {cmd::kInsertTriplet8, 3, 4},
    {cmd::kInsertQuintuplet2, 5, 2}, {cmd::kInsertQuintuplet4, 5, 3}, {cmd::kInsertQuintuplet8, 5, 4},
};

// The code serves twice: it is what the command passes to SetAccidental and what the menu compares
// with the current note to set its check mark.
struct AccidentalCommand {
  unsigned command;
  uint8_t code;
};
constexpr AccidentalCommand kAccidentals[] = {
    {cmd::kSemitoneNone, semitone::kNone}, {cmd::kSharp, semitone::kSharp},
    {cmd::kFlat, semitone::kFlat},         {cmd::kNatural, semitone::kNatural},
    {cmd::kDoubleSharp, semitone::kDoubleSharp}, {cmd::kDoubleFlat, semitone::kDoubleFlat},
};

}  // namespace

// Runs from the constructor. The handlers capture this, so they are usable only as long as the
// editor lives.
void ScoreEditor::MapCommands() {
  MapEntryCommands();
  MapChordCommands();
  MapSelectionCommands();
  MapDialogCommands();
  MapHistoryCommands();
}

void ScoreEditor::MapEntryCommands() {
  // Ctrl+digit and a menu item chosen with Ctrl held enter a dotted note.
  for (const LengthCommand& c : kNoteCommands) {
    // The number is copied into the handler, while DottedEntry() runs when the command is carried
    // out, so the dot follows the state at that moment and not at mapping.
    const uint8_t length = c.length;
    MapCommand(c.command, [this, length](unsigned) { InsertNoteAtCursor(length, DottedEntry()); });
  }
  for (const LengthCommand& c : kRestCommands) {
    const uint8_t length = c.length;
    MapCommand(c.command, [this, length](unsigned) { InsertRestAtCursor(length, DottedEntry()); });
  }
  MapCommand(cmd::kInsertBar, [this](unsigned) { InsertBarAtCursor(); });
  for (const RenfuCommand& c : kRenfuCommands) {
    const int count = c.count;
    const uint8_t length = c.length;
    MapCommand(c.command, [this, count, length](unsigned) { InsertRenfu(count, length); });
  }
  MapCommand(cmd::kCursorHome, [this](unsigned) { CursorHome(); });
  MapCommand(cmd::kCursorEnd, [this](unsigned) { CursorEnd(); });
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    // Member commands behave as a radio group: the check is worked out afresh from m_nMember at
    // each query, so it also follows a member switch made by undo or redo.
    MapCommand(
        cmd::kMemberCommands[m], [this, m](unsigned) { ChangeMember(m); },
        [this, m](unsigned, CommandState& s) {
          s.checked = m_nMember == m;
          s.radio = true;
        });
  }
}

void ScoreEditor::MapChordCommands() {
  // Most of these act on the list entry at the cursor and need it to be a note.
  auto objectKind = [this]() -> int {
    // Gives the kind of the list entry at the cursor, or -1 when there is no finger, no object or
    // an index below 1, where the sentinel lies. A tuplet answers kRenfu as a whole, so commands
    // that want kNote are disabled on it.
    const CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
    return o && m_nCursorIndex >= 1 ? o->m_nKind : -1;
  };
  auto noteAtCursor = [objectKind](unsigned, CommandState& s) { s.enabled = objectKind() == kind::kNote; };

  MapCommand(cmd::kChordMake, [this](unsigned) { MakeChord(); }, noteAtCursor);
  MapCommand(cmd::kChordNext, [this](unsigned) { NextChordNote(); }, noteAtCursor);
  MapCommand(cmd::kChordPrev, [this](unsigned) { PreviousChordNote(); }, noteAtCursor);
  // No enabling rule here; DeleteChordNote itself leaves when the edit rule returns a negative
  // index.
  MapCommand(cmd::kChordDelete, [this](unsigned) { DeleteChordNote(); });
  for (const AccidentalCommand& a : kAccidentals) {
    const uint8_t code = a.code;
    MapCommand(
        a.command, [this, code](unsigned) { SetAccidental(code); },
        [this, code](unsigned, CommandState& s) {
          // Unlike the chord commands, this asks for the single note that the tuplet and chord
          // indexes select. The kSemitoneNone item is checked while that note has no mark.
          const CMusicDataObject* n = GetCurrentNote();
          s.enabled = n != nullptr;
          s.checked = n && n->m_nSemitone == code;
        });
  }
  // The letter is the distance from kLetterC, so the ids must be consecutive from C to B: C gives
  // 0, B gives 6. The commands stay enabled without a note at the cursor, because SetLetterPitch
  // then keeps the letter for the next note entered.
  for (unsigned id = cmd::kLetterC; id <= cmd::kLetterB; ++id) {
    const int letter = static_cast<int>(id - cmd::kLetterC);
    MapCommand(id, [this, letter](unsigned) { SetLetterPitch(letter); },
               [this](unsigned, CommandState& s) { s.enabled = m_pFinger != nullptr; });
  }
  MapCommand(cmd::kTie, [this](unsigned) { ToggleTie(); },
             [this, objectKind](unsigned, CommandState& s) {
               s.enabled = objectKind() == kind::kNote;
               // The stored mark is refreshed only over a note; elsewhere the item is disabled and
               // goes on showing the last value.
               if (s.enabled) m_bTieMark = m_pFinger->GetObjectAt(m_nCursorIndex)->m_bTie != 0;
               s.checked = m_bTieMark;
               s.checkable = true;
             });
  MapCommand(cmd::kDot, [this](unsigned) { ToggleDot(); },
             [this, objectKind](unsigned, CommandState& s) {
               const int k = objectKind();
               s.enabled = k == kind::kNote || k == kind::kRest;
               if (s.enabled) m_bDotMark = m_pFinger->GetObjectAt(m_nCursorIndex)->m_bDot != 0;
               s.checked = m_bDotMark;
               // Both marks show as check items from the start, whichever
               // was set first.
               s.checkable = true;
             });
}

void ScoreEditor::MapSelectionCommands() {
  auto haveSelection = [this](unsigned, CommandState& s) { s.enabled = HasSelection(); };
  MapCommand(cmd::kEditCopy, [this](unsigned) { Copy(); }, haveSelection);
  MapCommand(cmd::kEditCut, [this](unsigned) { Cut(); }, haveSelection);
  MapCommand(cmd::kEditPaste, [this](unsigned) { Paste(); });
  // Has no rule, since without a selection Clear deletes the object at the cursor.
  MapCommand(cmd::kEditClear, [this](unsigned) { Clear(); });
}

void ScoreEditor::MapHistoryCommands() {
  MapCommand(cmd::kEditUndo, [this](unsigned) { Undo(); },
             [this](unsigned, CommandState& s) { s.enabled = m_pDocument && m_pDocument->CanUndo(); });
  MapCommand(cmd::kEditRedo, [this](unsigned) { Redo(); },
             [this](unsigned, CommandState& s) { s.enabled = m_pDocument && m_pDocument->CanRedo(); });
}

void ScoreEditor::MapDialogCommands() {
  // Typing goes on in the score after each dialog.
  auto after = [this] {
    if (m_pListener) m_pListener->AfterDialog();
  };
  MapCommand(cmd::kScoreProperties, [this, after](unsigned) {
    if (!m_pDocument) return;
    EditScoreProperties();
    after();
  });
  MapCommand(cmd::kMemberProperties, [this, after](unsigned) {
    if (!m_pDocument) return;
    EditMemberProperties();
    after();
  });
  MapCommand(
      cmd::kNoteProperties,
      [this, after](unsigned) {
        EditNoteProperties();
        after();
      },
      [this](unsigned, CommandState& s) { s.enabled = m_pFinger != nullptr; });
}

}  // namespace partiva
