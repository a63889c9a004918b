#pragma once
// Settings file in the private-profile INI format: "[Section]" lines followed
// by "Key=Value" lines. Numbers are decimal; structure values are the bytes
// as upper-case hexadecimal digits followed by a two-digit checksum (the sum
// of the bytes modulo 256). Section and key names compare without regard to
// ASCII case, as the format has always been used.
//
// The whole file is held in memory: reads and writes change the memory copy,
// and Save() writes the file in one atomic replacement. Lines the reader does
// not understand are kept and written back unchanged, so nothing that another
// program (or a later version) put there is lost.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace partiva {

class Profile {
 public:
  Profile() = default;
  explicit Profile(std::string path) : m_path(std::move(path)) {}

  const std::string& GetPath() const { return m_path; }
  void SetPath(std::string path) { m_path = std::move(path); }

  // Reads the file at GetPath(). A missing file gives an empty profile and
  // true; an unreadable one (no permission, too large, not a regular file)
  // gives an empty profile, false and a reason, and the file is then kept:
  // Save() refuses to write over what it could not read. The file may be
  // UTF-8 or Shift-JIS (CP932): a file that is not valid UTF-8 is read as
  // CP932. Save() always writes UTF-8.
  bool Load(std::string* error = nullptr);
  // Whether the last Load() failed on a file that is there (Save() refuses).
  bool IsUnreadFileKept() const { return m_bKeepUnreadFile; }
  // The text of a settings file as UTF-8, by the rule of Load().
  static std::string TextAsUtf8(const std::string& bytes);
  static bool IsValidUtf8(std::string_view text);
  // Parses INI text (UTF-8; a byte-order mark and CR LF line ends are
  // accepted). Never fails: what cannot be understood is kept as is.
  void Parse(const std::string& text);
  // Writes the profile to GetPath() atomically, creating the folder when it
  // is missing. On failure the old file stays as it was. A read-only file
  // and a file Load() could not read are refused.
  bool Save(std::string* error = nullptr) const;
  // The file's text as Save() writes it.
  std::string ToText() const;

  bool HasKey(const std::string& section, const std::string& key) const;

  // A missing key, or a value that is not a whole decimal number in the range
  // of int, gives `nDefault`.
  int GetInt(const std::string& section, const std::string& key, int nDefault) const;
  // A missing key gives `def`. Surrounding blanks and one pair of enclosing
  // double quotation marks are removed.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& def = std::string()) const;
  // True only when the value holds exactly `size` bytes and a matching
  // checksum; `out` is left untouched otherwise.
  bool GetStruct(const std::string& section, const std::string& key, void* out, size_t size) const;

  void WriteInt(const std::string& section, const std::string& key, int nValue);
  // A value holding a line break or a NUL cannot be stored in the format; it
  // is refused (false) and the old value stays.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteStruct(const std::string& section, const std::string& key, const void* data, size_t size);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);

  // The keys of a section in file order.
  std::vector<std::string> GetKeys(const std::string& section) const;

  // The structure text of `size` bytes: hex digits plus checksum.
  static std::string EncodeStruct(const void* data, size_t size);
  // Decodes a structure text; false when its length, digits or checksum do
  // not match `size` bytes.
  static bool DecodeStruct(const std::string& text, void* out, size_t size);

 private:
  struct Line {
    std::string key;    // empty for a line that is not "key=value"
    std::string value;  // raw value text for a key line
    std::string raw;    // the line itself for anything else (comments, junk)
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Line* FindLine(const std::string& section, const std::string& key) const;
  Section& SectionFor(const std::string& section);
  void SetRaw(const std::string& section, const std::string& key, const std::string& value);

  std::string m_path;
  bool m_bKeepUnreadFile = false;
  std::vector<std::string> m_leading;  // lines before the first section
  std::vector<Section> m_sections;
};

}  // namespace partiva
