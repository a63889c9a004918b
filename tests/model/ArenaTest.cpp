#include "model/Arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/OrviDTMDoc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using partiva::Arena;
using partiva::ArenaScope;

TEST(Arena, SlotsAreFoundByAddressAndReusedBySizeClass) {
  Arena arena;
  void* a = arena.Allocate(40);
  void* b = arena.Allocate(33);  // the same class as 40
  void* small = arena.Allocate(8);
  EXPECT_EQ(Arena::Of(a), &arena);
  EXPECT_EQ(Arena::Of(small), &arena);
  EXPECT_EQ(arena.BytesInUse(), 40u + 40u + 16u);

  Arena::Free(a, 40);  // not current here: comes back at the next allocation
  ArenaScope scope(arena);
  Arena::Free(b, 33);  // current: straight to the free list
  EXPECT_EQ(arena.BytesInUse(), 16u + 40u);
  void* c = arena.Allocate(36);
  void* d = arena.Allocate(40);
  EXPECT_TRUE((c == a && d == b) || (c == b && d == a));
  Arena::Free(small, 8);
  EXPECT_EQ(arena.Allocate(16), small);  // the smallest class is two words
  EXPECT_NE(arena.Allocate(16), small);
}

TEST(Arena, LargeAllocationsBelongToTheirArenaAndGoWithIt) {
  Arena arena;
  void* big = arena.Allocate(5000);
  EXPECT_EQ(Arena::Of(big, 5000), &arena);
  EXPECT_EQ(arena.BytesInUse(), 5000u);
  Arena::Free(big, 5000);  // taken back at the next allocation
  ArenaScope scope(arena);
  arena.Allocate(64);
  EXPECT_EQ(arena.BytesInUse(), 64u);
  arena.Allocate(10000);  // left for the destructor (the leak check sees it)
}

TEST(Arena, ScopesNestAndTheSharedArenaIsTheDefault) {
  EXPECT_EQ(&Arena::Current(), &Arena::Shared());
  Arena a, b;
  {
    ArenaScope sa(a);
    auto* o = new CMusicDataObject;
    EXPECT_EQ(Arena::Of(o), &a);
    {
      ArenaScope sb(b);
      EXPECT_EQ(&Arena::Current(), &b);
      o->m_pChord = new CMusicDataObject;  // another arena's object in a chain
    }
    EXPECT_EQ(&Arena::Current(), &a);
    EXPECT_EQ(Arena::Of(o->m_pChord), &b);
    const size_t inB = b.BytesInUse();
    delete o;  // the chain's object goes back to b, from where b is not current
    ArenaScope sb(b);
    b.Allocate(16);
    EXPECT_EQ(b.BytesInUse(), inB - sizeof(CMusicDataObject) + 16);
  }
  EXPECT_EQ(&Arena::Current(), &Arena::Shared());
}

TEST(Arena, FreesFromAnotherThreadAreTakenBack) {
  Arena arena;
  std::vector<CMusicDataObject*> objects;
  {
    ArenaScope scope(arena);
    for (int i = 0; i < 1000; ++i) objects.push_back(new CMusicDataObject);
  }
  std::thread t([&] {
    for (CMusicDataObject* o : objects) delete o;
  });
  t.join();
  ArenaScope scope(arena);
  auto* again = new CMusicDataObject;  // takes the frees back first
  EXPECT_EQ(arena.BytesInUse(), sizeof(CMusicDataObject));
  delete again;
}

TEST(Arena, LanesAllocateOnTheirThreadsForTheirOwnerAndHandEverythingOver) {
  Arena owner;
  constexpr int kThreads = 4, kSlots = 40000;  // several blocks each
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<void*> large(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Arena lane(owner);
      ArenaScope scope(lane);
      for (int i = 0; i < kSlots; ++i) {
        void* p = Arena::Current().Allocate(48);
        std::memset(p, t, 48);
        if (i % 2)
          Arena::Free(p, 48);  // into the owner, which is current nowhere: it waits there
        else
          kept[t].push_back(p);
      }
      large[t] = Arena::Current().Allocate(5000);
      EXPECT_EQ(Arena::Of(large[t], 5000), &owner);
    });
  for (std::thread& th : threads) th.join();
  // What the lanes made is the owner's: found there and counted there.
  for (int t = 0; t < kThreads; ++t)
    for (void* p : kept[t]) {
      ASSERT_EQ(Arena::Of(p), &owner);
      ASSERT_EQ(*static_cast<unsigned char*>(p), t);
    }
  EXPECT_GE(owner.BlockBytes(), owner.BlockBytesTaken());
  EXPECT_GE(owner.BlockBytesTaken(), size_t{kThreads} * kSlots * 48);
  ArenaScope scope(owner);
  void* first = owner.Allocate(48);  // takes back the lanes' frees: a freed slot of theirs again
  EXPECT_EQ(owner.BytesInUse(), size_t{kThreads} * (kSlots / 2 * 48 + 5000) + 48);
  Arena::Free(first, 48);
  for (int t = 0; t < kThreads; ++t) {
    for (void* p : kept[t]) Arena::Free(p, 48);
    Arena::Free(large[t], 5000);
  }
  EXPECT_EQ(owner.BytesInUse(), 0u);
}

