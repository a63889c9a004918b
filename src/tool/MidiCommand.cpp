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

// Parses the arguments, opens the score, builds the complete MIDI file in memory and only then
// writes it, so a score that cannot be opened leaves the output untouched. The options shared with
// other commands are handled by ScoreCommandArgs; RunMidi adds its own through a callback that
// fills local variables. What the builder had to leave out comes back in a report, which is
// printed before the file is written.
constexpr const char* kUsage =
    "midi FILE.ptv [-o OUT.mid] [--member A..O|Z] [--finger 0..9] [--text-encoding utf-8|shift-jis]";

constexpr const char* kHelp =
    "Writes the score as a Standard MIDI File: format 1, 480 ticks per quarter note, a conductor track with "
    "the title, the time signature and the tempo, then one track per finger with content, named A0 .. Z9. "
    "Members A-O and Z play on channels 1-16, all fingers of a member on its channel; channel 10 (member J) "
    "is the General MIDI percussion channel. Each member starts with its program, volume (controller 7) and "
    "pan (controller 10); changes on notes play at the note plus their delay: P bank select and program, "
    "V controller 7, S 10, R 91, W 1, Q 93, v velocity. Staccato grades 1-9 sound 90, 80, 75, 65, 55, 50, "
    "40, 30 and 20 % of the written length. An arpeggio starts the chord's notes one shift length apart from "
    "the top, all within the first half of the chord's sounding length (a longer stagger is squeezed into it). "
    "On a member's channel a key sounds until the last note holding it ends; a new strike of a sounding key "
    "ends it first. Notes outside MIDI keys 0-127 or written octaves 0-9 are left out and named on standard "
    "error, as are free MML commands other than P V S R W Q v and the tempo %N (a tempo change at its note "
    "plus its delay). An untitled score's conductor has no name.\n"
    "\n"
    "  -o OUT.mid  the file to write; standard output without it\n"
    "  --member A..O|Z  only this member (default all)\n"
    "  --finger 0..9  only this finger (of every member, or of the member given)\n"
    "  --text-encoding utf-8|shift-jis  how the title is written (default utf-8, which programs of today "
    "read; shift-jis for older players and sound modules)\n";

int RunMidi(const std::vector<std::string>& args) {
  ScoreCommandArgs opts;
  perform::MidiTextEncoding encoding = perform::MidiTextEncoding::kUtf8;
  bool encodingSet = false;
  // Returns false for an argument it does not know and true for its own option, even a faulty one,
  // where error carries the message. It captures by reference, so encoding holds the chosen value
  // only once Parse has run.
  auto textEncoding = [&](const std::vector<std::string>& a, size_t& i, std::string& error) {
    if (a[i] != "--text-encoding") return false;
    std::string value;
    // The flag is needed because encoding starts as kUtf8: after "--text-encoding utf-8" its value
    // alone would not show that the option was already given.
    if (encodingSet)
      error = "--text-encoding given twice";
    else if (!TakeOptionValue(a, i, value) || !perform::ParseMidiTextEncoding(value, encoding))
      error = "--text-encoding needs utf-8 or shift-jis";
    encodingSet = true;
    return true;
  };
  if (std::string error; !opts.Parse(args, error, textEncoding)) return UsageError(error, kUsage);

  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  perform::MidiFileReport report;
  const std::string file = perform::WriteStandardMidiFile(
      *doc, perform::Selection{opts.selection.member, opts.selection.finger}, report, encoding);
  ReportSkippedMml(report.skippedMml);
  // Left-out notes are only reported; the exit code below depends on WriteOutput alone.
  if (report.unplayable.count) PrintError(perform::DescribeUnplayable(report.unplayable));
  return WriteOutput(opts.output, file) ? kExitOk : kExitRefused;
}

// Constructed during static initialization, which registers the command before main looks it up.
// ToolCommand holds bare pointers, so the texts must last as long as the program.
const ToolCommandRegistrar kMidi({"midi", kUsage, &RunMidi, kHelp});

}  // namespace
}  // namespace partiva::tool
