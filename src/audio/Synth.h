#pragma once
// One FluidSynth synthesizer with a SoundFont loaded, and the player of a
// performance on it: events are sent at their exact frame while audio is
// rendered, so the same code renders a file offline and feeds a sound card.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "audio/EventSchedule.h"
#include "perform/Performance.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace partiva::audio {

constexpr double kSampleRate = 44100.0;

// The engine has 32 channels: 0-15 play the score (members A-O, Z), 16-31
// are the same members' audition channels, so a note sounded while writing
// never changes the program or controllers of a playback that runs. The
// metronome clicks on 31 (a percussion channel beside member Z's audition).
constexpr int kScoreChannels = 16;
constexpr int kAuditionChannelBase = 16;
constexpr int kClickChannel = 31;
constexpr int kEngineChannels = 32;

class SynthEngine {
 public:
  SynthEngine();
  ~SynthEngine();
  SynthEngine(const SynthEngine&) = delete;
  SynthEngine& operator=(const SynthEngine&) = delete;

  // Loads the SoundFont file; false with a reason (UTF-8) when it cannot.
  bool Load(const std::string& soundFont, std::string& error);
  bool IsLoaded() const { return m_nFont >= 0; }
  const std::string& SoundFontPath() const { return m_strSoundFont; }

  // Silences every voice and returns every channel to its start state
  // (programs 0, controllers reset, channel 10 percussion).
  void Reset();
  void Send(const perform::MidiEvent& event);
  // The same message on channel `channel` (0-31), whatever the event's own.
  void SendOn(int channel, const perform::MidiEvent& event);
  // Direct messages on any engine channel (0-31).
  void NoteOn(int channel, int key, int velocity);
  void NoteOff(int channel, int key);
  void SelectProgram(int channel, int bank, int program);
  // Ends every sound of channels [first, last] at once and resets their
  // controllers.
  void Silence(int first, int last);

  // Samples are read from the SoundFont when a preset needs them, not all at
  // loading. Pinning keeps a preset's samples in memory from now on, so
  // selecting it while audio plays never reads the disk. (bank, program);
  // percussion presets are bank 128. Returns false for a preset the
  // SoundFont lacks (it then falls back the way the synthesizer does).
  bool Pin(int bank, int program);
  bool IsPinned(int bank, int program) const { return m_pinned.count({bank, program}) != 0; }
  const std::set<std::pair<int, int>>& Pinned() const { return m_pinned; }
  // Pins every preset that `performance` selects, and the ones it falls
  // back to, so that its playback starts with all its samples in memory.
  void PinPresetsOf(const perform::Performance& performance);
  // Adds `frames` frames of stereo sound into left and right (effects mixed in).
  void Render(int frames, float* left, float* right);
  // Renders into the buffers an audio driver hands over (see fluid_synth_process).
  void Process(int frames, int nfx, float* fx[], int nout, float* out[]);
  // Voices still sounding.
  int ActiveVoices() const;

  fluid_settings_t* Settings() const { return m_pSettings; }

 private:
  fluid_settings_t* m_pSettings = nullptr;
  fluid_synth_t* m_pSynth = nullptr;
  int m_nFont = -1;
  std::string m_strSoundFont;
  std::set<std::pair<int, int>> m_pinned;
};

// Plays one performance on an engine from frame 0: each call renders the
// next frames and sends the events that fall inside them at their frame, in
// the one order of the performance (the tracks are merged as they play).
class PerformanceCursor {
 public:
  PerformanceCursor(std::shared_ptr<const perform::Performance> performance, double sampleRate);

  // Renders `frames` frames: `render(offset, count)` is called for each run
  // of frames between events.
  template <typename RenderFn>
  void Advance(SynthEngine& engine, int frames, RenderFn&& render) {
    int done = 0;
    while (done < frames) {
      while (!m_merge.Done() && m_nNextFrame <= m_nFrame) {
        engine.Send(m_merge.Event());
        m_merge.Next();
        m_nNextFrame = NextFrame();
      }
      int run = frames - done;
      if (!m_merge.Done()) {
        const uint64_t until = m_nNextFrame - m_nFrame;
        if (until < static_cast<uint64_t>(run)) run = static_cast<int>(until);
      }
      render(done, run);
      done += run;
      m_nFrame += static_cast<uint64_t>(run);
    }
  }

  // Starts again at `tick`: the merge goes back to the first event, every
  // event before `tick` that is not a note is sent (programs, controllers),
  // and the frame becomes the frame of `tick`.
  void Rewind(SynthEngine& engine, uint64_t tick) {
    m_merge.Restart();
    while (!m_merge.Done() && m_merge.Event().Tick() < tick) {
      const uint8_t type = m_merge.Event().Type();
      if (type != 0x80 && type != 0x90) engine.Send(m_merge.Event());
      m_merge.Next();
    }
    m_nFrame = m_schedule.FrameOfTick(tick);
    m_nNextFrame = NextFrame();
  }

  uint64_t Frame() const { return m_nFrame; }
  bool EventsDone() const { return m_merge.Done(); }
  // True once every event has been sent and the last sound's end has passed.
  bool PastEnd() const { return EventsDone() && m_nFrame >= m_schedule.EndFrame(); }
  const EventSchedule& Schedule() const { return m_schedule; }
  const perform::Performance& Performance() const { return *m_pPerformance; }

 private:
  uint64_t NextFrame() const { return m_merge.Done() ? 0 : m_schedule.FrameOfTick(m_merge.Event().Tick()); }

  std::shared_ptr<const perform::Performance> m_pPerformance;
  EventSchedule m_schedule;
  perform::EventMerge m_merge;
  uint64_t m_nNextFrame = 0;  // of the merge's next event
  uint64_t m_nFrame = 0;
};

}  // namespace partiva::audio
