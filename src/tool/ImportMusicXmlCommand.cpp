// The MusicXML form of `partiva-tool import`: the same reader, mapping and
// builder as the editor's import, the summary on standard error.
#include "tool/ImportMusicXmlCommand.h"

#include <algorithm>
#include <cstdio>

#include "import/MusicXmlImport.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {

// Reads the import arguments into one input and one output name, then passes both to ImportFile
// with a callback that turns the file's bytes into a document. Wrong arguments return through
// UsageError before ImportFile is reached; a failed import travels as the callback's false
// together with its error text. IsMusicXmlPath stands apart from that run and judges a path by its
// ending alone, without opening the file.
const char* const kImportMusicXmlUsage = "import IN.musicxml|IN.xml|IN.mxl -o OUT.ptv";
const char* const kImportMusicXmlHelp =
    "A MusicXML file (partwise or timewise, MusicXML 1.0 to 4.0, or compressed .mxl) is read exactly: each part "
    "becomes a member (parts on the same MIDI channel with the same program share one), each voice a finger, "
    "bars fall where the file's measures end, durations, ties and tuplets are kept, repeats and jumps are "
    "unrolled into the played order, the staccato family and arpeggios become staccato grades and arpeggios. Grace "
    "and cue notes are left out and listed. The summary goes to standard error; a file that is not a MusicXML "
    "score, is damaged or exceeds the bounds is refused with a message.\n";

bool IsMusicXmlPath(const std::string& path) {
  // The last dot of the whole path counts: "song.v2.XML" gives ".xml" after lowering and matches,
  // while "a.b/song" gives ".b/song" and does not.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  // Taking unsigned char matters: std::tolower is undefined for negative values, which the bytes
  // of a non-ASCII name can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".musicxml" || ext == ".xml" || ext == ".mxl";
}

int RunImportMusicXml(const std::vector<std::string>& args) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "-o") {
      if (!output.empty() || !TakeOptionValue(args, i, value)) return UsageError("-o needs one file", kImportMusicXmlUsage);
      output = value;
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      // Also reached by a second input name, an empty argument or a lone "-".
      return UsageError("unexpected argument \"" + a + "\" (a MusicXML file takes no options)", kImportMusicXmlUsage);
    }
  }
  if (input.empty()) return UsageError("no MusicXML file given", kImportMusicXmlUsage);
  if (output.empty()) return UsageError("no score file given (-o OUT.ptv)", kImportMusicXmlUsage);
  return ImportFile(input, output, [](const std::string& bytes, COrviDTMDoc& doc, std::string& error, std::string& summary) {
    import::MusicXmlImportResult result;
    if (!import::ImportMusicXml(bytes, doc, result)) {
      error = result.error;
      return false;
    }
    summary = import::MusicXmlImportSummary(result);
    return true;
  });
}

}  // namespace partiva::tool
