/*
 * Converts between command-line text and argument lists, and adapts a list for Wine where the
 * program needs it. QuoteArgument escapes what SplitCommandLine unescapes, so a change to one must
 * be matched in the other. WithWineWhenNeeded ties the rest together: it tests the program, splits
 * the Wine command and rewrites the paths.
 */
#include "platform/CommandLine.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace partiva {

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = text[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t count = 0;
        while (i < n && text[i] == '\\') {
          ++count;
          ++i;
        }
        // For a\\"b c" the count is 2: one backslash is added and the mark is left for the next
        // turn, which opens a group, giving a\b c.
        if (i < n && text[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside a group, "a""b" gives a"b and the group stays open.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Reached even when arg is empty, so "" yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

std::string QuoteArgument(const std::string& arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a mark becomes three: two stand for itself, the third escapes the
      // mark.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing mark
  out += '"';
  return out;
}

std::string BuildCommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& a : argv) {
    if (!out.empty()) out += ' ';
    out += QuoteArgument(a);
  }
  return out;
}

std::string ToWinePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:";
  for (char c : path) out += (c == '/') ? '\\' : c;
  return out;
}

bool IsWindowsProgram(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Lack of run permission decides alone; the file's first bytes are not read.
  if (access(path.c_str(), X_OK) != 0) return true;
  bool mz = false;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char head[2] = {0, 0};
    mz = std::fread(head, 1, 2, f) == 2 && head[0] == 'M' && head[1] == 'Z';
    std::fclose(f);
  }
  return mz;
#endif
}

std::vector<std::string> WithWineWhenNeeded(const std::vector<std::string>& argv,
                                            const std::string& wineCommand) {
  if (argv.empty() || !IsWindowsProgram(argv[0])) return argv;
  std::vector<std::string> out = SplitCommandLine(wineCommand);
  if (out.empty()) out.push_back("wine");
  out.push_back(argv[0]);
  // Whatever starts with a slash is taken for a path, so a switch written as /p would become Z:\p.
  // The program itself keeps its native path.
  for (size_t i = 1; i < argv.size(); ++i) out.push_back(ToWinePath(argv[i]));
  return out;
}

}  // namespace partiva
