/*
 * Keeps small id-tagged records, each with either three 32-bit values or a text, in ordered lists
 * that own them, and moves both through an archive. The id alone decides which form a record has,
 * so the typed accessors test the id before they search or add. Lookups scan from the front, and
 * additions go through Push, which grows the pointer array by way of Reserve. Records, text
 * holders and arrays are taken from the arena current at that moment, so callers select the arena
 * before they change a list.
 */
#include "model/MusicAttribute.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/Message.h"

namespace {

bool CheckStringId(uint8_t nID, const char* message) {
  if (attr::IsStringId(nID)) return true;
  partiva::ShowMessage(message);
  return false;
}

bool CheckNumericId(uint8_t nID, const char* message) {
  if (!attr::IsStringId(nID)) return true;
  partiva::ShowMessage(message);
  return false;
}

// Places the string by hand in an arena slot, so it must be released through the holder's
// ArenaDelete and not by a plain delete.
std::string* NewText(const std::string& text) {
  void* slot = partiva::Arena::Current().Allocate(sizeof(std::string));
  return new (slot) std::string(text);
}

std::string* NewText(std::string&& text) {
  void* slot = partiva::Arena::Current().Allocate(sizeof(std::string));
  return new (slot) std::string(std::move(text));
}

// Maps slot numbers, which start at 1, to fields. Any other number gives null, which callers must
// test or rule out beforehand.
uint32_t* Slot(CMusicAttribute& a, int nSlot) {
  switch (nSlot) {
    case 1: return &a.m_dwValue1;
    case 2: return &a.m_dwValue2;
    case 3: return &a.m_dwValue3;
    default: return nullptr;
  }
}

}  // namespace

// Made only by ReadObjectOf: no creation through the class record.
const partiva::ArchiveClass CMusicAttribute::kArchiveClass = {"CMusicAttribute", 0, nullptr, sizeof(CMusicAttribute)};

// Deep copy: the text gets a new holder in the arena current now, which may differ from the
// source's arena. A missing holder stays missing, so SameAs finds the copy equal.
CMusicAttribute::CMusicAttribute(const CMusicAttribute& other)
    : m_nID(other.m_nID),
      m_dwValue1(other.m_dwValue1),
      m_dwValue2(other.m_dwValue2),
      m_dwValue3(other.m_dwValue3),
      m_pString(other.m_pString ? NewText(*other.m_pString) : nullptr) {}

const std::string& CMusicAttribute::GetText() const {
  static const std::string empty;
  return m_pString ? *m_pString : empty;
}

// An existing holder is reused, so it stays in the arena where it was first made even if another
// is current now.
void CMusicAttribute::SetText(const std::string& text) {
  if (m_pString)
    *m_pString = text;
  else
    m_pString.reset(NewText(text));
}

uint32_t CMusicAttribute::GetValue(int nSlot) const {
  uint32_t* p = Slot(const_cast<CMusicAttribute&>(*this), nSlot);
  return p ? *p : 0;
}

void CMusicAttribute::Serialize(partiva::Archive& ar) {
  if (ar.IsStoring()) {
    // The two forms differ in layout: an id word and a string, or exactly four words. The reader
    // tells them apart by the id, which therefore comes first.
    if (IsString()) {
      ar.WriteDword(m_nID);
      ar.WriteString(GetText());
    } else {
      uint8_t record[16];
      const uint32_t words[4] = {m_nID, m_dwValue1, m_dwValue2, m_dwValue3};
      // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
      for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) record[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
      ar.WriteBytes(record, sizeof record);
    }
  } else {
    m_nID = static_cast<uint8_t>(ar.ReadDword());  // upper 24 bits are ignored
    if (IsString()) {
      ar.Claim(sizeof(std::string) + 16);  // the text's own holder
      std::string text = ar.ReadString();
      if (m_pString)
        *m_pString = std::move(text);
      else
        m_pString.reset(NewText(std::move(text)));
    } else {
      m_dwValue1 = ar.ReadDword();
      m_dwValue2 = ar.ReadDword();
      m_dwValue3 = ar.ReadDword();
    }
  }
}

// ------------------------------------------------------------ CAttributeList

void CAttributeList::Reserve(size_t n) {
  // Never shrinks: a request within the present capacity changes nothing. Otherwise the capacity
  // becomes exactly n, and pointers into the old array become invalid.
  const uint32_t have = m_pItems ? m_pItems->capacity : 0;
  if (n <= have) return;
  if (n > UINT32_MAX) throw std::bad_alloc();
  const auto cap = static_cast<uint32_t>(n);
  auto* items = static_cast<Items*>(partiva::Arena::Current().Allocate(Items::Bytes(cap)));
  items->capacity = cap;
  items->count = 0;
  if (m_pItems) {
    items->count = m_pItems->count;
    std::copy(m_pItems->data(), m_pItems->data() + m_pItems->count, items->data());
    // Free needs the size that was allocated, so it is worked out from the old capacity and not
    // from the count.
    partiva::Arena::Free(m_pItems, Items::Bytes(m_pItems->capacity));
  }
  m_pItems = items;
}

