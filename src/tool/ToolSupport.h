#pragma once
// Helpers shared by the partiva-tool subcommands.
#include <string>
#include <vector>

class COrviDTMDoc;

namespace partiva::tool {

// Prints "partiva-tool: <message>" on stderr.
void PrintError(const std::string& message);

// Opens a score the way the editor does (identity and version checks, read
// errors); messages go to stderr. Returns false when the score is refused.
bool LoadScore(const std::string& path, COrviDTMDoc& doc);

// Writes `bytes` to `path`, or to stdout when `path` is empty. False (after
// printing why) on failure.
bool WriteOutput(const std::string& path, const std::string& bytes);

// The value after the option at args[i]: stores it in `out`, moves `i` onto
// it and returns true; false when the option is the last argument.
bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& out);

// Parses a whole decimal number in [lo, hi]; false otherwise.
bool ParseInt(const std::string& text, long lo, long hi, long& value);

// A member letter "A".."O" -> 0..14, "Z" -> 15 (either case); -1 otherwise.
int ParseMemberLetter(const std::string& text);

// The options "--member A..O|Z" and "--finger 0..9", each at most once
// (-1: not given).
struct MemberFingerOptions {
  int member = -1;
  int finger = -1;
  // Takes args[i] (and its value) when it is one of the two options and
  // returns true; `error` then tells what is wrong with it, or stays empty.
  bool Take(const std::vector<std::string>& args, size_t& i, std::string& error);
};

}  // namespace partiva::tool
