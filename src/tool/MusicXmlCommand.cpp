// `partiva-tool musicxml`: the score (or one member, one finger) as a
// MusicXML 4.0 partwise file for notation programs.
#if defined(PARTIVA_HAVE_MUSICXML)

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "perform/MusicXmlExport.h"
#include "platform/FileIO.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage = "musicxml FILE.ptv [-o OUT.musicxml] [--member A..O|Z] [--finger 0..9]";
constexpr const char* kHelp =
    "Writes the score as a MusicXML 4.0 partwise file (UTF-8) for notation programs and printing: one part "
    "per finger with content, named A0 .. Z9, with its member's instrument, MIDI program and channel (members "
    "A-O and Z are channels 1-16). The measure bars are the measures when every finger's bars fall at the same "
    "times; otherwise the parts are barred anew on the score's time signature and notes crossing a bar line "
    "are split and tied.\n"
    "\n"
    "  -o OUT.musicxml  the file to write (replaced whole or not at all); without it the text goes to standard "
    "output\n"
    "  --member A..O|Z  only this member's fingers\n"
    "  --finger 0..9  only this finger (of every member, or of the member chosen)\n";

int UsageError(const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, "usage: partiva-tool %s\n", kUsage);
  return kExitUsage;
}

int RunMusicXml(const std::vector<std::string>& args) {
  std::string input, output;
  bool bOutputSet = false;
  MemberFingerOptions sel;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v, error;
    if (sel.Take(args, i, error)) {
      if (!error.empty()) return UsageError(error);
    } else if (a == "-o") {
      if (bOutputSet) return UsageError("-o given twice");
      if (!TakeOptionValue(args, i, v) || v.empty()) return UsageError("-o needs a file name");
      output = v;
      bOutputSet = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option \"" + a + "\"");
    } else if (input.empty() && !a.empty()) {
      input = a;
    } else {
      return UsageError(a.empty() ? "empty file name" : "more than one score file given");
    }
  }
  if (input.empty()) return UsageError("no score file given");

  ProcessOwned<COrviDTMDoc> owned = MakeProcessOwned<COrviDTMDoc>();
  COrviDTMDoc& doc = *owned;
  if (!LoadScore(input, doc)) return kExitRefused;
  // A large score is hundreds of megabytes of text: its pieces are written
  // one after another, never joined.
  const perform::MusicXmlText text = perform::BuildMusicXml(doc, perform::Selection{sel.member, sel.finger});
  const std::vector<std::string_view> pieces = text.Pieces();
  if (output.empty()) {
    for (std::string_view piece : pieces) {
      if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) break;
    }
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
      PrintError("cannot write to standard output");
      return kExitRefused;
    }
    return kExitOk;
  }
  std::string error;
  if (!WriteFileAtomically(output, pieces, error)) {
    PrintError("cannot write " + output + ": " + error);
    return kExitRefused;
  }
  return kExitOk;
}

const ToolCommandRegistrar kMusicXml({"musicxml", kUsage, &RunMusicXml, kHelp});

}  // namespace
}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_MUSICXML
