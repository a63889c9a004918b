// `partiva-tool midi`: the score (or one member, or one finger) as a
// Standard MIDI File, from the same performance the built-in player plays.
#include <cstdio>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"
#include "platform/TextEncoding.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

constexpr const char* kUsage =
    "usage: partiva-tool midi FILE.ptv [-o OUT.mid] [--member A..O|Z] [--finger 0..9]\n"
    "  Format 1, 480 ticks per quarter note: a conductor track (title, time signature,\n"
    "  tempo), then one track per finger with content, named A0 .. Z9. Members A-O and Z\n"
    "  play on channels 1-16; channel 10 (member J) is the General MIDI percussion channel.\n"
    "  Staccato grades 1-9 sound 90 80 75 65 55 50 40 30 20 % of the written length.\n"
    "  Free MML text plays P V S R W Q v; anything else in it is skipped and reported.";

int UsageError(const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, "%s\n", kUsage);
  return kExitUsage;
}

int RunMidi(const std::vector<std::string>& args) {
  std::string input, output;
  bool bOutputSet = false;
  MemberFingerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "-o") {
      if (bOutputSet) return UsageError("-o given twice");
      if (!TakeOptionValue(args, i, v) || v.empty()) return UsageError("-o needs a file name");
      output = v;
      bOutputSet = true;
    } else if (std::string error; options.Take(args, i, error)) {
      if (!error.empty()) return UsageError(error);
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option \"" + a + "\"");
    } else if (input.empty() && !a.empty()) {
      input = a;
    } else {
      return UsageError(a.empty() ? "empty file name" : "more than one score file given");
    }
  }
  if (input.empty()) return UsageError("no score file given");

  COrviDTMDoc doc;
  if (!LoadScore(input, doc)) return kExitRefused;
  const perform::Performance perf = perform::BuildPerformance(doc, perform::Selection{options.member, options.finger});
  if (!perf.skippedMml.empty()) {
    std::string list;
    for (const std::string& s : perf.skippedMml) list += (list.empty() ? "" : " ") + s;
    PrintError("free MML not played: " + SjisToUtf8(list));
  }
  return WriteOutput(output, perform::WriteStandardMidiFile(perf)) ? kExitOk : kExitRefused;
}

const ToolCommandRegistrar kMidi({"midi", "midi FILE.ptv [-o OUT.mid] [--member A..O|Z] [--finger 0..9] write a Standard MIDI File",
                                  &RunMidi});

}  // namespace
}  // namespace partiva::tool
