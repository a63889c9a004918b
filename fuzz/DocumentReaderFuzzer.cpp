// Feeds arbitrary bytes to the score reader; it must fail cleanly or succeed,
// and whatever it read must write out and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/OrviDTMDoc.h"
#include "platform/Message.h"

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
  return 0;
}
