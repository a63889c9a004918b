// The generation driver: tempo line, set-up lines, interleaving passes,
// banner and the selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../model/MessageRecorder.h"
#include "GenerateText.h"
#include "ScoreBuilder.h"
#include "mml/FingerEncoder.h"
#include "mml/GenerateJob.h"

using namespace partiva::mml;
using test::Banner;
using test::Bar;
using test::Generate;
using test::Lines;
using test::Note;
using test::Rest;
using test::kSep;

namespace {

// Makes three measures: two notes of the default length, a half note with a rest, and an empty one
// opened by the closing Bar. Step 37 lies seven above step 30 and comes out as the same letter r
// with < before it.
void FillWorkedExample(COrviFinger& f) {
  Note(f, 30);
  Note(f, 31);
  Bar(f);
  Note(f, 37, length::kHalf);
  Rest(f);
  Bar(f);
}

// `n` measures of one quarter note each, at step 30.
void FillMeasures(COrviFinger& f, int n) {
  // Bars go between the measures, not after the last, because a trailing Bar would add an empty
  // measure.
  for (int i = 0; i < n; ++i) {
    Note(f, 30);
    if (i + 1 < n) Bar(f);
  }
}

// Starts after the tempo line, so one text serves runs with and without it. At two measures per
// line the third falls into a second pass; being empty, it is a lone space after the label and its
// own space.
const std::string kWorkedBody = Lines({"#A0  @ o4 ?0 v100", "", "#A0  r4 m4 " + kSep + " <r2 _4 ", "", "#A0  ", ""}) +
                                Banner();

TEST(GenerateOrviData, WorkedExample) {
  auto doc = test::NewDocument();
  FillWorkedExample(doc->m_Members[0].GetFinger(0));
  EXPECT_EQ(Generate(*doc), "%125\r\n" + kWorkedBody);
}

TEST(GenerateOrviData, OmitTempoAndTestPlayForcing) {
  auto doc = test::NewDocument();
  FillWorkedExample(doc->m_Members[0].GetFinger(0));
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 2, 1), kWorkedBody);
  // Test playback writes the tempo line and two measures per line whatever
  // the job says, and leaves those values in the job.
  GenerateJob job;
  job.m_pDocument = doc.get();
  // One measure per line would split the body into three passes and the omit flag would drop %125,
  // so the expected text appears only if the generator overrides both.
  job.m_nMeasuresPerLine = 1;
  job.m_bOmitTempo = 1;
  job.m_bTestPlay = 1;
  GenerateOrviData(job);
  EXPECT_EQ(job.m_strResult, "%125\r\n" + kWorkedBody);
  EXPECT_EQ(job.m_nMeasuresPerLine, 2);
  EXPECT_EQ(job.m_bOmitTempo, 0);
}

TEST(GenerateOrviData, EmptyDocument) {
  auto doc = test::NewDocument();
  // The blank line that closes the set-up lines is written even when no finger has one, so it
  // stays when the tempo line is left out.
  EXPECT_EQ(Generate(*doc), "%125\r\n\r\n" + Banner());
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 2, 1), "\r\n" + Banner());
}

TEST(GenerateOrviData, TempoComesFromTheDocument) {
  auto doc = test::NewDocument();
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 999);
  EXPECT_EQ(Generate(*doc), "%999\r\n\r\n" + Banner());
  // A score without a tempo attribute gets the tempo of a new score.
  doc->m_AttrList.RemoveAttribute(attr::doc::kTempo);
  EXPECT_EQ(Generate(*doc), "%125\r\n\r\n" + Banner());
}

// Key, instrument, volume and stereo belong to the member and are written once, on its first
// finger with content: A0 rather than A3, and B1 because B0 is empty. Octave, clef and dynamics
// belong to the finger and stand on each set-up line.
TEST(GenerateOrviData, MemberCommandsGoOnTheFirstFingerWithContent) {
  auto doc = test::NewDocument();
  Note(doc->m_Members[0].GetFinger(0), 30);
  Note(doc->m_Members[0].GetFinger(3), 31);
  COrviMember& b = doc->m_Members[1];
  b.SetAttrValue(attr::member::kKey, 10);
  b.SetAttrValue(attr::member::kInstrument, 41);
  b.SetAttrValue(attr::member::kVolume, 100);
  // The negative stereo goes in as its 32-bit two's complement and has to be read back as signed
  // to come out as S-20.
  b.SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(-20));
  COrviFinger& b1 = b.GetFinger(1);
  b1.SetAttrValue(attr::finger::kOctave, 3);
  b1.SetAttrValue(attr::finger::kClef, 6);
  b1.SetAttrValue(attr::finger::kDynamics, 64);
  FillMeasures(b1, 3);
  const std::string expected = "%125\r\n" +
                               Lines({"#A0  @ o4 ?0 v100", "#A3  o4 ?0 v100", "#B1  \\--- @ P41 V100 S-20 o3 ?6 v64",
                                      "", "#A0  r4 ", "#A3  m4 ", "#B1  r4 " + kSep + " r4 ", "", "#B1  r4 ", ""}) +
                               Banner();
  EXPECT_EQ(Generate(*doc), expected);
}

