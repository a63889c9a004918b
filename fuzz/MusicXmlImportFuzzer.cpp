// Feeds arbitrary bytes to the MusicXML import: the reader (XML, and zip
// archives when the bytes begin like one) must refuse them with a message or
// map them, and the builder must then make a score whose every finger the
// MML generator and the MIDI export take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/MusicXmlImport.h"
#include "mml/GenerateJob.h"
#include "model/OrviDTMDoc.h"
#include "perform/StandardMidiFile.h"
#include "platform/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static partiva::ScopedMessageHandler quiet([](const std::string&) {});
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  COrviDTMDoc doc;
  doc.OnNewDocument();
  partiva::import::MusicXmlImportResult result;
  if (!partiva::import::ImportMusicXml(bytes, doc, result)) {
    if (result.error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  (void)partiva::import::MusicXmlImportSummary(result);
  partiva::mml::GenerateJob job;
  job.m_pDocument = &doc;
  job.m_nTargetMember = partiva::mml::kAllTargets;
  job.m_nTargetFinger = partiva::mml::kAllTargets;
  job.m_nMeasuresPerLine = 2;
  partiva::mml::GenerateOrviData(job);
  (void)partiva::perform::WriteStandardMidiFile(doc, {});
  return 0;
}
