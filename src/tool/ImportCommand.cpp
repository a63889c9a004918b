// `partiva-tool import`: a Standard MIDI File as a new score, with the same
// reader, builder and choices as the editor's import.
#include <cstdio>
#include <string>
#include <vector>

#include "import/MidiImport.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ImportMusicXmlCommand.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage = "import IN.mid -o OUT.ptv [--grid 4|8|16|32|64] [--triplets on|off]";

constexpr const char* kHelp =
    "Reads a Standard MIDI File (format 0 or 1; of format 2 the first pattern) and writes it as a new score. "
    "Each MIDI channel becomes a member (channels 1-16 are members A-O and Z, channel 10 the drums on member J), "
    "its notes are separated into at most ten fingers, bars fall where the file's time signatures say, and "
    "pitches are spelled in the member's key. Music on the grid of sixty-fourths and tuplets is taken exactly; "
    "played music is snapped to a grid chosen from the file unless --grid gives one. A summary (members, "
    "fingers, notes, what was dropped) goes to standard error. A file that is not MIDI or is damaged is "
    "refused with a message.\n"
    "\n"
    "  -o OUT.ptv  the score file to write\n"
    "  --grid 4|8|16|32|64  snap every note to this grid (a quarter .. a sixty-fourth)\n"
    "  --triplets on|off  with or without triplet points in the grid (default: from the file)\n";

int RunImport(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (IsMusicXmlPath(a)) return RunImportMusicXml(args);
  std::string input, output;
  import::MidiImportOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "-o") {
      if (!output.empty() || !TakeOptionValue(args, i, value)) return UsageError("-o needs one file", kUsage);
      output = value;
    } else if (a == "--grid") {
      long g = 0;
      if (!TakeOptionValue(args, i, value) || !ParseInt(value, 4, 64, g) || (g & (g - 1)) != 0)
        return UsageError("--grid takes 4, 8, 16, 32 or 64", kUsage);
      options.grid = static_cast<int>(g);
    } else if (a == "--triplets") {
      if (!TakeOptionValue(args, i, value) || (value != "on" && value != "off"))
        return UsageError("--triplets takes on or off", kUsage);
      options.triplets = value == "on" ? 1 : 0;
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return UsageError("unexpected argument \"" + a + "\"", kUsage);
    }
  }
  if (input.empty()) return UsageError("no MIDI file given", kUsage);
  if (output.empty()) return UsageError("no score file given (-o OUT.ptv)", kUsage);
  std::string bytes, error;
  if (!ReadWholeFile(input, bytes, error)) {
    PrintError("cannot read " + input + ": " + error);
    return kExitRefused;
  }
  ProcessOwned<COrviDTMDoc> doc = MakeProcessOwned<COrviDTMDoc>();
  doc->OnNewDocument();
  import::MidiImportResult result;
  if (!import::ImportMidi(bytes, options, *doc, result)) {
    PrintError(input + ": " + result.error);
    return kExitRefused;
  }
  std::fputs(import::MidiImportSummary(result).c_str(), stderr);
  return WriteOutput(output, doc->SaveToBytes()) ? kExitOk : kExitRefused;
}

// The MusicXML form (ImportMusicXmlCommand.h) goes by the file's extension.
const std::string kUsageText = std::string(kUsage) + "\n" + kImportMusicXmlUsage;
const std::string kHelpText = std::string(kHelp) + "\n" + kImportMusicXmlHelp;
const ToolCommandRegistrar kImport({"import", kUsageText.c_str(), &RunImport, kHelpText.c_str()});

}  // namespace
}  // namespace partiva::tool