// The key selects the signs after the backslash: 0 writes nothing, 1 and 7 that many pluses, 8, 10
// and 14 key - 7 minuses (10 gives three), and 15 a backslash without signs. Instrument 1, volume
// 127 and stereo 0 are left out, while instrument 0 and volume 0 are real values and give P0 and
// V0.
TEST(GetMemberCommands, KeyInstrumentVolumeStereo) {
  struct Case {
    uint32_t key, instrument, volume, stereo;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, 127, 0, " @"},
      {10, 41, 100, static_cast<uint32_t>(-20), " \\--- @ P41 V100 S-20"},
      {1, 1, 127, 0, " \\+ @"},
      {7, 1, 127, 0, " \\+++++++ @"},
      {8, 1, 127, 0, " \\- @"},
      {14, 1, 127, 0, " \\------- @"},
      {15, 1, 127, 0, " \\ @"},
      {0, 128, 0, 64, " @ P128 V0 S+64"},
      {0, 0, 127, static_cast<uint32_t>(-64), " @ P0 S-64"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMemberCommands(c.key, c.instrument, c.volume, c.stereo), c.expected) << c.key;
}

TEST(GenerateOrviData, MemberFifteenIsLabelledZ) {
  auto doc = test::NewDocument();
  Note(doc->m_Members[15].GetFinger(9), 30);
  EXPECT_EQ(Generate(*doc), "%125\r\n" + Lines({"#Z9  @ o4 ?0 v100", "", "#Z9  r4 ", ""}) + Banner());
}

TEST(GenerateOrviData, LongerFingerKeepsAppearingInLaterPasses) {
  auto doc = test::NewDocument();
  FillMeasures(doc->m_Members[0].GetFinger(0), 5);
  Note(doc->m_Members[1].GetFinger(0), 31);
  const std::string expected =
      "%125\r\n" +
      Lines({"#A0  @ o4 ?0 v100", "#B0  @ o4 ?0 v100", "", "#A0  r4 ", "#B0  m4 ", "", "#A0  r4 ", "", "#A0  r4 ",
             "", "#A0  r4 ", "", "#A0  r4 ", ""}) +
      Banner();
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 1), expected);
}

TEST(GenerateOrviData, TwentyMeasuresPerLine) {
  auto doc = test::NewDocument();
  FillMeasures(doc->m_Members[0].GetFinger(0), 3);
  // This Bar makes a fourth, empty measure. A measure's text begins with its own space and an
  // empty one is just that space, so the line ends in a separator and a space. Four measures fit
  // within twenty, hence one pass.
  Bar(doc->m_Members[0].GetFinger(0));
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 20),
            "%125\r\n" + Lines({"#A0  @ o4 ?0 v100", "", "#A0  r4 " + kSep + " r4 " + kSep + " r4 " + kSep + " ", ""}) +
                Banner());
}

TEST(GenerateOrviData, FewerThanOneMeasurePerLineIsTakenAsOne) {
  auto doc = test::NewDocument();
  FillMeasures(doc->m_Members[0].GetFinger(0), 2);
  // A pass of zero measures would never get past the first one, so zero and negative counts must
  // give the same text as one.
  const std::string one = Generate(*doc, kAllTargets, kAllTargets, 1);
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 0), one);
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, -5), one);
}

class GenerateSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // B stays empty, C has two fingers, and C4 shares its finger number with A4, so each kind of
    // selection picks a different set. Instrument 5 shows as P5 which finger received C's
    // commands.
    doc = test::NewDocument();
    Note(doc->m_Members[0].GetFinger(4), 30);  // A4
    Note(doc->m_Members[2].GetFinger(0), 31);  // C0
    Note(doc->m_Members[2].GetFinger(4), 32);  // C4
    doc->m_Members[2].SetAttrValue(attr::member::kInstrument, 5);
  }
  std::unique_ptr<COrviDTMDoc> doc;
};

