#pragma once
// The Standard MIDI File of a performance: format 1, 480 ticks per quarter
// note. Track 1 is the conductor: the score title as its name, the time
// signature and every tempo event. Then one track per performance track,
// named "A0" .. "Z9", with its channel events (running status) and its end
// at the finger's end or its last event, whichever is later.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "perform/Performance.h"

namespace partiva::perform {

// How the file's texts (the score title; the track names are ASCII) are
// encoded. The file format leaves it open; programs of today read UTF-8,
// players and sound modules of the Shift-JIS era read Shift-JIS.
enum class MidiTextEncoding : uint8_t { kUtf8, kShiftJis };

// Parses "utf-8" / "shift-jis" (any case, "utf8", "sjis" and "shift_jis"
// too); false for anything else.
bool ParseMidiTextEncoding(std::string_view text, MidiTextEncoding& out);

// What a file written straight from a score reports besides its bytes.
struct MidiFileReport {
  std::vector<std::string> skippedMml;  // as Performance::skippedMml
  UnplayableNotes unplayable;           // as Performance::unplayable
};

std::string WriteStandardMidiFile(const Performance& perf, MidiTextEncoding encoding = MidiTextEncoding::kUtf8);

// The file of the performance of `selection` in `doc`: byte for byte
// WriteStandardMidiFile(BuildPerformance(doc, selection)), written straight
// from the score (the tracks are built without their object positions). The
// free MML commands that were not played go to `pSkippedMml` (as
// Performance::skippedMml) when it is given.
std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection,
                                  std::vector<std::string>* pSkippedMml = nullptr,
                                  MidiTextEncoding encoding = MidiTextEncoding::kUtf8);
// The same with everything it reports.
std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection, MidiFileReport& report,
                                  MidiTextEncoding encoding = MidiTextEncoding::kUtf8);

// Writes files again and again in the same memory (see PerformanceBuilder).
class StandardMidiFileWriter {
 public:
  StandardMidiFileWriter();
  ~StandardMidiFileWriter();
  StandardMidiFileWriter(const StandardMidiFileWriter&) = delete;
  StandardMidiFileWriter& operator=(const StandardMidiFileWriter&) = delete;
  // The texts' encoding of the files written from now on (UTF-8 at first).
  void SetTextEncoding(MidiTextEncoding encoding) { m_encoding = encoding; }
  // Replaces `out` with the file's bytes.
  void Write(const Performance& perf, std::string& out);
  // Replaces `out` with the file of `selection` in `doc` (see above).
  void Write(const COrviDTMDoc& doc, const Selection& selection, std::string& out,
             std::vector<std::string>* pSkippedMml = nullptr, UnplayableNotes* pUnplayable = nullptr);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> m_pScratch;
  MidiTextEncoding m_encoding = MidiTextEncoding::kUtf8;
};

}  // namespace partiva::perform
