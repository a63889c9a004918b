#pragma once
// The help pages: HTML in a help folder (index.html, and the set-up page
// html/start/setup.htm that the first-run dialog opens). In the build folder
// they lie beside the program in help/; an installed program finds them in
// the data folder of its prefix (<prefix>/share/partiva/help beside
// <prefix>/bin).
#include <string>

// The help folder of the running program, ending with a separator: the one
// beside it when it holds the index page, else the installed one when that
// does, else the one beside it (so a message can name where it was looked
// for).
std::string GetHelpFolder();
// The same for a program in `programFolder`.
std::string FindHelpFolder(const std::string& programFolder);
// True when `programFolder` is the bin folder of an installed prefix: no
// help beside it, the installed help pages in its prefix. Such a folder is
// the system's (or the prefix's), not a place for the user's settings.
bool IsInstalledProgramFolder(const std::string& programFolder);
class CHelpWindow;
class QWidget;

// Shows help page `relative` (under the help folder) in the help window of
// `owner`'s window (the main frame's when none), opening that window when
// it is not open yet; none when the page is missing.
CHelpWindow* OpenHelpTopic(const std::string& relative, QWidget* owner = nullptr);
// The help command: the index page, or a message naming the page that could
// not be opened.
void OnHelpIndex();

inline constexpr const char* kHelpIndexPage = "index.html";
inline constexpr const char* kHelpSetupPage = "html/start/setup.htm";