TEST_F(GenerateSelection, OneMember) {
  EXPECT_EQ(Generate(*doc, 2, kAllTargets),
            "%125\r\n" + Lines({"#C0  @ P5 o4 ?0 v100", "#C4  o4 ?0 v100", "", "#C0  m4 ", "#C4  f4 ", ""}) +
                Banner());
}

TEST_F(GenerateSelection, OneFingerCarriesItsMemberCommands) {
  // With the whole member selected P5 stands on C0. The first finger is counted among those
  // selected, so with C4 alone the commands move to it.
  EXPECT_EQ(Generate(*doc, 2, 4), "%125\r\n" + Lines({"#C4  @ P5 o4 ?0 v100", "", "#C4  f4 ", ""}) + Banner());
}

TEST_F(GenerateSelection, OneFingerOfEveryMember) {
  EXPECT_EQ(Generate(*doc, kAllTargets, 4),
            "%125\r\n" + Lines({"#A4  @ o4 ?0 v100", "#C4  @ P5 o4 ?0 v100", "", "#A4  r4 ", "#C4  f4 ", ""}) +
                Banner());
}

TEST_F(GenerateSelection, MemberWithoutContent) {
  EXPECT_EQ(Generate(*doc, 1, kAllTargets), "%125\r\n\r\n" + Banner());
}

TEST_F(GenerateSelection, TargetOutsideTheScoreIsReportedOnceAndGivesNothing) {
  // The score has members 0 to 15 and fingers 0 to 9. A bad finger is refused also when the member
  // is kAllTargets, and a pair wrong in both parts still gives a single message.
  for (auto [member, finger] : {std::pair{16, kAllTargets}, std::pair{-1, 0}, std::pair{kAllTargets, 10},
                               std::pair{INT32_MAX, INT32_MAX}, std::pair{0, INT32_MAX}}) {
    MessageRecorder recorder;
    EXPECT_EQ(Generate(*doc, member, finger), "%125\r\n\r\n" + Banner()) << member << "/" << finger;
    EXPECT_EQ(recorder.messages.size(), 1u) << member << "/" << finger;
  }
}

TEST(GenerateOrviData, StopRequestedDuringTheFirstPassEndsWithoutBanner) {
  auto doc = test::NewDocument();
  for (int m = 0; m < 16; ++m) FillMeasures(doc->m_Members[m].GetFinger(0), 4);
  GenerateJob job;
  job.m_pDocument = doc.get();
  job.m_nState = kStateStopRequested;
  GenerateOrviData(job);
  // The encoder stops after the sentinel of A0 and the driver after A0's
  // set-up line: nothing of the measures, no banner.
  EXPECT_EQ(job.m_strResult, "%125\r\n#A0  @ o4 ?0 v100\r\n");
}

TEST(GenerateOrviData, StopRequestedWithOneFingerEndsEarlyWithAPrefix) {
  // With one finger the first pass does not look at the request; the run
  // ends at a later check with part of the text, never with all of it.
  auto doc = test::NewDocument();
  FillMeasures(doc->m_Members[0].GetFinger(0), 4);
  const std::string complete = Generate(*doc, 0, 0);
  GenerateJob job;
  job.m_pDocument = doc.get();
  job.m_nTargetMember = 0;
  job.m_nTargetFinger = 0;
  job.m_nState = kStateStopRequested;
  GenerateOrviData(job);
  EXPECT_EQ(job.m_strResult.find("Generated by"), std::string::npos);
  EXPECT_LT(job.m_strResult.size(), complete.size());
  // Compares the result with the same number of leading characters of the complete text: the run
  // may stop at different points, but what it wrote must not differ.
  EXPECT_EQ(complete.compare(0, job.m_strResult.size(), job.m_strResult), 0) << job.m_strResult;
}

}  // namespace

