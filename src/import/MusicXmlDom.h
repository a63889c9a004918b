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

struct Attribute {
  std::string_view name;
  std::string_view raw;  // as written, between the quotes
};

struct Element {
  std::string_view name;  // without a namespace prefix
  uint32_t parent = 0;
  uint32_t firstChild = 0;   // 0: none (element 0 is the document root's holder)
  uint32_t nextSibling = 0;  // 0: none
  uint32_t firstAttr = 0;
  uint32_t attrCount = 0;
  // The character data directly inside the element (the first run of it,
  // which is all MusicXML's leaf elements hold), as written.
  std::string_view rawText;
  bool textHasEntities = false;
  bool textIsCdata = false;
};

class Document {
 public:
  // Parses `bytes` (which must outlive the document). False with `error`
  // (English) when the text is not well-formed XML or exceeds the bounds.
  bool Parse(std::string_view bytes, std::string& error);

  // The root element (index of the document element), 0 when empty.
  uint32_t Root() const { return m_root; }
  const Element& At(uint32_t i) const { return m_elements[i]; }
  size_t ElementCount() const { return m_elements.size(); }

  // Children of `e`, in order: `First(e)`, then `Next(child)` until 0.
  uint32_t First(uint32_t e) const { return m_elements[e].firstChild; }
  uint32_t Next(uint32_t e) const { return m_elements[e].nextSibling; }
  // The first child named `name`, 0 when none.
  uint32_t Child(uint32_t e, std::string_view name) const;
  std::string_view Name(uint32_t e) const { return m_elements[e].name; }

  // The decoded text of `e` (trimmed of surrounding white space).
  std::string Text(uint32_t e) const;
  // The text of the child `name` of `e`, "" when there is none.
  std::string ChildText(uint32_t e, std::string_view name) const;
  // Whether `e` has the attribute, and its decoded value.
  bool Attr(uint32_t e, std::string_view name, std::string& value) const;
  std::string AttrOr(uint32_t e, std::string_view name, std::string_view fallback = {}) const;

 private:
  std::vector<Element> m_elements;
  std::vector<Attribute> m_attrs;
  uint32_t m_root = 0;
};

// Decodes character and predefined entity references of `raw` into `out`;
// false for any other reference or a malformed one.
bool DecodeText(std::string_view raw, std::string& out);

// Bounds of the reader.
constexpr size_t kMaxDepth = 256;
constexpr size_t kMaxAttributesPerElement = 256;

}  // namespace partiva::import::xml
