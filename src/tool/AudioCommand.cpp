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
  std::string input, output, soundFont, value;
  perform::Selection selection;
  bool bFinger = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (!TakeOptionValue(args, i, output)) return Usage("-o needs a file name");
    } else if (a == "--soundfont") {
      if (!TakeOptionValue(args, i, soundFont)) return Usage("--soundfont needs a file name");
    } else if (a == "--member") {
      if (!TakeOptionValue(args, i, value)) return Usage("--member needs a letter A..O or Z");
      if (value.size() == 1 && value[0] >= 'A' && value[0] <= 'O')
        selection.member = value[0] - 'A';
      else if (value == "Z")
        selection.member = 15;
      else
        return Usage("--member must be one of A..O, Z");
    } else if (a == "--finger") {
      long n = 0;
      if (!TakeOptionValue(args, i, value) || !ParseInt(value, 0, 9, n)) return Usage("--finger must be 0..9");
      selection.finger = static_cast<int>(n);
      bFinger = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      return Usage("more than one input file");
    }
  }
  if (input.empty()) return Usage("no input file");
  if (output.empty()) return Usage("-o OUT.wav or OUT.flac is required");
  if (!EndsWith(output, ".wav") && !EndsWith(output, ".flac")) return Usage("the output must end in .wav or .flac");
  if (bFinger && selection.member < 0) return Usage("--finger needs --member");

  const std::string font = audio::ResolveSoundFont(soundFont);
  if (font.empty()) {
    PrintError("no SoundFont found; give one with --soundfont (Debian: fluid-soundfont-gm or timgm6mb-soundfont)");
    return kExitRefused;
  }
  COrviDTMDoc doc;
  if (!LoadScore(input, doc)) return kExitRefused;
  audio::SynthEngine engine;
  std::string error;
  if (!engine.Load(font, error)) {
    PrintError(error);
    return kExitRefused;
  }
  auto performance = std::make_shared<perform::Performance>(perform::BuildPerformance(doc, selection));
  if (audio::RenderToFile(engine, performance, output, nullptr, error) != audio::ExportResult::kDone) {
    PrintError(error);
    return kExitRefused;
  }
  return kExitOk;
}

const ToolCommandRegistrar kRegistrar({"audio", kUsage, RunAudio});

}  // namespace
}  // namespace partiva::tool

#endif
