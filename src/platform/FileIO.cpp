#include "platform/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace partiva {
namespace {

AtomicWriteStep g_failAt = AtomicWriteStep::None;

std::string ErrnoText(int err) { return SystemErrorText(err); }

bool Injected(AtomicWriteStep step, std::string& error) {
  if (g_failAt != step) return false;
  error = "書き込みに失敗しました（テスト用の障害）。";
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SetAtomicWriteFailureForTesting(AtomicWriteStep step) { g_failAt = step; }

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOENT:
      return "ファイルまたはフォルダーが見つかりません。";
    case EACCES:
    case EPERM:
      return "アクセスが拒否されました。";
    case EROFS:
      return "読み取り専用のドライブには書き込めません。";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "ディスクの空き容量が足りません。";
    case EISDIR:
      return "同じ名前のフォルダーがあります。";
    case ENOTDIR:
      return "パスの途中にフォルダーではないものがあります。";
    case ENAMETOOLONG:
      return "ファイル名が長すぎます。";
    case EEXIST:
      return "同じ名前のファイルがすでにあります。";
    case EBUSY:
    case ETXTBSY:
      return "ファイルが使用中です。";
    case EMFILE:
    case ENFILE:
      return "開いているファイルが多すぎます。";
    case EIO:
      return "ディスクの読み書きでエラーが発生しました。";
    case EFBIG:
      return "ファイルが大きすぎます。";
    case ELOOP:
      return "シンボリックリンクが多すぎます。";
    case ENOMEM:
      return "メモリが足りません。";
    case EINVAL:
      return "このファイル名は使えません。";
    default:
      return "システムエラー（コード " + std::to_string(err) + "）が発生しました。";
  }
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error, size_t maxSize) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = ErrnoText(errno);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n > 0) {
      if (out.size() + n > maxSize) {
        error = "ファイルが大きすぎます。";
        ok = false;
        break;
      }
      out.append(buf, n);
    }
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        error = ErrnoText(errno);
        ok = false;
      }
      break;
    }
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

#ifndef _WIN32

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
  // The temporary file sits beside the target so the rename stays on one
  // file system; mkstemp gives it a unique name and mode 0600.
  error.clear();
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = Injected(AtomicWriteStep::Create, error) ? -1 : mkstemp(tmp.data());
  if (fd < 0) {
    if (error.empty()) error = ErrnoText(errno);
    return false;
  }
  auto fail = [&](const std::string& why) {
    error = why;
    close(fd);
    unlink(tmp.c_str());
    return false;
  };

  // Keep the permissions of the file being replaced (or the usual 0644 less umask).
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }

  if (Injected(AtomicWriteStep::Write, error)) return fail(error);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ErrnoText(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (Injected(AtomicWriteStep::Sync, error)) return fail(error);
  if (fsync(fd) != 0) return fail(ErrnoText(errno));
  if (close(fd) != 0) {
    error = ErrnoText(errno);
    unlink(tmp.c_str());
    return false;
  }
  if (Injected(AtomicWriteStep::Rename, error) || rename(tmp.c_str(), path.c_str()) != 0) {
    if (error.empty()) error = ErrnoText(errno);
    unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

#else  // _WIN32

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error) {
  error.clear();
  std::wstring wpath;
  int wn = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  wpath.resize(wn > 0 ? wn - 1 : 0);
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wpath.data(), wn);
  std::wstring wtmp = wpath + L".tmp";
  HANDLE h = Injected(AtomicWriteStep::Create, error)
                 ? INVALID_HANDLE_VALUE
                 : CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error.empty()) error = "一時ファイルを作成できません。";
    return false;
  }
  DWORD written = 0;
  bool ok = !Injected(AtomicWriteStep::Write, error) &&
            WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            written == data.size() && !Injected(AtomicWriteStep::Sync, error) &&
            FlushFileBuffers(h);
  CloseHandle(h);
  if (ok && !Injected(AtomicWriteStep::Rename, error))
    ok = MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  else
    ok = false;
  if (!ok) {
    if (error.empty()) error = "ファイルに書き込めません。";
    DeleteFileW(wtmp.c_str());
  }
  return ok;
}

#endif

}  // namespace partiva
