#include "model/MusicDataObject.h"

#include <vector>

#include "StringIds.h"
#include "StringTable.h"

// Made only by ReadObjectOf: no creation through the class record.
const partiva::ArchiveClass CMusicDataObject::kArchiveClass = {"CMusicDataObject", 0, nullptr, sizeof(CMusicDataObject)};

namespace {

// Destroys a tree of chain links (m_pChord as the left, m_pRenfu as the right
// branch) without recursion or a work list: a left branch is rotated into the
// right spine until a node has none, which is then freed. No chain is too
// long to free, and freeing takes no memory.
void DestroyChains(CMusicDataObject* root) noexcept {
  while (root) {
    if (CMusicDataObject* left = root->m_pChord) {
      root->m_pChord = left->m_pRenfu;
      left->m_pRenfu = root;
      root = left;
    } else {
      CMusicDataObject* right = root->m_pRenfu;
      root->m_pRenfu = nullptr;
      delete root;  // no chains left on it
      root = right;
    }
  }
}

}  // namespace

CMusicDataObject::~CMusicDataObject() {
  // Whatever hangs on an object is owned by it, whatever its kind.
  DestroyChains(m_pChord);
  DestroyChains(m_pRenfu);
}

void CMusicDataObject::CopyFrom(const CMusicDataObject& src) {
  m_nKind = src.m_nKind;
  m_nScale = src.m_nScale;
  m_nLength = src.m_nLength;
  m_nSemitone = src.m_nSemitone;
  m_bDot = src.m_bDot;
  m_bTie = src.m_bTie;
  if (src.HasChains() && src.m_pChord) {
    m_pChord = new CMusicDataObject;
    m_pChord->CopyFrom(*src.m_pChord);
  }
  if (src.m_nKind == kind::kRenfu && src.m_pRenfu) {
    m_pRenfu = new CMusicDataObject;
    m_pRenfu->CopyFrom(*src.m_pRenfu);
  }
}

CMusicDataObject* CMusicDataObject::Clone() const {
  auto* o = new CMusicDataObject;
  o->m_nKind = m_nKind;
  o->m_nScale = m_nScale;
  o->m_nLength = m_nLength;
  o->m_nSemitone = m_nSemitone;
  o->m_bDot = m_bDot;
  o->m_bTie = m_bTie;
  o->m_AttrList.AppendCopiesOf(m_AttrList);
  if (m_pChord) o->m_pChord = m_pChord->Clone();
  if (m_pRenfu) o->m_pRenfu = m_pRenfu->Clone();
  return o;
}

bool CMusicDataObject::SameAs(const CMusicDataObject& other) const {
  auto same = [](const CMusicDataObject* a, const CMusicDataObject* b) { return !a || !b ? a == b : a->SameAs(*b); };
  return m_nKind == other.m_nKind && m_nScale == other.m_nScale && m_nLength == other.m_nLength &&
         m_nSemitone == other.m_nSemitone && m_bDot == other.m_bDot && m_bTie == other.m_bTie &&
         m_AttrList.SameAs(other.m_AttrList) && same(m_pChord, other.m_pChord) && same(m_pRenfu, other.m_pRenfu);
}

uint8_t CMusicDataObject::GetChordCount() const {
  if (!HasChains()) return 0;
  unsigned n = 1;
  for (const CMusicDataObject* o = m_pChord; o; o = o->m_pChord) ++n;
  return static_cast<uint8_t>(n);
}

CMusicDataObject* CMusicDataObject::GetChordObject(uint8_t n) const {
  if (!HasChains()) return nullptr;
  const CMusicDataObject* o = this;
  for (unsigned i = 0; i < n && o; ++i) o = o->m_pChord;
  return const_cast<CMusicDataObject*>(o);
}

uint8_t CMusicDataObject::GetRenfuCount() const {
  if (!HasChains()) return 0;
  unsigned n = 1;
  for (const CMusicDataObject* o = m_pRenfu; o; o = o->m_pRenfu) ++n;
  return static_cast<uint8_t>(n);
}

CMusicDataObject* CMusicDataObject::GetRenfuObject(uint8_t n) const {
  if (!HasChains()) return nullptr;
  const CMusicDataObject* o = this;
  for (unsigned i = 0; i < n && o; ++i) o = o->m_pRenfu;
  return const_cast<CMusicDataObject*>(o);
}

bool CMusicDataObject::ChainTooLong(CMusicDataObject* CMusicDataObject::*next) const {
  unsigned n = 0;
  for (const CMusicDataObject* o = this; o; o = o->*next)
    if (++n > kMaxChainLength) return true;
  return false;
}

void CMusicDataObject::Serialize(partiva::Archive& ar) {
  if (ar.IsStoring()) {
    // Only a note's chord partner is stored; a tuplet note's is not.
    const bool chord = m_nKind == kind::kNote && m_pChord;
    const uint8_t fields[7] = {m_nKind, m_nScale, m_nLength, m_nSemitone, static_cast<uint8_t>(m_bDot),
                               static_cast<uint8_t>(m_bTie), static_cast<uint8_t>(chord ? 1 : 0)};
    ar.WriteBytes(fields, sizeof fields);
    if (chord) ar.WriteObjectOf(m_pChord);
    if (m_nKind == kind::kRenfu) {
      if (m_pRenfu) {
        ar.WriteByte(1);
        ar.WriteObjectOf(m_pRenfu);
      } else {
        ar.WriteByte(0);
      }
    }
    m_AttrList.Serialize(ar);
    return;
  }

  const uint8_t* fields = ar.ReadBytes(6);
  m_nKind = fields[0];
  m_nScale = fields[1];
  m_nLength = fields[2];
  m_nSemitone = fields[3];
  m_bDot = fields[4];
  m_bTie = fields[5];

  if (ar.ReadByte() == 1) m_pChord = ar.ReadObjectOf<CMusicDataObject>().release();
  // Each object checks the chain below it as it comes back up, so a chain
  // is refused within 255 steps of its end.
  if (m_pChord && ChordChainTooLong()) partiva::Archive::Fail(partiva::LoadResourceString(partiva::str::kChordTooLong));
  if (m_nKind == kind::kRenfu && ar.ReadByte() == 1)
    m_pRenfu = ar.ReadObjectOf<CMusicDataObject>().release();
  if (m_pRenfu && RenfuChainTooLong())
    partiva::Archive::Fail(partiva::LoadResourceString(partiva::str::kTupletTooLong));
  m_AttrList.Serialize(ar);
}
