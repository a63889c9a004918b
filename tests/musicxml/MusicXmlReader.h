#pragma once
// Reads an exported MusicXML file back with Qt's XML stream reader into the
// few things the tests look at, and checks it against the MusicXML schema
// with xmllint.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {

struct XNote {
  bool rest = false;
  bool measureRest = false;
  bool chord = false;
  char step = 0;
  int alter = 0;
  int octave = 0;
  int64_t duration = 0;
  std::string type;
  int dots = 0;
  std::string accidental;
  bool tieStart = false, tieStop = false;    // <tie>
  bool tiedStart = false, tiedStop = false;  // <tied> in notations
  bool slurStart = false, slurStop = false;
  int actual = 0, normal = 0;  // time modification
  bool tupletStart = false, tupletStop = false;
  std::vector<std::string> articulations;
  bool arpeggiate = false;
  int64_t onset = 0;  // position in the part, divisions (filled by the reader)
};

// A sound element (alone or in a direction) at a position of the part.
struct XSound {
  int64_t at = 0;       // divisions from the start of the part
  int64_t offset = 0;   // <offset>
  double tempo = -1, dynamics = -1, volume = -1, pan = -1000;
  int program = -1, bank = -1;
};

struct XMeasure {
  std::string number;
  std::vector<XNote> notes;
  std::vector<std::string> words;
  int64_t duration = 0;  // sum of the durations of non-chord notes
};

struct XPart {
  std::string id, name, instrumentName;
  int channel = -1, program = -1;
  double volume = -1, pan = -1000;
  int group = -1;  // index into XScore::groups
  int64_t divisions = 0;
  int fifths = -100, beats = 0, beatType = 0, clefLine = 0, octaveChange = 0;
  bool hasTranspose = false;
  char clefSign = 0;
  int metronome = -1;  // per-minute of a quarter metronome mark
  std::vector<XMeasure> measures;
  std::vector<XSound> sounds;
};

struct XGroup {
  std::string name, symbol;
  std::vector<std::string> parts;
};

struct XScore {
  std::string version, workTitle, encoder, software;
  std::multimap<std::string, std::string> creators;  // type -> text
  std::map<std::string, std::string> misc;           // name -> text
  std::vector<XGroup> groups;
  std::vector<XPart> parts;
  std::string error;  // empty when the file read cleanly
};

XScore ReadMusicXml(const std::string& utf8);

// One sounding note start: onset in ticks of 480 per quarter (rounded
// down) and the sounding MIDI pitch (octave changes applied); tied
// continuations are not starts.
struct XOnset {
  int64_t tick;
  int midi;
  bool operator<(const XOnset& o) const { return tick != o.tick ? tick < o.tick : midi < o.midi; }
  bool operator==(const XOnset& o) const { return tick == o.tick && midi == o.midi; }
};
std::vector<XOnset> Onsets(const XPart& part);

// The schema beside the source tree (../shared/musicxml-4.0/musicxml.xsd),
// or empty when it is not there.
std::string SchemaPath();
// xmllint's verdict on `utf8` against the schema: empty when valid, else
// its messages. `skipped` is set when the schema is missing.
std::string ValidateAgainstSchema(const std::string& utf8, bool& skipped);

}  // namespace test
