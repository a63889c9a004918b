#pragma once
// The window-free part of a document: its path, title and modified flag, and
// the file round trip (read whole file -> Serialize, Serialize -> atomic
// write). The editor's window side builds on this.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/Archive.h"
#include "platform/Message.h"

namespace partiva {

class DocumentBase {
 public:
  DocumentBase() = default;
  virtual ~DocumentBase() = default;
  DocumentBase(const DocumentBase&) = delete;
  DocumentBase& operator=(const DocumentBase&) = delete;

  const std::string& GetPathName() const { return m_strPathName; }
  // Sets the path and makes the title the file's name.
  void SetPathName(const std::string& path);
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& title) { m_strTitle = title; }

  virtual bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool bModified = true) {
    const bool changed = m_bModified != bModified;
    m_bModified = bModified;
    if (bModified) CountChange();
    if (changed && m_onModifiedChanged) m_onModifiedChanged(bModified);
  }
  // Grows with every change (each SetModifiedFlag(true), and what a subclass
  // counts besides): a copy taken at one count is current while it stays.
  // And when the last change was.
  uint64_t GetChangeCount() const { return m_nChangeCount; }
  std::time_t GetLastChangeTime() const { return m_tLastChange; }
  // Called whenever the modified flag changes (the window shows it).
  void SetModifiedObserver(std::function<void(bool)> observer) { m_onModifiedChanged = std::move(observer); }

  // Where this document tells the user what went wrong reading or writing it
  // (the editor gives its message box, a reader that only wants the reason
  // collects the texts). Without one, the process's message handler shows
  // them (partiva::ShowMessage), as for a program that has no other way.
  void SetMessageSink(MessageHandler sink) { m_messageSink = std::move(sink); }
  // Tells the user `utf8Text` through the sink.
  void Report(const std::string& utf8Text) const {
    if (m_messageSink)
      m_messageSink(utf8Text);
    else
      ShowMessage(utf8Text);
  }

  // Prepares an empty document: no path, not modified.
  virtual bool OnNewDocument();
  // Reads `path` into this (freshly constructed) document through Serialize.
  // A read error is shown with the file's name and fails the open.
  virtual bool OnOpenDocument(const std::string& path);
  // Makes OnOpenDocument read the file through its mapping (see FileView):
  // for a program that reads a score and ends. Should another program cut
  // the file short while it is read, the reason is written to standard error
  // and the process ends with `exitCode`.
  void ReadByMapping(int exitCode) { m_nMappedReadExit = exitCode; }
  // Writes the document to `path` atomically. A failure is shown with the
  // file's name; the old file stays as it was.
  virtual bool OnSaveDocument(const std::string& path);

  // The document's bytes, as OnSaveDocument would write them.
  std::string SaveToBytes();
  // Reads the document from bytes; returns false after showing `displayName`
  // and the reason when they cannot be read.
  bool LoadFromBytes(const std::string& bytes, const std::string& displayName) {
    return LoadFromBytes(bytes.data(), bytes.size(), displayName);
  }
  bool LoadFromBytes(const char* data, size_t size, const std::string& displayName);

  virtual void Serialize(Archive& ar) = 0;
  // Empties what the document holds. A read that fails calls it before it
  // reports, so the memory the read claimed is back first.
  virtual void DeleteContents() {}

 protected:
  // A change that leaves the document unmodified (undo back to its file).
  void CountChange() {
    ++m_nChangeCount;
    m_tLastChange = std::time(nullptr);
  }

 private:
  std::string m_strPathName;
  std::string m_strTitle;
  bool m_bModified = false;
  uint64_t m_nChangeCount = 0;
  std::time_t m_tLastChange = 0;
  int m_nMappedReadExit = -1;  // below 0: the file is copied, not mapped
  std::function<void(bool)> m_onModifiedChanged;
  MessageHandler m_messageSink;
};

// The file name part of a path.
std::string FileNameOf(const std::string& path);

}  // namespace partiva
