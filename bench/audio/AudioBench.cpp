// The built-in player's speed.
//
//   BM_RenderVsCommandLine  a dense one-minute score for all sixteen members
//                           (two fingers each, eighth notes and chords)
//                           rendered offline by the audio export, and its
//                           own MIDI export rendered by the `fluidsynth`
//                           command-line program with the same SoundFont, in
//                           one run. Both include loading the SoundFont.
//                           Counters: ours_s, cli_s, ratio = ours / cli
//                           (the overhead beyond the synthesizer is
//                           ratio - 1), realtime = music seconds per second.
//   BM_PlaybackStart/N      from the F7 request to the first rendered sound:
//                           building the performance of a 16 x 10 x N-object
//                           score, handing it to the player (SoundFont
//                           already loaded, as in the editor) and the first
//                           period of the null output. A sound card adds
//                           its own buffer latency.
//   BM_SoundFontResident    resident memory the process gains by loading the
//                           SoundFont into the player's engine (samples are
//                           read when a preset needs them), then after
//                           pinning the presets of a 16-instrument score.
//                           Counters: loaded_MB, sixteen_MB, file_MB.
//   BM_AuditionLatency      from Audition() to the first non-silent sample
//                           the synthesizer renders, in the output's own
//                           frame clock, with the null output (periods of
//                           256 frames, 5.8 ms) kept open as the editor
//                           keeps it. Counter: ms (mean over the runs).
//
// The SoundFont is $PARTIVA_BENCH_SOUNDFONT, else the standard folders'.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/AudioExport.h"
#include "audio/Player.h"
#include "audio/SoundFontPaths.h"
#include "audio/Synth.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"

namespace perform = partiva::perform;
namespace audio = partiva::audio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string SoundFont() {
  if (const char* s = std::getenv("PARTIVA_BENCH_SOUNDFONT"); s && *s) return s;
  return audio::ResolveSoundFont("");
}

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("partiva-audio-bench-" + std::to_string(::getpid()) + "-" + name);
}

CMusicDataObject* ChordNote(int scale) {
  auto* n = new CMusicDataObject;
  n->m_nKind = kind::kNote;
  n->m_nScale = static_cast<uint8_t>(scale);
  n->m_nLength = length::kQuarter;
  return n;
}

// Sixteen members with their own instruments, two fingers each: eighth
// notes in finger 0, quarter-note three-note chords in finger 1, a bar every
// measure, at tempo 120 for `seconds`.
std::unique_ptr<COrviDTMDoc> DenseScore(int seconds) {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  if (!doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 120)) doc->m_AttrList.AddDword(attr::doc::kTempo, 120, 0, 0);
  const int eighths = seconds * 4;
  for (int m = 0; m < 16; ++m) {
    doc->GetMember(m)->SetAttrValue(attr::member::kInstrument, static_cast<uint32_t>(1 + m * 7 % 120));
    COrviFinger* melody = doc->GetMusicData(m, 0);
    COrviFinger* chords = doc->GetMusicData(m, 1);
    for (int i = 0; i < eighths; ++i) {
      melody->InsertNote(-1, static_cast<uint8_t>(22 + (i * 3 + m) % 16), length::kEighth, 0);
      if (i % 2 == 0) {
        CMusicDataObject* c = chords->InsertNote(-1, static_cast<uint8_t>(18 + (i + m) % 8), length::kQuarter, 0);
        // Two chord notes above it, a third and a fifth up the staff.
        if (c) {
          auto* third = ChordNote(c->m_nScale + 2);
          third->m_pChord = ChordNote(c->m_nScale + 4);
          c->m_pChord = third;
        }
      }
      if (i % 8 == 7) {
        melody->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        chords->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
      }
    }
  }
  return doc;
}

