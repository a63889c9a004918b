#pragma once
// One score object of a finger: measure bar, note, rest or tuplet note, with
// its chord chain (m_pChord) and, for tuplet notes, the rest of its group
// (m_pRenfu).
#include <cstdint>

#include "model/MusicAttribute.h"
#include "platform/Archive.h"

namespace kind {
constexpr uint8_t kUnformatted = 0;
constexpr uint8_t kBar = 1;
constexpr uint8_t kNote = 2;
constexpr uint8_t kRest = 3;
constexpr uint8_t kRenfu = 4;  // tuplet note
}  // namespace kind

namespace length {
constexpr uint8_t kNone = 0;
constexpr uint8_t kWhole = 1;
constexpr uint8_t kHalf = 2;
constexpr uint8_t kQuarter = 3;
constexpr uint8_t kEighth = 4;
constexpr uint8_t kSixteenth = 5;
constexpr uint8_t kThirtySecond = 6;
constexpr uint8_t kSixtyFourth = 7;
}  // namespace length

namespace semitone {
constexpr uint8_t kNone = 0;
constexpr uint8_t kSharp = 1;
constexpr uint8_t kFlat = 2;
constexpr uint8_t kNatural = 3;
constexpr uint8_t kDoubleSharp = 4;
constexpr uint8_t kDoubleFlat = 5;
}  // namespace semitone

// An object has no table pointer: like an attribute it is not a
// partiva::Serializable, and the archive reads and writes it as the known
// class it is (ReadObjectOf, WriteObjectOf), so a plain note takes 32 bytes.
class CMusicDataObject {
 public:
  static const partiva::ArchiveClass kArchiveClass;
  // Most notes a chord or a tuplet group may hold: their counts are 8 bits.
  static constexpr unsigned kMaxChainLength = 255;

  CMusicDataObject() = default;
  ~CMusicDataObject();
  CMusicDataObject(const CMusicDataObject&) = delete;
  CMusicDataObject& operator=(const CMusicDataObject&) = delete;

  // Objects live in the current arena (see model/Arena.h); a slot is exactly
  // the object's 32 bytes.
  static void* operator new(size_t n) { return partiva::Arena::Current().Allocate(n); }
  static void operator delete(void* p, size_t n) noexcept { partiva::Arena::Free(p, n); }

  // Copies the musical fields and the chord (kinds 2, 4) and tuplet (kind 4)
  // chains into this freshly constructed object; attributes are not copied.
  void CopyFrom(const CMusicDataObject& src);
  // A complete copy: fields, chains and every attribute list along them.
  CMusicDataObject* Clone() const;
  // Equal to `other` in every field, chain link and attribute, all the way
  // along both chains.
  bool SameAs(const CMusicDataObject& other) const;

  uint8_t GetChordCount() const;
  CMusicDataObject* GetChordObject(uint8_t n) const;
  uint8_t GetRenfuCount() const;
  CMusicDataObject* GetRenfuObject(uint8_t n) const;

  // Whether the chord chain (or the tuplet chain) from this object holds
  // more than kMaxChainLength notes; stops counting as soon as it knows.
  bool ChordChainTooLong() const { return ChainTooLong(&CMusicDataObject::m_pChord); }
  bool RenfuChainTooLong() const { return ChainTooLong(&CMusicDataObject::m_pRenfu); }

  bool HasChains() const { return m_nKind == kind::kNote || m_nKind == kind::kRenfu; }

  void Serialize(partiva::Archive& ar);

  uint8_t m_nKind = 0;
  uint8_t m_nScale = 0;
  uint8_t m_nLength = 0;
  uint8_t m_nSemitone = 0;
  // Flags 0/1 as read and written: one byte each in the file, and one byte
  // here, so that a plain note takes 32 bytes.
  uint8_t m_bDot = 0;
  uint8_t m_bTie = 0;
  CAttributeList m_AttrList;
  CMusicDataObject* m_pRenfu = nullptr;  // owned
  CMusicDataObject* m_pChord = nullptr;  // owned

 private:
  bool ChainTooLong(CMusicDataObject* CMusicDataObject::*next) const;
};

static_assert(sizeof(CMusicDataObject) <= 32, "a plain note takes at most 32 bytes");
