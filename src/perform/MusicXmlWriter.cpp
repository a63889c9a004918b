#include "perform/MusicXmlWriter.h"

#include <charconv>

namespace partiva::perform {

void AppendXmlEscaped(std::string& out, std::string_view text) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char* replacement = nullptr;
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
        replacement = "";  // a control character XML cannot carry
        break;
    }
    out.append(text.data() + run, i - run);
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

void AppendXmlInt(std::string& out, int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void AppendXmlHundredths(std::string& out, int64_t hundredths) {
  if (hundredths < 0) {
    out.push_back('-');
    hundredths = -hundredths;
  }
  AppendXmlInt(out, hundredths / 100);
  out.push_back('.');
  out.push_back(static_cast<char>('0' + hundredths % 100 / 10));
  out.push_back(static_cast<char>('0' + hundredths % 10));
}

void MusicXmlWriter::Prologue() {
  m_out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n");
}

std::string& MusicXmlWriter::BeginLine() {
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

void MusicXmlWriter::Leaf(std::string_view tag, int64_t value) {
  BeginLine().push_back('<');
  m_out.append(tag);
  m_out.push_back('>');
  AppendXmlInt(m_out, value);
  m_out.append("</");
  m_out.append(tag);
  m_out.append(">\n");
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
