/*
 * Wraps one FluidSynth synthesizer: it is created with its settings, given a SoundFont, and then
 * fed MIDI messages while it renders audio. Load must have returned true before messages are sent
 * or audio is rendered, because those calls use the synthesizer without checking that it exists.
 * Load and PinPresetsOf bring samples into memory through Pin, which records each success in one
 * set that belongs to the current font. Messages from a performance pass through SendOn, which
 * turns each into the matching FluidSynth call. The cursor's constructor at the end prepares the
 * first event's frame for Advance.
 */
#include "audio/Synth.h"

#include <fluidsynth.h>

#include <cstdio>
#include <filesystem>

namespace partiva::audio {
namespace {
// FluidSynth prints its own diagnostics; we report failures ourselves.
void QuietLog(int, const char*, void*) {}

void SilenceLibraryLog() {
  // The static's initializer runs on the first call alone, so creating further engines does not
  // install the log functions again.
  static const bool once = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, QuietLog, nullptr);
    return true;
  }();
  (void)once;
}
}  // namespace

SynthEngine::SynthEngine() {
  SilenceLibraryLog();
  m_pSettings = new_fluid_settings();
  fluid_settings_setnum(m_pSettings, "synth.sample-rate", kSampleRate);
  // No MIDI input, no shell, no LASH: the engine only hears our events.
  fluid_settings_setint(m_pSettings, "synth.threadsafe-api", 1);
  fluid_settings_setint(m_pSettings, "synth.midi-channels", kEngineChannels);
  // A General MIDI SoundFont is mostly samples of instruments a score never
  // uses: read each preset's samples when it is first selected or pinned.
  fluid_settings_setint(m_pSettings, "synth.dynamic-sample-loading", 1);
  // The synthesizer reads its channel count and sample loading mode when it is created, so the
  // settings come first.
  m_pSynth = new_fluid_synth(m_pSettings);
  if (m_pSynth) {
    for (int ch = kAuditionChannelBase; ch < kEngineChannels; ++ch)
      if (ch == kAuditionChannelBase + 9 || ch == kClickChannel)
        fluid_synth_set_channel_type(m_pSynth, ch, CHANNEL_TYPE_DRUM);
  }
}

SynthEngine::~SynthEngine() {
  // The synthesizer uses the settings object, so it is deleted before it.
  if (m_pSynth) delete_fluid_synth(m_pSynth);
  if (m_pSettings) delete_fluid_settings(m_pSettings);
}

bool SynthEngine::Load(const std::string& soundFont, std::string& error) {
  if (!m_pSynth) {
    error = "the synthesizer could not be created";
    return false;
  }
  std::error_code ec;
  if (soundFont.empty()) {
    error = "no SoundFont";
    return false;
  }
  if (!std::filesystem::is_regular_file(soundFont, ec)) {
    error = soundFont + ": no such file";
    return false;
  }
  if (!fluid_is_soundfont(soundFont.c_str())) {
    error = soundFont + ": not a SoundFont";
    return false;
  }
  // The new font is loaded while the old one is still in place: a failure up to here leaves the
  // previous font, its path and its pins in use.
  int id = fluid_synth_sfload(m_pSynth, soundFont.c_str(), 1);
  if (id == FLUID_FAILED) {
    error = soundFont + ": the SoundFont could not be loaded";
    return false;
  }
  if (m_nFont >= 0) fluid_synth_sfunload(m_pSynth, m_nFont, 1);
  m_nFont = id;
  m_strSoundFont = soundFont;
  // The pins belonged to the font just replaced. Kept, they would make Pin return early and leave
  // the new font's samples unread.
  m_pinned.clear();
  // What every channel selects after a reset: the piano and the standard kit.
  Pin(0, 0);
  Pin(128, 0);
  return true;
}

void SynthEngine::Reset() {
  if (!m_pSynth) return;
  fluid_synth_system_reset(m_pSynth);
  // A reset makes every channel melodic again except channel 10.
  fluid_synth_set_channel_type(m_pSynth, kAuditionChannelBase + 9, CHANNEL_TYPE_DRUM);
  fluid_synth_set_channel_type(m_pSynth, kClickChannel, CHANNEL_TYPE_DRUM);
}

void SynthEngine::NoteOn(int channel, int key, int velocity) {
  if (velocity <= 0)
    fluid_synth_noteoff(m_pSynth, channel, key);
  else
    fluid_synth_noteon(m_pSynth, channel, key, velocity > 127 ? 127 : velocity);
}

