#include "view/ObjectSnapshot.h"

namespace edit {
namespace {

bool SameAttributes(const CAttributeList& a, const CAttributeList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (size_t i = 0; i < a.GetCount(); ++i) {
    const CMusicAttribute* x = a.GetAt(i);
    const CMusicAttribute* y = b.GetAt(i);
    if (x->m_nID != y->m_nID) return false;
    if (x->IsString()) {
      if (x->GetText() != y->GetText()) return false;
    } else if (x->m_dwValue1 != y->m_dwValue1 || x->m_dwValue2 != y->m_dwValue2 || x->m_dwValue3 != y->m_dwValue3) {
      return false;
    }
  }
  return true;
}

bool SameChain(const CMusicDataObject* a, const CMusicDataObject* b) {
  if (!a || !b) return a == b;
  return SameObject(*a, *b);
}

}  // namespace

bool SameObject(const CMusicDataObject& a, const CMusicDataObject& b) {
  return a.m_nKind == b.m_nKind && a.m_nScale == b.m_nScale && a.m_nLength == b.m_nLength &&
         a.m_nSemitone == b.m_nSemitone && a.m_bDot == b.m_bDot && a.m_bTie == b.m_bTie &&
         SameAttributes(a.m_AttrList, b.m_AttrList) && SameChain(a.m_pChord, b.m_pChord) &&
         SameChain(a.m_pRenfu, b.m_pRenfu);
}

ObjectSnapshot::ObjectSnapshot(const COrviFinger& finger, int32_t nIndex) : m_nIndex(nIndex) {
  if (nIndex < 1) return;
  if (const CMusicDataObject* o = finger.GetObjectAt(nIndex)) m_pCopy.reset(o->Clone());
}

bool ObjectSnapshot::Changed(const COrviFinger& finger) const {
  if (!m_pCopy) return false;
  const CMusicDataObject* now = finger.GetObjectAt(m_nIndex);
  return !now || !SameObject(*now, *m_pCopy);
}

bool ObjectSnapshot::Restore(COrviFinger& finger) const {
  if (!Changed(finger) || !finger.GetObjectAt(m_nIndex)) return false;
  finger.ReplaceObject(m_nIndex, std::unique_ptr<CMusicDataObject>(m_pCopy->Clone()));
  return true;
}

}  // namespace edit
