#pragma once
// A MIDI file becomes a new score: the reader (MidiFileReader.h) and the
// score builder (ScoreBuilder.h) together, with the bounds that keep a
// hostile file from making the builder create without end, and the summary
// the tool prints and the editor shows.
#include <string>
#include <string_view>

#include "import/MidiFileReader.h"
#include "import/ScoreBuilder.h"

class COrviDTMDoc;

namespace partiva::import {

struct MidiImportOptions {
  MidiReadChoices choices;
  int grid = 0;       // 0 from the file, else 4 8 16 32 64
  int triplets = -1;  // -1 from the file, 0 off, 1 on
};

struct MidiImportResult {
  MidiFileInfo info;
  ImportedScore score;  // as read (before building)
  BuildReport report;
  std::string error;    // not empty: refused (UTF-8)
};

// Reads `bytes` and builds the score into `doc` (a new document). False with
// result.error set when the file is refused; `doc` then holds nothing of it.
bool ImportMidi(std::string_view bytes, const MidiImportOptions& options, COrviDTMDoc& doc, MidiImportResult& result);

// The summary, one line each (UTF-8, English): members and fingers with their
// notes, the grid, what was dropped or changed.
std::string MidiImportSummary(const MidiImportResult& result);

// Bounds for a file of `nBytes`: measures and objects the builder may make.
BuildOptions BoundsForFile(size_t nBytes);

}  // namespace partiva::import
