#pragma once
// A small XML text builder for the MusicXML export: elements one per line,
// indented by depth, text and attribute values escaped. Everything is
// appended to one string, so a large score costs no more than its bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace partiva::perform {

// Appends `text` (UTF-8) with &, <, >, " escaped. Characters XML 1.0 cannot
// hold (control characters other than tab and line feed, lone carriage
// returns included) are left out, so any score text gives well-formed XML.
void AppendXmlEscaped(std::string& out, std::string_view text);

// Appends a whole decimal number.
void AppendXmlInt(std::string& out, int64_t value);

// Appends `hundredths` / 100 as a decimal number with two places ("78.74",
// "-45.00").
void AppendXmlHundredths(std::string& out, int64_t hundredths);

class MusicXmlWriter {
 public:
  explicit MusicXmlWriter(std::string& out) : m_out(out) {}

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

  // Starts a line at the current depth; the caller appends raw markup to
  // Out() and ends it with EndLine().
  std::string& BeginLine();
  void EndLine() { m_out.push_back('\n'); }
  std::string& Out() { return m_out; }

  int Depth() const { return m_nDepth; }

 private:
  std::string& m_out;
  int m_nDepth = 0;
};

// ' name="value"' with the value escaped.
std::string Attr(std::string_view name, std::string_view value);

}  // namespace partiva::perform
