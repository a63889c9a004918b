#pragma once
// Helpers shared by the partiva-tool subcommands.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The sanitizer build frees everything before the process ends, so its leak
// check still accounts for all the program owns; other builds leave a
// command's large structures to the system, which takes the memory back at
// exit far faster than freeing a big score piece by piece.
#if !defined(PARTIVA_FREE_AT_EXIT)
#if defined(__SANITIZE_ADDRESS__)
#define PARTIVA_FREE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define PARTIVA_FREE_AT_EXIT 1
#endif
#endif
#endif
#if !defined(PARTIVA_FREE_AT_EXIT)
#define PARTIVA_FREE_AT_EXIT 0
#endif

class COrviDTMDoc;

namespace partiva::tool {

// Deletes only where the process frees before it ends (see above).
template <class T>
struct ExitDeleter {
  void operator()(T* p) const {
    if constexpr (PARTIVA_FREE_AT_EXIT) delete p;
  }
};
// Something a command holds until the process ends.
template <class T>
using ProcessOwned = std::unique_ptr<T, ExitDeleter<T>>;
template <class T, class... Args>
ProcessOwned<T> MakeProcessOwned(Args&&... args) {
  return ProcessOwned<T>(new T(std::forward<Args>(args)...));
}

// Prints "partiva-tool: <message>" on stderr.
void PrintError(const std::string& message);
// Says why a command's arguments were refused and how the command is called
// (`usage` without the program name); returns the usage exit code.
int UsageError(const std::string& why, const char* usage);

// Opens a score the way the editor does (identity and version checks, read
// errors); messages go to stderr. Returns false when the score is refused.
bool LoadScore(const std::string& path, COrviDTMDoc& doc);

// The score at `path`, held until the process ends; null (after LoadScore
// has said why) when it is refused.
ProcessOwned<COrviDTMDoc> OpenScore(const std::string& path);

// Writes `bytes` to `path`, or to stdout when `path` is empty. False (after
// printing why) on failure.
bool WriteOutput(const std::string& path, const std::string& bytes);

// The end of an import that keeps nothing of a refused file: reads `input`,
// lets `read` fill a new score from its bytes (false with `error` refuses
// it; `summary` goes to standard error), and writes the score to `output`.
int ImportFile(const std::string& input, const std::string& output,
               const std::function<bool(const std::string& bytes, COrviDTMDoc& doc, std::string& error,
                                        std::string& summary)>& read);
// The same for output in pieces, written one after another and never joined.
bool WriteOutput(const std::string& path, std::span<const std::string_view> pieces);

// Names on stderr the free MML texts a performance could not play (Shift-JIS
// texts, shown in UTF-8); nothing when there are none.
void ReportSkippedMml(const std::vector<std::string>& skipped);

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

// The arguments of a command that reads one score: the score file, "-o FILE"
// at most once, "--member" and "--finger", and whatever `extra` takes.
struct ScoreCommandArgs {
  std::string input;
  std::string output;  // empty: not given
  MemberFingerOptions selection;

  // Asked first about args[i]: takes it (and its value) and returns true when
  // it is one of the command's own options, setting `error` when it is wrong.
  using ExtraOption = std::function<bool(const std::vector<std::string>& args, size_t& i, std::string& error)>;

  // Reads all of `args`. False with `error` set (a usage error) on the first
  // argument that is wrong, or when no score file is given.
  bool Parse(const std::vector<std::string>& args, std::string& error, const ExtraOption& extra = {});
};

}  // namespace partiva::tool
