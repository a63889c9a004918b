#pragma once
// A finger (one voice): its attributes and its ordered object list. Index 0
// always holds the sentinel measure bar that opens the first measure; real
// objects start at index 1 and the sentinel is never stored in a file.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/MusicAttribute.h"
#include "model/MusicDataObject.h"

class COrviFinger {
 public:
  COrviFinger();
  COrviFinger(const COrviFinger&) = delete;
  COrviFinger& operator=(const COrviFinger&) = delete;

  // Creates an object and puts it before the object at `nIndex`; -1 (or any
  // index that names no object) appends. Index 0 names the sentinel, which
  // stays first: the object then goes to index 1. The finger owns the links.
  CMusicDataObject* InsertObject(int32_t nIndex, uint8_t nKind, uint8_t nScale, uint8_t nLength,
                                 int32_t bDot, CMusicDataObject* pRenfu, CMusicDataObject* pChord);
  CMusicDataObject* InsertNote(int32_t nIndex, uint8_t nScale, uint8_t nLength, int32_t bDot);
  CMusicDataObject* InsertRest(int32_t nIndex, uint8_t nLength, int32_t bDot);
  // Inserts an existing object by the same index rule; returns it.
  CMusicDataObject* InsertExisting(int32_t nIndex, std::unique_ptr<CMusicDataObject> pObj);

  // 0 when there is no object at `nIndex` (the sentinel, index 0, is refused
  // too); otherwise destroys it with its chains, 1.
  int DeleteObject(int32_t nIndex);
  // Deletes nStart..nEnd inclusive, stopping at the end of the list.
  int DeleteRangeObject(int32_t nStart, int32_t nEnd);
  // Takes the object at `nIndex` (1 or more) out of the list without
  // destroying it; none when there is no such object.
  std::unique_ptr<CMusicDataObject> DetachObject(int32_t nIndex);
  // Puts `pObj` in the list node at `nIndex` (1 or more) and returns the
  // object that was there; none (and `pObj` is destroyed) without one.
  std::unique_ptr<CMusicDataObject> ReplaceObject(int32_t nIndex, std::unique_ptr<CMusicDataObject> pObj);
  // Destroys every object but the sentinel.
  void DeleteAllObjects();

  CMusicDataObject* GetObjectAt(int32_t nIndex) const;
  // Number of objects in the list, sentinel included (the end position).
  int32_t GetCount() const { return static_cast<int32_t>(m_ObjList.size()); }

  uint32_t GetAttrValue(uint8_t nID) const;
  void SetAttrValue(uint8_t nID, uint32_t dwValue);

  // Appends an object read from a file.
  void AppendObject(std::unique_ptr<CMusicDataObject> pObj) { m_ObjList.push_back(std::move(pObj)); }
  void ReserveObjects(size_t n) { m_ObjList.reserve(n); }

  CAttributeList m_AttrList;
  std::vector<std::unique_ptr<CMusicDataObject>> m_ObjList;

 private:
  size_t InsertPosition(int32_t nIndex) const;
};

class COrviMember {
 public:
  static constexpr int kFingerCount = 10;

  COrviMember();
  COrviMember(const COrviMember&) = delete;
  COrviMember& operator=(const COrviMember&) = delete;

  COrviFinger& GetFinger(int nFinger) { return m_Fingers[nFinger]; }
  const COrviFinger& GetFinger(int nFinger) const { return m_Fingers[nFinger]; }

  uint32_t GetAttrValue(uint8_t nID) const;
  void SetAttrValue(uint8_t nID, uint32_t dwValue);

  COrviFinger m_Fingers[kFingerCount];  // constructed before the member's defaults
  CAttributeList m_AttrList;
};
