#pragma once
// Command-line texts and the argument lists they stand for. The editor still
// builds the designed command-line text (a quoted program path, quoted file
// paths, bare switches); processes are started from argument lists without a
// shell, so a file path can never become an option or a command. The split
// follows the usual rules of that text: blanks separate arguments, double
// quotation marks group, a backslash escapes only a quotation mark (2n
// backslashes before a mark give n and the mark groups; 2n+1 give n and a
// literal mark), and "" inside a group is one literal mark.
#include <string>
#include <vector>

namespace partiva {

// Splits a command-line text into its arguments.
std::vector<std::string> SplitCommandLine(const std::string& text);

// The argument between quotation marks, with marks and the backslashes before
// them escaped so that SplitCommandLine gives `arg` back.
std::string QuoteArgument(const std::string& arg);

// Every argument quoted and joined with spaces.
std::string BuildCommandLine(const std::vector<std::string>& argv);

// The path as a Windows program run through Wine sees it: "Z:" and the
// absolute path with backslashes. A relative path is returned unchanged.
std::string ToWinePath(const std::string& path);

// True when `path` is a Windows program that this system cannot run itself:
// a readable file that starts with "MZ", or one without run permission.
// A missing file is not one (starting it then fails as it should).
bool IsWindowsProgram(const std::string& path);

// The argument list that starts `argv` (program first): unchanged for a
// native program; for a Windows program the Wine command (split by the rules
// above; empty means "wine"), the program, and every further argument that is
// an absolute path given as Wine sees it.
std::vector<std::string> WithWineWhenNeeded(const std::vector<std::string>& argv,
                                            const std::string& wineCommand);

}  // namespace partiva
