/*
 * Keeps an INI file in memory as an ordered list of sections and lines. Load turns the bytes into
 * UTF-8 and hands them to Parse, the getters search the list through FindLine, the writers change
 * it through SetRaw, and ToText joins it again for Save. A written value stays in memory until the
 * next Save. Lookups and edits use the first section of a name; a later one of the same name is
 * only carried along. A Load that fails sets a flag that makes Save refuse, and the next Load
 * clears it before reading.
 */
#include "platform/Profile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace partiva {
namespace {

// Folds only A to Z, byte by byte, so the result does not depend on the locale; the bytes of other
// UTF-8 characters must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Strips spaces and tabs only. In a text of nothing but blanks `b` reaches `e` and the result is
// empty.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Creates every missing folder of `path`'s parent.
bool MakeParentFolders(const std::string& path, std::string& error) {
#ifdef _WIN32
  (void)path;
  (void)error;
  return true;
#else
  size_t slash = path.find_last_of('/');
  // A bare file name, or a file directly below the root, has no folder to make.
  if (slash == std::string::npos || slash == 0) return true;
  std::string folder = path.substr(0, slash);
  // For "/a/b/x.ini" `folder` is "/a/b": the loop stops at the second slash to make "/a", then at
  // the end to make "/a/b". Starting at 1 steps over the leading slash.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) continue;
    // Another process may make the folder between the stat and the mkdir, so EEXIST counts as
    // success.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = SystemErrorText(errno);
      return false;
    }
  }
  return true;
#endif
}

const char kHex[] = "0123456789ABCDEF";

// Takes lower-case digits too, although EncodeStruct writes upper case; -1 marks any other
// character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool Profile::Load(std::string* error) {
  // Clearing first means that a failed read leaves an empty profile, not the settings of a file
  // read earlier.
  m_leading.clear();
  m_sections.clear();
  m_bKeepUnreadFile = false;
  std::string text, why;
  // The limit is 4 MiB; a larger file fails here and is kept like any other unreadable one.
  if (!ReadWholeFile(m_path, text, why, size_t{4} << 20)) {
#ifndef _WIN32
    struct stat st;
    // ReadWholeFile gives its reason only as text, so stat is asked to tell a missing file from an
    // unreadable one. ENOTDIR means that a part of the path is not a folder, so the file cannot
    // exist either.
    if (stat(m_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;  // no file yet
#endif
    // Writing defaults over it would lose whatever it holds, this program's
    // settings and other programs' sections alike.
    m_bKeepUnreadFile = true;
    if (error) *error = why;
    return false;
  }
  Parse(TextAsUtf8(text));
  return true;
}

// The lead byte gives the number of following bytes `n` and the top bits of the code point; each
// following byte adds six bits. E3 81 82 starts with 3, becomes 0xC1 and ends as 0x3042.
bool Profile::IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // C0 and C1 are left out because they could only begin an overlong form of an ASCII
      // character.
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // `i` is below the size here, so the subtraction cannot wrap. A character cut off by the end
    // of the text is invalid.
    if (text.size() - i - 1 < n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string Profile::TextAsUtf8(const std::string& bytes) {
  // A file in valid UTF-8 (pure ASCII included) is taken as it is; anything
  // else is the Shift-JIS (CP932) the designed program writes. A file of
  // both (our UTF-8 file with a line another program wrote in Shift-JIS) is
  // read line by line, so the UTF-8 lines are never decoded as Shift-JIS.
  if (IsValidUtf8(bytes)) return bytes;
  std::string out;
  // A two-byte Shift-JIS character usually takes three bytes in UTF-8, hence half as much again;
  // the string still grows if that is too little.
  out.reserve(bytes.size() + bytes.size() / 2);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    // The line keeps its '\n', so the joined output has the same line ends. Splitting there is
    // sound for Shift-JIS, whose second bytes are never '\n'.
    end = end == std::string::npos ? bytes.size() : end + 1;
    const std::string_view line(bytes.data() + pos, end - pos);
    if (IsValidUtf8(line))
      out.append(line);
    else
      out += SjisToUtf8(std::string(line));
    pos = end;
  }
  return out;
}

void Profile::Parse(const std::string& input) {
  m_leading.clear();
  m_sections.clear();
  std::string text = input;
  // Left in place, the mark would stand before the first '[' and hide that section header.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t pos = 0;
  // Points into m_sections, whose elements may move when one is added, so it is set anew after
  // each header.
  Section* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A NUL cannot be part of a key or value; a line holding one is junk.
    bool junk = line.find('\0') != std::string::npos;
    // The trimmed text only decides what the line is; a line that is not understood is stored from
    // `line`, with its blanks.
    std::string t = Trim(line);
    if (!junk && t.size() >= 2 && t.front() == '[') {
      size_t close = t.find(']');
      if (close != std::string::npos) {
        m_sections.push_back(Section{Trim(t.substr(1, close - 1)), {}});
        current = &m_sections.back();
        continue;
      }
    }
    Line l;
    size_t eq = t.find('=');
    // An empty key marks a raw line, so "=x" must not become a key line. The first '=' splits: "a
    // = b=c" gives the key "a" and the value "b=c".
    if (!junk && current && eq != std::string::npos && eq > 0 && t[0] != ';') {
      l.key = Trim(t.substr(0, eq));
      l.value = Trim(t.substr(eq + 1));
    } else {
      l.raw = line;
    }
    if (current) {
      current->lines.push_back(std::move(l));
    } else {
      m_leading.push_back(line);
    }
  }
}