std::unique_ptr<COrviDTMDoc> LargeScore(int perFinger) {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  for (int m = 0; m < 16; ++m)
    for (int f = 0; f < 10; ++f) {
      COrviFinger* finger = doc->GetMusicData(m, f);
      finger->ReserveObjects(static_cast<size_t>(perFinger) + 1);
      for (int i = 0; i < perFinger; ++i) {
        if (i % 5 == 4)
          finger->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        else
          finger->InsertNote(-1, static_cast<uint8_t>(20 + (i + f) % 20), length::kQuarter, 0);
      }
    }
  return doc;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_RenderVsCommandLine(benchmark::State& state) {
  const std::string font = SoundFont();
  if (font.empty()) {
    state.SkipWithError("no SoundFont");
    return;
  }
  auto doc = DenseScore(60);
  auto performance = std::make_shared<perform::Performance>(perform::BuildPerformance(*doc, perform::Selection{}));
  const fs::path mid = TempPath("dense.mid"), ours = TempPath("ours.wav"), theirs = TempPath("cli.wav");
  { std::ofstream(mid, std::ios::binary) << perform::WriteStandardMidiFile(*performance); }
  const std::string command = "fluidsynth -ni -q -r 44100 -F '" + theirs.string() + "' '" + font + "' '" +
                              mid.string() + "' >/dev/null 2>&1";
  double oursTotal = 0, cliTotal = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      audio::SynthEngine engine;
      std::string error;
      if (!engine.Load(font, error) ||
          audio::RenderToFile(engine, performance, ours.string(), nullptr, error) != audio::ExportResult::kDone) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    auto t1 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the fluidsynth program did not run");
      break;
    }
    auto t2 = Clock::now();
    oursTotal += Seconds(t1 - t0);
    cliTotal += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && cliTotal > 0) {
    state.counters["ours_s"] = oursTotal / n;
    state.counters["cli_s"] = cliTotal / n;
    state.counters["ratio"] = oursTotal / cliTotal;
    audio::EventSchedule schedule(*performance, audio::kSampleRate);
    state.counters["realtime"] = double(schedule.EndFrame()) / audio::kSampleRate / (oursTotal / n);
  }
  fs::remove(mid);
  fs::remove(ours);
  fs::remove(theirs);
}
BENCHMARK(BM_RenderVsCommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PlaybackStart(benchmark::State& state) {
  const std::string font = SoundFont();
  if (font.empty()) {
    state.SkipWithError("no SoundFont");
    return;
  }
  auto doc = LargeScore(static_cast<int>(state.range(0)));
  audio::Player player(font, "null");
  player.WaitUntilLoaded();
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto p = std::make_shared<perform::Performance>(perform::BuildPerformance(*doc, perform::Selection{}));
    const uint64_t serial = player.Play(p);
    while (true) {
      auto s = player.GetStatus();
      if (s.serial == serial && s.state == audio::Player::State::kPlaying && s.frame > 0) break;
      if (s.state == audio::Player::State::kFailed) {
        state.SkipWithError("playback failed");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(Seconds(Clock::now() - t0));
    state.PauseTiming();
    player.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlaybackStart)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

namespace {
double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
}  // namespace

static void BM_SoundFontResident(benchmark::State& state) {
  const std::string font = SoundFont();
  if (font.empty()) {
    state.SkipWithError("no SoundFont");
    return;
  }
  for (auto _ : state) {
    const double before = ResidentMB();
    audio::SynthEngine engine;
    std::string error;
    if (!engine.Load(font, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double loaded = ResidentMB();
    perform::Performance p;
    for (uint8_t ch = 0; ch < 16; ++ch) {
      p.tracks.push_back({"A0", ch, 0, ch, 0, {}});
      p.tracks.back().events.emplace_back(0, perform::EventOrder::kSetting, static_cast<uint8_t>(0xC0 | ch),
                                          static_cast<uint8_t>(ch * 8), 0);
    }
    engine.PinPresetsOf(p);
    state.counters["loaded_MB"] = loaded - before;
    state.counters["sixteen_MB"] = ResidentMB() - before;
    state.counters["file_MB"] = double(fs::file_size(font)) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_SoundFontResident)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_AuditionLatency(benchmark::State& state) {
  const std::string font = SoundFont();
  audio::Player player(font, "null");
  player.KeepOutputOpen(true);
  player.WaitUntilLoaded();
  while (player.OutputFrames() < 4096) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double totalMs = 0;
  int n = 0;
  for (auto _ : state) {
    audio::AuditionNote note;
    note.key = static_cast<uint8_t>(60 + n % 12);
    note.millis = 50;
    const auto before = player.LastAuditionTiming();
    player.Audition(note);
    audio::Player::AuditionTiming t;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      t = player.LastAuditionTiming();
    } while (t.firstSoundFrame == 0 ||
             (t.requestFrame == before.requestFrame && t.firstSoundFrame == before.firstSoundFrame));
    const double ms = double(t.firstSoundFrame - t.requestFrame) * 1000.0 / audio::kSampleRate;
    state.SetIterationTime(ms / 1000.0);
    totalMs += ms;
    ++n;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  state.counters["ms"] = n ? totalMs / n : 0;
}
BENCHMARK(BM_AuditionLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

BENCHMARK_MAIN();