namespace {

// The body built the plain way, pass after pass, from the encoder's lists:
// the layout the generator must give whatever order it writes in.
std::string ReferenceBody(COrviDTMDoc& doc, size_t nPerLine) {
  std::string s = "%125\r\n";
  std::vector<std::vector<std::string>> lists(160);
  for (int m = 0; m < 16; ++m) {
    bool bMember = false;
    for (int f = 0; f < 10; ++f) {
      const COrviFinger& finger = doc.m_Members[m].GetFinger(f);
      lists[m * 10 + f] = EncodeFinger(finger).ToStrings();
      // A finger without measures gets no set-up line, and bMember stays false so that the member
      // commands wait for the next finger with content.
      if (lists[m * 10 + f].empty()) continue;
      s += std::string("#") + COrviDTMDoc::GetMemberLetter(m) + std::to_string(f) + " ";
      if (!bMember) {
        const COrviMember& mem = doc.m_Members[m];
        // The attribute numbers stand for key, instrument, volume and stereo, in that order.
        s += GetMemberCommands(mem.GetAttrValue(1), mem.GetAttrValue(2), mem.GetAttrValue(4), mem.GetAttrValue(5));
        bMember = true;
      }
      s += " o" + std::to_string(finger.GetAttrValue(2)) + " ?" + std::to_string(finger.GetAttrValue(1)) + " v" +
           std::to_string(finger.GetAttrValue(3)) + "\r\n";
    }
  }
  s += "\r\n";
  // Pass t takes measures t * nPerLine up to, but not including, (t + 1) * nPerLine of each
  // finger. Five measures at two per line give 0-1, 2-3 and 4; the pass with t = 3 finds nothing
  // and ends the loop.
  for (size_t t = 0;; ++t) {
    bool bAny = false;
    for (int i = 0; i < 160; ++i) {
      const auto& l = lists[i];
      if (t * nPerLine >= l.size()) continue;
      bAny = true;
      s += std::string("#") + COrviDTMDoc::GetMemberLetter(i / 10) + std::to_string(i % 10) + " ";
      for (size_t k = t * nPerLine; k < std::min(l.size(), (t + 1) * nPerLine); ++k) {
        if (k > t * nPerLine) s += kSep;
        s += l[k];
      }
      s += "\r\n";
    }
    // Leaving before the blank line is added puts the banner right after the last real pass, or
    // after the set-up lines of an empty score.
    if (!bAny) break;
    s += "\r\n";
  }
  return s + Banner();
}

TEST(GenerateOrviData, MatchesThePassByPassLayoutOnRandomScores) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    auto doc = test::NewDocument();
    const int nFingers = 1 + static_cast<int>(rng() % 60);
    for (int n = 0; n < nFingers; ++n) {
      // The same finger can be drawn again, and the new objects then follow those already there.
      COrviFinger& f = doc->m_Members[rng() % 16].GetFinger(static_cast<int>(rng() % 10));
      const int nObjects = static_cast<int>(rng() % 60);
      for (int o = 0; o < nObjects; ++o) {
        switch (rng() % 7) {
          case 0:
          case 6:
            Bar(f);
            break;
          case 1:
            Rest(f, static_cast<uint8_t>(rng() % 8));
            break;
          case 2:
            // Long free texts make measures longer than a copy block.
            Note(f, static_cast<uint8_t>(rng() % 60))
                ->m_AttrList.AddString(attr::object::kFreeMml, std::string(rng() % 40, 'x'));
            break;
          default:
            Note(f, static_cast<uint8_t>(20 + rng() % 30), static_cast<uint8_t>(rng() % 8));
            break;
        }
      }
    }
    // Every third round draws 1 to 20 measures per line, the others 1 to 4, so both many short
    // passes and a few long lines occur.
    const int32_t nPerLine = 1 + static_cast<int32_t>(rng() % (round % 3 == 0 ? 20 : 4));
    ASSERT_EQ(Generate(*doc, kAllTargets, kAllTargets, nPerLine), ReferenceBody(*doc, static_cast<size_t>(nPerLine)))
        << "round " << round;
  }
}

// A score large enough to be encoded on several workers, with fingers of
// very different lengths (the largest are taken first): the text is the same
// as built pass by pass.
TEST(GenerateOrviData, LargeScoreSharedAmongWorkersMatchesThePassByPassLayout) {
  std::mt19937 rng(777);
  auto doc = test::NewDocument();
  // Steps of 1 to 3 leave empty fingers among the long ones. About 80 fingers averaging 1500
  // objects give roughly 120000.
  for (int i = 0; i < 160; i += 1 + static_cast<int>(rng() % 3)) {
    COrviFinger& f = doc->m_Members[i / 10].GetFinger(i % 10);
    const int nObjects = static_cast<int>(rng() % 3000);
    for (int o = 0; o < nObjects; ++o) {
      if (rng() % 5 == 0)
        Bar(f);
      else
        Note(f, static_cast<uint8_t>(20 + rng() % 30), static_cast<uint8_t>(1 + rng() % 7));
    }
  }
  size_t nObjects = 0;
  for (int i = 0; i < 160; ++i) nObjects += static_cast<size_t>(doc->m_Members[i / 10].GetFinger(i % 10).GetCount());
  // Guards the premise: with a smaller score the comparison below could pass without the work
  // being shared.
  ASSERT_GT(nObjects, 100000u);
  EXPECT_EQ(Generate(*doc, kAllTargets, kAllTargets, 2), ReferenceBody(*doc, 2));
}

}  // namespace
