// Feeds arbitrary bytes to the score reader; it must fail cleanly or succeed,
// and whatever it read must write out and read back to the same bytes. What
// the editor does right after opening then runs over the score read: the
// cursor walks every position of every finger (with the caret, the current
// note and the status line at each, every note of a tuplet group and of a
// chord too), every finger is laid out and hit-tested, and the MML of the
// whole score is generated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mml/GenerateJob.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "edit/EditRules.h"

namespace {

// Every cursor position of one finger, as the view would visit them.
void WalkCursor(COrviDTMDoc& doc, int nMember, int nFinger) {
  COrviFinger& finger = *doc.GetMusicData(nMember, nFinger);
  const int count = finger.GetCount();
  int64_t lastX = 0;
  for (int index = 1; index <= count; ++index) {
    const int64_t x = GetCursorX(finger, index, 0);
    if (x < lastX) std::abort();  // positions only grow along a finger
    lastX = x;
    const CMusicDataObject* o = finger.GetObjectAt(index);
    const unsigned renfu = o ? o->GetRenfuCount() : 0;
    for (unsigned r = 0; r < (renfu ? renfu : 1u); ++r) {
      GetCursorX(finger, index, r);
      const CMusicDataObject* t = o ? o->GetRenfuObject(static_cast<uint8_t>(r)) : nullptr;
      const unsigned chord = t ? t->GetChordCount() : 0;
      for (unsigned c = 0; c < (chord ? chord : 1u); ++c) {
        edit::GetCurrentNote(finger, index, static_cast<uint8_t>(r), static_cast<uint8_t>(c));
        edit::StatusText(COrviDTMDoc::GetMemberLetter(nMember), nFinger, finger, index, static_cast<uint8_t>(r),
                         static_cast<uint8_t>(c));
      }
    }
    edit::InferStaffStep(finger, index);
  }
}

void LayOut(COrviDTMDoc& doc, int nMember) {
  COrviMember& member = *doc.GetMember(nMember);
  if (GetHorizontalScrollRange(member) < 30) std::abort();
  for (int f = 0; f < layout::kRowCount; ++f) {
    const int64_t end = GetFingerEndX(member.GetFinger(f));
    for (int64_t x : {int64_t{0}, int64_t{291}, int64_t{400}, end / 2, end - 1, end, end + 1}) {
      ScorePosition pos;
      pos.member = &member;
      pos.x = x;
      pos.y = 60 + 100 * f + 50;
      HitTestPosition(pos);
      if (pos.row != f || pos.index < 0 || pos.index > member.GetFinger(f).GetCount()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static partiva::ScopedMessageHandler quiet([](const std::string&) {});
  std::string bytes(reinterpret_cast<const char*>(data), size);
  COrviDTMDoc doc;
  doc.m_bLoadOK = 1;
  if (!doc.LoadFromBytes(bytes, "fuzz.ptv") || !doc.m_bLoadOK) return 0;
  const std::string saved = doc.SaveToBytes();
  COrviDTMDoc again;
  again.m_bLoadOK = 1;
  if (!again.LoadFromBytes(saved, "again.ptv") || !again.m_bLoadOK) std::abort();
  if (again.SaveToBytes() != saved) std::abort();

  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    LayOut(doc, m);
    for (int f = 0; f < COrviMember::kFingerCount; ++f) WalkCursor(doc, m, f);
  }
  partiva::mml::GenerateJob job;
  job.m_pDocument = &doc;
  partiva::mml::GenerateOrviData(job);
  return 0;
}
