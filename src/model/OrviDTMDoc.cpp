#include "model/OrviDTMDoc.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "StringIds.h"
#include "StringTable.h"
#include "platform/Message.h"
#include "platform/TextEncoding.h"

namespace {

// Smallest bytes one score object record can take: class-index word, six
// field bytes, chord flag and an empty attribute count.
constexpr size_t kMinObjectRecordBytes = 13;
// What an object record takes on average in a typical score.
constexpr size_t kEstimatedRecordBytes = 16;

// The document-level defaults of a new score, in their designed order.
constexpr uint8_t kNewHeaderIds[] = {130, 131, 132, 133, 134, 135, 136, 137,
                                     138, 139, 140, 142, 141, 143, 144, 145};

const std::string& Identifier() {
  static const std::string s = partiva::Sjis(partiva::LoadResourceString(partiva::str::kFileIdentity));
  return s;
}

const std::string& FormatName() {
  static const std::string s = partiva::Sjis(partiva::LoadResourceString(partiva::str::kFileFormatName));
  return s;
}

}  // namespace

namespace {

using ObjectList = std::vector<std::unique_ptr<CMusicDataObject>>;

// What a closing walk found that belongs to another arena: destroyed
// normally once the walk is over.
struct ForeignLinks {
  std::vector<CMusicDataObject*> objects;
  std::vector<CAttributeList*> lists;
};

// Takes the tree of chain links from `root` apart (the rotation of
// CMusicDataObject's destructor) without destroying what lies in `closing`:
// its slots go with the arena's blocks. Only attribute lists with attributes
// are emptied, for texts they may hold on the heap. Anything of another arena
// is listed in `foreign`, with whatever still hangs on it.
void DisposeTree(CMusicDataObject* root, const partiva::Arena& closing, ForeignLinks& foreign) {
  while (root) {
    if (partiva::Arena::Of(root) != &closing) {
      foreign.objects.push_back(root);
      return;
    }
    if (CMusicDataObject* left = root->m_pChord) {
      root->m_pChord = left->m_pRenfu;
      left->m_pRenfu = root;
      root = left;
      continue;
    }
    if (!root->m_AttrList.HeldBy(closing))
      foreign.lists.push_back(&root->m_AttrList);
    else if (root->m_AttrList.GetCount())
      root->m_AttrList.RemoveAll();
    // Nothing is written to a plain object: the walk only reads memory that
    // is about to go (writing would double what it costs).
    root = root->m_pRenfu;
  }
}

void DisposeList(ObjectList& list, const partiva::Arena& closing, ForeignLinks& foreign) {
  // Objects are asked for well ahead of their turn: the walk's branches (a
  // chord here, attributes there) are hard to foresee, and after each wrong
  // guess the next objects' loads would otherwise start one at a time.
  constexpr size_t kAhead = 16;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list[i + kAhead].get());
    DisposeTree(list[i].get(), closing, foreign);
  }
  // Every object is taken care of: the list's slots are emptied without
  // their deleters, then the list goes.
  for (auto& o : list) (void)o.release();
  ObjectList().swap(list);
}

// A closed score's object lists with the arena they live in.
struct ClosedScore {
  std::unique_ptr<partiva::Arena> arena;
  std::vector<ObjectList> lists;
};

// Frees what of a closed score belongs to other arenas, then its arena.
void Release(ClosedScore& score) noexcept {
  ForeignLinks foreign;
  try {
    for (ObjectList& list : score.lists) DisposeList(list, *score.arena, foreign);
  } catch (...) {
    // Out of memory for the list of foreign links: whatever was not listed
    // stays unfreed, as it would at the end of the process.
  }
  for (CMusicDataObject* o : foreign.objects) delete o;
  for (CAttributeList* l : foreign.lists) l->RemoveAll();
  score.lists.clear();
  score.arena.reset();
}

// Releases large closed scores on a thread of its own. The walk over a large
// score's objects (to find what belongs to other arenas) is bound by memory
// and takes some milliseconds; closing a window need not wait for it. The
// arena's slots are reachable from nothing else by then, and whatever belongs
// to other arenas is freed into them safely from any thread (the shared arena
// locks, a document arena takes frees from other threads on a list of its
// own).
class ScoreReleaser {
 public:
  static ScoreReleaser& Get() {
    static ScoreReleaser* releaser = new ScoreReleaser;  // never destroyed: its thread may run until exit
    return *releaser;
  }

