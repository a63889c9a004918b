// The editing handlers under the names the rest of the program knows them
// by: each runs the editor's command.
#include "view/OrviDTMView.h"

// Nothing here redraws or moves the caret: the editor reports what a command changed to
// OnEditorChange, which brings scroll range, picture and caret up to date.
void COrviDTMView::OnMakeChord() { m_Editor.MakeChord(); }
void COrviDTMView::OnNextChordNote() { m_Editor.NextChordNote(); }
void COrviDTMView::OnPreviousChordNote() { m_Editor.PreviousChordNote(); }
void COrviDTMView::OnDeleteChordNote() { m_Editor.DeleteChordNote(); }
void COrviDTMView::OnAccidental(uint8_t nCode) { m_Editor.SetAccidental(nCode); }
void COrviDTMView::OnToggleTie() { m_Editor.ToggleTie(); }
void COrviDTMView::OnToggleDot() { m_Editor.ToggleDot(); }

// The editor holds a pointer to the one copy buffer in Services, so notes copied in one score can
// be pasted into another.
void COrviDTMView::OnEditCopy() { m_Editor.Copy(); }
void COrviDTMView::OnEditCut() { m_Editor.Cut(); }
void COrviDTMView::OnEditPaste() { m_Editor.Paste(); }
void COrviDTMView::OnEditClear() { m_Editor.Clear(); }

void COrviDTMView::OnEditUndo() { m_Editor.Undo(); }
void COrviDTMView::OnEditRedo() { m_Editor.Redo(); }
CEditCursor COrviDTMView::GetEditCursor() const { return m_Editor.GetEditCursor(); }
void COrviDTMView::RestoreEditCursor(const CEditCursor& cursor) { m_Editor.RestoreEditCursor(cursor); }

// The editor calls back into the view's RunNoteProperties to show the sheet.
void COrviDTMView::OnEditNoteproperty() { m_Editor.EditNoteProperties(); }
