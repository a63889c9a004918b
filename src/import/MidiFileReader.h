#pragma once
// Standard MIDI Files read into an ImportedScore: formats 0 and 1 (of
// format 2 the first pattern), running status, note-on with velocity 0 as
// note-off, same-key notes that overlap (the first note-off ends the first
// note-on), metrical and SMPTE division (SMPTE: 120 quarters a minute).
//
// Each channel in use is one part (channel 10 the drums); tracks of one
// channel share it. Tempo, time signature and key signature meta events give
// the score's tempos, meters and key; the first track's name is the title,
// text and copyright events the comment. Program (with bank select),
// controllers 7, 10, 91, 93 and 1 at or before a channel's first note are the
// part's settings, later ones its changes. Pitch bend, aftertouch, system
// exclusive, lyrics, markers and other controllers are dropped and counted.
//
// A damaged file (chunks cut short, lengths past the end, a data byte
// without a status, an unknown status byte) is refused with a message; what
// is read is bounded by the file's size.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/ImportedScore.h"

namespace partiva::import {

struct MidiTrackInfo {
  std::string name;     // UTF-8
  uint64_t notes = 0;
  uint16_t channels = 0;  // bit c: channel c (0-15) has notes in this track
};

struct MidiFileInfo {
  int format = 0;
  uint32_t ticksPerQuarter = 0;  // after conversion of SMPTE division
  bool smpte = false;
  std::vector<MidiTrackInfo> tracks;  // as read (format 2: the first only)
  std::array<uint64_t, 16> channelNotes{};  // notes per channel
};

// What to read: tracks and channels left out.
struct MidiReadChoices {
  std::vector<bool> skipTrack;  // by track index; missing entries are read
  uint16_t skipChannels = 0;    // bit c: leave channel c out
};

// Reads `bytes`; false with `error` (UTF-8) when the file is not a MIDI file
// or is damaged. `info` is filled either way as far as the file was read.
bool ReadMidiFile(std::string_view bytes, const MidiReadChoices& choices, ImportedScore& out, MidiFileInfo& info,
                  std::string& error);

}  // namespace partiva::import
