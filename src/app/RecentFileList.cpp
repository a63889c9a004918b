#include "app/RecentFileList.h"

#include "platform/FileIO.h"
#include "platform/Profile.h"

namespace {
constexpr const char* kSection = "Recent File List";
constexpr size_t kMaxMenuChars = 60;  // in bytes of UTF-8; shortened on a character boundary

std::string KeyOf(size_t i) { return "File" + std::to_string(i + 1); }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

void RecentFileList::Load(const partiva::Profile& profile) {
  m_files.clear();
  for (size_t i = 0; i < kSize; ++i) {
    std::string path = profile.GetString(kSection, KeyOf(i));
    if (path.empty()) continue;
    bool dup = false;
    for (const std::string& f : m_files) dup = dup || f == path;
    if (!dup) m_files.push_back(path);
  }
}

void RecentFileList::Save(partiva::Profile& profile) const {
  profile.RemoveSection(kSection);
  // The settings file is UTF-8, and one that is not is read as Shift-JIS:
  // a name in other bytes would change the reading of every text in it. Such
  // a name stays in the list for this run only.
  size_t key = 0;
  for (const std::string& file : m_files)
    if (partiva::Profile::IsValidUtf8(file)) profile.WriteString(kSection, KeyOf(key++), file);
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return;
  for (size_t i = 0; i < m_files.size(); ++i) {
    if (m_files[i] == path) {
      m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > kSize) m_files.resize(kSize);
}

void RecentFileList::Remove(size_t index) {
  if (index < m_files.size()) m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string RecentFileList::GetMenuText(size_t index) const {
  std::string path = partiva::DisplayPath(m_files.at(index));  // the name need not be UTF-8
  if (path.size() > kMaxMenuChars) {
    // Keep the start and the file name; cut in the middle on whole characters.
    size_t slash = path.find_last_of('/');
    std::string tail = slash == std::string::npos ? path : path.substr(slash);
    size_t headLen = kMaxMenuChars > tail.size() + 3 ? kMaxMenuChars - tail.size() - 3 : 0;
    while (headLen > 0 && IsContinuation(path[headLen])) --headLen;
    path = path.substr(0, headLen) + "..." + tail;
  }
  std::string escaped;
  for (char c : path) {
    escaped += c;
    if (c == '&') escaped += '&';
  }
  return "&" + std::to_string(index + 1) + " " + escaped;
}
