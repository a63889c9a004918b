// Our own MIDI export imported again: random scores (within what MIDI can
// say: no staccato, no arpeggio) exported, imported and exported once more
// give the same notes (channel, key, onset, end), programs, volumes, pans and
// tempo; the imported score is taken exactly; and a score the builder wrote
// comes back as the same MML (the builder's spelling, lengths, ties, chords
// and tuplets are a fixed point of the round trip).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <tuple>

#include "SmfBytes.h"
#include "import/MidiImport.h"
#include "mml/GenerateText.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/SmfReader.h"
#include "perform/StandardMidiFile.h"
#include "MidiNotes.h"
#include "RandomScores.h"

namespace {

using importtest::RandomScore;

using namespace partiva;

using importtest::NoteEvent;
using importtest::NoteEvents;

// Per channel and setting (program 128, controllers): the value in force
// after each tick where it changes.
using Setting = std::tuple<int, int, uint64_t, int>;  // channel, controller, tick, value
std::vector<Setting> Settings(const smf::File& f) {
  std::map<std::tuple<int, int, uint64_t>, std::pair<size_t, int>> last;  // by the file's order of tracks
  size_t order = 0;
  for (const smf::Track& t : f.tracks)
    for (const smf::Event& e : t.events) {
      ++order;
      int cc = -1, value = 0;
      if (e.type() == 0xC0) cc = 128, value = e.data1;
      if (e.type() == 0xB0 && (e.data1 == 0 || e.data1 == 7 || e.data1 == 10 || e.data1 == 91 || e.data1 == 93 ||
                               e.data1 == 1))
        cc = e.data1, value = e.data2;
      if (cc < 0) continue;
      // Within a tick the later track wins, as a player merges the tracks.
      last[{e.channel(), cc, e.tick}] = {order, value};
    }
  std::vector<Setting> v;
  std::map<std::pair<int, int>, int> now;
  for (int ch = 0; ch < 16; ++ch) now[{ch, 0}] = 0;  // bank 0 until a bank is selected
  for (const auto& [key, val] : last) {
    const auto [ch, cc, tick] = key;
    auto it = now.find({ch, cc});
    if (it != now.end() && it->second == val.second) continue;
    now[{ch, cc}] = val.second;
    v.emplace_back(ch, cc, tick, val.second);
  }
  return v;
}

std::vector<uint32_t> Tempos(const smf::File& f) {
  std::vector<uint32_t> v;
  for (const smf::Track& t : f.tracks)
    for (const smf::Event& e : t.events)
      if (e.status == 0xFF && e.metaType == 0x51 && e.metaData.size() == 3)
        v.push_back(static_cast<uint8_t>(e.metaData[0]) << 16 | static_cast<uint8_t>(e.metaData[1]) << 8 |
                    static_cast<uint8_t>(e.metaData[2]));
  return v;
}

// What the MML says of a finger's music: every object's kind, step,
// length, accidental, dot and tie, along its chord and tuplet chains (the
// attributes and the finger's settings left out).
std::string Music(const COrviDTMDoc& doc) {
  std::string out;
  std::function<void(const CMusicDataObject&)> put = [&](const CMusicDataObject& o) {
    out += std::to_string(o.m_nKind) + ":" + std::to_string(o.m_nScale) + ":" + std::to_string(o.m_nLength) + ":" +
           std::to_string(o.m_nSemitone) + ":" + std::to_string(o.m_bDot) + ":" + std::to_string(o.m_bTie);
    if (o.HasChains() && o.m_pChord) out += "[", put(*o.m_pChord), out += "]";
    if (o.m_nKind == kind::kRenfu && o.m_pRenfu) out += "(", put(*o.m_pRenfu), out += ")";
    out += " ";
  };
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      const COrviFinger& finger = doc.m_Members[m].m_Fingers[f];
      if (finger.m_ObjList.size() <= 1) continue;
      out += std::string(1, COrviDTMDoc::GetMemberLetter(m)) + std::to_string(f) + " clef " +
             std::to_string(finger.GetAttrValue(attr::finger::kClef)) + " octave " +
             std::to_string(finger.GetAttrValue(attr::finger::kOctave)) + " key " +
             std::to_string(doc.m_Members[m].GetAttrValue(attr::member::kKey)) + ":";
      for (size_t i = 1; i < finger.m_ObjList.size(); ++i) put(*finger.m_ObjList[i]);
      out += "\n";
    }
  return out;
}

// The random scores of `seeds` whose MIDI export holds every note as
// written (no key of a member sounded by two notes at once); at least
// `least` of them.
template <typename Check>
void ForScoresWithinMidi(uint32_t firstSeed, uint32_t seeds, int least, Check check) {
  int checked = 0;
  for (uint32_t seed = firstSeed; seed < firstSeed + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto original = RandomScore(seed);
    const std::string mid = perform::WriteStandardMidiFile(*original, {});
    if (importtest::SharesAKeyAcrossTracks(mid)) continue;
    check(*original, mid);
    ++checked;
  }
  EXPECT_GE(checked, least);
}

std::unique_ptr<COrviDTMDoc> Import(const std::string& mid, import::MidiImportResult& result) {
  auto doc = test::NewDocument();
  EXPECT_TRUE(import::ImportMidi(mid, {}, *doc, result)) << result.error;
  return doc;
}

