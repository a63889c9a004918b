/*
 * Common groundwork for the tool's commands: argument parsing, messages on stderr, opening a score
 * and writing the result. Parsers report a refusal through their return value or an error string
 * and leave the printing to the command, while the loading and writing helpers print their own
 * reason. Option takers share one index into the argument list and move it onto a value they
 * consume, so the loop that called them carries on after it. Output goes either to a named file
 * through an atomic write or, for an empty path, to stdout, which is why messages and import
 * summaries stay on stderr.
 */
#include "tool/ToolSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"
#include "tool/ToolCommand.h"

namespace partiva::tool {

void PrintError(const std::string& message) {
  std::fprintf(stderr, "partiva-tool: %s\n", message.c_str());
}

int UsageError(const std::string& why, const char* usage) {
  PrintError(why);
  PrintError(std::string("usage: partiva-tool ") + usage);
  return kExitUsage;
}

bool LoadScore(const std::string& path, COrviDTMDoc& doc) {
  // The tool reads one score and ends: the file is read through its mapping,
  // and a file cut short under it ends the run with a message.
  doc.ReadByMapping(kExitRefused);
  return doc.OnOpenDocument(path);
}

ProcessOwned<COrviDTMDoc> OpenScore(const std::string& path) {
  ProcessOwned<COrviDTMDoc> doc = MakeProcessOwned<COrviDTMDoc>();
  // A refused score becomes a null pointer, so callers need only one test. In builds where
  // ExitDeleter does nothing, the object itself stays allocated until exit.
  if (!LoadScore(path, *doc)) doc.reset();
  return doc;
}

bool WriteOutput(const std::string& path, const std::string& bytes) {
  // A one-element span over this view hands the bytes on without copying them; the view only has
  // to live until the call returns.
  const std::string_view piece(bytes);
  return WriteOutput(path, std::span<const std::string_view>(&piece, 1));
}

bool WriteOutput(const std::string& path, std::span<const std::string_view> pieces) {
  if (path.empty()) {
    for (std::string_view piece : pieces) {
      // A short write only ends the loop; the stream's error flag, tested below, decides the
      // result.
      if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) break;
    }
    // stdout is buffered, so a full disk may show only when the buffer is flushed. Without the
    // flush here the command could report success and lose the output at exit.
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
      PrintError("cannot write to standard output");
      return false;
    }
    return true;
  }
  std::string error;
  if (!WriteFileAtomically(path, pieces, error)) {
    PrintError("cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

void ReportSkippedMml(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  std::string list;
  for (const std::string& s : skipped) list += (list.empty() ? "" : " ") + s;
  PrintError("free MML not played: " + SjisToUtf8(list));
}

bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& out) {
  // Written as i + 1 so that nothing is subtracted from an unsigned size. With 3 arguments and i =
  // 2, 3 >= 3 refuses, and both i and out keep their values.
  if (i + 1 >= args.size()) return false;
  out = args[++i];
  return true;
}

bool ParseInt(const std::string& text, long lo, long hi, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an older error
  // would otherwise refuse a good number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // The end pointer must reach the terminator: "12x" stops at x and is refused. On refusal value
  // stays untouched, so callers can preset a default.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

int ParseMemberLetter(const std::string& text) {
  if (text.size() != 1) return -1;
  // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (c >= 'A' && c <= 'O') return c - 'A';
  if (c == 'Z') return 15;
  return -1;
}

bool MemberFingerOptions::Take(const std::vector<std::string>& args, size_t& i, std::string& error) {
  const std::string& a = args[i];
  std::string v;
  if (a == "--member") {
    // An accepted member is 0 to 15, so member >= 0 doubles as the "already given" mark. The value
    // is consumed and parsed only when that test passes.
    if (member >= 0) error = "--member given twice";
    else if (!TakeOptionValue(args, i, v) || (member = ParseMemberLetter(v)) < 0)
      error = "--member must be one of the letters A to O or Z";
    // True means only that the option was recognised, even when its value is wrong; the caller has
    // to look at error as well.
    return true;
  }
  if (a == "--finger") {
    long n = 0;
    if (finger >= 0) error = "--finger given twice";
    else if (!TakeOptionValue(args, i, v) || !ParseInt(v, 0, 9, n)) error = "--finger must be a number from 0 to 9";
    else finger = static_cast<int>(n);
    return true;
  }
  return false;
}

bool ScoreCommandArgs::Parse(const std::vector<std::string>& args, std::string& error, const ExtraOption& extra) {
  error.clear();
  bool outputSet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The command's own options come first and can take precedence over the shared ones. The test
    // of extra is needed because calling an empty std::function throws.
    if ((extra && extra(args, i, error)) || selection.Take(args, i, error)) {
      if (!error.empty()) return false;
    } else if (a == "-o") {
      if (outputSet) error = "-o given twice";
      else if (!TakeOptionValue(args, i, output) || output.empty()) error = "-o needs a file name";
      if (!error.empty()) return false;
      outputSet = true;
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" also ends here, so it cannot stand for standard input.
      error = "unknown option \"" + a + "\"";
      return false;
    } else if (input.empty() && !a.empty()) {
      // A non-empty input serves as the "already given" mark, which is why an empty argument is
      // refused below instead of being stored.
      input = a;
    } else {
      error = a.empty() ? "empty file name" : "more than one score file given";
      return false;
    }
  }
  if (input.empty()) {
    error = "no score file given";
    return false;
  }
  return true;
}

int ImportFile(const std::string& input, const std::string& output,
               const std::function<bool(const std::string&, COrviDTMDoc&, std::string&, std::string&)>& read) {
  std::string bytes, error, summary;
  if (!ReadWholeFile(input, bytes, error)) {
    PrintError("cannot read " + input + ": " + error);
    return kExitRefused;
  }
  ProcessOwned<COrviDTMDoc> doc = MakeProcessOwned<COrviDTMDoc>();
  doc->OnNewDocument();
  if (!read(bytes, *doc, error, summary)) {
    PrintError(input + ": " + error);
    return kExitRefused;
  }
  std::fputs(summary.c_str(), stderr);
  // The output is touched only after read has accepted the bytes, so a refused import leaves an
  // existing output file as it was.
  return WriteOutput(output, doc->SaveToBytes()) ? kExitOk : kExitRefused;
}

}  // namespace partiva::tool
