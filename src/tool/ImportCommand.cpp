// `partiva-tool import`: another program's file as a new score. The reader
// is chosen by --from or by the input's extension; a Standard MIDI File goes
// through the same reader, builder and choices as the editor's import.
#include <cstdio>
#include <string>
#include <vector>

#include "import/MidiImport.h"
#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "tool/ImportMmlCommand.h"
#include "tool/ImportMusicXmlCommand.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kMidiUsage = "import IN.mid|IN.midi -o OUT.ptv [--grid 4|8|16|32|64] [--triplets on|off]";

constexpr const char* kMidiHelp =
    "IN.mid, IN.midi (or --from midi): reads a Standard MIDI File (format 0 or 1; of format 2 the first pattern) and writes it as a new score. "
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

// Expects the list FormatOf has filtered, without the --from pair; a --from still in it ends in
// the last branch as an unexpected argument. Nothing is read or written until the whole command
// line has passed.
int RunImportMidi(const std::vector<std::string>& args) {
  const char* kUsage = kMidiUsage;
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
      // g & (g - 1) clears the lowest set bit, so it is zero just for powers of two: 16 & 15 is 0
      // and passes, 12 & 11 is 8 and is refused. With the bounds 4 and 64 this leaves the five
      // grids named in the message. A repeated --grid replaces the earlier one.
      if (!TakeOptionValue(args, i, value) || !ParseInt(value, 4, 64, g) || (g & (g - 1)) != 0)
        return UsageError("--grid takes 4, 8, 16, 32 or 64", kUsage);
      options.grid = static_cast<int>(g);
    } else if (a == "--triplets") {
      if (!TakeOptionValue(args, i, value) || (value != "on" && value != "off"))
        return UsageError("--triplets takes on or off", kUsage);
      // Without --triplets the field keeps the default of MidiImportOptions.
      options.triplets = value == "on" ? 1 : 0;
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      // Reached by an unknown option, an empty argument and a second input name alike.
      return UsageError("unexpected argument \"" + a + "\"", kUsage);
    }
  }
  if (input.empty()) return UsageError("no MIDI file given", kUsage);
  if (output.empty()) return UsageError("no score file given (-o OUT.ptv)", kUsage);
  // The callback fills the document from the file's bytes. On failure it passes on the reader's
  // message and leaves the summary untouched.
  return ImportFile(input, output, [&](const std::string& bytes, COrviDTMDoc& doc, std::string& error, std::string& summary) {
    import::MidiImportResult result;
    if (!import::ImportMidi(bytes, options, doc, result)) {
      error = result.error;
      return false;
    }
    summary = import::MidiImportSummary(result);
    return true;
  });
}

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name stay as they
// are.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The format named by --from, else by the input's extension ("" when neither
// tells).
std::string FormatOf(const std::vector<std::string>& args, std::vector<std::string>& rest) {
  std::string from, input;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A --from at the very end has no value, fails this test and is copied to rest, where the
    // chosen reader reports it. When --from is repeated, the last one decides.
    if (a == "--from" && i + 1 < args.size()) {
      from = Lower(args[++i]);
      // RunImportMml checks the extension itself unless it sees --from, so the pair must be handed
      // on for an input with another extension.
      if (from == "mml") rest.insert(rest.end(), {a, args[i]});  // the MML reader takes it itself
      continue;
    }
    rest.push_back(a);
    // Copies the option's value along with it, so that it isn't taken for the input: in "-o
    // out.mid in.mus" the format must come from in.mus.
    if (a == "-o" || a == "--grid" || a == "--triplets") {
      if (i + 1 < args.size()) rest.push_back(args[++i]);
    } else if (input.empty() && !a.empty() && a[0] != '-') {
      input = a;
    }
  }
  // The name isn't checked here; RunImport refuses one it doesn't know.
  if (!from.empty()) return from;
  const size_t dot = input.rfind('.');
  const size_t slash = input.rfind('/');
  // A dot before the last slash belongs to a directory: in "songs.v2/tune" the dot is at 5 and the
  // slash at 8, so the file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  const std::string ext = Lower(input.substr(dot + 1));
  if (ext == "mid" || ext == "midi") return "midi";
  if (ext == "mus" || ext == "txt" || ext == "mml") return "mml";
  if (IsMusicXmlPath(input)) return "musicxml";
  return "";
}

std::string Usage() { return std::string(kMidiUsage) + "\n" + ImportMmlUsage() + "\n" + kImportMusicXmlUsage; }

// FormatOf both names the format and fills rest, so it has to run before a reader is called. An
// empty format means that neither --from nor the name told, which gets a different message from an
// unknown --from.
int RunImport(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  const std::string format = FormatOf(args, rest);
  if (format == "midi") return RunImportMidi(rest);
  if (format == "mml") return RunImportMml(rest);
  if (format == "musicxml") return RunImportMusicXml(rest);
  const std::string usage = Usage();
  if (!format.empty()) return UsageError("--from takes midi, mml or musicxml, not \"" + format + "\"", usage.c_str());
  return UsageError("cannot tell the input's format from its name; say --from midi, mml or musicxml", usage.c_str());
}

// These two strings must stay above kImport: objects at namespace scope in one file are
// initialised in the order of their definition, and the registrar takes pointers into them. Being
// static, they keep those pointers valid while commands run.
const std::string kUsageText = Usage();
const std::string kHelpText = std::string(kMidiHelp) + "\n" + ImportMmlHelp() + "\n" + kImportMusicXmlHelp;
const ToolCommandRegistrar kImport({"import", kUsageText.c_str(), &RunImport, kHelpText.c_str()});

}  // namespace
}  // namespace partiva::tool
