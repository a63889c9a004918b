// `partiva-tool dump` and `partiva-tool pack`: a score as JSON and back.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ScoreJson.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// Takes exactly one argument, which must not be empty or begin with '-', so an option is never
// mistaken for a file name. A wrong call gives kExitUsage; a score that cannot be loaded or
// printed gives kExitRefused.
int RunDump(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    PrintError("usage: partiva-tool dump FILE.ptv");
    return kExitUsage;
  }
  ProcessOwned<COrviDTMDoc> owned = MakeProcessOwned<COrviDTMDoc>();
  COrviDTMDoc& doc = *owned;
  if (!LoadScore(args[0], doc)) return kExitRefused;
  // The sink reports success only when fwrite took the whole piece; a short write returns false,
  // which makes the writer stop early.
  const bool written = WriteScoreJson(doc, [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  // fwrite may only have filled the stdio buffer, so a full disk or a closed pipe can first show
  // up in this flush. Without it a cut-off dump could end with kExitOk.
  if (!written || std::fflush(stdout) != 0) {
    PrintError("cannot write to standard output");
    return kExitRefused;
  }
  return kExitOk;
}

// Reading, parsing and conversion all finish before WriteOutput is called, so input refused on the
// way never touches an existing output file.
int RunPack(const std::vector<std::string>& args) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      // A second -o is a usage error once the first has given a name.
      if (!output.empty() || !TakeOptionValue(args, i, output)) {
        PrintError("usage: partiva-tool pack FILE.json -o FILE.ptv");
        return kExitUsage;
      }
    } else if (!args[i].empty() && args[i][0] != '-' && input.empty()) {
      // Requiring an empty input here sends a second file name to the usage error below instead of
      // letting it replace the first.
      input = args[i];
    } else {
      PrintError("usage: partiva-tool pack FILE.json -o FILE.ptv");
      return kExitUsage;
    }
  }
  if (input.empty()) {
    PrintError("usage: partiva-tool pack FILE.json -o FILE.ptv");
    return kExitUsage;
  }
  // Whatever dump prints for the largest score the reader takes is taken back.
  std::string text, error;
  if (!ReadWholeFile(input, text, error, MaxDumpBytes(kMaxReadFileSize))) {
    PrintError("cannot read " + input + ": " + error);
    return kExitRefused;
  }
  ProcessOwned<Json> ownedJson = MakeProcessOwned<Json>();
  Json& json = *ownedJson;
  if (!ParseScoreJson(text, json, error)) {
    PrintError(input + ": " + error);
    return kExitRefused;
  }
  ProcessOwned<COrviDTMDoc> owned = MakeProcessOwned<COrviDTMDoc>();
  COrviDTMDoc& doc = *owned;
  if (!JsonToDocument(json, doc, error)) {
    PrintError(input + ": " + error);
    return kExitRefused;
  }
  // Without -o, output is still empty here, which stands for standard output.
  return WriteOutput(output, doc.SaveToBytes()) ? kExitOk : kExitRefused;
}

const ToolCommandRegistrar kDump({"dump", "dump FILE.ptv", &RunDump,
                                  "Reads the score as the editor opens it and prints it as JSON on standard output: "
                                  "the document, its sixteen members and their ten fingers, each with its attribute "
                                  "list and, for the fingers, their objects. Texts are converted from Shift-JIS to "
                                  "UTF-8.\n"});
const ToolCommandRegistrar kPack({"pack", "pack FILE.json [-o FILE.ptv]", &RunPack,
                                  "Builds a score whose every attribute list and object list holds exactly what the "
                                  "JSON gives (the form that dump prints) and writes it as a .ptv file.\n"
                                  "\n"
                                  "  -o FILE.ptv  the score file to write; standard output without it\n"});

}  // namespace
}  // namespace partiva::tool
