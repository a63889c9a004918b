#pragma once
// The program's numbered strings (document template, file identifiers,
// messages 200-214, command prompts). Texts are UTF-8; callers that need
// Shift-JIS bytes convert them through platform/TextEncoding.h.
#include <string>
#include <vector>

namespace partiva {

// Returns the text of string `nID`, or an empty string when there is none.
const std::string& LoadResourceString(unsigned nID);

// True when the table holds string `nID`.
bool HasResourceString(unsigned nID);
// Every id of the table, in the table's order (tests check them).
std::vector<unsigned> AllResourceStringIds();

// Replaces every "%1" in `text` with `arg1` (the designed message formatting).
std::string FormatMessage1(const std::string& text, const std::string& arg1);
// The same for "%1" and "%2" (an argument's own "%2" stays as it is).
std::string FormatMessage2(const std::string& text, const std::string& arg1, const std::string& arg2);

}  // namespace partiva
