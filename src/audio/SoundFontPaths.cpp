/*
 * Turns a setting and the XDG environment variables into the path of one SoundFont file.
 * ResolveSoundFont gathers the roots, SoundFontCandidates expands them into full paths without
 * touching the disk, and the first path that is a regular file wins.
 */
#include "audio/SoundFontPaths.h"

#include <cstdlib>
#include <filesystem>

namespace partiva::audio {
namespace {
// File names in the SoundFont folders, in order: the system's chosen
// default, then the General MIDI sets Debian ships.
const char* const kNames[] = {"default-GM.sf2", "default.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2",
                              "GeneralUser.sf2", "default-GM.sf3", "FluidR3_GM.sf3", "MuseScore_General.sf3"};
// Folders below each data folder.
const char* const kFolders[] = {"sounds/sf2", "soundfonts", "sounds/sf3"};

std::vector<std::string> SplitPathList(const char* text) {
  std::vector<std::string> parts;
  std::string s = text ? text : "";
  size_t pos = 0;
  // The `<=` lets the last piece through, and an empty text runs once and adds nothing. Empty
  // pieces are dropped: "/a::/b:" gives "/a" and "/b".
  while (pos <= s.size()) {
    size_t colon = s.find(':', pos);
    if (colon == std::string::npos) colon = s.size();
    if (colon > pos) parts.push_back(s.substr(pos, colon - pos));
    pos = colon + 1;
  }
  return parts;
}
}  // namespace

std::vector<std::string> SoundFontCandidates(const std::string& dataHome, const std::vector<std::string>& dataDirs) {
  std::vector<std::string> roots;
  if (!dataHome.empty()) roots.push_back(dataHome);
  for (const std::string& d : dataDirs) roots.push_back(d);
  std::vector<std::string> out;
  for (const std::string& root : roots)
    for (const char* folder : kFolders)
      for (const char* name : kNames) {
        std::string base = root;
        // One trailing slash goes, so "/usr/share/" gives "/usr/share/sounds/sf2/default-GM.sf2"
        // without a doubled slash.
        if (!base.empty() && base.back() == '/') base.pop_back();
        out.push_back(base + "/" + folder + "/" + name);
      }
  return out;
}

std::string ResolveSoundFont(const std::string& setting) {
  if (!setting.empty()) return setting;
  std::string dataHome;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    dataHome = x;
  else if (const char* home = std::getenv("HOME"); home && *home)
    dataHome = std::string(home) + "/.local/share";
  std::vector<std::string> dirs = SplitPathList(std::getenv("XDG_DATA_DIRS"));
  // Reached when the variable is unset, empty or holds just colons.
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  for (const std::string& path : SoundFontCandidates(dataHome, dirs)) {
    std::error_code ec;
    // With `ec` an unreadable folder counts as no match instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::string();
}

}  // namespace partiva::audio
