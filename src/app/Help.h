#pragma once
// The help pages: HTML beside the program in help/ (index.html, and the
// set-up page html/start/setup.htm that the first-run dialog opens).
#include <string>

// The help folder beside the program, ending with a separator.
std::string GetHelpFolder();
// Opens help page `relative` (under the help folder) with the system's
// browser; false when the page is missing or cannot be shown.
bool OpenHelpTopic(const std::string& relative);
// The help command: the index page, or a message naming the page that could
// not be opened.
void OnHelpIndex();

inline constexpr const char* kHelpIndexPage = "index.html";
inline constexpr const char* kHelpSetupPage = "html/start/setup.htm";
