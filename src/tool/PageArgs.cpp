/*
 * Builds on ScoreCommandArgs for the common options, adds the page options through a callback,
 * then applies two rules of its own: no --finger, and -o must be given. The callback writes
 * straight into out while parsing, so out.options may be partly changed when ParsePageArgs returns
 * false; the file names and the member are copied only after every check has passed.
 */
#include "tool/PageArgs.h"

#include <cstdlib>

#include "tool/ToolSupport.h"

namespace partiva::tool {

bool ParsePageArgs(const std::vector<std::string>& args, PageArgs& out, std::string& error) {
  ScoreCommandArgs parsed;
  const auto extra = [&](const std::vector<std::string>& a, size_t& i, std::string& why) {
    std::string v;
    if (a[i] == "--page-size") {
      if (!TakeOptionValue(a, i, v) || !print::ParsePaperSize(v, out.options.paper))
        why = "--page-size takes A4, Letter, B4 or A3";
      return true;
    }
    if (a[i] == "--landscape") {
      out.options.landscape = true;
      return true;
    }
    if (a[i] == "--staff-size") {
      char* end = nullptr;
      double mm = 0;
      if (TakeOptionValue(a, i, v)) mm = std::strtod(v.c_str(), &end);
      // end stays null when no value was taken, and text after the number, as in "7mm", leaves it
      // short of the terminator. The negated range test also refuses NaN, for which both
      // comparisons are false.
      if (v.empty() || !end || *end != '\0' || !(mm >= 3 && mm <= 12))
        why = "--staff-size takes millimetres from 3 to 12";
      else
        out.options.staffHeightMm = mm;
      return true;
    }
    if (a[i] == "--labels") {
      if (!TakeOptionValue(a, i, v) || (v != "on" && v != "off"))
        why = "--labels takes on or off";
      else
        out.options.showLabels = v == "on";
      return true;
    }
    return false;
  };
  if (!parsed.Parse(args, error, extra)) return false;
  if (parsed.selection.finger >= 0) {
    error = "--finger is not an option of this command: every finger with content is a staff";
    return false;
  }
  if (parsed.output.empty()) {
    error = "-o is needed: the pages are written to files";
    return false;
  }
  out.input = parsed.input;
  out.output = parsed.output;
  out.options.member = parsed.selection.member;
  return true;
}

}  // namespace partiva::tool
