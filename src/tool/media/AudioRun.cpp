// partiva-tool audio: renders the score's performance offline with the
// built-in player's synthesizer into a WAV file (FLAC when the name ends in
// ".flac"), for the whole score, one member or one finger. Built into
// partiva-tool-media (see MediaCommands.h).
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
#include "tool/MediaCommands.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// Compares without regard to case by lowering its own copy of text; suffix is used as given and
// must already be lower case.
bool EndsWith(std::string text, const std::string& suffix) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  // The size test must come first, since the unsigned subtraction would wrap for a short text.
  // "OUT.WAV" has 7 characters, so ".wav" is compared from position 3.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int RunAudio(const std::vector<std::string>& args) {
  std::string soundFont;
  // Parse offers each argument to this lambda first. It fills soundFont by reference, and because
  // an empty value is an error, a non-empty string means the option was already given.
  const auto takeSoundFont = [&](const std::vector<std::string>& a, size_t& i, std::string& error) {
    if (a[i] != "--soundfont") return false;
    if (!soundFont.empty()) error = "--soundfont given twice";
    else if (!TakeOptionValue(a, i, soundFont) || soundFont.empty()) error = "--soundfont needs a file name";
    return true;
  };
  ScoreCommandArgs opts;
  if (std::string error; !opts.Parse(args, error, takeSoundFont)) return UsageError(error, kAudioUsage);
  const std::string& output = opts.output;
  if (output.empty()) return UsageError("-o OUT.wav or OUT.flac is required", kAudioUsage);
  // Checked before the score is opened, so a wrong name costs no loading or rendering.
  if (!EndsWith(output, ".wav") && !EndsWith(output, ".flac")) return UsageError("the output must end in .wav or .flac", kAudioUsage);

  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  // soundFont is still empty here when the option was not given; an empty result means there is no
  // font to play with.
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
  // A member or finger of -1 in the selection means that the option was not given.
  auto performance = std::make_shared<perform::Performance>(
      perform::BuildPerformance(*doc, perform::Selection{opts.selection.member, opts.selection.finger}));
  // Skipped MML and unplayable content are only reported; rendering goes on and the exit code does
  // not change.
  ReportSkippedMml(performance->skippedMml);
  if (performance->unplayable.count) PrintError(perform::DescribeUnplayable(performance->unplayable));
  // Every result other than kDone ends as a refusal, with error giving the reason.
  if (audio::RenderToFile(engine, performance, output, nullptr, error) != audio::ExportResult::kDone) {
    PrintError("cannot write " + output + ": " + error);
    return kExitRefused;
  }
  return kExitOk;
}

}  // namespace partiva::tool

#endif