void CAttributeList::Push(CMusicAttribute* pAttr) {
  // Growth keeps the array in the arena's size classes (1, 2, 4 ... 30
  // pointers fit a slot); a very long list goes on to the heap.
  if (!m_pItems || m_pItems->count == m_pItems->capacity) {
    const uint32_t cap = m_pItems ? m_pItems->capacity : 0;
    // From an empty list the capacities run 1, 2, 4, 8, 16, 30, 60. The last doubling is done in
    // size_t so that it can't wrap at 32 bits before Reserve checks the limit.
    Reserve(cap == 0 ? 1 : cap < 16 ? cap * 2 : cap == 16 ? 30 : size_t{cap} * 2);
  }
  m_pItems->data()[m_pItems->count++] = pAttr;
}

// Destroys the record and closes the gap, keeping the order of the rest. The index must be below
// the count, and the array keeps its capacity.
void CAttributeList::Erase(size_t i) {
  CMusicAttribute** d = m_pItems->data();
  delete d[i];
  std::copy(d + i + 1, d + m_pItems->count, d + i);
  --m_pItems->count;
}

// The list is detached first, so it already reads as empty while its records are destroyed. The
// array is freed too, and a second call does nothing.
void CAttributeList::RemoveAll() noexcept {
  if (!m_pItems) return;
  Items* items = m_pItems;
  m_pItems = nullptr;
  for (uint32_t i = 0; i < items->count; ++i) delete items->data()[i];
  partiva::Arena::Free(items, Items::Bytes(items->capacity));
}

// Needs an existing array; HeldBy answers for a list without one. Only the text's holder is
// tested, not characters it may keep on the heap.
bool CAttributeList::ItemsHeldBy(const partiva::Arena& arena) const noexcept {
  if (partiva::Arena::Of(m_pItems, Items::Bytes(m_pItems->capacity)) != &arena) return false;
  for (CMusicAttribute* a : *this) {
    if (partiva::Arena::Of(a) != &arena) return false;
    if (a->m_pString && partiva::Arena::Of(a->m_pString.get()) != &arena) return false;
  }
  return true;
}

// The limit lets Serialize search just the leading defaults. With duplicate ids the lowest index
// wins.
long CAttributeList::IndexOf(uint8_t nID, size_t nLimit) const {
  if (!m_pItems) return -1;
  const size_t n = std::min<size_t>(nLimit, m_pItems->count);
  CMusicAttribute* const* d = m_pItems->data();
  for (size_t i = 0; i < n; ++i)
    if (d[i]->m_nID == nID) return static_cast<long>(i);
  return -1;
}

CMusicAttribute* CAttributeList::Find(uint8_t nID) const {
  long i = IndexOf(nID, GetCount());
  return i < 0 ? nullptr : GetAt(static_cast<size_t>(i));
}

// Doesn't look for an existing record, so a second call with the same id makes a duplicate that
// Find won't reach until the first is removed.
void CAttributeList::AddString(uint8_t nID, const std::string& text) {
  if (!CheckStringId(nID, "内部エラー : [CAttributeList::AddString] 文字列属性追加 不正なIDです")) return;
  auto a = std::make_unique<CMusicAttribute>();
  a->m_nID = nID;
  a->SetText(text);
  Push(a.release());
}

void CAttributeList::AddDword(uint8_t nID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3) {
  if (!CheckNumericId(nID, "内部エラー : [CAttributeList::AddDword] 数値属性追加 不正なIDです")) return;
  auto a = std::make_unique<CMusicAttribute>();
  a->m_nID = nID;
  a->m_dwValue1 = dwValue1;
  a->m_dwValue2 = dwValue2;
  a->m_dwValue3 = dwValue3;
  Push(a.release());
}

// On a result of 0 the caller's text is left as it was.
int CAttributeList::GetString(uint8_t nID, std::string& text) const {
  if (!CheckStringId(nID, "内部エラー : [CAttributeList::GetString] 文字列属性取得 不正なIDです")) return 0;
  CMusicAttribute* a = Find(nID);
  if (!a) return 0;
  text = a->GetText();
  return 1;
}

int CAttributeList::GetDword(uint8_t nID, int nSlot, uint32_t& dwValue) const {
  if (!CheckNumericId(nID, "内部エラー : [CAttributeList::GetDword] 数値属性追加 不正なIDです")) return 0;
  CMusicAttribute* a = Find(nID);
  if (!a) return 0;
  uint32_t* p = Slot(*a, nSlot);
  if (!p) return 0;
  dwValue = *p;
  return 1;
}

int CAttributeList::SetString(uint8_t nID, const std::string& text) {
  if (!CheckStringId(nID, "内部エラー : [CAttributeList::SetString] 文字列属性変更 不正なIDです")) return 0;
  if (CMusicAttribute* a = Find(nID))
    a->SetText(text);
  else
    AddString(nID, text);
  return 1;
}

