// Header blocks, the "*HEAD" line and the player file in its order.
#include <gtest/gtest.h>

#include <string>

#include "ScoreBuilder.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"

using namespace partiva::mml;
using partiva::Sjis;
using test::Lines;

namespace {

// Both rules are 68 characters long: 66 dashes and one character at each end.
const std::string kRuleA = ";" + std::string(66, '-') + "+";
const std::string kRuleB = "=" + std::string(66, '-') + "=";

// "t130" and so on.
std::string Text(int nID) {
  std::string s = "t";
  s += std::to_string(nID);
  return s;
}

// Follows the order a caller needs: prepare the job, generate, then hand m_strResult to
// BuildPlayerFileText, which puts the head line before it.
TEST(PlayerFile, NewDocumentWithDefaultsIsHeadLineTempoAndBanner) {
  auto doc = test::NewDocument();
  GenerateJob job;
  PreparePlayerFileJob(job, *doc, 2, false);
  EXPECT_EQ(job.m_nTargetMember, kAllTargets);
  EXPECT_EQ(job.m_nTargetFinger, kAllTargets);
  EXPECT_EQ(job.m_bTestPlay, 0);
  GenerateOrviData(job);
  EXPECT_EQ(BuildPlayerFileText(*doc, kHeaderFormatNone, job.m_strResult),
            Sjis("*HEAD\"名称未設定\"\r\n") + "%125\r\n\r\n" + test::Banner());
}

TEST(PlayerFile, OmitTempoIsPassedToTheJob) {
  auto doc = test::NewDocument();
  GenerateJob job;
  PreparePlayerFileJob(job, *doc, 7, true);
  EXPECT_EQ(job.m_nMeasuresPerLine, 7);
  GenerateOrviData(job);
  // Leaving out the tempo removes its whole line; the line break that remains is the blank line
  // closing the empty set-up part.
  EXPECT_EQ(job.m_strResult, "\r\n" + test::Banner());
}

// Texts that are empty get no line, so two of the sixteen appear. Id 130 is separate from the
// score title: the head line still shows the name of a new score.
TEST(HeaderBlock, FormatAWithTitleAndComposer) {
  auto doc = test::NewDocument();
  doc->SetHeaderString(130, "Song");
  doc->SetHeaderString(132, "X");
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatA),
            Lines({kRuleA, Sjis(";曲名") + std::string(14, ' ') + Sjis("：Song"),
                   Sjis(";作曲") + std::string(14, ' ') + Sjis("：X"), kRuleA}));
  EXPECT_EQ(BuildPlayerFileText(*doc, kHeaderFormatA, "BODY"),
            BuildHeaderBlock(*doc, kHeaderFormatA) + Sjis("*HEAD\"名称未設定\"\r\n") + "BODY");
}

TEST(HeaderBlock, FormatBWithTitleAndComposer) {
  auto doc = test::NewDocument();
  doc->SetHeaderString(130, "Song");
  doc->SetHeaderString(132, "X");
  // Format B pads its labels to 15 characters and puts the text in quotes, where format A writes a
  // full-width colon and no quotes.
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatB),
            Lines({"!", kRuleB, "*Title         \"Song\"", "*Composer      \"X\"", kRuleB, "!"}));
}

TEST(HeaderBlock, AllTextsEmptyLeavesTheBoundaries) {
  auto doc = test::NewDocument();
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatA), Lines({kRuleA, kRuleA}));
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatB), Lines({"!", kRuleB, kRuleB, "!"}));
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatNone), "");
}

TEST(HeaderBlock, CommentLineBreaks) {
  auto doc = test::NewDocument();
  // Format A removes CR LF pairs from the comment, which would split its line, but keeps a lone LF
  // or CR: a, CR LF, b, LF, c, CR becomes ab, LF, c, CR. Format B keeps the text as it is.
  doc->SetHeaderString(145, "a\r\nb\nc\r");
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatA),
            Lines({kRuleA, Sjis(";コメント") + std::string(10, ' ') + Sjis("：ab\nc\r"), kRuleA}));
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatB),
            Lines({"!", kRuleB, "*Comment       \"a\r\nb\nc\r\"", kRuleB, "!"}));
}

