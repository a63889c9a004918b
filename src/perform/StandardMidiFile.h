#pragma once
// The Standard MIDI File of a performance: format 1, 480 ticks per quarter
// note. Track 1 is the conductor: the score title as its name, the time
// signature and every tempo event. Then one track per performance track,
// named "A0" .. "Z9", with its channel events (running status) and its end
// at the finger's end or its last event, whichever is later.
#include <memory>
#include <string>
#include <vector>

#include "perform/Performance.h"

namespace partiva::perform {

std::string WriteStandardMidiFile(const Performance& perf);

// The file of the performance of `selection` in `doc`: byte for byte
// WriteStandardMidiFile(BuildPerformance(doc, selection)), written straight
// from the score (the tracks are built without their object positions). The
// free MML commands that were not played go to `pSkippedMml` (as
// Performance::skippedMml) when it is given.
std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection,
                                  std::vector<std::string>* pSkippedMml = nullptr);

// Writes files again and again in the same memory (see PerformanceBuilder).
class StandardMidiFileWriter {
 public:
  StandardMidiFileWriter();
  ~StandardMidiFileWriter();
  StandardMidiFileWriter(const StandardMidiFileWriter&) = delete;
  StandardMidiFileWriter& operator=(const StandardMidiFileWriter&) = delete;
  // Replaces `out` with the file's bytes.
  void Write(const Performance& perf, std::string& out);
  // Replaces `out` with the file of `selection` in `doc` (see above).
  void Write(const COrviDTMDoc& doc, const Selection& selection, std::string& out,
             std::vector<std::string>* pSkippedMml = nullptr);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> m_pScratch;
};

}  // namespace partiva::perform
