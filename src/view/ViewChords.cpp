// Chords at the cursor (make, walk and extend, delete a chord note) and the
// note marks (accidentals, tie, dot), with their enabling rules.
#include "CommandIds.h"
#include "model/OrviDTMDoc.h"
#include "view/EditRules.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

struct AccidentalCommand {
  unsigned command;
  uint8_t code;
};
// Drives the loop in MapChordCommands: each pair becomes one command whose handler and check mark
// share the code.
constexpr AccidentalCommand kAccidentals[] = {
    {cmd::kSemitoneNone, semitone::kNone}, {cmd::kSharp, semitone::kSharp},
    {cmd::kFlat, semitone::kFlat},         {cmd::kNatural, semitone::kNatural},
    {cmd::kDoubleSharp, semitone::kDoubleSharp}, {cmd::kDoubleFlat, semitone::kDoubleFlat},
};

}  // namespace

// The enabling rules read the cursor fields each time they run, so they follow the cursor without
// being mapped again.
void COrviDTMView::MapChordCommands() {
  // Most of these act on the list entry at the cursor and need it to be a note.
  auto objectKind = [this]() -> int {
    const CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
    // Answers -1 with no finger, no object or an index below 1, so the callers need no null check
    // of their own.
    return o && m_nCursorIndex >= 1 ? o->m_nKind : -1;
  };
  auto noteAtCursor = [objectKind](unsigned, partiva::CommandState& s) { s.enabled = objectKind() == kind::kNote; };

  MapCommand(cmd::kChordMake, [this](unsigned) { OnMakeChord(); }, noteAtCursor);
  MapCommand(cmd::kChordNext, [this](unsigned) { OnNextChordNote(); }, noteAtCursor);
  MapCommand(cmd::kChordPrev, [this](unsigned) { OnPreviousChordNote(); }, noteAtCursor);
  MapCommand(cmd::kChordDelete, [this](unsigned) { OnDeleteChordNote(); });
  for (const AccidentalCommand& a : kAccidentals) {
    const uint8_t code = a.code;
    MapCommand(
        a.command, [this, code](unsigned) { OnAccidental(code); },
        [this, code](unsigned, partiva::CommandState& s) {
          // Unlike tie and dot, an accidental belongs to the single note picked by the tuplet and
          // chord indexes, so the rule asks GetCurrentNote instead of objectKind.
          const CMusicDataObject* n = GetCurrentNote();
          s.enabled = n != nullptr;
          s.checked = n && n->m_nSemitone == code;
        });
  }
  MapCommand(cmd::kTie, [this](unsigned) { OnToggleTie(); },
             [this, objectKind](unsigned, partiva::CommandState& s) {
               s.enabled = objectKind() == kind::kNote;
               // Read only while enabled, which also guarantees a finger and an object here.
               // Moving from a tied note to a rest leaves the item greyed but still checked.
               if (s.enabled) m_bTieMark = m_pFinger->GetObjectAt(m_nCursorIndex)->m_bTie != 0;
               s.checked = m_bTieMark;
               s.checkable = true;
             });
  MapCommand(cmd::kDot, [this](unsigned) { OnToggleDot(); },
             [this, objectKind](unsigned, partiva::CommandState& s) {
               const int k = objectKind();
               s.enabled = k == kind::kNote || k == kind::kRest;
               if (s.enabled) m_bDotMark = m_pFinger->GetObjectAt(m_nCursorIndex)->m_bDot != 0;
               s.checked = m_bDotMark;
               // Both marks show as check items from the start, whichever
               // was set first.
               s.checkable = true;
             });
}

void COrviDTMView::OnMakeChord() {
  if (!m_pFinger) return;
  // Opened before the edit so that it holds the entry's earlier state; it closes when the method
  // returns, on the early return too.
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  const int k = edit::MakeChord(*m_pFinger, m_nCursorIndex);
  // A negative result leaves the chord index and the picture as they were.
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  RedrawScore();
}

void COrviDTMView::OnNextChordNote() {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  bool added = false;
  // Takes the tuplet index as well, so the walk can work on a note inside a tuplet. The chord
  // index it returns replaces the current one.
  const int k = edit::NextChordNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, added);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  // Needed even when no note was added, since the mark on the current chord note is part of the
  // back buffer.
  RedrawScore();
  // Passing -1 keeps the index unchanged, so the chord index just stored is not reset to 0 as it
  // would be by a real move.
  SetCursorIndex(-1);
}

void COrviDTMView::OnPreviousChordNote() {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  bool added = false;
  const int k = edit::PreviousChordNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, added);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  RedrawScore();
  SetCursorIndex(-1);
}

void COrviDTMView::OnDeleteChordNote() {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  // Gets no tuplet index, unlike the two walking commands.
  const int k = edit::DeleteChordNote(*m_pFinger, m_nCursorIndex, m_nChordIndex);
  if (k < 0) return;
  m_nChordIndex = static_cast<uint8_t>(k);
  RedrawScore();
  // The cursor keeps its position; the caret and status line follow what
  // is there now.
  SetCursorIndex(-1);
}

void COrviDTMView::OnAccidental(uint8_t nCode) {
  CMusicDataObject* n = GetCurrentNote();
  if (!n) return;
  // The step covers the whole list entry at the cursor, even when the note changed is one inside
  // its chord or tuplet.
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  // Choosing the accidental already set removes it: sharp on a sharp note gives none, while flat
  // on a sharp note gives flat.
  n->m_nSemitone = (nCode == semitone::kNone || n->m_nSemitone == nCode) ? semitone::kNone : nCode;
  RedrawScore();
}

void COrviDTMView::OnToggleTie() {
  CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  if (!o || m_nCursorIndex < 1 || o->m_nKind != kind::kNote) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  // Set on the list entry itself, so the chord index plays no part.
  o->m_bTie = o->m_bTie ? 0 : 1;
  RedrawScore();
}

void COrviDTMView::OnToggleDot() {
  CMusicDataObject* o = m_pFinger ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  // Rests pass as well as notes, matching the enabling rule of the dot command.
  if (!o || m_nCursorIndex < 1 || (o->m_nKind != kind::kNote && o->m_nKind != kind::kRest)) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  o->m_bDot = o->m_bDot ? 0 : 1;
  RedrawScore();
}
