/*
 * Clones one finger entry, compares the live entry with the clone, and on request puts back a
 * further clone, so one snapshot can restore repeatedly.
 */
#include "view/ObjectSnapshot.h"

namespace edit {

bool SameObject(const CMusicDataObject& a, const CMusicDataObject& b) { return a.SameAs(b); }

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
  // Changed is also true when the entry is gone; the second test then prevents a replacement.
  if (!Changed(finger) || !finger.GetObjectAt(m_nIndex)) return false;
  finger.ReplaceObject(m_nIndex, std::unique_ptr<CMusicDataObject>(m_pCopy->Clone()));
  return true;
}

}  // namespace edit