TEST(Arena, AnObjectIsThirtyTwoBytesAndItsAttributesLiveInTheArena) {
  EXPECT_LE(sizeof(CMusicDataObject), 32u);
  Arena arena;
  ArenaScope scope(arena);
  auto* o = new CMusicDataObject;
  o->m_AttrList.SetDword(attr::object::kVolume, 1, 90);
  o->m_AttrList.SetString(attr::object::kFreeMml, std::string(100, 'v'));
  CMusicAttribute* text = o->m_AttrList.Find(attr::object::kFreeMml);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Arena::Of(text), &arena);
  EXPECT_EQ(Arena::Of(text->m_pString.get()), &arena);
  EXPECT_TRUE(o->m_AttrList.HeldBy(arena));
  EXPECT_FALSE(o->m_AttrList.HeldBy(Arena::Shared()));
  delete o;
  EXPECT_EQ(arena.BytesInUse(), 0u);
}

// Blocks made ready by the helper serve the allocating thread like any
// other, also when it goes on beyond what it announced; those still unused
// when preparing stops go with the arena (the sanitizer's leak check sees
// them), and an arena destroyed while preparing stops its helper first.
TEST(Arena, PreparedBlocksServeTheAllocationsAndGoWithTheArena) {
  constexpr size_t kSlot = Arena::kMaxSlot;
  constexpr size_t kBlocks = 11;
  constexpr size_t kSlots = kBlocks * (Arena::kBlockSize / kSlot);
  Arena arena;
  ArenaScope scope(arena);
  arena.PrepareBlocks(3 * Arena::kBlockSize);
  std::vector<unsigned char*> slots;
  slots.reserve(kSlots);
  for (size_t i = 0; i < kSlots; ++i) {
    auto* p = static_cast<unsigned char*>(arena.Allocate(kSlot));
    std::memset(p, static_cast<int>(i % 251), kSlot);
    slots.push_back(p);
  }
  arena.StopPreparing();
  arena.StopPreparing();  // a second stop does nothing
  EXPECT_GE(arena.BlockBytes(), kBlocks * Arena::kBlockSize);
  EXPECT_EQ(arena.BytesInUse(), kSlots * kSlot);
  size_t wrong = 0;
  for (size_t i = 0; i < kSlots; ++i)
    if (Arena::Of(slots[i]) != &arena || slots[i][0] != i % 251 || slots[i][kSlot - 1] != i % 251) ++wrong;
  EXPECT_EQ(wrong, 0u);

  Arena preparing;
  preparing.PrepareBlocks(16 * Arena::kBlockSize);
  ArenaScope inner(preparing);
  EXPECT_EQ(Arena::Of(preparing.Allocate(64)), &preparing);
}

// A score with `nObjects` notes read from a file (so they live in the
// document's arena), some with chords and texts, and objects, attributes and
// texts of the shared arena linked in among them.
std::unique_ptr<COrviDTMDoc> ScoreWithForeignLinks(int nObjects) {
  std::string bytes;
  {
    COrviDTMDoc src;
    src.OnNewDocument();
    COrviFinger& f = *src.GetMusicData(0, 0);
    for (int i = 0; i < nObjects; ++i) {
      CMusicDataObject* o = f.InsertNote(-1, static_cast<uint8_t>(20 + i % 20), 3, 0);
      if (i % 7 == 0) o->m_pChord = new CMusicDataObject;
      if (i % 11 == 0) o->m_AttrList.SetString(attr::object::kFreeMml, std::string(40, 'q'));  // a text on the heap
    }
    bytes = src.SaveToBytes();
  }
  auto doc = std::make_unique<COrviDTMDoc>();
  EXPECT_TRUE(doc->LoadFromBytes(bytes, "links.ptv"));
  COrviFinger& f = *doc->GetMusicData(0, 0);
  EXPECT_EQ(f.GetCount(), nObjects + 1);
  EXPECT_EQ(Arena::Of(f.GetObjectAt(1)), &doc->GetArena());
  // Outside any step: these come from the shared arena.
  f.GetObjectAt(1)->m_pChord->m_pChord = new CMusicDataObject;
  f.GetObjectAt(2)->m_AttrList.AddString(attr::object::kFreeMml, std::string(50, 'x'));
  f.GetObjectAt(3)->m_AttrList.SetDword(attr::object::kVolume, 1, 5);
  f.InsertNote(5, 30, 3, 0);
  auto* tuplet = new CMusicDataObject;
  tuplet->m_nKind = kind::kRenfu;
  {
    ArenaScope scope(doc->GetArena());
    tuplet->m_pRenfu = new CMusicDataObject;  // the document's, under a shared one
    tuplet->m_pRenfu->m_AttrList.SetString(attr::object::kFreeMml, std::string(30, 'y'));
  }
  f.InsertExisting(-1, std::unique_ptr<CMusicDataObject>(tuplet));
  EXPECT_EQ(Arena::Of(f.GetObjectAt(5)), &Arena::Shared());
  return doc;
}

