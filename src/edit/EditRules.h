#pragma once
// The editing rules that depend on the score alone: what the cursor
// designates, the pitch a typed note takes, where Home and End land, how Up
// and Down move a note within its chord, how a clicked note joins a chord,
// and the status-line description. The score editor (ScoreEditor.h) adds the
// cursor, the history steps and error reporting around them.
#include <cstdint>
#include <string>

#include "model/OrviFinger.h"

namespace edit {

// The note the editing commands act on: the object at `nCursor`, along its
// tuplet chain by `nRenfu` and then its chord chain by `nChord`. Only notes
// and tuplet notes have one.
CMusicDataObject* GetCurrentNote(const COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord);

// Staff step for a note typed at `nCursor`, from the entry before it.
uint8_t InferStaffStep(const COrviFinger& finger, int nCursor);

// Staff step for a note entered at `nIndex` after the cursor's object: that
// of the nearest note before it (a chord's top note, a tuplet group's last
// note), over rests and bars; 30 when there is none.
uint8_t PreviousNoteStep(const COrviFinger& finger, int nIndex);

// The staff step of letter `nLetter` (0 C .. 6 B) nearest to `nStep` in
// clef `nClef` (at most three steps away); steps stay within 0..255.
uint8_t NearestLetterStep(uint8_t nStep, int nLetter, uint32_t nClef);

// Cursor positions the Home and End commands go to.
int HomeTarget(const COrviFinger& finger, int nCursor);
int EndTarget(const COrviFinger& finger, int nCursor);

// Up and Down on the note at the cursor.
enum class PitchResult {
  kMoved,             // the step changed
  kBlocked,           // a chord neighbour holds the next step: nothing moved
  kNoNote,            // end position, bar or rest: user error
  kMissingRenfu,      // internal error: tuplet note missing
  kMissingChordNote,  // internal error: chord note missing
  kBadChordIndex,     // internal error: chord index out of step
};
PitchResult StepPitch(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool bUp);

// Adds a chord note at staff step `nStep` to the note `pTop` standing at list
// position `nIndex`, keeping the chain in descending steps. Returns the new
// note's chord index, or -1 when the chord already holds that step (nothing
// changes then).
int AddChordNote(COrviFinger& finger, int nIndex, uint8_t nStep);

// ---- chords at the cursor. Steps wrap in 8 bits, a third is two steps.

// Appends a note a third below the lowest note of the chord of the note at
// `nCursor` (length of that lowest note, no dot); returns the new note's
// chord index, or -1 when there is no note at the cursor.
int MakeChord(COrviFinger& finger, int nCursor);
// Shift+Down: from chord note `nChord` of the note (or tuplet note `nRenfu`)
// at the cursor one note down; past the lowest, a note a third below is
// added (`bAdded`). Returns the new chord index, -1 without a note.
int NextChordNote(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool& bAdded);
// Shift+Up: one note up; on the top note, a note a third above becomes the
// chord's new top (the list entry). Returns the new chord index, -1
// without a note.
int PreviousChordNote(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool& bAdded);
// Shift+Delete: removes chord note `nChord` of the object at the cursor; the
// top note's successor takes its place in the list; an object without a
// chord is deleted whole. Returns the new chord index, -1 when nothing was
// there to delete.
int DeleteChordNote(COrviFinger& finger, int nCursor, uint8_t nChord);

// "メンバー %c フィンガー %d  %s" for the cursor (UTF-8).
std::string StatusText(char cMember, int nFinger, const COrviFinger& finger, int nCursor, uint8_t nRenfu,
                       uint8_t nChord);

}  // namespace edit
