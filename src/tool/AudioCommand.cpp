// partiva-tool audio: renders the score's performance offline with the
// built-in player's synthesizer into a WAV file (FLAC when the name ends in
// ".flac"), for the whole score, one member or one finger.
#if defined(PARTIVA_HAVE_AUDIO)

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioExport.h"
#include "audio/SoundFontPaths.h"
#include "audio/Synth.h"
#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage =
    "audio FILE.ptv -o OUT.wav|OUT.flac [--soundfont SF2] [--member A..O|Z] [--finger 0..9]";

bool EndsWith(std::string text, const std::string& suffix) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int RunAudio(const std::vector<std::string>& args) {
  std::string soundFont;
  const auto takeSoundFont = [&](const std::vector<std::string>& a, size_t& i, std::string& error) {
    if (a[i] != "--soundfont") return false;
    if (!soundFont.empty()) error = "--soundfont given twice";
    else if (!TakeOptionValue(a, i, soundFont) || soundFont.empty()) error = "--soundfont needs a file name";
    return true;
  };
  ScoreCommandArgs opts;
  if (std::string error; !opts.Parse(args, error, takeSoundFont)) return UsageError(error, kUsage);
  const std::string& output = opts.output;
  if (output.empty()) return UsageError("-o OUT.wav or OUT.flac is required", kUsage);
  if (!EndsWith(output, ".wav") && !EndsWith(output, ".flac")) return UsageError("the output must end in .wav or .flac", kUsage);

  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  const std::string font = audio::ResolveSoundFont(soundFont);
  if (font.empty()) {
    PrintError("no SoundFont found; give one with --soundfont (Debian: fluid-soundfont-gm or timgm6mb-soundfont)");
    return kExitRefused;
  }
  audio::SynthEngine engine;
  std::string error;
  if (!engine.Load(font, error)) {
    PrintError(error);
    return kExitRefused;
  }
  auto performance = std::make_shared<perform::Performance>(
      perform::BuildPerformance(*doc, perform::Selection{opts.selection.member, opts.selection.finger}));
  ReportSkippedMml(performance->skippedMml);
  if (audio::RenderToFile(engine, performance, output, nullptr, error) != audio::ExportResult::kDone) {
    PrintError(error);
    return kExitRefused;
  }
  return kExitOk;
}

const ToolCommandRegistrar kRegistrar(
    {"audio", kUsage, RunAudio,
     "Renders the performance of the score (the one the built-in player plays) offline with the "
     "FluidSynth synthesizer into a sound file: 44.1 kHz stereo, 16-bit WAV, or FLAC when the name ends in "
     "\".flac\". The sound goes on after the last note until it has died away (at most three seconds). A "
     "failed run leaves no file behind.\n"
     "\n"
     "  -o OUT  the sound file, ending in .wav or .flac\n"
     "  --soundfont SF2  the General MIDI SoundFont; without it the first one found under sounds/sf2 or "
     "soundfonts in $XDG_DATA_HOME and $XDG_DATA_DIRS\n"
     "  --member A..O|Z  only this member\n"
     "  --finger 0..9  only this finger (of the member given, else of every member)\n"});

}  // namespace
}  // namespace partiva::tool

#endif