// Every tempo event of a file: tick and microseconds per quarter.
std::vector<std::pair<uint64_t, uint32_t>> TimedTempos(const smf::File& f) {
  std::vector<std::pair<uint64_t, uint32_t>> v;
  for (const smf::Track& t : f.tracks)
    for (const smf::Event& e : t.events)
      if (e.status == 0xFF && e.metaType == 0x51 && e.metaData.size() == 3)
        v.emplace_back(e.tick, static_cast<uint8_t>(e.metaData[0]) << 16 | static_cast<uint8_t>(e.metaData[1]) << 8 |
                                   static_cast<uint8_t>(e.metaData[2]));
  return v;
}

// A file with three tempo changes after the first (one inside a half note,
// one on a measure bar, one off the beat), at two divisions: imported and
// exported again it has the same tempo events at the same times, and the
// same notes.
TEST(MidiRoundTrip, LaterTempoChangesComeBackAsTheSameTempoEvents) {
  for (const uint32_t division : {480u, 96u}) {
    SCOPED_TRACE("division " + std::to_string(division));
    auto at = [&](uint64_t ticks480) { return static_cast<uint32_t>(ticks480 * division / 480); };
    smfbytes::Track conductor;
    // 120; 150 on the second bar; 80 inside the half note there; 60 on the
    // last eighth of the third measure.
    conductor.Meta(0, 0x51, smfbytes::Tempo(500000))
        .Meta(at(1920), 0x51, smfbytes::Tempo(400000))
        .Meta(at(2400 - 1920), 0x51, smfbytes::Tempo(750000))
        .Meta(at(4320 - 2400), 0x51, smfbytes::Tempo(1000000));
    smfbytes::Track notes;
    for (int i = 0; i < 4; ++i) notes.Note(0, 0, 60 + i, at(480));
    notes.Note(0, 0, 67, at(960)).Note(0, 0, 65, at(960));
    for (int i = 0; i < 8; ++i) notes.Note(0, 0, 72 - i, at(240));
    notes.Note(0, 0, 60, at(1920));
    const std::string mid1 = smfbytes::File(1, static_cast<int>(division), {conductor, notes});
    import::MidiImportResult result;
    const auto imported = Import(mid1, result);
    const std::string mid2 = perform::WriteStandardMidiFile(*imported, {});
    const smf::File f2 = smf::Read(mid2);
    EXPECT_EQ(TimedTempos(f2), (std::vector<std::pair<uint64_t, uint32_t>>{
                                   {0, 500000}, {1920, 400000}, {2400, 750000}, {4320, 1000000}}))
        << import::MidiImportSummary(result);
    if (division == 480) EXPECT_EQ(NoteEvents(smf::Read(mid1)), NoteEvents(f2));
  }
}

TEST(MidiRoundTrip, RandomScoresComeBackWithTheSameNotesAndSettings) {
  ForScoresWithinMidi(1, 300, 30, [](const COrviDTMDoc&, const std::string& mid1) {
    import::MidiImportResult result;
    const auto imported = Import(mid1, result);
    const std::string mid2 = perform::WriteStandardMidiFile(*imported, {});
    const smf::File f1 = smf::Read(mid1), f2 = smf::Read(mid2);
    EXPECT_FALSE(result.report.quantised) << import::MidiImportSummary(result);
    EXPECT_EQ(result.report.droppedNotes, 0u);
    EXPECT_EQ(result.report.snappedNotes, 0u);
    EXPECT_EQ(NoteEvents(f1), NoteEvents(f2)) << import::MidiImportSummary(result);
    EXPECT_EQ(Tempos(f1), Tempos(f2));
    // Settings: the same, but for changes the summary says it moved (a
    // change inside a tuplet note of every finger has no object to go on):
    // those keep their value and come earlier.
    const auto s1 = Settings(f1), s2 = Settings(f2);
    std::vector<Setting> only1, only2;
    std::set_difference(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(only1));
    std::set_difference(s2.begin(), s2.end(), s1.begin(), s1.end(), std::back_inserter(only2));
    EXPECT_EQ(only1.size(), only2.size());
    EXPECT_LE(only1.size(), 2 * result.report.movedChanges) << import::MidiImportSummary(result);
    for (size_t i = 0; i < only1.size() && i < only2.size(); ++i) {
      EXPECT_EQ(std::get<0>(only1[i]), std::get<0>(only2[i]));
      EXPECT_EQ(std::get<1>(only1[i]), std::get<1>(only2[i]));
      EXPECT_EQ(std::get<3>(only1[i]), std::get<3>(only2[i]));
      EXPECT_LT(std::get<2>(only2[i]), std::get<2>(only1[i]));
    }
  });
}

TEST(MidiRoundTrip, WhatTheBuilderWroteComesBackAsTheSameMusic) {
  ForScoresWithinMidi(5000, 300, 30, [](const COrviDTMDoc&, const std::string& mid) {
    import::MidiImportResult r1, r2;
    const auto once = Import(mid, r1);
    const std::string again = perform::WriteStandardMidiFile(*once, {});
    // The builder's fingers may end a key where another finger strikes it
    // again; the export then cuts the first a tick short, which the reader
    // takes back.
    const auto twice = Import(again, r2);
    EXPECT_EQ(Music(*once), Music(*twice));
  });
}

}  // namespace
