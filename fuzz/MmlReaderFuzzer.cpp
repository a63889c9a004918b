// Feeds arbitrary bytes to the MML reader: it must read them or stop at an
// error with its place, never crash or run away; what it read must generate
// MML that reads again without an error and sounds the same, note for note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/MmlReader.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"
#include "model/OrviDTMDoc.h"
#include "perform/NoteReading.h"
#include "platform/Message.h"

namespace {

std::string PlayerFile(COrviDTMDoc& doc, int nHeader) {
  partiva::mml::GenerateJob job;
  partiva::mml::PreparePlayerFileJob(job, doc, 3, false);
  partiva::mml::GenerateOrviData(job);
  return partiva::mml::BuildPlayerFileText(doc, nHeader, job.m_strResult);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static partiva::ScopedMessageHandler quiet([](const std::string&) {});
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  COrviDTMDoc doc;
  doc.OnNewDocument();
  const partiva::import::MmlImportResult r = partiva::import::ReadMml(text, doc);
  if (!r.ok() && (r.errorLine == 0 || r.errorColumn == 0)) std::abort();  // an error always has its place
  if (!r.ok()) return 0;
  const int nHeader = size % 3;
  const std::string again = PlayerFile(doc, nHeader);
  COrviDTMDoc second;
  second.OnNewDocument();
  const partiva::import::MmlImportResult r2 = partiva::import::ReadMml(again, second);
  if (!r2.ok()) std::abort();  // the generator's own text always reads
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    // A member's set-up is written only with a finger that has content.
    bool bContent = false;
    for (int f = 0; f < COrviMember::kFingerCount; ++f) bContent |= doc.m_Members[m].GetFinger(f).GetCount() > 1;
    if (!bContent) continue;
    const uint32_t key = doc.m_Members[m].GetAttrValue(attr::member::kKey);
    if (second.m_Members[m].GetAttrValue(attr::member::kKey) != key) std::abort();
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      const auto a = partiva::perform::ReadFinger(doc.m_Members[m].GetFinger(f), key);
      const auto b = partiva::perform::ReadFinger(second.m_Members[m].GetFinger(f), key);
      if (a.notes.size() != b.notes.size() || a.endTick != b.endTick) std::abort();
      for (size_t i = 0; i < a.notes.size(); ++i)
        if (a.notes[i].midi != b.notes[i].midi) std::abort();
    }
  }
  return 0;
}
