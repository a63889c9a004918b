#include "model/OrviDTMDoc.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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
  static const std::string s = partiva::Sjis(partiva::LoadResourceString(141));
  return s;
}

const std::string& FormatName() {
  static const std::string s = partiva::Sjis(partiva::LoadResourceString(140));
  return s;
}

}  // namespace

COrviDTMDoc::COrviDTMDoc() = default;

namespace {

// What a closing walk found that belongs to another arena: destroyed
// normally, by the closing thread, once the walk is over.
struct ForeignLinks {
  std::vector<CMusicDataObject*> objects;
  std::vector<CAttributeList*> lists;
};

// Takes the tree of chain links from `root` apart (the rotation of
// CMusicDataObject's destructor) without destroying what lies in `closing`:
// its slots go with the arena's blocks. Only the attribute lists are emptied,
// for the texts they may hold on the heap. Anything of another arena is left
// for the closing thread, with whatever still hangs on it.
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
    if (root->m_AttrList.GetCount() || !root->m_AttrList.HeldBy(closing)) {
      if (root->m_AttrList.HeldBy(closing))
        root->m_AttrList.RemoveAll();
      else
        foreign.lists.push_back(&root->m_AttrList);
    }
    CMusicDataObject* right = root->m_pRenfu;
    root->m_pRenfu = nullptr;
    root = right;
  }
}

void DisposeFinger(COrviFinger& finger, const partiva::Arena& closing, ForeignLinks& foreign) {
  for (auto& o : finger.m_ObjList) DisposeTree(o.release(), closing, foreign);
  std::vector<std::unique_ptr<CMusicDataObject>>().swap(finger.m_ObjList);
}

// Below this many objects one thread closes a score faster than starting more.
constexpr size_t kObjectsPerCloseThread = 100000;
constexpr unsigned kMaxCloseThreads = 8;

}  // namespace

COrviDTMDoc::~COrviDTMDoc() {
  if (m_bInStepArena) ArenaScopeRestore();
  m_Arena.BeginClosing();
  m_History.Clear();
  DisposeObjects();
}

void COrviDTMDoc::ArenaScopeRestore() {
  partiva::ArenaScope::Exchange(m_pOuterArena);
  m_bInStepArena = false;
}

void COrviDTMDoc::DisposeObjects() noexcept {
  COrviFinger* fingers[kMemberCount * COrviMember::kFingerCount];
  size_t nFingers = 0, nObjects = 0;
  for (COrviMember& member : m_Members)
    for (COrviFinger& finger : member.m_Fingers) {
      fingers[nFingers++] = &finger;
      nObjects += finger.m_ObjList.size();
    }
  // Fingers are taken apart on a few threads for a large score: the walk
  // reads every object once, and that is memory bound. Nothing is freed on
  // those threads but texts on the heap; the rest waits for this one.
  unsigned nThreads = 1;
  if (nObjects >= 2 * kObjectsPerCloseThread) {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    nThreads = static_cast<unsigned>(std::min<size_t>({hw, kMaxCloseThreads, nObjects / kObjectsPerCloseThread}));
  }
  std::vector<ForeignLinks> foreign;
  std::atomic<size_t> next{0};
  auto work = [&](ForeignLinks& links) noexcept {
    try {
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < nFingers;)
        DisposeFinger(*fingers[i], m_Arena, links);
    } catch (...) {
      // Out of memory for the list of foreign links: what was not listed
      // stays unfreed, as at the end of a process.
    }
  };
  try {
    foreign.resize(nThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < nThreads; ++t) {
      try {
        threads.emplace_back(work, std::ref(foreign[t]));
      } catch (const std::system_error&) {
        break;  // fewer threads then
      }
    }
    work(foreign[0]);
    for (std::thread& t : threads) t.join();
  } catch (...) {
    // Out of memory for the walk's own lists: the destructors free
    // everything one by one instead.
  }
  for (ForeignLinks& links : foreign) {
    for (CMusicDataObject* o : links.objects) delete o;
    for (CAttributeList* l : links.lists) l->RemoveAll();
  }
}

void COrviDTMDoc::RegisterArchiveClasses() {
  partiva::RegisterArchiveClass(CMusicAttribute::kArchiveClass);
  partiva::RegisterArchiveClass(CMusicDataObject::kArchiveClass);
}

COrviFinger* COrviDTMDoc::GetMusicData(int32_t nMember, int32_t nFinger) {
  if (nMember < 0 || nMember >= kMemberCount) {
    partiva::ShowMessage("内部エラー : [ GetMusicData ] Member が異常値");
    return nullptr;
  }
  if (nFinger < 0 || nFinger >= COrviMember::kFingerCount) {
    partiva::ShowMessage("内部エラー : [ GetMusicData ] Finger が異常値");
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
  partiva::ArenaScope scope(m_Arena);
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
  m_pOuterArena = partiva::ArenaScope::Exchange(&m_Arena);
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
    partiva::ArenaScope scope(m_Arena);
    m_History.Cancel(*this);
  }
  LeaveStepArena();
}

bool COrviDTMDoc::Undo(CEditCursor* pCursor) {
  partiva::ArenaScope scope(m_Arena);
  if (!m_History.Undo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

bool COrviDTMDoc::Redo(CEditCursor* pCursor) {
  partiva::ArenaScope scope(m_Arena);
  if (!m_History.Redo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

void COrviDTMDoc::Serialize(partiva::Archive& ar) {
  RegisterArchiveClasses();
  partiva::ArenaScope scope(m_Arena);
  if (ar.IsStoring())
    Store(ar);
  else
    Load(ar);
}

void COrviDTMDoc::DeleteContents() {
  partiva::ArenaScope scope(m_Arena);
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
      for (size_t i = 1; i < finger.m_ObjList.size(); ++i) ar.WriteObject(finger.m_ObjList[i].get());
    }
  }
}

void COrviDTMDoc::Load(partiva::Archive& ar) {
  if (ar.ReadString() != Identifier()) {
    partiva::ShowMessage(partiva::LoadResourceString(200));
    m_bLoadOK = 0;
    return;
  }
  const std::string formatName = ar.ReadString();
  auto refuseFormat = [&] {
    partiva::ShowMessage(
        partiva::FormatMessage1(partiva::LoadResourceString(201), partiva::SjisToUtf8(formatName)));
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
    if (version->m_dwValue2 > 1) partiva::ShowMessage(partiva::LoadResourceString(214));
  }
  for (COrviMember& member : m_Members) {
    member.m_AttrList.Serialize(ar);
    for (COrviFinger& finger : member.m_Fingers) {
      finger.m_AttrList.Serialize(ar);
      const int32_t nCount = ar.ReadLong();
      if (nCount <= 0) continue;
      // Reserve only what the remaining bytes could possibly hold.
      finger.ReserveObjects(finger.m_ObjList.size() +
                            std::min<size_t>(static_cast<size_t>(nCount), ar.BytesLeft() / kMinObjectRecordBytes));
      for (int32_t i = 0; i < nCount; ++i) {
        std::unique_ptr<CMusicDataObject> o = ar.ReadObjectOf<CMusicDataObject>();
        if (!o) partiva::Archive::Fail("ファイルのフィンガーに空のオブジェクトがあります。");
        finger.AppendObject(std::move(o));
      }
    }
  }
}
