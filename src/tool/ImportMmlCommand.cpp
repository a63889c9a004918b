// `partiva-tool import IN.mus -o OUT.ptv [--from mml]`: a player file, a
// test-playback text or a bare MML body read back into a score, with a
// summary of what was read on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "import/MmlReader.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ImportMmlCommand.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {

namespace {

constexpr const char* kUsage = "import IN.mus|IN.txt|IN.mml -o OUT.ptv [--from mml]";

constexpr const char* kHelp =
    "Reads MML in the player's dialect, as the editor writes it, back into a score: a player file (with header "
    "block A, B or none), a test-playback text or a bare MML body, Shift-JIS with CR LF or LF line ends. The "
    "header texts, the title, the tempo, each member's and finger's set-up and every measure come back; each "
    "finger gets the clef and octave attribute that put its notes on the staff, sounding as before. Text the "
    "reader does not know inside a finger's line is kept byte for byte as free MML text on the next object. "
    "A summary goes to standard error. At the first error the score read so far is still written, the error's "
    "line and column are named and the exit code is 1.\n"
    "\n"
    "  -o OUT.ptv  the score file to write (required)\n"
    "  --from mml  read the input as MML whatever its name\n";

// Accepts the same three extensions that FormatOf in ImportCommand.cpp maps to "mml", whatever
// their case; a new one has to be added in both places. A dot in a directory name doesn't count,
// and a name ending in a dot has an empty extension and fails.
bool HasMmlExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "mus" || ext == "txt" || ext == "mml";
}

// Without a slash the whole path is the name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Checks the whole command line before it touches a file, then reads, converts, reports and writes
// in that order. Wrong arguments return through UsageError, while a file that can't be read or
// written gives kExitRefused.
int RunImportMml(const std::vector<std::string>& args) {
  std::string input, output, from;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-o") {
      if (!output.empty()) return UsageError("-o given twice", kUsage);
      // An empty name is refused here because an empty output stands for "not given yet" in the
      // test for a second -o and in the check after the loop.
      if (!TakeOptionValue(args, i, v) || v.empty()) return UsageError("-o needs a file name", kUsage);
      output = v;
    } else if (a == "--from") {
      if (!from.empty()) return UsageError("--from given twice", kUsage);
      if (!TakeOptionValue(args, i, v)) return UsageError("--from needs a format", kUsage);
      if (v != "mml") return UsageError("--from must be mml, not \"" + v + "\"", kUsage);
      from = v;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option \"" + a + "\"", kUsage);
    } else if (input.empty() && !a.empty()) {
      input = a;
    } else {
      return UsageError(a.empty() ? "empty file name" : "more than one input file given", kUsage);
    }
  }
  if (input.empty()) return UsageError("no input file given", kUsage);
  if (output.empty()) return UsageError("-o OUT.ptv is required", kUsage);
  // An explicit --from mml overrides the name, so "song.dat" is accepted with it and refused
  // without it.
  if (from.empty() && !HasMmlExtension(input))
    return UsageError("\"" + input + "\" is not .mus, .txt or .mml; say --from mml to read it as MML", kUsage);

  std::string text, error;
  if (!ReadWholeFile(input, text, error)) {
    PrintError("cannot read " + input + ": " + error);
    return kExitRefused;
  }
  ProcessOwned<COrviDTMDoc> owned = MakeProcessOwned<COrviDTMDoc>();
  COrviDTMDoc& doc = *owned;
  doc.OnNewDocument();
  const import::MmlImportResult result = import::ReadMml(text, doc);
  // Printed before the write, so the summary appears even when the output can't be written.
  std::fputs(("partiva-tool: " + import::FormatMmlSummary(result, BaseName(input))).c_str(), stderr);
  // Written whether or not the reader met an error, so that the part read up to there isn't lost;
  // the exit code below still tells the caller that the import was incomplete.
  if (!WriteOutput(output, doc.SaveToBytes())) return kExitRefused;
  return result.ok() ? kExitOk : kExitRefused;
}

// ImportCommand.cpp calls these two while its own namespace-scope strings are initialised, before
// main. That works in whatever order the files are initialised, because kUsage and kHelp are
// compile-time constants; a std::string built at start-up in their place might not exist yet.
const char* ImportMmlUsage() { return kUsage; }
const char* ImportMmlHelp() { return kHelp; }

}  // namespace partiva::tool