void SynthEngine::NoteOff(int channel, int key) { fluid_synth_noteoff(m_pSynth, channel, key); }

void SynthEngine::SelectProgram(int channel, int bank, int program) {
  fluid_synth_bank_select(m_pSynth, channel, static_cast<unsigned>(bank));
  fluid_synth_program_change(m_pSynth, channel, program);
}

void SynthEngine::Silence(int first, int last) {
  for (int ch = first; ch <= last; ++ch) {
    fluid_synth_all_sounds_off(m_pSynth, ch);
    fluid_synth_cc(m_pSynth, ch, 121, 0);  // reset all controllers
  }
}

bool SynthEngine::Pin(int bank, int program) {
  if (!m_pSynth || m_nFont < 0) return false;
  // A preset is pinned once per font; one that failed is not recorded and is tried again at the
  // next call.
  if (IsPinned(bank, program)) return true;
  if (fluid_synth_pin_preset(m_pSynth, m_nFont, bank, program) != FLUID_OK) return false;
  m_pinned.insert({bank, program});
  return true;
}

void SynthEngine::PinPresetsOf(const perform::Performance& performance) {
  // Bank select (CC 0) is remembered per channel until the program change
  // that uses it, as the synthesizer does.
  for (const perform::Track& track : performance.tracks) {
    // Each track starts at bank 0. For example, bank 8 followed by program 24 pins (8, 24), or (0,
    // 24) if the font lacks it; on the drum channel the bank is ignored and program 24 falls back
    // to (128, 0).
    int bank = 0;
    const bool drum = track.channel == 9;
    for (const perform::MidiEvent& e : track.events) {
      if (e.Type() == 0xB0 && e.Data1() == 0) {
        bank = e.Data2();
      } else if (e.Type() == 0xC0) {
        const int program = e.Data1();
        if (drum) {
          if (!Pin(128, program)) Pin(128, 0);
        } else if (!Pin(bank, program)) {
          Pin(0, program);
        }
      }
    }
  }
}

void SynthEngine::SendOn(int channel, const perform::MidiEvent& e) {
  const int ch = channel;
  const int d1 = e.Data1(), d2 = e.Data2();
  switch (e.Type()) {
    case 0x80:
      fluid_synth_noteoff(m_pSynth, ch, d1);
      break;
    case 0x90:
      // In MIDI a note-on with velocity 0 means note-off.
      if (d2 == 0)
        fluid_synth_noteoff(m_pSynth, ch, d1);
      else
        fluid_synth_noteon(m_pSynth, ch, d1, d2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(m_pSynth, ch, d1, d2);
      break;
    case 0xB0:
      fluid_synth_cc(m_pSynth, ch, d1, d2);
      break;
    case 0xC0:
      fluid_synth_program_change(m_pSynth, ch, d1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(m_pSynth, ch, d1);
      break;
    case 0xE0:
      // The 14-bit bend arrives low seven bits first: 0 and 64 give 8192, the centre, meaning no
      // bend.
      fluid_synth_pitch_bend(m_pSynth, ch, d1 | (d2 << 7));
      break;
    default:
      break;  // system messages are not played
  }
}

void SynthEngine::Send(const perform::MidiEvent& e) { SendOn(e.Channel(), e); }

void SynthEngine::Render(int frames, float* left, float* right) {
  float* out[2] = {left, right};
  // Passing the dry buffers as effect buffers mixes reverb and chorus in.
  fluid_synth_process(m_pSynth, frames, 2, out, 2, out);
}

void SynthEngine::Process(int frames, int nfx, float* fx[], int nout, float* out[]) {
  // A driver without effect buffers gets reverb and chorus mixed into its output buffers, which
  // would otherwise lack them.
  if (nfx == 0 || fx == nullptr)
    fluid_synth_process(m_pSynth, frames, nout, out, nout, out);
  else
    fluid_synth_process(m_pSynth, frames, nfx, fx, nout, out);
}

int SynthEngine::ActiveVoices() const { return m_pSynth ? fluid_synth_get_active_voice_count(m_pSynth) : 0; }

// Fields are initialized in the order the header declares them. NextFrame reads the schedule and
// the merge, so both must stay declared before m_nNextFrame, and the performance before all three.
PerformanceCursor::PerformanceCursor(std::shared_ptr<const perform::Performance> performance, double sampleRate)
    : m_pPerformance(std::move(performance)),
      m_schedule(*m_pPerformance, sampleRate),
      m_merge(*m_pPerformance),
      m_nNextFrame(NextFrame()) {}

}  // namespace partiva::audio
