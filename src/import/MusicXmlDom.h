#pragma once
// A small XML reader for MusicXML documents: the whole document becomes a
// tree of elements whose names, attribute values and texts point into the
// document's bytes (texts are decoded on request).
//
// What it accepts is well-formed XML 1.0 as notation programs write it:
// elements, attributes, character data, CDATA sections, comments,
// processing instructions and a document type declaration, which is skipped
// without reading anything it names (no external DTD or entity is ever
// fetched, and no entity declared in an internal subset is expanded: a
// reference to one is refused). Character references and the five
// predefined entities are decoded. Bounds: nesting depth, element and
// attribute counts are limited so that a hostile document costs memory in
// proportion to its size and nothing more.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace partiva::import::xml {

// Element and attribute records: places in the document's bytes (a
// document is at most 4 GiB), so that a large score costs little more than
// its own size.
struct Attribute {
  uint32_t nameAt = 0, rawAt = 0, rawLen = 0;
  uint16_t nameLen = 0;  // the name without a namespace prefix
};

struct Element {
  uint32_t nameAt = 0;  // without a namespace prefix
  // Elements are numbered in document order, so a first child is the next
  // element (flag kHasChildren); element 0 holds the document element.
  uint32_t nextSibling = 0;  // 0: none
  uint32_t firstAttr = 0;
  // The character data directly inside the element (the first run of it,
  // which is all MusicXML's leaf elements hold), as written.
  uint32_t textAt = 0, textLen = 0;
  uint16_t nameLen = 0;
  uint8_t attrCount = 0;
  uint8_t flags = 0;  // kTextHasEntities, kTextIsCdata
};
constexpr uint8_t kTextHasEntities = 1;
constexpr uint8_t kTextIsCdata = 2;
constexpr uint8_t kHasChildren = 4;

class Document {
 public:
  // Parses `bytes` (which must outlive the document). False with `error`
  // (English) when the text is not well-formed XML or exceeds the bounds.
  bool Parse(std::string_view bytes, std::string& error);

  // The root element (index of the document element), 0 when empty.
  uint32_t Root() const { return m_root; }
  size_t ElementCount() const { return m_elements.size(); }

  // Children of `e`, in order: `First(e)`, then `Next(child)` until 0.
  uint32_t First(uint32_t e) const { return (m_elements[e].flags & kHasChildren) ? e + 1 : 0; }
  uint32_t Next(uint32_t e) const { return m_elements[e].nextSibling; }
  // The first child named `name`, 0 when none.
  uint32_t Child(uint32_t e, std::string_view name) const;
  std::string_view Name(uint32_t e) const { return m_s.substr(m_elements[e].nameAt, m_elements[e].nameLen); }

  // The decoded text of `e` (trimmed of surrounding white space).
  std::string Text(uint32_t e) const;
  // The same text without a copy where it has no references (else decoded
  // into `scratch`); valid while the document and `scratch` are.
  std::string_view View(uint32_t e, std::string& scratch) const;
  // The text of the child `name` of `e`, "" when there is none.
  std::string ChildText(uint32_t e, std::string_view name) const;
  // Whether `e` has the attribute, and its decoded value.
  bool Attr(uint32_t e, std::string_view name, std::string& value) const;
  std::string AttrOr(uint32_t e, std::string_view name, std::string_view fallback = {}) const;

 private:
  std::string_view m_s;
  std::vector<Element> m_elements;
  std::vector<Attribute> m_attrs;
  uint32_t m_root = 0;
};

// Decodes character and predefined entity references of `raw` into `out`;
// false for any other reference or a malformed one.
bool DecodeText(std::string_view raw, std::string& out);

// Bounds of the reader.
constexpr size_t kMaxDepth = 256;
constexpr size_t kMaxAttributesPerElement = 255;

}  // namespace partiva::import::xml
