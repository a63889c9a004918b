// In partiva-tool: the render and audio commands hand over to
// partiva-tool-media (see MediaCommands.h), which takes the same arguments
// and gives the same output and exit code.
#if defined(PARTIVA_HAVE_RENDER) || defined(PARTIVA_HAVE_AUDIO) || defined(PARTIVA_HAVE_PDF)

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tool/MediaCommands.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

#ifndef PARTIVA_MEDIA_RELATIVE_DIR
#define PARTIVA_MEDIA_RELATIVE_DIR "../libexec/partiva"
#endif

namespace partiva::tool {
namespace {

namespace fs = std::filesystem;

// The folder of the running program; empty when the system does not say.
fs::path OwnFolder() {
#if defined(_WIN32)
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return fs::path(path).parent_path();
#else
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path();
#endif
}

// Where partiva-tool-media may be: beside partiva-tool (the build tree) and
// in the installed layout's program folder.
std::vector<fs::path> MediaProgramPlaces(const fs::path& folder) {
#if defined(_WIN32)
  const std::string name = std::string(kMediaProgramName) + ".exe";
#else
  const std::string name = kMediaProgramName;
#endif
  return {folder / name, (folder / PARTIVA_MEDIA_RELATIVE_DIR / name).lexically_normal()};
}

// Runs `program` with `args` in this process's place: on POSIX the program
// replaces this one (execv returns only on failure); on Windows it runs as a
// child with the same standard handles and its exit code is returned. A
// failure to start prints why and gives kExitRefused.
int RunInstead(const fs::path& program, const std::string& command, const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(_WIN32)
  // _wspawnv passes the arguments joined by spaces: quote each one.
  auto quote = [](const std::wstring& a) {
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
      slashes = 0;
      q += c;
    }
    q.append(slashes * 2, L'\\');
    return q + L"\"";
  };
  auto wide = [](const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())).wstring(); };
  std::vector<std::wstring> words{quote(program.wstring()), quote(wide(command))};
  for (const std::string& a : args) words.push_back(quote(wide(a)));
  std::vector<const wchar_t*> argv;
  for (const std::wstring& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const intptr_t code = _wspawnv(_P_WAIT, program.wstring().c_str(), argv.data());
  if (code != -1) return static_cast<int>(code);
#else
  std::vector<std::string> words{program.string(), command};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
#endif
  PrintError("cannot start " + program.string() + ": " + std::strerror(errno));
  return kExitRefused;
}

int HandOver(const std::string& command, const std::vector<std::string>& args) {
  const fs::path folder = OwnFolder();
  if (folder.empty()) {
    PrintError("the " + command + " command needs " + kMediaProgramName + ", but the folder of this program is unknown");
    return kExitRefused;
  }
  const std::vector<fs::path> places = MediaProgramPlaces(folder);
  for (const fs::path& place : places) {
    std::error_code ec;
    if (fs::is_regular_file(place, ec)) return RunInstead(place, command, args);
  }
  std::string looked;
  for (const fs::path& place : places) looked += (looked.empty() ? "" : " or ") + place.string();
  PrintError("the " + command + " command needs " + kMediaProgramName + ", which is not installed (looked for " +
             looked + ")");
  return kExitRefused;
}

}  // namespace

#if defined(PARTIVA_HAVE_RENDER)
int RunRender(const std::vector<std::string>& args) { return HandOver("render", args); }
#endif
#if defined(PARTIVA_HAVE_AUDIO)
int RunAudio(const std::vector<std::string>& args) { return HandOver("audio", args); }
#endif
#if defined(PARTIVA_HAVE_PDF)
int RunPdf(const std::vector<std::string>& args) { return HandOver("pdf", args); }
#endif

}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_RENDER || PARTIVA_HAVE_AUDIO
