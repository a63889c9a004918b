// The score view's property dialogs: the score property sheet (F5) and the
// member and finger property dialog (F6).
#include "dialogs/MemberPropertyDlg.h"
#include "dialogs/MusicPropertySheet.h"
#include "model/OrviDTMDoc.h"
#include "platform/qt/DialogRunner.h"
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
}
