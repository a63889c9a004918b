#pragma once
// Hand-built performances and a reader of rendered sound for the audio tests.
#include <cstdint>
#include <string>
#include <vector>

#include "perform/Performance.h"

namespace audiotest {
namespace perform = partiva::perform;

// A small SoundFont installed by the set-up script (TimGM6mb when present).
std::string TestSoundFont();

// One track on `channel` with notes (pitch, start tick, length in ticks),
// a program change at tick 0 and a tempo event when `tempo` is not 0.
struct Note {
  uint8_t pitch;
  uint64_t start;
  uint64_t length;
};
perform::Performance MakePerformance(const std::vector<Note>& notes, uint8_t channel = 0, uint8_t program = 0,
                                     uint32_t tempo = 0);

struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  // Root mean square over both channels between two times in seconds.
  double Rms(double from, double to) const;
};
// Reads a WAV or FLAC file; an empty sound when it cannot.
Sound ReadSound(const std::string& path);

}  // namespace audiotest
