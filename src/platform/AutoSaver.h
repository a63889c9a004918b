#pragma once
// Autosave of open documents into a RecoveryStore. Save runs on the caller's
// (user-interface) thread and only serialises into memory; one worker thread
// writes the files, in the order they were asked for, so a removal asked for
// after a write always wins.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/DocumentBase.h"
#include "platform/RecoveryStore.h"

namespace partiva {

class AutoSaver {
 public:
  // `store` must be open and outlive this.
  explicit AutoSaver(RecoveryStore& store);
  // Finishes the queued work, then stops the worker.
  ~AutoSaver();
  AutoSaver(const AutoSaver&) = delete;
  AutoSaver& operator=(const AutoSaver&) = delete;

  // One autosave pass: each modified document that changed since its copy
  // was last taken is serialised and queued for writing; a document that is
  // no longer modified has its copy removed. Returns the number queued.
  int Save(const std::vector<DocumentBase*>& docs);
  // The document was saved to its file: its copy goes.
  void OnDocumentSaved(const DocumentBase* doc);
  // The document was closed. Its copy goes unless `bKeep` (the session ends
  // and the copy is what the next start recovers).
  void OnDocumentClosed(const DocumentBase* doc, bool bKeep);
  // A recovered document whose copy was already written as score `nKey`.
  void OnDocumentAdopted(const DocumentBase* doc, unsigned nKey);
  // A fresh score number for this instance.
  unsigned NewKey() { return ++m_nLastKey; }

  // Waits until every queued write and removal is done.
  void Flush();
  // True once per run of failed writes (the first failure after a success or
  // the start), with the reason; the next success starts a new run.
  bool TakeNewFailure(std::string& why);
  // Called on the worker thread after a write or a failed one.
  void SetWriteObserver(std::function<void(bool bOk)> observer) { m_onWrite = std::move(observer); }

  bool HasCopy(const DocumentBase* doc) const;
  unsigned KeyOf(const DocumentBase* doc) const;

 private:
  struct Record {
    unsigned key = 0;
    uint64_t count = 0;     // change count of the copy last queued
    bool hasCopy = false;   // files written or queued
    size_t size = 0;        // bytes of the last copy, to size the next
  };
  struct Job {
    unsigned key;
    bool remove;
    std::string data;
    RecoveryInfo info;
  };
  void Enqueue(Job job);
  void Run();

  RecoveryStore& m_store;
  std::map<const DocumentBase*, Record> m_records;  // user-interface thread only
  unsigned m_nLastKey = 0;

  std::mutex m_lock;
  std::condition_variable m_wake, m_idle;
  std::deque<Job> m_jobs;
  bool m_bBusy = false, m_bStop = false;
  std::vector<unsigned> m_failedKeys;  // written again by the next Save
  bool m_bFailing = false, m_bFailureTaken = false;
  std::string m_strFailure;
  std::function<void(bool)> m_onWrite;
  std::thread m_worker;
};

}  // namespace partiva
