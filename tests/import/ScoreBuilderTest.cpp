// The score builder fed directly, as a reader of exact durations feeds it:
// voices kept in fingers of their own, written spelling kept, tied notes
// joined before they are written again, and nothing snapped to a grid when
// the source asks for exact durations only.
#include <gtest/gtest.h>

#include "import/ScoreBuilder.h"
#include "mml/GenerateText.h"
#include "mml/ScoreBuilder.h"

namespace {

using namespace partiva::import;

ImportedNote N(uint64_t on, uint64_t len, uint8_t pitch, int8_t letter = -1, int8_t alter = 0, bool tie = false) {
  ImportedNote n;
  n.onset = on;
  n.duration = len;
  n.pitch = pitch;
  n.spellLetter = letter;
  n.spellAlter = alter;
  n.tieToNext = tie;
  return n;
}

// The measures of member A's finger `f` in the MML, "|" between them.
std::string Measures(COrviDTMDoc& doc, int f) {
  const std::string text = test::Generate(doc, 0, f, 20, 1);
  const std::string label = "#A" + std::to_string(f) + " ";
  size_t at = text.find(label, text.find("\r\n\r\n"));
  if (at == std::string::npos) return "";
  std::string line = text.substr(at + label.size(), text.find("\r\n", at) - at - label.size());
  for (size_t p; (p = line.find(test::kSep)) != std::string::npos;) line.replace(p, test::kSep.size(), "|");
  return line;
}

TEST(ScoreBuilder, VoicesSpellingAndTiesOfAnExactSource) {
  ImportedScore s;
  s.ticksPerQuarter = 2;  // divisions of 2: eighths
  s.key = 0;
  ImportedPart& p = s.parts.emplace_back();
  p.member = 0;
  // Voice 1: D flat (spelled so, not C sharp), then a half note tied over
  // the bar to a quarter; voice 2 plays along in the same rhythm.
  ImportedVoice& v1 = p.voices.emplace_back();
  v1.notes = {N(0, 4, 61, 1, -1), N(4, 2, 64), N(6, 2, 65, -1, 0, true), N(8, 2, 65), N(10, 6, 67)};
  ImportedVoice& v2 = p.voices.emplace_back();
  v2.notes = {N(0, 4, 48), N(4, 4, 50), N(8, 8, 52)};
  auto doc = test::NewDocument();
  BuildReport r;
  BuildOptions o;
  o.exactOnly = true;
  ASSERT_TRUE(BuildScore(s, o, *doc, r)) << r.error;
  EXPECT_FALSE(r.quantised);
  EXPECT_EQ(r.notes, 7u);  // the tied pair counts once
  EXPECT_EQ(Measures(*doc, 0), " r-2 m4 f4 & | f4 s2. | ");
  EXPECT_EQ(Measures(*doc, 1), " l2 c2 | <d1 | ");
}

TEST(ScoreBuilder, AnExactSourceIsNeverPutOnAGrid) {
  ImportedScore s;
  s.ticksPerQuarter = 32;  // a 128th is one tick: the model cannot hold it
  ImportedPart& p = s.parts.emplace_back();
  p.member = 0;
  ImportedVoice& v = p.voices.emplace_back();
  v.notes = {N(0, 1, 60), N(1, 31, 62), N(32, 32, 64), N(64, 32, 65), N(96, 32, 67)};
  auto doc = test::NewDocument();
  BuildReport r;
  BuildOptions o;
  o.exactOnly = true;
  ASSERT_TRUE(BuildScore(s, o, *doc, r)) << r.error;
  EXPECT_FALSE(r.quantised);
  EXPECT_GT(r.snappedNotes, 0u);
  // The later notes keep their places: quarters on the beats.
  EXPECT_NE(Measures(*doc, 0).find("m4 f4 s4"), std::string::npos) << Measures(*doc, 0);
}

}  // namespace
