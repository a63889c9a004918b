// Encoding the fingers while a score is read: the text is the one generated
// from the whole score, the objects are let go, and a read that fails midway
// leaves nothing behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../model/MessageRecorder.h"
#include "GenerateText.h"
#include "ScoreBuilder.h"
#include "mml/EncodeAhead.h"
#include "mml/PlayerFileText.h"

using namespace partiva::mml;

namespace {

// A score with every kind of object in fingers of very different lengths,
// member and finger settings, and free texts too long to sit in their slot.
std::unique_ptr<COrviDTMDoc> BuildScore(unsigned seed) {
  std::mt19937 rng(seed);
  auto doc = test::NewDocument();
  doc->SetScoreTitle("title");
  for (int i = 0; i < 160; i += 1 + static_cast<int>(rng() % 4)) {
    COrviMember& member = doc->m_Members[i / 10];
    member.SetAttrValue(attr::member::kInstrument, 1 + rng() % 100);
    member.SetAttrValue(attr::member::kKey, rng() % 15);
    COrviFinger& f = member.GetFinger(i % 10);
    f.SetAttrValue(attr::finger::kOctave, 2 + rng() % 4);
    const int nObjects = static_cast<int>(rng() % (i % 7 == 0 ? 4000 : 300));
    for (int o = 0; o < nObjects; ++o) {
      const uint8_t scale = static_cast<uint8_t>(20 + rng() % 30);
      switch (rng() % 9) {
        case 0:
          test::Bar(f);
          break;
        case 1:
          test::Rest(f, static_cast<uint8_t>(rng() % 8));
          break;
        case 2:
          test::AddChord(test::Note(f, scale), {static_cast<uint8_t>(scale - 3), static_cast<uint8_t>(scale - 5)});
          break;
        case 3:
          test::Tuplet(f, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 2)});
          break;
        case 4:
          test::Note(f, scale)->m_AttrList.AddString(attr::object::kFreeMml, std::string(20 + rng() % 60, 'q'));
          break;
        default:
          test::Note(f, scale, static_cast<uint8_t>(1 + rng() % 7), static_cast<uint8_t>(rng() % 6))
              ->m_AttrList.SetDword(attr::object::kDynamics, 1, 40 + rng() % 80);
          break;
      }
    }
  }
  return doc;
}

struct Selection {
  int32_t member, finger, perLine, testPlay;
};
constexpr Selection kSelections[] = {
    {kAllTargets, kAllTargets, 2, 0}, {kAllTargets, kAllTargets, 7, 0}, {kAllTargets, kAllTargets, 2, 1},
    {3, kAllTargets, 2, 1},           {kAllTargets, 0, 2, 1},           {0, 0, 2, 1},
};

TEST(EncodeAhead, GivesTheTextOfTheWholeScoreAndLetsTheObjectsGo) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (unsigned nThreads : {0u, 1u, 3u}) {
      for (const Selection& sel : kSelections) {
        auto original = BuildScore(seed);
        const std::string bytes = original->SaveToBytes();
        COrviDTMDoc doc;
        std::string text;
        {
          EncodeAhead ahead(doc, nThreads);
          ASSERT_TRUE(doc.LoadFromBytes(bytes, "score.ptv"));
          text = test::Generate(doc, sel.member, sel.finger, sel.perLine, 0, sel.testPlay, &ahead.Finish());
        }
        EXPECT_EQ(text, test::Generate(*original, sel.member, sel.finger, sel.perLine, 0, sel.testPlay))
            << "seed " << seed << ", " << nThreads << " threads, selection " << sel.member << "/" << sel.finger;
        // The objects are gone; the attributes the head text needs are not.
        for (int i = 0; i < 160; ++i) ASSERT_EQ(doc.m_Members[i / 10].GetFinger(i % 10).GetCount(), 1) << i;
        EXPECT_EQ(BuildPlayerFileText(doc, 0, {}), BuildPlayerFileText(*original, 0, {}));
        EXPECT_EQ(doc.m_Members[5].GetAttrValue(attr::member::kInstrument),
                  original->m_Members[5].GetAttrValue(attr::member::kInstrument));
      }
    }
  }
}

// Cut anywhere, the file fails to read: the fingers read so far were being
// encoded on other threads and the one being read sits in an arena of its
// own; all of it is let go (the sanitizer build reports any slot used after
// its arena or never freed).
TEST(EncodeAhead, AReadThatFailsMidwayLeavesAnEmptyScore) {
  const std::string bytes = BuildScore(4)->SaveToBytes();
  std::mt19937 rng(5);
  for (int round = 0; round < 12; ++round) {
    const size_t cut = 200 + rng() % (bytes.size() - 200);
    MessageRecorder messages;
    COrviDTMDoc doc;
    {
      EncodeAhead ahead(doc, 2);
      EXPECT_FALSE(doc.LoadFromBytes(bytes.substr(0, cut), "cut.ptv")) << cut;
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    for (int i = 0; i < 160; ++i) ASSERT_EQ(doc.m_Members[i / 10].GetFinger(i % 10).GetCount(), 1) << i;
  }
}

}  // namespace
