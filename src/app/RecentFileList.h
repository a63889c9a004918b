#pragma once
// The four most recently used score files, newest first, kept in the
// settings file under "Recent File List" as File1..File4.
#include <string>
#include <vector>

namespace partiva {
class Profile;
}

class RecentFileList {
 public:
  static constexpr size_t kSize = 4;

  void Load(const partiva::Profile& profile);
  void Save(partiva::Profile& profile) const;

  // Puts `path` at the top, removing an older entry of the same file.
  void Add(const std::string& path);
  void Remove(size_t index);
  size_t GetCount() const { return m_files.size(); }
  const std::string& GetAt(size_t index) const { return m_files[index]; }

  // The menu text of entry `index`: "&1 " and the path, shortened in the
  // middle when long, with "&" doubled.
  std::string GetMenuText(size_t index) const;

 private:
  std::vector<std::string> m_files;
};