// Closing frees every foreign link into its own arena, on the closing thread
// for a small score and on the release thread for a large one.
TEST(Arena, ClosingAScoreFreesWhatBelongsToOtherArenas) {
  for (int nObjects : {50, 70000}) {
    COrviDTMDoc::WaitForClosedScores();
    const size_t shared = Arena::Shared().BytesInUse();
    auto doc = ScoreWithForeignLinks(nObjects);
    EXPECT_GT(Arena::Shared().BytesInUse(), shared);
    doc.reset();
    COrviDTMDoc::WaitForClosedScores();
    EXPECT_EQ(Arena::Shared().BytesInUse(), shared) << nObjects << " objects";
  }
}

// Every change step and undo/redo allocate from the document's arena.
TEST(Arena, StepsAndTheirHistoryUseTheDocumentsArena) {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  COrviFinger& f = *doc.GetMusicData(0, 0);
  {
    CScoreStep step(doc, 0, 0, 1, 0);
    for (int i = 0; i < 10; ++i) f.InsertNote(-1, 30, 3, 0);
  }
  EXPECT_EQ(Arena::Of(f.GetObjectAt(4)), &doc.GetArena());
  EXPECT_EQ(&Arena::Current(), &Arena::Shared());
  {
    CScoreStep step(doc, 0, 0, 1, 10);
    f.DeleteRangeObject(1, 10);
  }
  const size_t held = doc.GetArena().BytesInUse();
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(f.GetCount(), 11);
  EXPECT_EQ(Arena::Of(f.GetObjectAt(10)), &doc.GetArena());
  EXPECT_EQ(doc.GetArena().BytesInUse(), held);  // the step's copies came back
  EXPECT_EQ(&Arena::Current(), &Arena::Shared());
  // A copy made outside any step (the copy buffer's) is the shared arena's.
  std::unique_ptr<CMusicDataObject> copy(f.GetObjectAt(3)->Clone());
  EXPECT_EQ(Arena::Of(copy.get()), &Arena::Shared());
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ArenaDeathTest, UseOfAFreedSlotIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Arena arena;
  ArenaScope scope(arena);
  auto* o = new CMusicDataObject;
  o->m_nScale = 30;
  delete o;
  EXPECT_TRUE(__asan_address_is_poisoned(&o->m_nScale));
  EXPECT_DEATH(
      {
        volatile uint8_t scale = o->m_nScale;
        (void)scale;
      },
      "use-after-poison");
  // Space the arena has not handed out yet is poisoned too.
  auto* p = static_cast<char*>(arena.Allocate(40));
  EXPECT_FALSE(__asan_address_is_poisoned(p + 39));
  EXPECT_TRUE(__asan_address_is_poisoned(p + 40));
}

TEST(ArenaDeathTest, UseOfAnObjectOfAClosedScoreIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto doc = std::make_unique<COrviDTMDoc>();
        doc->OnNewDocument();
        CMusicDataObject* o;
        {
          CScoreStep step(*doc, 0, 0, 1, 0);
          o = doc->GetMusicData(0, 0)->InsertNote(-1, 30, 3, 0);
        }
        doc.reset();
        volatile uint8_t scale = o->m_nScale;
        (void)scale;
      },
      "use-after-poison|heap-use-after-free");
}
#else
TEST(ArenaDeathTest, UseOfAFreedSlotIsReported) { GTEST_SKIP() << "poisoning is part of the sanitizer build"; }
#endif

}  // namespace
