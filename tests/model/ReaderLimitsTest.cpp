// What the reader refuses so that the rest of the editor can trust what it
// read: chains longer than their 8-bit counts, and files that need more
// memory than there is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>

#include "MessageRecorder.h"
#include "StringIds.h"
#include "StringTable.h"
#include "model/OrviDTMDoc.h"

namespace {

std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("partiva-limits-" + std::to_string(getpid()) + "-" + name))
      .string();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A score whose member A, finger 0 holds one note with a chain of `length`
// notes: a chord (kind 2) or a tuplet group (kind 4).
std::string ScoreWithChain(uint8_t nKind, unsigned length) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  auto first = std::make_unique<CMusicDataObject>();
  first->m_nKind = nKind;
  first->m_nScale = 30;
  first->m_nLength = length::kQuarter;
  CMusicDataObject* last = first.get();
  for (unsigned i = 1; i < length; ++i) {
    auto* next = new CMusicDataObject;
    next->m_nKind = nKind;
    next->m_nScale = 30;
    next->m_nLength = length::kQuarter;
    (nKind == kind::kNote ? last->m_pChord : last->m_pRenfu) = next;
    last = next;
  }
  doc.GetMusicData(0, 0)->AppendObject(std::move(first));
  return doc.SaveToBytes();  // the writer stores whatever is in memory
}

TEST(ReaderLimits, ChainsLongerThanTheirCountsAreRefusedNamingTheFile) {
  struct Case {
    uint8_t kind;
    unsigned length;
    bool opens;
  } cases[] = {
      {kind::kNote, 255, true},   {kind::kNote, 256, false},  {kind::kNote, 512, false},
      {kind::kRenfu, 255, true},  {kind::kRenfu, 256, false}, {kind::kRenfu, 2000, false},
  };
  for (const Case& c : cases) {
    const std::string path = TempFile("chain-" + std::to_string(c.length) + ".ptv");
    WriteFile(path, ScoreWithChain(c.kind, c.length));
    MessageRecorder rec;
    COrviDTMDoc doc;
    const bool opened = doc.OnOpenDocument(path);
    std::remove(path.c_str());
    EXPECT_EQ(opened, c.opens) << int(c.kind) << " x " << c.length;
    if (c.opens) {
      const CMusicDataObject* o = doc.GetMusicData(0, 0)->GetObjectAt(1);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(c.kind == kind::kNote ? o->GetChordCount() : o->GetRenfuCount(), 255u);
      EXPECT_TRUE(rec.messages.empty());
      continue;
    }
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find(path), std::string::npos) << rec.messages[0];
    EXPECT_NE(rec.messages[0].find(partiva::LoadResourceString(c.kind == kind::kNote ? partiva::str::kChordTooLong
                                                                                     : partiva::str::kTupletTooLong)),
              std::string::npos)
        << rec.messages[0];
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define PARTIVA_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARTIVA_NO_ADDRESS_LIMIT 1
#endif
#endif

TEST(ReaderLimits, RunningOutOfMemoryWhileReadingEndsInAMessage) {
#ifdef PARTIVA_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
#else
  // Four million empty text attributes: 28 MB of file that needs over
  // 400 MB in memory.
  std::string bytes;
  {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    bytes = doc.SaveToBytes();
  }
  // Rewrite the document list's count (the dword after the two identity
  // strings) and append the attributes right after the list's first record.
  const size_t countAt = 51;
  const uint32_t extra = 4'000'000;
  uint32_t count;
  std::memcpy(&count, bytes.data() + countAt, 4);
  count += extra;
  std::memcpy(bytes.data() + countAt, &count, 4);
  const size_t firstEnd = countAt + 4 + 2 + 2 + 2 + 15 + 16;  // class record and attribute 3
  std::string many;
  many.reserve(size_t{extra} * 7);
  for (uint32_t i = 0; i < extra; ++i) many.append("\x01\x80\x81\x00\x00\x00\x00", 7);
  bytes.insert(firstEnd, many);
  const std::string path = TempFile("memory.ptv");
  WriteFile(path, bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  many.clear();
  many.shrink_to_fit();

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for reading the file, not for what it would become.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{160} << 20);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    std::vector<std::string> messages;
    partiva::ScopedMessageHandler quiet([&](const std::string& t) { messages.push_back(t); });
    bool opened = true;
    try {
      COrviDTMDoc doc;
      opened = doc.OnOpenDocument(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "escaped: %s\n", e.what());
      _exit(2);
    }
    const bool said =
        messages.size() == 1 &&
        messages[0].find(partiva::LoadResourceString(partiva::str::kOutOfMemoryReading)) != std::string::npos;
    // The program goes on: another score still opens.
    COrviDTMDoc small;
    small.OnNewDocument();
    std::string smallBytes = small.SaveToBytes();
    COrviDTMDoc again;
    const bool stillWorks = again.LoadFromBytes(smallBytes, "small.ptv");
    _exit(!opened && said && stillWorks ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::remove(path.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