// Key lines are rebuilt from their parts, so "a = 1" comes out as "a=1", and each line ends in LF
// whatever the file used.
std::string Profile::ToText() const {
  std::string out;
  for (const std::string& l : m_leading) out += l + "\n";
  for (const Section& s : m_sections) {
    out += "[" + s.name + "]\n";
    for (const Line& l : s.lines) out += l.key.empty() ? l.raw + "\n" : l.key + "=" + l.value + "\n";
  }
  return out;
}

bool Profile::Save(std::string* error) const {
  if (m_bKeepUnreadFile) {
    if (error) *error = LoadResourceString(str::kUnreadableIniNotOverwritten);
    return false;
  }
  std::string why;
  // The folder has to exist first, because the temporary file is made beside the target.
  if (!MakeParentFolders(m_path, why) || !WriteFileAtomically(m_path, ToText(), why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

// The pointer refers into m_sections and holds only until sections or lines are added or removed.
const Profile::Line* Profile::FindLine(const std::string& section, const std::string& key) const {
  for (const Section& s : m_sections) {
    if (!EqualNoCase(s.name, section)) continue;
    for (const Line& l : s.lines)
      if (!l.key.empty() && EqualNoCase(l.key, key)) return &l;
    return nullptr;  // the first section of a name is the one that counts
  }
  return nullptr;
}

// Adds a missing section at the end, spelled as given. The reference holds only until another
// section is added or removed.
Profile::Section& Profile::SectionFor(const std::string& section) {
  for (Section& s : m_sections)
    if (EqualNoCase(s.name, section)) return s;
  m_sections.push_back(Section{section, {}});
  return m_sections.back();
}

// A key that exists keeps its place and its spelling; only the value changes. `value` must already
// be free of line breaks, which WriteString checks for text.
void Profile::SetRaw(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = SectionFor(section);
  for (Line& l : s.lines) {
    if (!l.key.empty() && EqualNoCase(l.key, key)) {
      l.value = value;
      return;
    }
  }
  // New keys go after the last key line, before trailing blank lines.
  size_t at = s.lines.size();
  while (at > 0 && s.lines[at - 1].key.empty() && Trim(s.lines[at - 1].raw).empty()) --at;
  Line l;
  l.key = key;
  l.value = value;
  // With the lines "a=1", "; note" and an empty one, `at` falls from 3 to 2: the comment stops the
  // walk back, and the key goes between it and the blank line.
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

bool Profile::HasKey(const std::string& section, const std::string& key) const {
  return FindLine(section, key) != nullptr;
}

int Profile::GetInt(const std::string& section, const std::string& key, int nDefault) const {
  const Line* l = FindLine(section, key);
  if (!l || l->value.empty()) return nDefault;
  const std::string& v = l->value;
  const char* first = v.data();
  const char* last = v.data() + v.size();
  // from_chars takes a minus sign but no plus sign.
  if (*first == '+') ++first;
  long long n = 0;
  auto [ptr, ec] = std::from_chars(first, last, n);
  // Text after the digits ("12px") leaves `ptr` short of `last`. Reading into a long long lets
  // 3000000000 be recognised as out of range for int.
  if (ec != std::errc() || ptr != last || n < INT_MIN || n > INT_MAX) return nDefault;
  return static_cast<int>(n);
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
  const Line* l = FindLine(section, key);
  if (!l) return def;
  std::string v = l->value;
  // The size check keeps a lone quotation mark from counting as a pair. Only the outer pair goes,
  // which undoes exactly what WriteString adds.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

bool Profile::GetStruct(const std::string& section, const std::string& key, void* out,
                        size_t size) const {
  const Line* l = FindLine(section, key);
  return l && DecodeStruct(l->value, out, size);
}

void Profile::WriteInt(const std::string& section, const std::string& key, int nValue) {
  SetRaw(section, key, std::to_string(nValue));
}

bool Profile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  // The explicit length 3 puts the NUL into the search set; a plain C string would end before it.
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  // Blanks at either end, or enclosing quotation marks, would be lost on
  // reading; quoting keeps the value exactly.
  bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                  value.back() == ' ' || value.back() == '\t' ||
                                  (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  // Quotation marks inside need no escape, since GetString removes just the first and last
  // character: "x" with its marks is stored as ""x"".
  SetRaw(section, key, quote ? "\"" + value + "\"" : value);
  return true;
}

void Profile::WriteStruct(const std::string& section, const std::string& key, const void* data,
                          size_t size) {
  SetRaw(section, key, EncodeStruct(data, size));
}

void Profile::RemoveKey(const std::string& section, const std::string& key) {
  for (Section& s : m_sections) {
    if (!EqualNoCase(s.name, section)) continue;
    for (size_t i = 0; i < s.lines.size(); ++i) {
      if (!s.lines[i].key.empty() && EqualNoCase(s.lines[i].key, key)) {
        s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
    return;
  }
}

void Profile::RemoveSection(const std::string& section) {
  for (size_t i = 0; i < m_sections.size(); ++i) {
    if (EqualNoCase(m_sections[i].name, section)) {
      m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Names come as the file spells them, and a key that occurs twice is listed twice.
std::vector<std::string> Profile::GetKeys(const std::string& section) const {
  std::vector<std::string> keys;
  for (const Section& s : m_sections) {
    if (!EqualNoCase(s.name, section)) continue;
    for (const Line& l : s.lines)
      if (!l.key.empty()) keys.push_back(l.key);
    break;
  }
  return keys;
}

// The bytes 01 FF give "01FF00": their sum is 0x100, of which the low eight bits are written. A
// size of 0 gives "00".
std::string Profile::EncodeStruct(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string s;
  s.reserve(size * 2 + 2);
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
    sum += p[i];
  }
  s += kHex[(sum >> 4) & 15];
  s += kHex[sum & 15];
  return s;
}

bool Profile::DecodeStruct(const std::string& text, void* out, size_t size) {
  if (text.size() != size * 2 + 2) return false;
  // The extra byte holds the checksum, which is decoded by the same loop.
  std::vector<unsigned char> bytes(size + 1);
  for (size_t i = 0; i <= size; ++i) {
    int hi = HexDigit(text[2 * i]);
    int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return false;
  // The copy comes after every check, so a refused text never changes `out`. With size 0 memcpy is
  // skipped and `out` may be null.
  if (size) std::memcpy(out, bytes.data(), size);
  return true;
}

}  // namespace partiva
