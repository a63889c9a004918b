#pragma once
// The editing rules of the score view that depend on the score alone: what
// the cursor designates, the pitch a typed note takes, where Home and End
// land, how Up and Down move a note within its chord, how a clicked note
// joins a chord, and the status-line description. The view adds the caret,
// scrolling, redrawing and error reporting around them.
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

// "メンバー %c フィンガー %d  %s" for the cursor (UTF-8).
std::string StatusText(char cMember, int nFinger, const COrviFinger& finger, int nCursor, uint8_t nRenfu,
                       uint8_t nChord);

}  // namespace edit