TEST(HeaderBlock, OnlyTheCommentLosesItsLineBreaksAndQuotesStay) {
  auto doc = test::NewDocument();
  // Id 144 keeps its CR LF in format A too, so the removal applies to the comment, id 145, and not
  // to this text. Quotes inside a text are not escaped in either format, even where format B adds
  // its own around them.
  doc->SetHeaderString(144, "x\r\ny");
  doc->SetHeaderString(131, "say \"hi\"");
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatA),
            Lines({kRuleA, Sjis(";ジャンル") + std::string(10, ' ') + Sjis("：say \"hi\""),
                   Sjis(";曲想") + std::string(14, ' ') + Sjis("：x\r\ny"), kRuleA}));
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatB),
            Lines({"!", kRuleB, "*Genre         \"say \"hi\"\"", "*Impression    \"x\r\ny\"", kRuleB, "!"}));
}

TEST(HeaderBlock, AllSixteenTextsInIdOrder) {
  auto doc = test::NewDocument();
  // Ids 141 and 142 are stored the other way round in a new score; the block
  // still follows the ids.
  for (uint8_t id = 130; id <= 145; ++id) doc->SetHeaderString(id, Text(id));
  // Written out in full, padding included, so the labels are checked against fixed text and not
  // against GetHeaderLabelA.
  const char* linesA[] = {
      ";曲名              ：t130",   ";ジャンル          ：t131", ";作曲              ：t132",
      ";作詞              ：t133",   ";編曲              ：t134", ";アーティスト      ：t135",
      ";作曲年            ：t136",   ";データ制作        ：t137", ";データ完成日      ：t138",
      ";メールアドレス    ：t139",   ";ホームページ      ：t140", ";データバージョン  ：t141",
      ";Ｏｒｖｉバージョン：t142", ";使用音源          ：t143", ";曲想              ：t144",
      ";コメント          ：t145"};
  std::string expectedA = kRuleA + "\r\n";
  for (const char* l : linesA) expectedA += Sjis(l) + "\r\n";
  expectedA += kRuleA + "\r\n";
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatA), expectedA);

  const char* linesB[] = {"*Title         ", "*Genre         ", "*Composer      ", "*Lyricist      ",
                          "*Arranger      ", "*Artist        ", "*Composed Year ", "*Orvid By      ",
                          "*Data Date     ", "*E-Mail        ", "*HomePage      ", "*Data Version  ",
                          "*Orvi Version  ", "*Midi Device   ", "*Impression    ", "*Comment       "};
  std::string expectedB = "!\r\n" + kRuleB + "\r\n";
  // Entry i belongs to id 130 + i, so the last, i = 15, is the comment, id 145.
  for (int i = 0; i < 16; ++i) expectedB += std::string(linesB[i]) + "\"" + Text(130 + i) + "\"\r\n";
  expectedB += kRuleB + "\r\n!\r\n";
  EXPECT_EQ(BuildHeaderBlock(*doc, kHeaderFormatB), expectedB);
}

TEST(HeaderBlock, LabelsArePaddedToEighteenBytes) {
  // The spaces after each label, as counted for the format-A lines.
  const std::pair<uint8_t, size_t> spaces[] = {{130, 14}, {131, 10}, {132, 14}, {133, 14}, {134, 14}, {135, 6},
                                               {136, 12}, {137, 8},  {138, 6},  {139, 4},  {140, 6},  {141, 2},
                                               {142, 0},  {143, 10}, {144, 14}, {145, 10}};
  for (const auto& [id, n] : spaces) {
    const std::string& label = GetHeaderLabelA(id);
    ASSERT_EQ(label.size(), 19u) << int(id);
    // With n trailing spaces in 19 bytes the last other byte is at index 18 - n. For id 130 that
    // is 4: one byte for the semicolon and two Shift-JIS characters of two bytes each. The second
    // byte of such a character is never a space, so the search cannot stop inside one.
    EXPECT_EQ(label.find_last_not_of(' '), 18 - n) << int(id);
  }
}

TEST(HeadLine, CarriesTheTitleBytes) {
  auto doc = test::NewDocument();
  // The title goes between the quotes unchanged, its own quotes included. A score without the
  // title attribute gives an empty pair of quotes instead of losing the line.
  doc->SetScoreTitle(Sjis("練習曲 \"1\""));
  EXPECT_EQ(BuildHeadLine(*doc), Sjis("*HEAD\"練習曲 \"1\"\"\r\n"));
  doc->m_AttrList.RemoveAttribute(attr::doc::kTitle);
  EXPECT_EQ(BuildHeadLine(*doc), "*HEAD\"\"\r\n");
}

}  // namespace
