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
#include "platform/TextEncoding.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage =
    "audio FILE.ptv -o OUT.wav|OUT.flac [--soundfont SF2] [--member A..O|Z] [--finger 0..9]";

int Usage(const std::string& why) {
  PrintError(why);
  PrintError(std::string("usage: partiva-tool ") + kUsage);
  return kExitUsage;
}

bool EndsWith(std::string text, const std::string& suffix) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int RunAudio(const std::vector<std::string>& args) {
  std::string input, output, soundFont;
  MemberFingerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (!output.empty()) return Usage("-o given twice");
      if (!TakeOptionValue(args, i, output) || output.empty()) return Usage("-o needs a file name");
    } else if (a == "--soundfont") {
      if (!soundFont.empty()) return Usage("--soundfont given twice");
      if (!TakeOptionValue(args, i, soundFont) || soundFont.empty()) return Usage("--soundfont needs a file name");
    } else if (std::string error; options.Take(args, i, error)) {
      if (!error.empty()) return Usage(error);
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option \"" + a + "\"");
    } else if (input.empty() && !a.empty()) {
      input = a;
    } else {
      return Usage(a.empty() ? "empty file name" : "more than one score file given");
    }
  }
  if (input.empty()) return Usage("no score file given");
  if (output.empty()) return Usage("-o OUT.wav or OUT.flac is required");
  if (!EndsWith(output, ".wav") && !EndsWith(output, ".flac")) return Usage("the output must end in .wav or .flac");

  COrviDTMDoc doc;
  if (!LoadScore(input, doc)) return kExitRefused;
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
  auto performance = std::make_shared<perform::Performance>(perform::BuildPerformance(doc, perform::Selection{options.member, options.finger}));
  if (!performance->skippedMml.empty()) {
    std::string list;
    for (const std::string& s : performance->skippedMml) list += (list.empty() ? "" : " ") + s;
    PrintError("free MML not played: " + SjisToUtf8(list));
  }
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
