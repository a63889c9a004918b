// Selecting a range of the current finger by dragging with the selection
// tool; the range commands on it are the editor's.
#include "model/OrviDTMDoc.h"
#include "view/OrviDTMView.h"

void COrviDTMView::OnSelectionDrag(const QPoint& windowPoint) {
  if (!m_pDocument) return;
  const ScorePosition pos = HitTest(ToDocument(windowPoint));
  m_Editor.DragSelection(pos.index);
}

void COrviDTMView::OnLButtonUp() { m_Editor.EndSelectionDrag(); }
