/*
 * Moves a document between its file and memory through the one virtual Serialize, whose direction
 * the Archive decides. Failures end as a text given to Report and a false result, and the modified
 * flag is cleared only after success. Opening and saving leave the stored path alone; SetPathName
 * changes it.
 */
#include "platform/DocumentBase.h"

#include <exception>
#include <new>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/Message.h"

namespace partiva {

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  // "/a/b.x" gives "b.x"; a path that ends in a separator gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DocumentBase::SetPathName(const std::string& path) {
  m_strPathName = path;
  m_strTitle = FileNameOf(path);
}

bool DocumentBase::OnNewDocument() {
  // The title is not touched here.
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

namespace {

std::string CannotReadText(const std::string& path, const std::string& why) {
  return "ファイル \"" + DisplayPath(path) + "\" を読み込めませんでした。\n" + why;
}

}  // namespace

bool DocumentBase::LoadFromBytes(const char* data, size_t size, const std::string& displayName) {
  std::string why;
  // The specific handlers must stay ahead of std::exception, their base, which would otherwise
  // catch everything first.
  try {
    Archive ar(data, size);
    Serialize(ar);
    return true;
  } catch (const ArchiveError& e) {
    why = e.what();
  } catch (const std::bad_alloc&) {
    why = LoadResourceString(str::kOutOfMemoryReading);
  } catch (const std::exception& e) {
    why = e.what();  // anything else the standard library refuses on the way
  }
  // Reached only after a caught exception, when the document may be half filled.
  DeleteContents();
  Report(CannotReadText(displayName, why));
  return false;
}

std::string DocumentBase::SaveToBytes() {
  std::string bytes;
  // Appends straight into `bytes`, so nothing has to be flushed before the return.
  Archive ar(bytes);
  Serialize(ar);
  return bytes;
}

bool DocumentBase::OnOpenDocument(const std::string& path) {
  std::string error;
  auto cannotOpen = [&] {
    Report("ファイル \"" + DisplayPath(path) + "\" を開けませんでした。\n" + error);
    return false;
  };
  if (m_nMappedReadExit >= 0) {
    FileView file;
    if (!file.Open(path, error)) return cannotOpen();
    // Declared after `file`, so it is destroyed first and stays in force as long as the mapping is
    // read.
    const FileCutShortGuard guard(
        file, CannotReadText(path, LoadResourceString(str::kFileShrankWhileReading)), m_nMappedReadExit);
    if (!LoadFromBytes(file.data(), file.size(), path)) return false;
  } else {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return cannotOpen();
    if (!LoadFromBytes(bytes, path)) return false;
  }
  // Also clears a flag that Serialize may have raised while loading.
  SetModifiedFlag(false);
  return true;
}

bool DocumentBase::OnSaveDocument(const std::string& path) {
  // The whole document is serialised before the file is touched.
  std::string bytes = SaveToBytes();
  std::string error;
  if (!WriteFileAtomically(path, bytes, error)) {
    Report("ファイル \"" + DisplayPath(path) + "\" を保存できませんでした。\n" + error);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

}  // namespace partiva
