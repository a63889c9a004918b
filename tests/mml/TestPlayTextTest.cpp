// Test playback: job per mode, head lines and the temporary file text.
#include <gtest/gtest.h>

#include "ScoreBuilder.h"
#include "mml/GenerateJob.h"
#include "mml/TestPlayText.h"

using namespace partiva::mml;
using partiva::Sjis;
using test::Lines;

namespace {

// Runs the three steps in the order they depend on: prepare the job, generate the body, then put
// the mode's head line before it. The values set beforehand must not reach the output.
std::string RunTestPlay(COrviDTMDoc& doc, int nMode, int32_t nMember, int32_t nFinger) {
  GenerateJob job;
  job.m_bOmitTempo = 1;  // whatever a caller left here, test playback writes the tempo
  job.m_nMeasuresPerLine = 9;
  PrepareTestPlayJob(job, doc, nMode, nMember, nFinger);
  GenerateOrviData(job);
  return BuildTestPlayFileText(doc, nMode, job.m_strResult);
}

TEST(TestPlay, HeadLinesByMode) {
  auto doc = test::NewDocument();
  // Unlike the player file's head line, this one has a space after *HEAD, and the mode's label
  // stands inside the quotes before the title.
  EXPECT_EQ(BuildTestPlayHeadLine(*doc, kTestPlayAll), Sjis("*HEAD \"【テスト再生 - 全演奏】名称未設定\"\r\n"));
  EXPECT_EQ(BuildTestPlayHeadLine(*doc, kTestPlayMember),
            Sjis("*HEAD \"【テスト再生 - 指定メンバー】名称未設定\"\r\n"));
  EXPECT_EQ(BuildTestPlayHeadLine(*doc, kTestPlayFinger),
            Sjis("*HEAD \"【テスト再生 - 指定フィンガー】名称未設定\"\r\n"));
}

TEST(TestPlay, JobTargetsByMode) {
  auto doc = test::NewDocument();
  const struct {
    int mode;
    int32_t member, finger;
  } cases[] = {{kTestPlayAll, kAllTargets, kAllTargets}, {kTestPlayMember, 3, kAllTargets}, {kTestPlayFinger, 3, 7}};
  // Member 3 and finger 7 are passed in each mode; the mode decides which of them count, and the
  // others become kAllTargets. The old result must be cleared.
  for (const auto& c : cases) {
    GenerateJob job;
    job.m_strResult = "stale";
    PrepareTestPlayJob(job, *doc, c.mode, 3, 7);
    EXPECT_EQ(job.m_pDocument, doc.get());
    EXPECT_EQ(job.m_bTestPlay, 1);
    EXPECT_EQ(job.m_nTargetMember, c.member) << c.mode;
    EXPECT_EQ(job.m_nTargetFinger, c.finger) << c.mode;
    EXPECT_EQ(job.m_strResult, "");
  }
}

TEST(TestPlay, AllOnANewDocument) {
  auto doc = test::NewDocument();
  EXPECT_EQ(RunTestPlay(*doc, kTestPlayAll, 0, 0),
            Sjis("*HEAD \"【テスト再生 - 全演奏】名称未設定\"\r\n") + "%125\r\n\r\n" + test::Banner());
}

TEST(TestPlay, FingerModeGeneratesOnlyThatFinger) {
  auto doc = test::NewDocument();
  test::Note(doc->m_Members[1].GetFinger(0), 30);
  // Each note is followed by a bar, so there are four measures, the last one empty. At two per
  // line that makes two passes, the second ending in a separator and a space. B0 has a note too,
  // but B3 alone is selected and so carries V90.
  for (int i = 0; i < 3; ++i) {
    test::Note(doc->m_Members[1].GetFinger(3), 31);
    test::Bar(doc->m_Members[1].GetFinger(3));
  }
  doc->m_Members[1].SetAttrValue(attr::member::kVolume, 90);
  EXPECT_EQ(RunTestPlay(*doc, kTestPlayFinger, 1, 3),
            Sjis("*HEAD \"【テスト再生 - 指定フィンガー】名称未設定\"\r\n") + "%125\r\n" +
                Lines({"#B3  @ V90 o4 ?0 v100", "", "#B3  m4 " + test::kSep + " m4 ", "", "#B3  m4 " + test::kSep + " ", ""}) +
                test::Banner());
}

TEST(TestPlay, MemberModeOnAnEmptyMember) {
  auto doc = test::NewDocument();
  test::Note(doc->m_Members[0].GetFinger(0), 30);
  // The finger argument is ignored in member mode, and the note in A0 must not appear when member
  // 4 is selected.
  EXPECT_EQ(RunTestPlay(*doc, kTestPlayMember, 4, 0),
            Sjis("*HEAD \"【テスト再生 - 指定メンバー】名称未設定\"\r\n") + "%125\r\n\r\n" + test::Banner());
}

}  // namespace
