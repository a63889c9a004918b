/*
 * Builds indented XML text in a byte buffer that grows by doubling. The element methods of
 * MusicXmlWriter append to an XmlBuffer they only refer to, so the buffer has to outlive the
 * writer. Open and Close share the depth that BeginLine turns into indentation, which is why they
 * must come in pairs. Text passes through one escaping loop, while tag names and attribute strings
 * go out raw; Attr escapes a value before it becomes part of such a string.
 */
#include "perform/MusicXmlWriter.h"

#include <charconv>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace partiva::perform {

// The block comes from realloc, so it must go back through free, not delete. A moved-from buffer
// holds null, which free ignores.
XmlBuffer::~XmlBuffer() { std::free(m_pData); }

XmlBuffer::XmlBuffer(XmlBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)) {}

XmlBuffer& XmlBuffer::operator=(XmlBuffer&& other) noexcept {
  // Without this test a self-move would free the block and go on pointing to it.
  if (this != &other) {
    std::free(m_pData);
    m_pData = std::exchange(other.m_pData, nullptr);
    m_nSize = std::exchange(other.m_nSize, 0);
    m_nCapacity = std::exchange(other.m_nCapacity, 0);
  }
  return *this;
}

void XmlBuffer::Reserve(size_t nBytes) {
  if (nBytes <= m_nCapacity) return;
  // realloc of a large block remaps its pages instead of copying them.
  char* p = static_cast<char*>(std::realloc(m_pData, nBytes));
  // A failed realloc leaves the old block as it was, and m_pData still owns it when the exception
  // leaves.
  if (!p) throw std::bad_alloc();
  m_pData = p;
  m_nCapacity = nBytes;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A large text is written once from start to end: in large pages it
  // takes a few hundred page faults instead of tens of thousands.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  if (nBytes >= 4 * kLargePage) {
    // The start is rounded up and the end down, so the advice covers whole large pages inside the
    // block only. It is a hint: a refusal changes nothing in the text, so the result is ignored.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + nBytes) & ~(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
}

// With 4000 of 4096 bytes used and 5000 wanted, 8192 leaves only 4192 free, so the capacity
// becomes 16384. Growing may move the block, which makes pointers from an earlier Room() invalid.
void XmlBuffer::Grow(size_t nBytes) {
  size_t cap = m_nCapacity < 4096 ? 4096 : m_nCapacity * 2;
  while (cap - m_nSize < nBytes) cap *= 2;
  Reserve(cap);
}

char* PutInt(char* p, int64_t value) { return std::to_chars(p, p + 20, value).ptr; }

char* PutHundredths(char* p, int64_t hundredths) {
  // The sign is written apart from the number: -5 gives "-0.05", while -5 / 100 is 0 and would
  // lose it.
  if (hundredths < 0) {
    *p++ = '-';
    hundredths = -hundredths;
  }
  p = PutInt(p, hundredths / 100);
  *p++ = '.';
  *p++ = static_cast<char>('0' + hundredths % 100 / 10);
  *p++ = static_cast<char>('0' + hundredths % 10);
  return p;
}

namespace {

template <typename Out>
void Escape(Out& out, std::string_view text) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and pass the 0x20 test below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string_view replacement;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\t':
      case '\n':
        continue;
      default:
        if (c >= 0x20) continue;
        break;  // a control character XML cannot carry: left out
    }
    // Reached only for a byte that is replaced or dropped; the `continue`s above leave the run
    // growing. For "a&b" this copies "a", adds the entity and restarts the run at "b".
    out.append(text.data() + run, i - run);
    out.append(replacement.data(), replacement.size());
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendXmlEscaped(XmlBuffer& out, std::string_view text) { Escape(out, text); }
void AppendXmlEscaped(std::string& out, std::string_view text) { Escape(out, text); }

void MusicXmlWriter::Prologue() {
  m_out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n");
}

XmlBuffer& MusicXmlWriter::BeginLine() {
  m_out.append(static_cast<size_t>(2 * m_nDepth), ' ');
  return m_out;
}

void MusicXmlWriter::Open(std::string_view tag, std::string_view attrs) {
  BeginLine().push_back('<');
  m_out.append(tag);
  m_out.append(attrs);
  m_out.append(">\n");
  ++m_nDepth;
}

void MusicXmlWriter::Close(std::string_view tag) {
  // Lowered before the indentation is written, so the closing tag lines up with its opening one.
  --m_nDepth;
  BeginLine().append("</");
  m_out.append(tag);
  m_out.append(">\n");
}

void MusicXmlWriter::Empty(std::string_view tag, std::string_view attrs) {
  BeginLine().push_back('<');
  m_out.append(tag);
  m_out.append(attrs);
  m_out.append("/>\n");
}

void MusicXmlWriter::Leaf(std::string_view tag, std::string_view text) {
  BeginLine().push_back('<');
  m_out.append(tag);
  m_out.push_back('>');
  AppendXmlEscaped(m_out, text);
  m_out.append("</");
  m_out.append(tag);
  m_out.append(">\n");
}

void MusicXmlWriter::LeafNumber(std::string_view tag, int64_t value, char* (*put)(char*, int64_t)) {
  BeginLine().push_back('<');
  m_out.append(tag);
  m_out.push_back('>');
  // Enough for either `put` function; the digits, sign and point they write need no escaping.
  char* p = m_out.Room(24);
  m_out.Commit(put(p, value));
  m_out.append("</");
  m_out.append(tag);
  m_out.append(">\n");
}

void MusicXmlWriter::Leaf(std::string_view tag, int64_t value) { LeafNumber(tag, value, &PutInt); }

void MusicXmlWriter::LeafHundredths(std::string_view tag, int64_t hundredths) {
  LeafNumber(tag, hundredths, &PutHundredths);
}

std::string Attr(std::string_view name, std::string_view value) {
  std::string s;
  s.push_back(' ');
  s.append(name);
  s.append("=\"");
  AppendXmlEscaped(s, value);
  s.push_back('"');
  return s;
}

}  // namespace partiva::perform
