/*
 * Turns XML bytes into two flat arrays, elements and attributes, in one forward pass, then answers
 * queries from them by index. Document::Parse hands its arrays to a Parser, whose Run steps from
 * one '<' to the next with stacks of what is open, and checks references through DecodeText as it
 * goes. The records hold offsets, so the query methods cut names and values out of the same bytes
 * and decode them on demand. Index 0 is a holder above the document element and doubles as "none"
 * in sibling links and lookup results.
 */
#include "import/MusicXmlDom.h"

#include "platform/Workers.h"

#include <algorithm>
#include <cstring>

namespace partiva::import::xml {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Built at compile time, one flag per byte value. Bytes from 0x80 up count as name characters, so
// names in multi-byte UTF-8 pass without being decoded.
struct NameChars {
  bool table[256] = {};
  constexpr NameChars() {
    for (int c = 0; c < 256; ++c)
      table[c] = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == ':';
  }
};
constexpr NameChars kNameChars;
// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
inline bool IsNameChar(char c) { return kNameChars.table[static_cast<unsigned char>(c)]; }

// Expects a code point that DecodeText has already checked: not zero, no surrogate, at most
// 0x10FFFF. Example: U+00E9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Example: U+266D gives E2 99 AD, from its top 4, middle 6 and low 6 bits.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// "xlink:href" gives "href". The result still points into the caller's bytes, which Run needs to
// turn it into an offset.
std::string_view LocalName(std::string_view qname) {
  const size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

class Parser {
 public:
  Parser(std::string_view s, std::vector<Element>& elements, std::vector<Attribute>& attrs)
      : m_s(s), m_elements(elements), m_attrs(attrs) {}

  // Expects root to come in as 0, since a nonzero root means that the document element has been
  // seen. Each round of the loop takes the text up to the next '<', then one piece of markup.
  bool Run(uint32_t& root, std::string& error) {
    m_elements.clear();
    m_attrs.clear();
    // Room for every tag at once: growing a vector of millions of
    // elements would copy them again and again.
    const size_t tags = static_cast<size_t>(std::count(m_s.begin(), m_s.end(), '<'));
    // An element with a start and an end tag has two '<', so half the count is a fair estimate:
    // 1000 tags reserve 502 places. Many self-closing tags can exceed it, and the vector then
    // grows as usual.
    m_elements.reserve(tags / 2 + 2);
    m_attrs.reserve(tags / 8 + 2);
    // Its pages mapped by a few threads at once (one thread's first touches
    // would cost as much as the reading).
    const unsigned workers = WorkerCount(tags / 4);
    // Capacity rather than size, because the vectors are still empty here.
    TouchPages(m_elements.data(), m_elements.capacity() * sizeof(Element), workers);
    TouchPages(m_attrs.data(), m_attrs.capacity() * sizeof(Attribute), workers);
    m_elements.push_back(Element{});  // the holder of the root
    // A byte order mark.
    if (m_s.substr(0, 3) == "\xEF\xBB\xBF") m_p = 3;
    if (m_s.size() >= 2 && (static_cast<unsigned char>(m_s[0]) == 0xFF || static_cast<unsigned char>(m_s[0]) == 0xFE))
      return Fail("the document is in UTF-16, which is not read (UTF-8 only)", error);
    // Indices of the open elements, innermost last. The holder stays at the bottom, so a size of 1
    // means a place outside the document element.
    std::vector<uint32_t> open{0};
    // Runs parallel to open: the latest child seen at each level, 0 while there is none.
    std::vector<uint32_t> lastChild{0};
    while (m_p < m_s.size()) {
      const size_t lt = m_s.find('<', m_p);
      const size_t textEnd = lt == std::string_view::npos ? m_s.size() : lt;
      if (textEnd > m_p) {
        const std::string_view text = m_s.substr(m_p, textEnd - m_p);
        if (open.size() == 1) {
          if (!Trim(text).empty()) return Fail("text outside the document element", error);
        } else {
          Element& e = m_elements[open.back()];
          // Blank runs are passed over, so indentation before the real text does not take its
          // place. Once a run is stored, later ones are ignored: <a>x<b/>y</a> keeps "x".
          if (e.textLen == 0 && !Trim(text).empty()) {
            e.textAt = static_cast<uint32_t>(m_p);
            e.textLen = static_cast<uint32_t>(text.size());
            if (text.find('&') != std::string_view::npos) e.flags |= kTextHasEntities;
            if (e.flags & kTextHasEntities) {
              std::string scratch;
              // Decoded here just to check it; the result is thrown away. Text and View can
              // therefore ignore what DecodeText returns later.
              if (!DecodeText(text, scratch)) return Fail("an entity reference that is not defined in XML itself", error);
            }
          }
        }
      }
      if (lt == std::string_view::npos) break;
      m_p = lt;
      // A '<' as the last byte gives '\0' and falls through to the start tag branch, which fails
      // there.
      const char next = m_p + 1 < m_s.size() ? m_s[m_p + 1] : '\0';
      if (next == '!' && Starts("<!--")) {
        const size_t end = m_s.find("-->", m_p + 4);
        if (end == std::string_view::npos) return Fail("a comment is not closed", error);
        m_p = end + 3;
      } else if (next == '!' && Starts("<![CDATA[")) {
        const size_t end = m_s.find("]]>", m_p + 9);
        if (end == std::string_view::npos) return Fail("a CDATA section is not closed", error);
        if (open.size() == 1) return Fail("CDATA outside the document element", error);
        Element& e = m_elements[open.back()];
        // The nine characters of the opening mark are left out: for <![CDATA[a&b]]> the length is
        // 12 - 9 = 3. The entity flag is not set, so the '&' stays as written, while kHasChildren
        // must survive for First.
        if (e.textLen == 0) {
          e.textAt = static_cast<uint32_t>(m_p + 9);
          e.textLen = static_cast<uint32_t>(end - m_p - 9);
          e.flags = static_cast<uint8_t>((e.flags & kHasChildren) | kTextIsCdata);
        }
        m_p = end + 3;
      } else if (next == '?') {
        const size_t end = m_s.find("?>", m_p + 2);
        if (end == std::string_view::npos) return Fail("a processing instruction is not closed", error);
        m_p = end + 2;
      } else if (next == '!' && Starts("<!DOCTYPE")) {
        if (root != 0 || open.size() != 1) return Fail("a document type declaration inside the document", error);
        if (!SkipDoctype(error)) return false;
      } else if (next == '!') {
        return Fail("a malformed markup declaration", error);
      } else if (next == '/') {
        size_t q = m_p + 2;
        const size_t nameStart = q;
        while (q < m_s.size() && IsNameChar(m_s[q])) ++q;
        const std::string_view name = m_s.substr(nameStart, q - nameStart);
        while (q < m_s.size() && IsSpace(m_s[q])) ++q;
        if (q >= m_s.size() || m_s[q] != '>') return Fail("a malformed end tag", error);
        // Must come before the comparison below, because m_qnames is empty when just the holder is
        // open.
        if (open.size() == 1) return Fail("an end tag without a start tag", error);
        // Compares the names with their prefixes, unlike the element records, which keep the local
        // part.
        if (m_qnames.back() != name)
          return Fail("the end tag </" + std::string(name) + "> does not match <" + std::string(m_qnames.back()) + ">",
                      error);
        m_qnames.pop_back();
        open.pop_back();
        lastChild.pop_back();
        m_p = q + 1;
      } else {
        if (open.size() == 1 && root != 0) return Fail("more than one document element", error);
        size_t q = m_p + 1;
        const size_t nameStart = q;
        while (q < m_s.size() && IsNameChar(m_s[q])) ++q;
        if (q == nameStart) return Fail("a malformed tag", error);
        if (m_elements.size() >= 0xFFFFFFF0u) return Fail("too many elements", error);
        const uint32_t idx = static_cast<uint32_t>(m_elements.size());
        Element e;
        const std::string_view qname = m_s.substr(nameStart, q - nameStart);
        const std::string_view local = LocalName(qname);
        if (local.size() > 0xFFFF) return Fail("a name too long", error);
        // Works as an offset because LocalName returned a view into m_s itself.
        e.nameAt = static_cast<uint32_t>(local.data() - m_s.data());
        e.nameLen = static_cast<uint16_t>(local.size());
        // A tag is read to its end before another starts, so an element's attributes lie side by
        // side from here on and a start and a count describe them.
        e.firstAttr = static_cast<uint32_t>(m_attrs.size());
        // Attributes.
        bool selfClosing = false;
        while (true) {
          const size_t before = q;
          while (q < m_s.size() && IsSpace(m_s[q])) ++q;
          if (q >= m_s.size()) return Fail("a tag is not closed", error);
          if (m_s[q] == '>') {
            ++q;
            break;
          }
          if (m_s[q] == '/') {
            if (q + 1 >= m_s.size() || m_s[q + 1] != '>') return Fail("a malformed tag", error);
            q += 2;
            selfClosing = true;
            break;
          }
          // Reached when another attribute should follow, so <a b="1"c="2"> fails at c. The '>'
          // and '/' cases come first because they need no space before them.
          if (q == before) return Fail("attributes without space between them", error);
          const size_t an = q;
          while (q < m_s.size() && IsNameChar(m_s[q])) ++q;
          if (q == an) return Fail("a malformed attribute", error);
          const std::string_view aname = m_s.substr(an, q - an);
          while (q < m_s.size() && IsSpace(m_s[q])) ++q;
          if (q >= m_s.size() || m_s[q] != '=') return Fail("an attribute without a value", error);
          ++q;
          while (q < m_s.size() && IsSpace(m_s[q])) ++q;
          if (q >= m_s.size() || (m_s[q] != '"' && m_s[q] != '\'')) return Fail("an attribute value without quotes", error);
          const char quote = m_s[q++];
          // Looks for the same kind of quote that opened the value, so the other kind may stand
          // inside it.
          const size_t vend = m_s.find(quote, q);
          if (vend == std::string_view::npos) return Fail("an attribute value is not closed", error);
          const std::string_view raw = m_s.substr(q, vend - q);
          if (raw.find('<') != std::string_view::npos) return Fail("'<' in an attribute value", error);
          if (raw.find('&') != std::string_view::npos) {
            std::string scratch;
            if (!DecodeText(raw, scratch)) return Fail("an entity reference that is not defined in XML itself", error);
          }
          // Tested before counting up: attrCount is a uint8_t and would wrap to 0 after 255.
          if (e.attrCount >= kMaxAttributesPerElement) return Fail("too many attributes on one element", error);
          ++e.attrCount;
          const std::string_view alocal = LocalName(aname);
          if (alocal.size() > 0xFFFF) return Fail("a name too long", error);
          Attribute at;
          at.nameAt = static_cast<uint32_t>(alocal.data() - m_s.data());
          at.nameLen = static_cast<uint16_t>(alocal.size());
          at.rawAt = static_cast<uint32_t>(raw.data() - m_s.data());
          at.rawLen = static_cast<uint32_t>(raw.size());
          m_attrs.push_back(at);
          q = vend + 1;
        }
        m_elements.push_back(e);
        const uint32_t parent = open.back();
        // A first child is pushed right after its parent, so the flag is enough and First returns
        // e + 1. Later children are linked from the one before: in <a><b/><c/></a>, a is 1, b is 2
        // and c is 3, a gets the flag and b gets nextSibling 3.
        if (lastChild.back() == 0)
          m_elements[parent].flags |= kHasChildren;
        else
          m_elements[lastChild.back()].nextSibling = idx;
        lastChild.back() = idx;
        if (open.size() == 1) root = idx;
        if (!selfClosing) {
          // The holder is counted in open, so 256 elements may be open at once and the next one
          // that is not self-closing fails.
          if (open.size() > kMaxDepth) return Fail("elements nested too deeply", error);
          open.push_back(idx);
          lastChild.push_back(0);
          m_qnames.push_back(qname);
        }
        m_p = q;
      }
    }
    if (open.size() != 1) return Fail("the document ends inside <" + std::string(m_qnames.back()) + ">", error);
    if (root == 0) return Fail("no document element", error);
    return true;
  }

 private:
  bool Starts(std::string_view what) const { return m_s.compare(m_p, what.size(), what) == 0; }
  // Counts lines only when an error occurs, so the normal pass pays nothing for it. m_p still
  // stands at the start of the piece being read, because the tag branches advance a local q.
  // Returns false so that callers can return its result directly.
  bool Fail(std::string why, std::string& error) {
    size_t line = 1;
    const size_t upTo = std::min(m_p, m_s.size());
    for (size_t i = 0; i < upTo; ++i)
      if (m_s[i] == '\n') ++line;
    error = "not well-formed XML (line " + std::to_string(line) + "): " + why;
    return false;
  }

  // Skips <!DOCTYPE ... [internal subset] >: quoted literals and the
  // bracketed subset are stepped over, nothing in them is read.
  bool SkipDoctype(std::string& error) {
    size_t q = m_p + 9;
    int bracket = 0;
    while (q < m_s.size()) {
      const char c = m_s[q];
      // Literals are jumped whole, so a '>' or bracket inside quotes does not count.
      if (c == '"' || c == '\'') {
        const size_t end = m_s.find(c, q + 1);
        if (end == std::string_view::npos) break;
        q = end + 1;
        continue;
      }
      // Comments in the subset are jumped too; otherwise an apostrophe in one would open a
      // literal.
      if (bracket > 0 && m_s.compare(q, 4, "<!--") == 0) {
        const size_t end = m_s.find("-->", q + 4);
        if (end == std::string_view::npos) break;
        q = end + 3;
        continue;
      }
      if (c == '[') ++bracket;
      if (c == ']' && bracket > 0) --bracket;
      // A '>' inside the brackets ends an inner declaration: in <!DOCTYPE a [<!ELEMENT b (c)>]>
      // only the last one ends the whole.
      if (c == '>' && bracket == 0) {
        m_p = q + 1;
        return true;
      }
      ++q;
    }
    m_p = m_s.size();
    return Fail("the document type declaration is not closed", error);
  }

  std::string_view m_s;
  size_t m_p = 0;
  std::vector<Element>& m_elements;
  std::vector<Attribute>& m_attrs;
  // Names of the open elements as written, prefix included. The holder has none, so this is one
  // shorter than open.
  std::vector<std::string_view> m_qnames;
};

}  // namespace

// When it returns false, out may hold the part decoded so far.
bool DecodeText(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    const size_t semi = raw.find(';', i);
    // Bounds the length of a reference; &#x10FFFF; has its semicolon 9 places after the '&' and
    // fits.
    if (semi == std::string_view::npos || semi - i > 12) return false;
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
      uint32_t cp = 0;
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      for (char d : digits) {
        uint32_t v;
        if (d >= '0' && d <= '9') v = static_cast<uint32_t>(d - '0');
        else if (hex && d >= 'a' && d <= 'f') v = static_cast<uint32_t>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F') v = static_cast<uint32_t>(d - 'A' + 10);
        else return false;
        cp = cp * (hex ? 16 : 10) + v;
        // Tested after each digit, so cp cannot overflow 32 bits however many digits follow.
        // Example: &#233; goes through 2, 23 and 233.
        if (cp > 0x10FFFF) return false;
      }
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      AppendUtf8(cp, out);
    } else {
      return false;
    }
    i = semi + 1;
  }
  return true;
}

