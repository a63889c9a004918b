// `partiva-tool musicxml`: the score (or one member, one finger) as a
// MusicXML 4.0 partwise file for notation programs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "perform/MusicXmlExport.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// Selects the wanted fingers, has BuildMusicXml produce the text and sends it out piece by piece.
// RunMusicXml adds no options of its own, so ScoreCommandArgs does all the parsing and its
// selection is copied into the exporter's own type. Wrong arguments and a score that cannot be
// opened end the run before any text is built.
constexpr const char* kUsage = "musicxml FILE.ptv [-o OUT.musicxml] [--member A..O|Z] [--finger 0..9]";
constexpr const char* kHelp =
    "Writes the score as a MusicXML 4.0 partwise file (UTF-8) for notation programs and printing: one part "
    "per finger with content, named A0 .. Z9, with its member's instrument, MIDI program and channel (members "
    "A-O and Z are channels 1-16). The measure bars are the measures when every finger's bars fall at the same "
    "times; otherwise the parts are barred anew on the score's time signature and notes crossing a bar line "
    "are split into tied notes of plain note values; a new bar that would cut a tuplet moves to the nearer "
    "end of the tuplet (its end when both are as near). Notes outside MIDI keys 0-127 or written octaves 0-9 are left out (as in the MIDI file) and named "
    "on standard error. An untitled score has no work title.\n"
    "\n"
    "  -o OUT.musicxml  the file to write (replaced whole or not at all); without it the text goes to standard "
    "output\n"
    "  --member A..O|Z  only this member's fingers\n"
    "  --finger 0..9  only this finger (of every member, or of the member chosen)\n";

int RunMusicXml(const std::vector<std::string>& args) {
  ScoreCommandArgs opts;
  if (std::string error; !opts.Parse(args, error)) return UsageError(error, kUsage);

  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  // A large score is hundreds of megabytes of text: its pieces are written
  // one after another, never joined.
  perform::MusicXmlSummary summary;
  const perform::MusicXmlText text =
      perform::BuildMusicXml(*doc, perform::Selection{opts.selection.member, opts.selection.finger}, &summary);
  // BuildMusicXml fills summary, so it means something only from here on. Notes that were left out
  // are named but do not make the command fail.
  if (summary.unplayable.count) PrintError(perform::DescribeUnplayable(summary.unplayable));
  // The pieces are string_views and own no characters, so text must stay alive and unchanged until
  // WriteOutput returns.
  const std::vector<std::string_view> pieces = text.Pieces();
  return WriteOutput(opts.output, pieces) ? kExitOk : kExitRefused;
}

// RunMusicXml is in an unnamed namespace, so other files reach it only through the pointer stored
// here.
const ToolCommandRegistrar kMusicXml({"musicxml", kUsage, &RunMusicXml, kHelp});

}  // namespace
}  // namespace partiva::tool
