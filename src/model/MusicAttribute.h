#pragma once
// Keyed attribute records and the ordered lists that hold them at every
// level of the score (document, member, finger, object).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/AttributeIds.h"
#include "platform/Archive.h"

class CMusicAttribute : public partiva::Serializable {
 public:
  static const partiva::ArchiveClass kArchiveClass;

  CMusicAttribute() = default;
  CMusicAttribute(const CMusicAttribute& other);
  CMusicAttribute& operator=(const CMusicAttribute&) = delete;

  bool IsString() const { return attr::IsStringId(m_nID); }
  // The text of a string attribute; empty for a numeric one.
  const std::string& GetText() const;
  void SetText(const std::string& text);
  // Value slot 1, 2 or 3 (0 for any other slot).
  uint32_t GetValue(int nSlot) const;

  const partiva::ArchiveClass& GetArchiveClass() const override { return kArchiveClass; }
  void Serialize(partiva::Archive& ar) override;

  uint8_t m_nID = 0;
  uint32_t m_dwValue1 = 0;
  uint32_t m_dwValue2 = 0;
  uint32_t m_dwValue3 = 0;
  std::unique_ptr<std::string> m_pString;  // string attributes only
};

class CAttributeList {
  using Items = std::vector<std::unique_ptr<CMusicAttribute>>;

 public:
  CAttributeList() = default;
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
  void RemoveAll();

  // Appends copies of every attribute of `other`, in order.
  void AppendCopiesOf(const CAttributeList& other);
  // Exchanges the contents of two lists.
  void Swap(CAttributeList& other) noexcept { m_pItems.swap(other.m_pItems); }
  // The same attributes (ids, values and texts) in the same order.
  bool SameAs(const CAttributeList& other) const;
  // Heap bytes the list holds (estimated).
  size_t MemoryBytes() const;

  // Iteration in list order.
  size_t GetCount() const { return m_pItems ? m_pItems->size() : 0; }
  CMusicAttribute* GetAt(size_t i) const { return (*m_pItems)[i].get(); }

  class const_iterator {
   public:
    explicit const_iterator(Items::const_iterator it) : m_it(it) {}
    CMusicAttribute* operator*() const { return m_it->get(); }
    const_iterator& operator++() {
      ++m_it;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return m_it != o.m_it; }
    bool operator==(const const_iterator& o) const { return m_it == o.m_it; }

   private:
    Items::const_iterator m_it;
  };
  const_iterator begin() const { return const_iterator(m_pItems ? m_pItems->cbegin() : Items::const_iterator()); }
  const_iterator end() const { return const_iterator(m_pItems ? m_pItems->cend() : Items::const_iterator()); }

  void Serialize(partiva::Archive& ar);

 private:
  Items& EnsureItems();
  // Index of the first attribute with `nID` among the first `nLimit`, or -1.
  long IndexOf(uint8_t nID, size_t nLimit) const;

  // Allocated on first use: most score objects carry no attributes, and an
  // empty list then costs one pointer.
  std::unique_ptr<Items> m_pItems;
};