bool Document::Parse(std::string_view bytes, std::string& error) {
  m_root = 0;
  m_s = bytes;
  // Offsets and lengths are stored in 32 bits, so larger input is refused before the pass begins.
  if (bytes.size() >= 0xFFFFFFF0u) {
    error = "the document is larger than 4 GiB";
    return false;
  }
  Parser p(bytes, m_elements, m_attrs);
  if (!p.Run(m_root, error)) {
    // Drops the partly built tree, so Root gives 0 after malformed input.
    m_elements.clear();
    m_attrs.clear();
    m_root = 0;
    return false;
  }
  return true;
}

uint32_t Document::Child(uint32_t e, std::string_view name) const {
  for (uint32_t c = First(e); c != 0; c = Next(c))
    if (Name(c) == name) return c;
  return 0;
}

std::string Document::Text(uint32_t e) const {
  if (e == 0) return {};
  const Element& el = m_elements[e];
  const std::string_view raw = m_s.substr(el.textAt, el.textLen);
  if (el.flags & kTextHasEntities) {
    std::string out;
    DecodeText(raw, out);
    // Trims after decoding, so white space written as a reference at either end goes as well.
    return std::string(Trim(out));
  }
  return std::string(Trim(raw));
}

// When the text has references, the view points into scratch, and using scratch for another call
// invalidates it.
std::string_view Document::View(uint32_t e, std::string& scratch) const {
  if (e == 0) return {};
  const Element& el = m_elements[e];
  const std::string_view raw = m_s.substr(el.textAt, el.textLen);
  if (el.flags & kTextHasEntities) {
    DecodeText(raw, scratch);
    return Trim(scratch);
  }
  return Trim(raw);
}

// A missing child gives index 0, for which Text returns an empty string.
std::string Document::ChildText(uint32_t e, std::string_view name) const { return Text(Child(e, name)); }

// Matches the name without its prefix, and the first match in document order wins. The value is
// not trimmed, and it is left untouched when the attribute is absent.
bool Document::Attr(uint32_t e, std::string_view name, std::string& value) const {
  if (e == 0) return false;
  const Element& el = m_elements[e];
  for (uint32_t i = 0; i < el.attrCount; ++i) {
    const Attribute& a = m_attrs[el.firstAttr + i];
    if (m_s.substr(a.nameAt, a.nameLen) == name) {
      // The result can be ignored because Run refused documents whose attribute values do not
      // decode.
      DecodeText(m_s.substr(a.rawAt, a.rawLen), value);
      return true;
    }
  }
  return false;
}

// An attribute that is present but empty gives "", not the fallback.
std::string Document::AttrOr(uint32_t e, std::string_view name, std::string_view fallback) const {
  std::string v;
  if (Attr(e, name, v)) return v;
  return std::string(fallback);
}

}  // namespace partiva::import::xml
