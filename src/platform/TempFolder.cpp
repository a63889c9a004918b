/*
 * Outside Windows, finds a per-user temporary folder by testing candidates in turn with one
 * ownership and mode check. The runtime folder is used as it stands, while the fallback is created
 * when missing and then checked.
 */
#include "platform/TempFolder.h"

#include "platform/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace partiva {
#ifndef _WIN32
// A folder that belongs to this user and that nobody else may write.
bool IsPrivateFolder(const std::string& path, std::string* why) {
  struct stat st;
  // lstat describes a link itself; stat would follow it and the link test below could never match.
  if (lstat(path.c_str(), &st) != 0) {
    if (why) *why = path + ": " + SystemErrorText(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (why) *why = path + " はシンボリックリンクです。";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = path + " はフォルダではありません。";
    return false;
  }
  if (st.st_uid != geteuid()) {
    if (why) *why = path + " は別のユーザーのフォルダです。";
    return false;
  }
  // Mode 0755 passes, while 0775 has the group write bit and fails.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    if (why) *why = path + " は他のユーザーも書き込めるフォルダです。";
    return false;
  }
  return true;
}
#else
bool IsPrivateFolder(const std::string&, std::string*) { return true; }
#endif

namespace {

#ifndef _WIN32
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
#endif

}  // namespace

bool GetTempFolder(std::string& folder, std::string* error) {
#ifdef _WIN32
  const char* tmp = std::getenv("TEMP");
  if (!tmp || !*tmp) {
    if (error) *error = "一時フォルダー（TEMP）が設定されていません。";
    return false;
  }
  folder = tmp;
  if (folder.back() != '\\') folder += '\\';
  return true;
#else
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    // Trailing slashes go first, since lstat follows a link whose path ends in one.
    std::string path(runtime);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A failure here is not reported, because the fallback below is still to come.
    if (IsPrivateFolder(path, nullptr)) {
      folder = WithSlash(path);
      return true;
    }
  }
  std::string base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') base = tmp;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string path = WithSlash(base) + "partiva-" + std::to_string(geteuid());
  // EEXIST is normal after an earlier run; the check below decides whether that entry is
  // acceptable.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = path + ": " + SystemErrorText(errno);
    return false;
  }
  if (!IsPrivateFolder(path, error)) return false;
  folder = WithSlash(path);
  return true;
#endif
}

}  // namespace partiva
