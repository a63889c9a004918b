#include "model/OrviDTMDoc.h"

#include <algorithm>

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

bool COrviDTMDoc::BeginObjectStep(int nMember, int nFinger, int32_t nFirst, int32_t nCount) {
  return m_History.BeginObjects(*this, nMember, nFinger, nFirst, nCount, CurrentCursor());
}

bool COrviDTMDoc::BeginAttributeStep(EditLevel level, int nMember, int nFinger) {
  return m_History.BeginAttributes(*this, level, nMember, nFinger, CurrentCursor());
}

bool COrviDTMDoc::CommitStep(bool bKeepUnchanged) {
  if (!m_History.Commit(*this, CurrentCursor(), bKeepUnchanged)) return false;
  ShowHistoryState();
  return true;
}

void COrviDTMDoc::CancelStep() { m_History.Cancel(*this); }

bool COrviDTMDoc::Undo(CEditCursor* pCursor) {
  if (!m_History.Undo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

bool COrviDTMDoc::Redo(CEditCursor* pCursor) {
  if (!m_History.Redo(*this, pCursor)) return false;
  ShowHistoryState();
  return true;
}

void COrviDTMDoc::Serialize(partiva::Archive& ar) {
  RegisterArchiveClasses();
  if (ar.IsStoring())
    Store(ar);
  else
    Load(ar);
}

void COrviDTMDoc::DeleteContents() {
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
