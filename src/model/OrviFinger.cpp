/*
 * Keeps the ordered object list and attributes of one voice, and the attributes of the member that
 * groups ten voices. The constructor puts a bar at index 0; insertions here land at 1 or later and
 * removals start at 1, so these methods leave that bar first. The list owns its objects through
 * unique_ptr, so a raw pointer handed out survives shifts of the list and ends with its object.
 */
#include "model/OrviFinger.h"

#include <algorithm>

#include "platform/Message.h"

COrviFinger::COrviFinger() {
  auto sentinel = std::make_unique<CMusicDataObject>();
  sentinel->m_nKind = kind::kBar;
  m_ObjList.push_back(std::move(sentinel));
  SetAttrValue(attr::finger::kClef, attr::finger::kClefTreble);
  SetAttrValue(attr::finger::kOctave, 4);
  SetAttrValue(attr::finger::kDynamics, 100);
}

// The negative test must come before the cast to size_t. With 5 entries, -1 and 5 both give 5
// (append), 0 gives 1, and 3 stays 3.
size_t COrviFinger::InsertPosition(int32_t nIndex) const {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_ObjList.size()) return m_ObjList.size();
  return nIndex == 0 ? 1 : static_cast<size_t>(nIndex);
}

CMusicDataObject* COrviFinger::InsertExisting(int32_t nIndex, std::unique_ptr<CMusicDataObject> pObj) {
  // Taken before the move, which leaves pObj empty.
  CMusicDataObject* raw = pObj.get();
  m_ObjList.insert(m_ObjList.begin() + static_cast<std::ptrdiff_t>(InsertPosition(nIndex)), std::move(pObj));
  return raw;
}

CMusicDataObject* COrviFinger::InsertObject(int32_t nIndex, uint8_t nKind, uint8_t nScale, uint8_t nLength,
                                            int32_t bDot, CMusicDataObject* pRenfu, CMusicDataObject* pChord) {
  auto o = std::make_unique<CMusicDataObject>();
  o->m_nKind = nKind;
  o->m_nScale = nScale;
  o->m_nLength = nLength;
  o->m_bDot = bDot;
  o->m_pRenfu = pRenfu;
  o->m_pChord = pChord;
  return InsertExisting(nIndex, std::move(o));
}

CMusicDataObject* COrviFinger::InsertNote(int32_t nIndex, uint8_t nScale, uint8_t nLength, int32_t bDot) {
  // Only the low byte of bDot is kept, so 0x100 is stored as 0; InsertRest passes its value on
  // whole.
  return InsertObject(nIndex, kind::kNote, nScale, nLength, bDot & 0xFF, nullptr, nullptr);
}

CMusicDataObject* COrviFinger::InsertRest(int32_t nIndex, uint8_t nLength, int32_t bDot) {
  return InsertObject(nIndex, kind::kRest, 0, nLength, bDot, nullptr, nullptr);
}

int COrviFinger::DeleteObject(int32_t nIndex) {
  if (nIndex < 1 || nIndex >= GetCount()) return 0;
  m_ObjList.erase(m_ObjList.begin() + nIndex);
  return 1;
}

int COrviFinger::DeleteRangeObject(int32_t nStart, int32_t nEnd) {
  // A single index takes DeleteObject's result, so 9..9 in a list of 5 returns 0, while 9..10
  // returns 1 below without deleting anything.
  if (nStart == nEnd) return DeleteObject(nStart);
  if (nStart > nEnd) {
    partiva::ShowMessage(
        "内部エラー : [ COrviFinger::DeleteRangeObject ] nStart > nEnd です。処理できませんでした。");
    return 0;
  }
  if (nStart < 1) return 0;  // the sentinel is never deleted
  if (nStart >= GetCount()) return 1;
  // Clamping keeps the erase inside the list: with 5 entries, 3..9 gives last = 4 and removes
  // indices 3 and 4.
  const int32_t last = std::min(nEnd, GetCount() - 1);
  m_ObjList.erase(m_ObjList.begin() + nStart, m_ObjList.begin() + last + 1);
  return 1;
}

std::unique_ptr<CMusicDataObject> COrviFinger::DetachObject(int32_t nIndex) {
  if (nIndex < 1 || nIndex >= GetCount()) return nullptr;
  // Ownership must leave the slot before the erase, which would otherwise destroy the object.
  std::unique_ptr<CMusicDataObject> o = std::move(m_ObjList[static_cast<size_t>(nIndex)]);
  m_ObjList.erase(m_ObjList.begin() + nIndex);
  return o;
}

std::unique_ptr<CMusicDataObject> COrviFinger::ReplaceObject(int32_t nIndex, std::unique_ptr<CMusicDataObject> pObj) {
  if (nIndex < 1 || nIndex >= GetCount()) return nullptr;
  // After the swap pObj holds the old object, and no other index shifts.
  std::swap(m_ObjList[static_cast<size_t>(nIndex)], pObj);
  return pObj;
}

// Relies on the bar at index 0 being present; resizing an empty list to 1 would add a null entry
// instead.
void COrviFinger::DeleteAllObjects() { m_ObjList.resize(1); }

CMusicDataObject* COrviFinger::GetObjectAt(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
  return m_ObjList[static_cast<size_t>(nIndex)].get();
}

uint32_t COrviFinger::GetAttrValue(uint8_t nID) const {
  uint32_t v = 0;  // an absent attribute reads as 0
  m_AttrList.GetDword(nID, 1, v);
  return v;
}

void COrviFinger::SetAttrValue(uint8_t nID, uint32_t dwValue) { m_AttrList.SetDword(nID, 1, dwValue); }

// ---------------------------------------------------------------- COrviMember

COrviMember::COrviMember() {
  SetAttrValue(attr::member::kKey, 0);
  SetAttrValue(attr::member::kInstrument, 1);
  SetAttrValue(attr::member::kUnused3, 0);
  SetAttrValue(attr::member::kVolume, 127);
  SetAttrValue(attr::member::kStereo, 0);
}

uint32_t COrviMember::GetAttrValue(uint8_t nID) const {
  uint32_t v = 0;
  m_AttrList.GetDword(nID, 1, v);
  return v;
}

void COrviMember::SetAttrValue(uint8_t nID, uint32_t dwValue) { m_AttrList.SetDword(nID, 1, dwValue); }