int CAttributeList::SetDword(uint8_t nID, int nSlot, uint32_t dwValue) {
  // The designed message names GetDword here too.
  if (!CheckNumericId(nID, "内部エラー : [CAttributeList::GetDword] 数値属性変更 不正なIDです")) return 0;
  // Tested before the search, so the Slot result below can't be null and a bad slot never creates
  // a record.
  if (nSlot < 1 || nSlot > 3) return 0;
  if (CMusicAttribute* a = Find(nID)) {
    *Slot(*a, nSlot) = dwValue;
    return 1;
  }
  // A missing record is created with the other two values zero: slot 2 with value 1 gives 0, 1, 0.
  AddDword(nID, nSlot == 1 ? dwValue : 0, nSlot == 2 ? dwValue : 0, nSlot == 3 ? dwValue : 0);
  return 1;
}

int CAttributeList::RemoveAttribute(uint8_t nID) {
  long i = IndexOf(nID, GetCount());
  if (i < 0) return 0;
  Erase(static_cast<size_t>(i));
  return 1;
}

// Matches by address, not by id, so it can pick out one of several duplicates. The object is
// destroyed, and the caller's pointer is dead after a result of 1.
int CAttributeList::RemoveAttributeObject(const CMusicAttribute* pAttr) {
  for (size_t i = 0; i < GetCount(); ++i) {
    if (GetAt(i) == pAttr) {
      Erase(i);
      return 1;
    }
  }
  return 0;
}

void CAttributeList::AppendAttribute(CMusicAttribute* pAttr) {
  if (!pAttr) return;
  std::unique_ptr<CMusicAttribute> guard(pAttr);  // freed if growing fails
  Push(pAttr);
  guard.release();
}

void CAttributeList::AppendAttribute(std::unique_ptr<CMusicAttribute> pAttr) { AppendAttribute(pAttr.release()); }

void CAttributeList::AppendCopiesOf(const CAttributeList& other) {
  if (!other.GetCount()) return;
  // Sizing once means the pushes below don't move the array.
  Reserve(GetCount() + other.GetCount());
  for (CMusicAttribute* a : other) Push(new CMusicAttribute(*a));
}

// Order counts, and a record without a text holder differs from one holding an empty text.
bool CAttributeList::SameAs(const CAttributeList& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (size_t i = 0; i < GetCount(); ++i) {
    const CMusicAttribute& a = *GetAt(i);
    const CMusicAttribute& b = *other.GetAt(i);
    if (a.m_nID != b.m_nID || a.m_dwValue1 != b.m_dwValue1 || a.m_dwValue2 != b.m_dwValue2 ||
        a.m_dwValue3 != b.m_dwValue3 || (a.m_pString != nullptr) != (b.m_pString != nullptr) ||
        (a.m_pString && *a.m_pString != *b.m_pString))
      return false;
  }
  return true;
}

size_t CAttributeList::MemoryBytes() const {
  if (!m_pItems) return 0;
  size_t n = Items::Bytes(m_pItems->capacity);
  for (CMusicAttribute* a : *this) {
    n += sizeof(CMusicAttribute);
    if (a->m_pString) {
      n += sizeof(std::string);
      // Capacities up to 15 count as room inside the string itself; a capacity of 30 adds 31
      // bytes, terminator included.
      if (a->m_pString->capacity() > 15) n += a->m_pString->capacity() + 1;
    }
  }
  return n;
}

void CAttributeList::Serialize(partiva::Archive& ar) {
  if (ar.IsStoring()) {
    ar.WriteDword(static_cast<uint32_t>(GetCount()));
    for (CMusicAttribute* a : *this) ar.WriteObjectOf(a);
    return;
  }
  const int32_t nCount = ar.ReadLong();
  // An attribute read from the file replaces a default the owner created
  // before reading (one of the first `nDefaults`); attributes of the same id
  // that the file itself holds more than once are all kept, so a score reads
  // back exactly as it was written.
  size_t nDefaults = GetCount();
  // Room for as many as the remaining bytes can hold (an attribute record
  // takes at least 7), so the array is sized once.
  if (nCount > 0) Reserve(GetCount() + std::min<size_t>(static_cast<size_t>(nCount), ar.BytesLeft() / 7));
  // A zero or negative count reads no records.
  for (int32_t i = 0; i < nCount; ++i) {
    std::unique_ptr<CMusicAttribute> a = ar.ReadObjectOf<CMusicAttribute>();
    if (!a) partiva::Archive::Fail("ファイルの属性リストに空の項目があります。");
    long old = IndexOf(a->m_nID, nDefaults);
    if (old >= 0) {
      Erase(static_cast<size_t>(old));
      // The leading range shrinks with each replaced default, so records from the file never fall
      // inside it. With defaults 130, 131 and a file holding 131 twice, the first replaces the
      // default, the second finds only 130 in range, and the list ends as 130, 131, 131.
      --nDefaults;
    }
    Push(a.release());
  }
}
