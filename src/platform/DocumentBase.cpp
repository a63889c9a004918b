#include "platform/DocumentBase.h"

#include <exception>
#include <new>

#include "StringTable.h"
#include "platform/FileIO.h"
#include "platform/Message.h"

namespace partiva {

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DocumentBase::SetPathName(const std::string& path) {
  m_strPathName = path;
  m_strTitle = FileNameOf(path);
}

bool DocumentBase::OnNewDocument() {
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool DocumentBase::LoadFromBytes(const std::string& bytes, const std::string& displayName) {
  std::string why;
  try {
    Archive ar(bytes.data(), bytes.size());
    Serialize(ar);
    return true;
  } catch (const ArchiveError& e) {
    why = e.what();
  } catch (const std::bad_alloc&) {
    why = LoadResourceString(61909);
  } catch (const std::exception& e) {
    why = e.what();  // anything else the standard library refuses on the way
  }
  DeleteContents();
  ShowMessage("ファイル \"" + DisplayPath(displayName) + "\" を読み込めませんでした。\n" + why);
  return false;
}

std::string DocumentBase::SaveToBytes() {
  std::string bytes;
  Archive ar(bytes);
  Serialize(ar);
  return bytes;
}

bool DocumentBase::OnOpenDocument(const std::string& path) {
  std::string bytes, error;
  if (!ReadWholeFile(path, bytes, error)) {
    ShowMessage("ファイル \"" + DisplayPath(path) + "\" を開けませんでした。\n" + error);
    return false;
  }
  if (!LoadFromBytes(bytes, path)) return false;
  SetModifiedFlag(false);
  return true;
}

bool DocumentBase::OnSaveDocument(const std::string& path) {
  std::string bytes = SaveToBytes();
  std::string error;
  if (!WriteFileAtomically(path, bytes, error)) {
    ShowMessage("ファイル \"" + DisplayPath(path) + "\" を保存できませんでした。\n" + error);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

}  // namespace partiva
