/*
 * Checks the order in which sound font files are looked for and how a setting turns into a path.
 * The first test inspects the candidate list alone and touches no disk; the second builds a
 * temporary folder tree, points the XDG variables at it and expects the earliest candidate that
 * exists.
 */
#include "audio/SoundFontPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using partiva::audio::ResolveSoundFont;
using partiva::audio::SoundFontCandidates;

TEST(SoundFontPaths, UserFolderComesBeforeSystemFolders) {
  auto c = SoundFontCandidates("/home/u/.local/share", {"/usr/local/share/", "/usr/share"});
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.front(), "/home/u/.local/share/sounds/sf2/default-GM.sf2");
  // An absent path gets position c.size(), which is what the last check compares against.
  auto pos = [&](const std::string& s) { return std::find(c.begin(), c.end(), s) - c.begin(); };
  EXPECT_LT(pos("/usr/local/share/sounds/sf2/FluidR3_GM.sf2"), pos("/usr/share/sounds/sf2/default-GM.sf2"));
  EXPECT_LT(pos("/usr/share/sounds/sf2/default-GM.sf2"), pos("/usr/share/sounds/sf2/TimGM6mb.sf2"));
  EXPECT_NE(pos("/usr/share/soundfonts/default.sf2"), static_cast<long>(c.size()));
}

TEST(SoundFontPaths, ASettingIsUsedAsGivenAndTheFoldersAreSearchedOtherwise) {
  EXPECT_EQ(ResolveSoundFont("/no/such/file.sf2"), "/no/such/file.sf2");

  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("sfpaths-" + std::to_string(::getpid()));
  fs::create_directories(root / "home/sounds/sf2");
  fs::create_directories(root / "sys/soundfonts");
  std::ofstream(root / "sys/soundfonts/TimGM6mb.sf2") << "x";
  setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "sys").c_str(), 1);
  EXPECT_EQ(ResolveSoundFont(""), (root / "sys/soundfonts/TimGM6mb.sf2").string());
  // The user folder now holds a match too, and it wins over the system one.
  std::ofstream(root / "home/sounds/sf2/FluidR3_GM.sf2") << "x";
  EXPECT_EQ(ResolveSoundFont(""), (root / "home/sounds/sf2/FluidR3_GM.sf2").string());
  fs::remove_all(root);
  EXPECT_EQ(ResolveSoundFont(""), "");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_DATA_DIRS");
}
