#pragma once
// Keyed attribute records and the ordered lists that hold them at every
// level of the score (document, member, finger, object).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Arena.h"
#include "model/AttributeIds.h"
#include "platform/Archive.h"

// An attribute has no table pointer: it is not a partiva::Serializable, and
// the archive reads and writes it as the known class it is (ReadObjectOf,
// WriteObjectOf), so a numeric attribute takes 24 bytes.
class CMusicAttribute {
 public:
  static const partiva::ArchiveClass kArchiveClass;

  CMusicAttribute() = default;
  CMusicAttribute(const CMusicAttribute& other);
  CMusicAttribute& operator=(const CMusicAttribute&) = delete;

  // Attributes live in the current arena (see model/Arena.h).
  static void* operator new(size_t n) { return partiva::Arena::Current().Allocate(n); }
  static void operator delete(void* p, size_t n) noexcept { partiva::Arena::Free(p, n); }

  bool IsString() const { return attr::IsStringId(m_nID); }
  // The text of a string attribute; empty for a numeric one.
  const std::string& GetText() const;
  void SetText(const std::string& text);
  // Value slot 1, 2 or 3 (0 for any other slot).
  uint32_t GetValue(int nSlot) const;

  void Serialize(partiva::Archive& ar);

  uint8_t m_nID = 0;
  uint32_t m_dwValue1 = 0;
  uint32_t m_dwValue2 = 0;
  uint32_t m_dwValue3 = 0;
  // String attributes only. The holder is an arena slot of the arena current
  // when the text was set; a text beyond the holder's own room is on the heap.
  std::unique_ptr<std::string, partiva::ArenaDelete> m_pString;
};

static_assert(sizeof(CMusicAttribute) <= 24, "an attribute takes at most 24 bytes");

class CAttributeList {
  // The attribute pointers: one arena allocation of a count, a capacity and
  // the pointers, made on first use (most score objects carry no attributes,
  // and an empty list then costs one pointer).
  struct Items {
    uint32_t count;
    uint32_t capacity;
    CMusicAttribute** data() { return reinterpret_cast<CMusicAttribute**>(this + 1); }
    CMusicAttribute* const* data() const { return reinterpret_cast<CMusicAttribute* const*>(this + 1); }
    static size_t Bytes(uint32_t capacity) { return sizeof(Items) + size_t{capacity} * sizeof(CMusicAttribute*); }
  };
  static_assert(sizeof(Items) == 8);

 public:
  CAttributeList() = default;
  ~CAttributeList() { RemoveAll(); }
  CAttributeList(const CAttributeList&) = delete;
  CAttributeList& operator=(const CAttributeList&) = delete;

  void AddString(uint8_t nID, const std::string& text);
  void AddDword(uint8_t nID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3);
  CMusicAttribute* Find(uint8_t nID) const;
  int GetString(uint8_t nID, std::string& text) const;
  int GetDword(uint8_t nID, int nSlot, uint32_t& dwValue) const;
  int SetString(uint8_t nID, const std::string& text);
  int SetDword(uint8_t nID, int nSlot, uint32_t dwValue);
  int RemoveAttribute(uint8_t nID);
  int RemoveAttributeObject(const CMusicAttribute* pAttr);
  // Takes ownership and appends without any check.
  void AppendAttribute(CMusicAttribute* pAttr);
  void AppendAttribute(std::unique_ptr<CMusicAttribute> pAttr);
  // Destroys every attribute.
  void RemoveAll() noexcept;

  // Appends copies of every attribute of `other`, in order.
  void AppendCopiesOf(const CAttributeList& other);
  // Exchanges the contents of two lists.
  void Swap(CAttributeList& other) noexcept { std::swap(m_pItems, other.m_pItems); }
  // The same attributes (ids, values and texts) in the same order.
  bool SameAs(const CAttributeList& other) const;
  // Bytes the list holds (its array, attributes and texts).
  size_t MemoryBytes() const;
  // Makes room for `n` attributes in all.
  void Reserve(size_t n);
  // Whether everything the list holds (its array, attributes and text
  // holders) is memory of `arena`.
  bool HeldBy(const partiva::Arena& arena) const noexcept { return !m_pItems || ItemsHeldBy(arena); }

  // Iteration in list order.
  size_t GetCount() const { return m_pItems ? m_pItems->count : 0; }
  CMusicAttribute* GetAt(size_t i) const { return m_pItems->data()[i]; }

  class const_iterator {
   public:
    explicit const_iterator(CMusicAttribute* const* it) : m_it(it) {}
    CMusicAttribute* operator*() const { return *m_it; }
    const_iterator& operator++() {
      ++m_it;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return m_it != o.m_it; }
    bool operator==(const const_iterator& o) const { return m_it == o.m_it; }

   private:
    CMusicAttribute* const* m_it;
  };
  const_iterator begin() const { return const_iterator(m_pItems ? m_pItems->data() : nullptr); }
  const_iterator end() const { return const_iterator(m_pItems ? m_pItems->data() + m_pItems->count : nullptr); }

  void Serialize(partiva::Archive& ar);

 private:
  bool ItemsHeldBy(const partiva::Arena& arena) const noexcept;
  // Appends, growing the array when it is full.
  void Push(CMusicAttribute* pAttr);
  void Erase(size_t i);
  // Index of the first attribute with `nID` among the first `nLimit`, or -1.
  long IndexOf(uint8_t nID, size_t nLimit) const;

  Items* m_pItems = nullptr;
};
