#pragma once
// Text building for the MusicXML export: a growable byte buffer that hot
// code writes into through a raw pointer (Room / Commit), and a writer of
// indented elements, one per line, for everything else. A large score is
// hundreds of megabytes of XML, so nothing here zero-fills or copies twice.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace partiva::perform {

class XmlBuffer {
 public:
  XmlBuffer() = default;
  ~XmlBuffer();
  XmlBuffer(const XmlBuffer&) = delete;
  XmlBuffer& operator=(const XmlBuffer&) = delete;
  XmlBuffer(XmlBuffer&& other) noexcept;
  XmlBuffer& operator=(XmlBuffer&& other) noexcept;

  void Reserve(size_t nBytes);
  // Where the next `nBytes` (at most) may be written; Commit() takes the
  // end of what was written.
  char* Room(size_t nBytes) {
    if (m_nCapacity - m_nSize < nBytes) Grow(nBytes);
    return m_pData + m_nSize;
  }
  void Commit(char* pEnd) { m_nSize = static_cast<size_t>(pEnd - m_pData); }

  void append(std::string_view s) {
    char* p = Room(s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    m_nSize += s.size();
  }
  void append(const char* p, size_t n) { append(std::string_view(p, n)); }
  void append(size_t n, char c) {
    std::memset(Room(n), c, n);
    m_nSize += n;
  }
  void push_back(char c) {
    *Room(1) = c;
    ++m_nSize;
  }

  std::string_view View() const { return {m_pData, m_nSize}; }
  size_t size() const { return m_nSize; }

 private:
  void Grow(size_t nBytes);

  char* m_pData = nullptr;
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
};

// Raw writes at `p` (the caller made room).
template <size_t N>
inline char* Put(char* p, const char (&literal)[N]) {
  std::memcpy(p, literal, N - 1);
  return p + N - 1;
}
inline char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}
// At most 20 bytes.
char* PutInt(char* p, int64_t value);
// `open`, the number, `close`: an element holding a number, inline.
template <size_t N, size_t M>
inline char* PutInt(char* p, const char (&open)[N], int64_t value, const char (&close)[M]) {
  return Put(PutInt(Put(p, open), value), close);
}
// `hundredths` / 100 with two places ("78.74", "-45.00"); at most 24 bytes.
char* PutHundredths(char* p, int64_t hundredths);

// Appends `text` (UTF-8) with &, <, >, " escaped. Characters XML 1.0 cannot
// hold (control characters other than tab and line feed, carriage returns
// included) are left out, so any score text gives well-formed XML.
void AppendXmlEscaped(XmlBuffer& out, std::string_view text);
void AppendXmlEscaped(std::string& out, std::string_view text);

class MusicXmlWriter {
 public:
  explicit MusicXmlWriter(XmlBuffer& out, int nDepth = 0) : m_out(out), m_nDepth(nDepth) {}

  // The XML declaration and the partwise document type.
  void Prologue();

  // "<tag attrs>" on a line of its own; `attrs` is raw (use Attr()).
  void Open(std::string_view tag, std::string_view attrs = {});
  void Close(std::string_view tag);
  // "<tag attrs/>".
  void Empty(std::string_view tag, std::string_view attrs = {});
  // "<tag>text</tag>" with the text escaped.
  void Leaf(std::string_view tag, std::string_view text);
  void Leaf(std::string_view tag, int64_t value);
  // "<tag>hundredths / 100</tag>".
  void LeafHundredths(std::string_view tag, int64_t hundredths);

  // Starts a line at the current depth; the caller appends raw markup to the
  // buffer and ends it with EndLine().
  XmlBuffer& BeginLine();
  void EndLine() { m_out.push_back('\n'); }
  XmlBuffer& Out() { return m_out; }
  int Depth() const { return m_nDepth; }

 private:
  void LeafNumber(std::string_view tag, int64_t value, char* (*put)(char*, int64_t));

  XmlBuffer& m_out;
  int m_nDepth = 0;
};

// ' name="value"' with the value escaped.
std::string Attr(std::string_view name, std::string_view value);

}  // namespace partiva::perform