  void Post(std::unique_ptr<ClosedScore> score) {
    {
      std::lock_guard<std::mutex> g(m_Lock);
      if (!m_bStarted) {
        try {
          std::thread([this] { Run(); }).detach();
          m_bStarted = true;
        } catch (const std::system_error&) {
          // No thread: released here and now.
        }
      }
      if (m_bStarted) {
        m_Queue.push_back(std::move(score));
        ++m_nPending;
      }
    }
    if (score) {
      Release(*score);
      return;
    }
    m_Wake.notify_one();
  }

  void Wait() {
    std::unique_lock<std::mutex> g(m_Lock);
    m_Done.wait(g, [this] { return m_nPending == 0; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> g(m_Lock);
    for (;;) {
      m_Wake.wait(g, [this] { return !m_Queue.empty(); });
      std::unique_ptr<ClosedScore> score = std::move(m_Queue.front());
      m_Queue.pop_front();
      g.unlock();
      Release(*score);
      score.reset();
      g.lock();
      if (--m_nPending == 0) m_Done.notify_all();
    }
  }

  std::mutex m_Lock;
  std::condition_variable m_Wake, m_Done;
  std::deque<std::unique_ptr<ClosedScore>> m_Queue;
  size_t m_nPending = 0;
  bool m_bStarted = false;
};

// Scores with fewer objects are released by the thread that closes them.
constexpr size_t kObjectsForReleaseThread = 65536;

}  // namespace

COrviDTMDoc::COrviDTMDoc() = default;

COrviDTMDoc::~COrviDTMDoc() {
  if (m_bInStepArena) ArenaScopeRestore();
  // Frees into the arena are no-ops from here on: what is destroyed below
  // (the history, the attribute lists) only gives back what lies elsewhere.
  m_pArena->BeginClosing();
  // Nothing that may hold a slot of the arena is left to the members'
  // destructors: the arena may be gone by then.
  m_History.Clear();
  m_AttrList.RemoveAll();
  for (COrviMember& member : m_Members) {
    member.m_AttrList.RemoveAll();
    for (COrviFinger& finger : member.m_Fingers) finger.m_AttrList.RemoveAll();
  }
  try {
    auto score = std::make_unique<ClosedScore>();
    size_t nObjects = 0;
    score->lists.reserve(kMemberCount * COrviMember::kFingerCount);
    for (COrviMember& member : m_Members)
      for (COrviFinger& finger : member.m_Fingers) {
        nObjects += finger.m_ObjList.size();
        score->lists.push_back(std::move(finger.m_ObjList));
      }
    score->arena = std::move(m_pArena);
    if (nObjects < kObjectsForReleaseThread)
      Release(*score);
    else
      ScoreReleaser::Get().Post(std::move(score));
  } catch (...) {
    // Out of memory for the hand-over: the members' destructors free the
    // objects one by one, and the arena goes last.
  }
}

void COrviDTMDoc::WaitForClosedScores() { ScoreReleaser::Get().Wait(); }

void COrviDTMDoc::ArenaScopeRestore() {
  partiva::ArenaScope::Exchange(m_pOuterArena);
  m_bInStepArena = false;
}

void COrviDTMDoc::RegisterArchiveClasses() {
  partiva::RegisterArchiveClass(CMusicAttribute::kArchiveClass);
  partiva::RegisterArchiveClass(CMusicDataObject::kArchiveClass);
}

COrviFinger* COrviDTMDoc::GetMusicData(int32_t nMember, int32_t nFinger) {
  if (nMember < 0 || nMember >= kMemberCount) {
    Report("内部エラー : [ GetMusicData ] Member が異常値");
    return nullptr;
  }
  if (nFinger < 0 || nFinger >= COrviMember::kFingerCount) {
    Report("内部エラー : [ GetMusicData ] Finger が異常値");
    return nullptr;
  }
  return &m_Members[nMember].GetFinger(nFinger);
}

COrviMember* COrviDTMDoc::GetMember(int nMember) {
  if (nMember < 0 || nMember >= kMemberCount) return nullptr;
  return &m_Members[nMember];
}

char COrviDTMDoc::GetMemberLetter(int nMember) {
  if (nMember >= 0 && nMember <= 14) return static_cast<char>('A' + nMember);
  if (nMember == 15) return 'Z';
  return 0;
}

std::string COrviDTMDoc::GetScoreTitle() const { return GetHeaderString(attr::doc::kTitle); }

int COrviDTMDoc::SetScoreTitle(const std::string& title) {
  m_AttrList.SetString(attr::doc::kTitle, title);
  return 1;
}

std::string COrviDTMDoc::GetHeaderString(uint8_t nID) const {
  std::string text;
  if (CMusicAttribute* a = m_AttrList.Find(nID); a && a->IsString()) text = a->GetText();
  return text;
}

int COrviDTMDoc::SetHeaderString(uint8_t nID, const std::string& text) {
  return m_AttrList.SetString(nID, text);
}

bool COrviDTMDoc::OnNewDocument() {
  partiva::ArenaScope scope(*m_pArena);
  if (!DocumentBase::OnNewDocument()) return false;
  m_History.Clear();
  m_AttrList.AddDword(attr::doc::kFormatVersion, 0, 1, 0);
  m_AttrList.AddString(attr::doc::kTitle, partiva::Sjis("名称未設定"));
  m_AttrList.AddDword(attr::doc::kTimeSignature, 4, 3, 0);
  m_AttrList.AddDword(attr::doc::kTempo, 125, 0, 0);
  for (uint8_t id : kNewHeaderIds) m_AttrList.AddString(id, std::string());
  return true;
}

bool COrviDTMDoc::OnOpenDocument(const std::string& path) {
  m_bLoadOK = 1;
  if (!DocumentBase::OnOpenDocument(path)) return false;
  m_History.Clear();
  return m_bLoadOK != 0;
}

// ------------------------------------------------------------------ history

CEditCursor COrviDTMDoc::CurrentCursor() const { return m_CursorSource ? m_CursorSource() : CEditCursor(); }

void COrviDTMDoc::ShowHistoryState() {
  const bool bAway = m_History.IsAwayFromSaved();
  if (!bAway) CountChange();  // marking it modified counts it
  DocumentBase::SetModifiedFlag(bAway);
}

void COrviDTMDoc::SetModifiedFlag(bool bModified) {
  if (bModified) {
    m_History.MarkUnrecordedChange();
  } else {
    m_History.MarkSaved();
  }
  DocumentBase::SetModifiedFlag(bModified);
}

void COrviDTMDoc::EnterStepArena() {
  if (m_bInStepArena) return;
  m_pOuterArena = partiva::ArenaScope::Exchange(m_pArena.get());
  m_bInStepArena = true;
}

void COrviDTMDoc::LeaveStepArena() {
  if (m_bInStepArena && !m_History.IsOpen()) ArenaScopeRestore();
}

bool COrviDTMDoc::BeginObjectStep(int nMember, int nFinger, int32_t nFirst, int32_t nCount) {
  // The step's copies are made here, and so is whatever the change creates.
  EnterStepArena();
  const bool ok = m_History.BeginObjects(*this, nMember, nFinger, nFirst, nCount, CurrentCursor());
  LeaveStepArena();
  return ok;
}

bool COrviDTMDoc::BeginAttributeStep(EditLevel level, int nMember, int nFinger) {
  EnterStepArena();
  const bool ok = m_History.BeginAttributes(*this, level, nMember, nFinger, CurrentCursor());
  LeaveStepArena();
  return ok;
}

bool COrviDTMDoc::CommitStep(bool bKeepUnchanged) {
  const bool added = m_History.Commit(*this, CurrentCursor(), bKeepUnchanged);
  LeaveStepArena();
  if (!added) return false;
  ShowHistoryState();
  return true;
}

void COrviDTMDoc::CancelStep() {
  {
    partiva::ArenaScope scope(*m_pArena);
    m_History.Cancel(*this);
  }
  LeaveStepArena();
}

bool COrviDTMDoc::Undo(CEditCursor* pCursor) {
  partiva::ArenaScope scope(*m_pArena);
  if (!m_History.Undo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

bool COrviDTMDoc::Redo(CEditCursor* pCursor) {
  partiva::ArenaScope scope(*m_pArena);
  if (!m_History.Redo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

void COrviDTMDoc::Serialize(partiva::Archive& ar) {
  RegisterArchiveClasses();
  partiva::ArenaScope scope(*m_pArena);
  if (ar.IsStoring())
    Store(ar);
  else
    Load(ar);
}

void COrviDTMDoc::DeleteContents() {
  partiva::ArenaScope scope(*m_pArena);
  m_AttrList.RemoveAll();
  for (COrviMember& member : m_Members) {
    member.m_AttrList.RemoveAll();
    for (COrviFinger& finger : member.m_Fingers) {
      finger.m_AttrList.RemoveAll();
      finger.DeleteAllObjects();
      finger.m_ObjList.shrink_to_fit();
    }
  }
}

void COrviDTMDoc::Store(partiva::Archive& ar) {
  ar.WriteString(Identifier());
  ar.WriteString(FormatName());
  uint32_t revision = 0;
  if (!m_AttrList.GetDword(attr::doc::kFormatVersion, 2, revision) || revision == 0) {
    m_AttrList.SetDword(attr::doc::kFormatVersion, 1, 0);
    m_AttrList.SetDword(attr::doc::kFormatVersion, 2, 1);
    m_AttrList.SetDword(attr::doc::kFormatVersion, 3, 0);
  }
  // The buffer is sized once from the object count: a plain object record
  // takes 13 bytes, chains and attributes more.
  size_t nObjects = 0;
  for (const COrviMember& member : m_Members)
    for (const COrviFinger& finger : member.m_Fingers) nObjects += finger.m_ObjList.size();
  ar.ReserveForWriting(nObjects * kEstimatedRecordBytes + (size_t{64} << 10));
  m_AttrList.Serialize(ar);
  for (COrviMember& member : m_Members) {
    member.m_AttrList.Serialize(ar);
    for (COrviFinger& finger : member.m_Fingers) {
      finger.m_AttrList.Serialize(ar);
      ar.WriteDword(static_cast<uint32_t>(finger.GetCount() - 1));
      for (size_t i = 1; i < finger.m_ObjList.size(); ++i) ar.WriteObjectOf(finger.m_ObjList[i].get());
    }
  }
}

void COrviDTMDoc::Load(partiva::Archive& ar) {
  if (ar.ReadString() != Identifier()) {
    Report(partiva::LoadResourceString(partiva::str::kNotAScoreFile));
    m_bLoadOK = 0;
    return;
  }
  const std::string formatName = ar.ReadString();
  auto refuseFormat = [&] {
    Report(partiva::FormatMessage1(partiva::LoadResourceString(partiva::str::kUnknownFileFormat),
                                                 partiva::SjisToUtf8(formatName)));
    m_bLoadOK = 0;
  };
  if (formatName != FormatName()) {
    refuseFormat();
    return;
  }
  m_AttrList.Serialize(ar);
  if (CMusicAttribute* version = m_AttrList.Find(attr::doc::kFormatVersion); version && !version->IsString()) {
    if (version->m_dwValue1 != 0) {
      refuseFormat();
      return;
    }
    if (version->m_dwValue2 > 1) Report(partiva::LoadResourceString(partiva::str::kUnknownFileVersion));
  }
  // A score takes about three times its file size in memory: its blocks are
  // made ready beside the reading (see Arena::PrepareBlocks).
  struct Preparing {
    partiva::Arena& arena;
    ~Preparing() { arena.StopPreparing(); }
  } preparing{*m_pArena};
  // With an observer the objects go into its arenas, not this one.
  if (!m_pReadObserver) m_pArena->PrepareBlocks(ar.BytesLeft() / 2 * 5);
  try {
    for (int m = 0; m < kMemberCount; ++m) {
      COrviMember& member = m_Members[m];
      member.m_AttrList.Serialize(ar);
      for (int f = 0; f < COrviMember::kFingerCount; ++f) {
        COrviFinger& finger = member.m_Fingers[f];
        finger.m_AttrList.Serialize(ar);
        const int32_t nCount = ar.ReadLong();
        if (nCount > 0) {
          std::optional<partiva::ArenaScope> fingerArena;
          if (m_pReadObserver) fingerArena.emplace(m_pReadObserver->ArenaForFinger(m, f));
          // Reserve only what the remaining bytes could possibly hold.
          finger.ReserveObjects(finger.m_ObjList.size() +
                                std::min<size_t>(static_cast<size_t>(nCount), ar.BytesLeft() / kMinObjectRecordBytes));
          for (int32_t i = 0; i < nCount; ++i) {
            std::unique_ptr<CMusicDataObject> o = ar.ReadObjectOf<CMusicDataObject>();
            if (!o) partiva::Archive::Fail("ファイルのフィンガーに空のオブジェクトがあります。");
            finger.AppendObject(std::move(o));
          }
        }
        if (m_pReadObserver) m_pReadObserver->FingerRead(m, f);
      }
    }
  } catch (...) {
    if (m_pReadObserver) m_pReadObserver->ReadFailed();
    throw;
  }
}
