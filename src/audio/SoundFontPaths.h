#pragma once
// Where a General MIDI SoundFont is found when the "SoundFont" setting names
// none: the user's data folder first, then the system's shared folders in
// the order Debian's SoundFont packages install into. Standard library only.
#include <string>
#include <vector>

namespace partiva::audio {

// Candidate files, most preferred first. `dataHome` is $XDG_DATA_HOME (or
// ~/.local/share), `dataDirs` the entries of $XDG_DATA_DIRS.
std::vector<std::string> SoundFontCandidates(const std::string& dataHome, const std::vector<std::string>& dataDirs);

// The SoundFont to use: `setting` when it is not empty (whether or not it
// exists, so a wrong setting is reported, not replaced), else the first
// candidate from the environment that is a readable file, else "".
std::string ResolveSoundFont(const std::string& setting);

}  // namespace partiva::audio
