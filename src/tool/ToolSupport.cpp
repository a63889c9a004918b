#include "tool/ToolSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"

namespace partiva::tool {

void PrintError(const std::string& message) {
  std::fprintf(stderr, "partiva-tool: %s\n", message.c_str());
}

bool LoadScore(const std::string& path, COrviDTMDoc& doc) { return doc.OnOpenDocument(path); }

bool WriteOutput(const std::string& path, const std::string& bytes) {
  if (path.empty()) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      PrintError("cannot write to standard output");
      return false;
    }
    return true;
  }
  std::string error;
  if (!WriteFileAtomically(path, bytes, error)) {
    PrintError("cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

bool TakeOptionValue(const std::vector<std::string>& args, size_t& i, std::string& out) {
  if (i + 1 >= args.size()) return false;
  out = args[++i];
  return true;
}

bool ParseInt(const std::string& text, long lo, long hi, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

int ParseMemberLetter(const std::string& text) {
  if (text.size() != 1) return -1;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (c >= 'A' && c <= 'O') return c - 'A';
  if (c == 'Z') return 15;
  return -1;
}

bool MemberFingerOptions::Take(const std::vector<std::string>& args, size_t& i, std::string& error) {
  const std::string& a = args[i];
  std::string v;
  if (a == "--member") {
    if (member >= 0) error = "--member given twice";
    else if (!TakeOptionValue(args, i, v) || (member = ParseMemberLetter(v)) < 0)
      error = "--member must be one of the letters A to O or Z";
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

}  // namespace partiva::tool
