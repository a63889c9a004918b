// The score view's property dialogs: the score property sheet (F5), the
// member and finger property dialog (F6) and the note/rest property sheet
// (Enter).
#include "dialogs/MemberPropertyDlg.h"
#include "dialogs/MusicPropertySheet.h"
#include "dialogs/NotePropertySheet.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"
#include "StringIds.h"
#include "StringTable.h"
#include "CommandIds.h"
#include "view/OrviDTMView.h"

namespace cmd = partiva::cmd;

namespace {

// Typing goes on in the score after a dialog closes.
void TakeFocusBack(COrviDTMView* view) {
  view->window()->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void COrviDTMView::MapDialogCommands() {
  MapCommand(cmd::kScoreProperties, [this](unsigned) {
    COrviDTMDoc* doc = GetDocument();
    if (!doc) return;
    // The sheet marks the document modified itself when it ends with OK.
    if (RunMusicPropertySheet(*doc, this)) RedrawScore();
    TakeFocusBack(this);
  });
  MapCommand(cmd::kMemberProperties, [this](unsigned) {
    COrviDTMDoc* doc = GetDocument();
    if (!doc) return;
    const uint64_t changes = doc->GetChangeCount();
    CMemberPropertyDlg dlg(doc->GetMember(m_nMember), m_nMember, [this] { RedrawScore(); }, this);
    dlg.SetDocument(doc);
    partiva::RunModalDialog(dlg);
    // The dialog marks the score modified even when nothing changed: that
    // visit is then one (empty) step, so undo still leads back to the
    // saved state.
    if (doc->GetChangeCount() == changes) {
      CScoreStep step(*doc, EditLevel::kMemberAttrs, m_nMember);
      step.KeepUnchanged();
    }
    TakeFocusBack(this);
  });
  MapCommand(
      cmd::kNoteProperties,
      [this](unsigned) {
        OnEditNoteproperty();
        TakeFocusBack(this);
      },
      [this](unsigned, partiva::CommandState& s) { s.enabled = m_pFinger != nullptr; });
}

void COrviDTMView::OnEditNoteproperty() {
  if (!m_pFinger) return;
  CMusicDataObject* o = m_nCursorIndex >= 1 ? m_pFinger->GetObjectAt(m_nCursorIndex) : nullptr;
  if (!o) {
    partiva::ShowMessage(partiva::LoadResourceString(partiva::str::kNoObjectAtCursor));
    return;
  }
  if (o->m_nKind == kind::kRenfu) {
    o = o->GetRenfuObject(m_nRenfuIndex);
    if (!o) {
      partiva::ShowMessage("内部エラー : [ OnEditNoteproperty ] 連符オブジェクトの取得に失敗しました");
      return;
    }
  }
  CMusicDataObject* chord = nullptr;
  if (o->m_nKind == kind::kNote) {
    chord = o->GetChordObject(m_nChordIndex);
    if (!chord) {
      partiva::ShowMessage("内部エラー : [ OnEditNoteproperty ] 和音オブジェクトの取得に失敗しました");
      return;
    }
  }
  // The pages write into the entry while the sheet is open: the step holds
  // the entry as it was when the sheet opened. OK makes it one undo step
  // (changed or not, as OK marks the score modified); キャンセル puts the entry
  // back and records nothing.
  CScoreStep step = ObjectStep(m_nCursorIndex, 1);
  const bool accepted = RunNotePropertySheet(*o, chord, m_pFinger->GetAttrValue(attr::finger::kClef),
                                             [this] { RedrawScore(); }, this);
  if (accepted)
    step.KeepUnchanged();
  else
    step.Cancel();
  RedrawScore();
  SetCursorIndex(-1);
}
