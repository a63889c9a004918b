// The property dialogs the score view runs for its editor: the score
// property sheet (F5), the member and finger property dialog (F6) and the
// note/rest property sheet (Enter). The editor records their changes.
#include "dialogs/MemberPropertyDlg.h"
#include "dialogs/MusicPropertySheet.h"
#include "dialogs/NotePropertySheet.h"
#include "model/OrviDTMDoc.h"
#include "platform/qt/DialogRunner.h"
#include "view/OrviDTMView.h"

bool COrviDTMView::RunScoreProperties(COrviDTMDoc& doc) { return RunMusicPropertySheet(doc, this); }

void COrviDTMView::RunMemberProperties(COrviDTMDoc& doc, int nMember) {
  CMemberPropertyDlg dlg(doc.GetMember(nMember), nMember, [this] { RedrawScore(); }, this);
  dlg.SetDocument(&doc);
  partiva::RunModalDialog(dlg);
}

bool COrviDTMView::RunNoteProperties(CMusicDataObject& object, CMusicDataObject* pChord, uint32_t dwClef) {
  return RunNotePropertySheet(object, pChord, dwClef, [this] { RedrawScore(); }, this);
}

void COrviDTMView::OnNoteSounded(const partiva::SoundedNote& note) { m_Services.SoundNote(note); }

// Typing goes on in the score after a dialog closes.
void COrviDTMView::AfterDialog() {
  window()->activateWindow();
  setFocus(Qt::OtherFocusReason);
}
