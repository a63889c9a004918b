/*
 * Supplies both ends of an audio test. MakePerformance turns a few notes into a one-track
 * performance to be played with the font TestSoundFont finds. ReadSound loads a sound file into a
 * Sound, whose Rms then tells whether a stretch of time is loud or silent.
 */
#include "AudioTestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/SoundFontPaths.h"

namespace audiotest {

std::string TestSoundFont() {
  for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (std::filesystem::is_regular_file(p)) return p;
  return partiva::audio::ResolveSoundFont("");
}

perform::Performance MakePerformance(const std::vector<Note>& notes, uint8_t channel, uint8_t program,
                                     uint32_t tempo) {
  perform::Performance p;
  p.title = "test";
  p.tracks.push_back({"A0", 0, 0, channel, 0, {}, {}});
  p.positions.resize(1);
  std::vector<perform::MidiEvent>& events = p.tracks[0].events;
  if (tempo) p.tempos.push_back({0, tempo});
  using perform::EventOrder;
  events.emplace_back(0, EventOrder::kSetting, static_cast<uint8_t>(0xC0 | channel), program, 0);
  events.emplace_back(0, EventOrder::kSetting, static_cast<uint8_t>(0xB0 | channel), 7, 110);
  for (const Note& n : notes) {
    events.emplace_back(n.start, EventOrder::kNoteOn, static_cast<uint8_t>(0x90 | channel), n.pitch, 100);
    events.emplace_back(n.start + n.length, EventOrder::kNoteOff, static_cast<uint8_t>(0x80 | channel), n.pitch, 0);
    p.positions[0].objectTicks.push_back(n.start);
    p.endTick = std::max(p.endTick, n.start + n.length);
  }
  // Notes are appended one after another, so an early note's end may follow a later note's start;
  // sorting by Key() restores playing order. Being stable, it keeps the program change ahead of
  // the volume at tick 0.
  std::stable_sort(events.begin(), events.end(),
                   [](const perform::MidiEvent& a, const perform::MidiEvent& b) { return a.Key() < b.Key(); });
  return p;
}

double Sound::Rms(double from, double to) const {
  if (!channels) return 0;
  // At 44100 Hz, 0.5 to 1.0 s is frames 22050 to 44100; in stereo that is samples 44100 to 88200.
  // A stretch past the end gives 0.
  size_t a = static_cast<size_t>(from * rate), b = std::min(Frames(), static_cast<size_t>(to * rate));
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a * channels; i < b * channels; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double((b - a) * channels));
}

Sound ReadSound(const std::string& path) {
  Sound s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.samples.resize(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

}  // namespace audiotest
