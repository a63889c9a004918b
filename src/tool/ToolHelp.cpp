/*
 * Turns the texts that commands register into help in two forms, plain text for the terminal and
 * roff for the manual page. The builders walk ToolCommands() in its own order and split the texts
 * with Lines; on the roff side command text also goes through Roff, while the fixed strings
 * already carry their escapes. RunHelp picks a form, the output stream and the exit code. The
 * `help` command's own lines are written by hand in each place, so a change to its usage has to be
 * repeated there.
 */
#include "tool/ToolHelp.h"

#include <cstdio>
#include <sstream>

#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// A null text gives no lines. A final newline adds none, but empty lines inside are kept, which
// HelpToRoff needs as paragraph breaks: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Text for roff: backslashes and minus signs escaped, no line may start a
// request.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // `\&` prints nothing but keeps a leading dot or quote from being read as a request: ".ptv file"
  // becomes "\&.ptv file". Only the first character is tested, so callers must pass one line at a
  // time.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The help text in roff: paragraphs, and option lines as tagged paragraphs.
void HelpToRoff(const char* help, std::string& out) {
  // Set while consecutive text lines share one paragraph, so `.PP` comes out once before the first
  // of them. An empty line or an option clears it.
  bool inParagraph = false;
  for (const std::string& line : Lines(help)) {
    if (line.empty()) {
      inParagraph = false;
      continue;
    }
    // "  -o OUT  where it goes" loses its indent, the next double space is found at 6, and the tag
    // is "-o OUT" with "where it goes" as its text. The single space inside the tag is no gap.
    // Each indented line starts a new `.TP`, so an option's description must stay on one line.
    if (line.rfind("  ", 0) == 0) {
      std::string item = line.substr(2);
      size_t gap = item.find("  ");
      std::string tag = gap == std::string::npos ? item : item.substr(0, gap);
      std::string what;
      if (gap != std::string::npos) {
        size_t start = item.find_first_not_of(' ', gap);
        if (start != std::string::npos) what = item.substr(start);
      }
      out += ".TP\n.B " + Roff(tag) + "\n" + Roff(what) + "\n";
      inParagraph = false;
      continue;
    }
    if (!inParagraph) out += ".PP\n";
    out += Roff(line) + "\n";
    inParagraph = true;
  }
}

// Matches the exact name, and the first registered wins among duplicates. The pointer goes into
// the registry's vector, so it must not be kept across a later registration.
const ToolCommand* FindCommand(const std::string& name) {
  for (const auto& cmd : ToolCommands())
    if (name == cmd.name) return &cmd;
  return nullptr;
}

}  // namespace

std::string OverviewText() {
  std::string text = "usage: partiva-tool COMMAND [ARGS]\n";
  for (const auto& cmd : ToolCommands())
    for (const std::string& line : Lines(cmd.usage)) text += "  " + line + "\n";
  text += "  help [COMMAND]\n";
  text += "\"partiva-tool COMMAND --help\" tells more about one command; \"man partiva-tool\" about all.\n";
  return text;
}

std::string CommandHelpText(const ToolCommand& cmd) {
  std::string text;
  bool first = true;
  for (const std::string& line : Lines(cmd.usage)) {
    // The seven blanks are as wide as "usage: ", which lines up the further forms under the first.
    text += (first ? "usage: partiva-tool " : "       partiva-tool ") + line + "\n";
    first = false;
  }
  if (cmd.help && *cmd.help) text += "\n" + std::string(cmd.help);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string ManualPage() {
  std::string m;
  m += ".TH PARTIVA\\-TOOL 1 \"\" \"Partiva\" \"User Commands\"\n";
  m += ".SH NAME\npartiva\\-tool \\- inspect, build, convert and render Partiva scores\n";
  m += ".SH SYNOPSIS\n";
  // `.B` makes only its own line bold, so the arguments go on the next one in plain type. They
  // then begin a roff line, hence Roff, and `.br` keeps the next form from running on.
  for (const auto& cmd : ToolCommands())
    for (const std::string& line : Lines(cmd.usage)) m += ".B partiva\\-tool\n" + Roff(line) + "\n.br\n";
  m += ".B partiva\\-tool\nhelp [COMMAND]\n";
  m += ".SH DESCRIPTION\n"
       ".B partiva\\-tool\n"
       "is the command\\-line face of the Partiva score editor: it reads and writes \".ptv\" scores with the "
       "editor's own reader and writer, turns them into the MML text the editor writes for the Orvi player, "
       "and draws them as the editor's score view does, without a window.\n"
       ".PP\n"
       "Without \\-o, output goes to standard output. Messages that the editor would show in a box go to "
       "standard error; a warning (a score of a newer revision) does not stop the command.\n";
  m += ".SH COMMANDS\n";
  for (const auto& cmd : ToolCommands()) {
    m += ".SS " + Roff(cmd.name) + "\n";
    for (const std::string& line : Lines(cmd.usage)) m += ".B partiva\\-tool\n" + Roff(line) + "\n.br\n";
    if (cmd.help && *cmd.help) HelpToRoff(cmd.help, m);
  }
  m += ".SS help\n.B partiva\\-tool\nhelp [COMMAND]\n.PP\n"
       "Prints the list of commands, or one command's usage and help (the same as "
       ".B partiva\\-tool\nCOMMAND \\-\\-help).\n";
  m += ".SH EXIT STATUS\n"
       ".TP\n.B 0\nsuccess\n"
       ".TP\n.B 1\nthe input was refused: an unreadable file, a file that is not a Partiva score, bad JSON\n"
       ".TP\n.B 2\na usage error\n";
  m += ".SH SEE ALSO\n.BR partiva (1)\n";
  return m;
}

// Help that was asked for goes to stdout with kExitOk. An unknown name or more than one argument
// falls through to the end, where the overview goes to stderr with kExitUsage.
int RunHelp(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(OverviewText().c_str(), stdout);
    return kExitOk;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs("usage: partiva-tool help [COMMAND]\n\nLists the commands, or shows one command's usage and help.\n",
               stdout);
    return kExitOk;
  }
  if (args.size() == 1 && args[0] == "--man") {
    std::fputs(ManualPage().c_str(), stdout);
    return kExitOk;
  }
  if (args.size() == 1) {
    if (const ToolCommand* cmd = FindCommand(args[0])) {
      std::fputs(CommandHelpText(*cmd).c_str(), stdout);
      return kExitOk;
    }
    PrintError("unknown command \"" + args[0] + "\"");
  }
  std::fputs(OverviewText().c_str(), stderr);
  return kExitUsage;
}

}  // namespace partiva::tool
