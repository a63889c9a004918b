#pragma once
// A MusicXML document (".musicxml", ".xml", or compressed ".mxl") becomes a
// new score: the document is read (MusicXmlDom.h, MxlContainer.h), its
// parts, voices, measures and directions are mapped onto the timed music the
// score builder takes (ImportedScore.h), and the builder writes the members,
// fingers and objects.
//
// - Parts: in the order of the part list. Parts that name the same MIDI
//   channel and program (as our own export writes the fingers of one member)
//   share one member, each part a voice of it; a member is the part's MIDI
//   channel where that one is free (channel 10 and unpitched parts are the
//   drums, member J), else the next free member. Parts beyond the sixteen
//   members are left out and named in the summary.
// - Time: every duration is exact, in ticks of the least common multiple of
//   the file's divisions; <backup> and <forward> move the position of the
//   part; a measure is as long as its content reaches (or its time signature
//   when empty), and a bar falls at the end of each measure.
// - Repeats, endings, da capo, dal segno, to coda and fine are unrolled into
//   the played order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/ImportedScore.h"
#include "import/ScoreBuilder.h"

class COrviDTMDoc;

namespace partiva::import {

struct MusicXmlImportResult {
  ImportedScore score;  // as mapped (before building)
  BuildReport report;
  std::string error;  // not empty: refused (UTF-8, English)
  // What the summary tells besides the builder's report.
  uint64_t fileMeasures = 0;    // measures of the file (first part)
  uint64_t playedMeasures = 0;  // after unrolling
  bool unrolled = false;        // repeats, endings or jumps were unrolled
  std::vector<std::string> leftOutParts;  // beyond sixteen members
  bool compressed = false;
  std::vector<uint64_t> measureTicks;  // the length of each played measure (ticks of the score)
  uint64_t restMeasures = 0;           // measures after the last note, written as rests
};

// Bounds: the most bytes read (also unpacked from an .mxl, and there at most
// a hundred times the archive's size, or 16 MB).
constexpr size_t kMaxMusicXmlBytes = size_t{512} << 20;

// Whether `bytes` look like MusicXML (a zip archive, or XML whose document
// element is score-partwise or score-timewise) — for choosing the reader of
// a file whose extension says nothing.
bool LooksLikeMusicXml(std::string_view bytes);

// Maps the document `bytes` onto `result.score` without building.
bool ReadMusicXml(std::string_view bytes, MusicXmlImportResult& result);

// Reads `bytes` and builds the score into `doc` (a new document: OnNewDocument
// done). False with result.error set when the file is refused; `doc` then
// holds nothing of it.
bool ImportMusicXml(std::string_view bytes, COrviDTMDoc& doc, MusicXmlImportResult& result);

// The summary, one line each (UTF-8, English).
std::string MusicXmlImportSummary(const MusicXmlImportResult& result);

}  // namespace partiva::import
