// `partiva-tool midi`: the score (or one member, or one finger) as a
// Standard MIDI File, from the same performance the built-in player plays
// (written straight from the score, track by track: the same bytes as the
// file of the built performance).
#include <cstdio>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage = "midi FILE.ptv [-o OUT.mid] [--member A..O|Z] [--finger 0..9]";

constexpr const char* kHelp =
    "Writes the score as a Standard MIDI File: format 1, 480 ticks per quarter note, a conductor track with "
    "the title, the time signature and the tempo, then one track per finger with content, named A0 .. Z9. "
    "Members A-O and Z play on channels 1-16, all fingers of a member on its channel; channel 10 (member J) "
    "is the General MIDI percussion channel. Each member starts with its program, volume (controller 7) and "
    "pan (controller 10); changes on notes play at the note plus their delay: P bank select and program, "
    "V controller 7, S 10, R 91, W 1, Q 93, v velocity. Staccato grades 1-9 sound 90, 80, 75, 65, 55, 50, "
    "40, 30 and 20 % of the written length. Free MML text plays only P V S R W Q v; what else it holds is "
    "named on standard error.\n"
    "\n"
    "  -o OUT.mid  the file to write; standard output without it\n"
    "  --member A..O|Z  only this member (default all)\n"
    "  --finger 0..9  only this finger (of every member, or of the member given)\n";

int RunMidi(const std::vector<std::string>& args) {
  ScoreCommandArgs opts;
  if (std::string error; !opts.Parse(args, error)) return UsageError(error, kUsage);

  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  std::vector<std::string> skipped;
  const std::string file = perform::WriteStandardMidiFile(
      *doc, perform::Selection{opts.selection.member, opts.selection.finger}, &skipped);
  ReportSkippedMml(skipped);
  return WriteOutput(opts.output, file) ? kExitOk : kExitRefused;
}

const ToolCommandRegistrar kMidi({"midi", kUsage, &RunMidi, kHelp});

}  // namespace
}  // namespace partiva::tool
