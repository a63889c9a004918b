#pragma once
// The state of one list entry of a finger (an object with its chord and
// tuplet chains and every attribute list along them), taken before an edit
// that may be abandoned, so that it can be compared with the entry later and
// put back.
#include <cstdint>
#include <memory>

#include "model/OrviFinger.h"

namespace edit {

// Whether two objects are equal in every field, chain link and attribute.
bool SameObject(const CMusicDataObject& a, const CMusicDataObject& b);

class ObjectSnapshot {
 public:
  // Copies the entry at `nIndex` of `finger`; an index that names no object
  // gives an empty snapshot.
  ObjectSnapshot(const COrviFinger& finger, int32_t nIndex);

  bool IsEmpty() const { return !m_pCopy; }
  int32_t GetIndex() const { return m_nIndex; }
  // Whether the entry now differs from the copy.
  bool Changed(const COrviFinger& finger) const;
  // Puts the copy back in place of the entry, when it differs; true when
  // something was put back. The snapshot keeps its copy.
  bool Restore(COrviFinger& finger) const;

 private:
  int32_t m_nIndex;
  std::unique_ptr<CMusicDataObject> m_pCopy;
};

}  // namespace edit
