/*
 * Runs the two steps of a MIDI import and puts their outcome into words. ImportMidi has
 * ReadMidiFile fill the score and info of the result, then hands that score to BuildScore with
 * bounds taken from the file's size; when reading fails, no build is started. MidiImportSummary
 * works from the same result afterwards.
 */
#include "import/MidiImport.h"

#include <map>

#include "model/OrviDTMDoc.h"

namespace partiva::import {

BuildOptions BoundsForFile(size_t nBytes) {
  BuildOptions o;
  // A measure of music takes some bytes of a file, a note at least three:
  // these bounds leave room for any real file and keep a hostile one to a
  // small multiple of its size.
  o.maxMeasures = std::max<uint64_t>(4096, nBytes);
  // 16 objects a byte overtake the fixed floor of 1048576 at 65536 bytes. The size is widened
  // first so that the product cannot wrap where size_t has 32 bits.
  o.maxObjects = std::max<uint64_t>(1u << 20, uint64_t{nBytes} * 16);
  return o;
}

bool ImportMidi(std::string_view bytes, const MidiImportOptions& options, COrviDTMDoc& doc, MidiImportResult& result) {
  result = MidiImportResult{};
  if (!ReadMidiFile(bytes, options.choices, result.score, result.info, result.error)) return false;
  BuildOptions build = BoundsForFile(bytes.size());
  build.grid = options.grid;
  build.triplets = options.triplets;
  // A grid the caller chose is forced; 0 leaves the choice open.
  build.forceGrid = options.grid != 0;
  if (!BuildScore(result.score, build, doc, result.report)) {
    // Copied so that callers find the message in result.error, whichever step failed.
    result.error = result.report.error;
    return false;
  }
  return true;
}

std::string MidiImportSummary(const MidiImportResult& r) {
  std::string s;
  const BuildReport& b = r.report;
  // Summed up first because the top line needs the number of members; the map also lists them in
  // order of their number.
  std::map<int, std::pair<int, uint64_t>> members;  // fingers, notes
  for (const BuildReport::Finger& f : b.fingers) {
    auto& m = members[f.member];
    ++m.first;
    m.second += f.notes;
  }
  s += std::to_string(members.size()) + " members, " + std::to_string(b.fingers.size()) + " fingers, " +
       std::to_string(b.notes) + " notes, " + std::to_string(b.measures) + " measures\n";
  for (const auto& [m, v] : members) {
    s += "  ";
    s += COrviDTMDoc::GetMemberLetter(m);
    s += ": " + std::to_string(v.first) + (v.first == 1 ? " finger, " : " fingers, ") + std::to_string(v.second) + " notes (";
    bool first = true;
    for (const BuildReport::Finger& f : b.fingers) {
      if (f.member != m) continue;
      if (!first) s += ", ";
      first = false;
      s += std::to_string(f.finger) + ": " + std::to_string(f.notes);
    }
    s += ")\n";
  }
  if (b.quantised)
    s += "quantised to 1/" + std::to_string(b.grid) + (b.triplets ? " with triplets\n" : " without triplets\n");
  else
    s += "taken exactly (no rounding)\n";
  for (const std::string& n : r.score.notes) s += n + "\n";
  // From here on a count of zero writes no line.
  if (b.droppedNotes) s += "dropped " + std::to_string(b.droppedNotes) + " notes beyond ten voices\n";
  if (b.joinedNotes) s += std::to_string(b.joinedNotes) + " notes beyond ten voices joined a chord\n";
  if (b.snappedNotes) s += std::to_string(b.snappedNotes) + " notes off the grid snapped to sixty-fourths\n";
  if (b.movedChanges) s += std::to_string(b.movedChanges) + " changes moved to the object before them\n";
  if (b.spilledTupletChordNotes)
    s += std::to_string(b.spilledTupletChordNotes) + " chord notes of tuplet notes moved to other fingers\n";
  if (b.lateBars) s += std::to_string(b.lateBars) + " bars written after a tuplet that crosses them\n";
  for (const DroppedItem& d : r.score.dropped) s += "dropped: " + d.what + " (" + std::to_string(d.count) + ")\n";
  return s;
}

}  // namespace partiva::import
