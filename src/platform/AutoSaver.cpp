/*
 * Keeps recovery copies of modified documents, with the work split between two threads. Save
 * serialises a changed document into a Job, Enqueue puts it in m_jobs, and Run on the worker hands
 * it to the RecoveryStore. m_lock guards the queue and the failure state; m_records is used
 * without it, so the methods that touch it must stay on one thread. Keys of failed writes come
 * back through m_failedKeys, which the next Save collects.
 */
#include "platform/AutoSaver.h"

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace partiva {

// m_worker is declared last in the class, so the queue, flags and conditions exist before Run
// starts using them.
AutoSaver::AutoSaver(RecoveryStore& store) : m_store(store), m_worker([this] { Run(); }) {}

AutoSaver::~AutoSaver() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Run leaves its loop only once m_jobs is empty, so the join below also waits for the queued
    // work.
    m_bStop = true;
  }
  m_wake.notify_all();
  m_worker.join();
}

int AutoSaver::Save(const std::vector<DocumentBase*>& docs) {
  std::vector<unsigned> failed;
  {
    std::lock_guard<std::mutex> g(m_lock);
    failed.swap(m_failedKeys);
  }
  int queued = 0;
  for (DocumentBase* doc : docs) {
    Record& rec = m_records[doc];
    const bool retry = rec.hasCopy && std::find(failed.begin(), failed.end(), rec.key) != failed.end();
    if (!doc->IsModified()) {
      if (rec.hasCopy) {
        Enqueue({rec.key, true, {}, {}});
        rec.hasCopy = false;
      }
      continue;
    }
    // A copy taken at count 7 is skipped while the document still counts 7, unless its write
    // failed.
    if (rec.hasCopy && !retry && rec.count == doc->GetChangeCount()) continue;
    if (rec.key == 0) rec.key = NewKey();
    Job job{rec.key, false, {}, {}};
    // The last copy's size reserved up front spares the growing buffer its
    // copies on a large score.
    job.data.reserve(rec.size + rec.size / 16 + 4096);
    {
      Archive ar(job.data);
      doc->Serialize(ar);
    }
    job.info.originalPath = doc->GetPathName();
    job.info.name = doc->GetTitle();
    job.info.changed = doc->GetLastChangeTime();
#ifndef _WIN32
    job.info.pid = getpid();
#endif
    job.info.instance = m_store.GetInstanceId();
    rec.count = doc->GetChangeCount();
    rec.size = job.data.size();
    // Set when the copy is queued, not when it is written. After a failed write it stays true, and
    // the key in m_failedKeys makes the next Save write again.
    rec.hasCopy = true;
    Enqueue(std::move(job));
    ++queued;
  }
  return queued;
}

void AutoSaver::OnDocumentSaved(const DocumentBase* doc) {
  auto it = m_records.find(doc);
  if (it == m_records.end() || !it->second.hasCopy) return;
  Enqueue({it->second.key, true, {}, {}});
  it->second.hasCopy = false;
}

void AutoSaver::OnDocumentClosed(const DocumentBase* doc, bool bKeep) {
  auto it = m_records.find(doc);
  if (it == m_records.end()) return;
  if (it->second.hasCopy && !bKeep) Enqueue({it->second.key, true, {}, {}});
  // The record goes even when the copy stays, or a later document at the same address would
  // inherit its key.
  m_records.erase(it);
}

void AutoSaver::OnDocumentAdopted(const DocumentBase* doc, unsigned nKey) {
  Record& rec = m_records[doc];
  rec.key = nKey;
  rec.count = doc->GetChangeCount();
  rec.hasCopy = true;
}

bool AutoSaver::HasCopy(const DocumentBase* doc) const {
  auto it = m_records.find(doc);
  return it != m_records.end() && it->second.hasCopy;
}

unsigned AutoSaver::KeyOf(const DocumentBase* doc) const {
  auto it = m_records.find(doc);
  return it == m_records.end() ? 0 : it->second.key;
}

void AutoSaver::Enqueue(Job job) {
  {
    // A job already being written has left m_jobs, so it is not dropped here and the new one runs
    // after it.
    std::lock_guard<std::mutex> g(m_lock);
    // A newer request for the same score makes a waiting one pointless.
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [&](const Job& j) { return j.key == job.key; }),
                 m_jobs.end());
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

void AutoSaver::Flush() {
  std::unique_lock<std::mutex> g(m_lock);
  // An empty queue is not enough, because Run takes a job out before writing it.
  m_idle.wait(g, [this] { return m_jobs.empty() && !m_bBusy; });
}

bool AutoSaver::TakeNewFailure(std::string& why) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_bFailing || m_bFailureTaken) return false;
  m_bFailureTaken = true;
  why = m_strFailure;
  return true;
}

void AutoSaver::Run() {
  std::unique_lock<std::mutex> g(m_lock);
  for (;;) {
    m_wake.wait(g, [this] { return m_bStop || !m_jobs.empty(); });
    if (m_jobs.empty()) break;  // stopping, and nothing left to do
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_bBusy = true;
    g.unlock();
    const bool remove = job.remove;
    const unsigned key = job.key;
    std::string error;
    // A copy that could not be deleted is harmless; only writes report.
    const bool ok = remove ? (m_store.Remove(key), true) : m_store.Write(key, job.data, job.info, error);
    job = Job{};  // the copy's memory goes now, not with the next job
    g.lock();
    if (!remove && ok) {
      m_bFailing = false;
      m_bFailureTaken = false;
    } else if (!ok) {
      // Further failures in the same run keep the first reason.
      if (!m_bFailing) {
        m_bFailing = true;
        m_bFailureTaken = false;
        m_strFailure = error;
      }
      m_failedKeys.push_back(key);
    }
    // Told only once the state says what happened, so the user-interface
    // thread that answers at once finds the failure to report.
    if (!remove && m_onWrite) {
      // The observer may call TakeNewFailure, which takes m_lock itself. It must not call Flush:
      // m_bBusy is still true, so that wait would never end.
      g.unlock();
      m_onWrite(ok);
      g.lock();
    }
    m_bBusy = false;
    if (m_jobs.empty()) m_idle.notify_all();
  }
  m_bBusy = false;
  m_idle.notify_all();
}

}  // namespace partiva
