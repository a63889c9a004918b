// Random scores through the generator and back: the imported score gives
// the same bytes in every form the editor writes (player file with each
// header block, every test-playback mode), and the same notes, chords,
// tuplets, ties and attributes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MmlTestSupport.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"
#include "mml/TestPlayText.h"
#include "perform/NoteReading.h"

using namespace partiva;

namespace {

// Says which text to write. A negative testPlay picks the player file, for which header, perLine
// and omitTempo count; otherwise member and finger count and those three are not used. The tests
// fill it by position, so the order of the fields matters.
struct Form {
  int header = mml::kHeaderFormatNone;  // player file
  int testPlay = -1;                    // or a test-playback mode
  int32_t perLine = 2;
  bool omitTempo = false;
  int member = 0, finger = 0;
};

// Writes both the original and the imported score, so that the two texts can be compared byte for
// byte. The order is fixed: prepare the job, generate, then build the file text around the job's
// m_strResult.
std::string Text(COrviDTMDoc& doc, const Form& f) {
  mml::GenerateJob job;
  if (f.testPlay < 0) {
    mml::PreparePlayerFileJob(job, doc, f.perLine, f.omitTempo);
    mml::GenerateOrviData(job);
    return mml::BuildPlayerFileText(doc, f.header, job.m_strResult);
  }
  mml::PrepareTestPlayJob(job, doc, f.testPlay, f.member, f.finger);
  mml::GenerateOrviData(job);
  return mml::BuildTestPlayFileText(doc, f.testPlay, job.m_strResult);
}

// Drops a CR only where an LF follows: "a\r\nb" becomes "a\nb", while a CR on its own or at the
// very end stays.
std::string Lf(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Whether the text of this form holds the finger. A player file and kTestPlayAll match neither
// test and so take in every finger.
bool InSelection(const Form& f, int m, int fi) {
  if (f.testPlay == mml::kTestPlayMember) return m == f.member;
  if (f.testPlay == mml::kTestPlayFinger) return m == f.member && fi == f.finger;
  return true;
}

void ExpectSameFingers(const COrviDTMDoc& original, const COrviDTMDoc& imported, const Form& form,
                       const std::string& where) {
  for (int m = 0; m < 16; ++m)
    for (int fi = 0; fi < 10; ++fi) {
      const COrviFinger& a = original.m_Members[m].GetFinger(fi);
      const COrviFinger& b = imported.m_Members[m].GetFinger(fi);
      // A count of 1 is a finger without music: the first object is there before any note.
      if (!InSelection(form, m, fi) || a.GetCount() == 1) {
        // A finger outside the text has to stay empty in the import, which shows that no music
        // landed on the wrong member or finger.
        EXPECT_EQ(b.GetCount(), 1) << where << " finger " << m << "/" << fi;
        continue;
      }
      EXPECT_EQ(a.GetAttrValue(attr::finger::kClef), b.GetAttrValue(attr::finger::kClef)) << where << " " << m << "/" << fi;
      EXPECT_EQ(a.GetAttrValue(attr::finger::kOctave), b.GetAttrValue(attr::finger::kOctave)) << where;
      EXPECT_EQ(a.GetAttrValue(attr::finger::kDynamics), b.GetAttrValue(attr::finger::kDynamics)) << where;
      // ASSERT leaves only this helper, so the fingers after this one are not compared, but the
      // caller goes on to its next form.
      ASSERT_EQ(mmltest::Describe(a), mmltest::Describe(b)) << where << " finger " << m << "/" << fi;
    }
}

TEST(MmlRoundTrip, RandomScoresComeBackInEveryForm) {
  int nForms = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    auto original = mmltest::RandomScore(seed);
    // Seeded from the score's seed, so a failing seed always gives the same forms again.
    std::mt19937 rng(seed * 7919);
    // A member and a finger with content for the narrower test plays.
    int fm = 0, ff = 0;
    // Counts through 16 members of 10 fingers: i = 37 is member 3, finger 7.
    for (int i = 0; i < 160; ++i)
      if (original->m_Members[i / 10].GetFinger(i % 10).GetCount() > 1) {
        // Noted before the coin toss below, so if no toss ends the search, the last finger with
        // music is kept.
        fm = i / 10;
        ff = i % 10;
        if (rng() % 2) break;
      }
    std::vector<Form> forms;
    // From 1 to 20 for perLine, and the tempo left out about one time in three. Values in braces
    // are evaluated left to right, so the two rng() calls keep their order.
    for (int h : {mml::kHeaderFormatA, mml::kHeaderFormatB, mml::kHeaderFormatNone})
      forms.push_back({h, -1, 1 + static_cast<int32_t>(rng() % 20), rng() % 3 == 0, 0, 0});
    for (int mode : {mml::kTestPlayAll, mml::kTestPlayMember, mml::kTestPlayFinger})
      forms.push_back({mml::kHeaderFormatNone, mode, 2, false, fm, ff});
    for (size_t k = 0; k < forms.size(); ++k) {
      const Form& form = forms[k];
      const std::string where = "seed " + std::to_string(seed) + " form " + std::to_string(k);
      const std::string text = Text(*original, form);
      auto imported = test::NewDocument();
      const import::MmlImportResult r = import::ReadMml(text, *imported);
      // Prints the whole text along with the place of the error, since the score exists only as a
      // seed.
      ASSERT_TRUE(r.ok()) << where << ": line " << r.errorLine << " column " << r.errorColumn << " "
                          << import::MmlErrorText(r.error) << "\n" << text;
      EXPECT_TRUE(r.skippedLines.empty()) << where;
      // ReadMml gets nothing but the text, so it must tell the form and the playback mode from
      // that alone; -1 stands for no mode.
      EXPECT_EQ(r.form, form.testPlay < 0 ? import::MmlForm::kPlayerFile : import::MmlForm::kTestPlay);
      EXPECT_EQ(r.testPlayMode, form.testPlay);
      const std::string again = Text(*imported, form);
      ASSERT_EQ(again, text) << where;
      // Equal bytes are not enough: two different object lists could be written as the same text.
      ExpectSameFingers(*original, *imported, form, where);
      ++nForms;

      // LF line ends read the same; so does the score once saved and read back.
      if (k == seed % forms.size()) {
        // Done for one form of each score, in turn: seed 7 takes form 7 % 6 = 1. Over 300 seeds
        // each form gets 50 turns.
        auto fromLf = test::NewDocument();
        ASSERT_TRUE(import::ReadMml(Lf(text), *fromLf).ok()) << where;
        EXPECT_EQ(Text(*fromLf, form), text) << where << " (LF)";
        COrviDTMDoc reread;
        ASSERT_TRUE(reread.LoadFromBytes(imported->SaveToBytes(), "imported.ptv")) << where;
        EXPECT_EQ(Text(reread, form), text) << where << " (saved and read)";
      }
    }
  }
  // Three header blocks and three playback modes make six forms a score; adding a form means
  // changing this number.
  EXPECT_EQ(nForms, 300 * 6);
}

// Fingers whose clef and octave are not the reader's choice come back on
// the chosen staff and sound the same, note for note.
TEST(MmlRoundTrip, OtherStavesSoundTheSame) {
  int nMoved = 0;
  for (uint32_t seed = 1000; seed < 1150; ++seed) {
    auto original = mmltest::RandomScore(seed, false);
    const Form form{mml::kHeaderFormatNone, -1, 4, false, 0, 0};
    auto imported = test::NewDocument();
    const import::MmlImportResult r = import::ReadMml(Text(*original, form), *imported);
    ASSERT_TRUE(r.ok()) << seed;
    for (const import::MmlFingerInfo& info : r.fingers) {
      const uint32_t key = original->m_Members[info.member].GetAttrValue(attr::member::kKey);
      EXPECT_EQ(imported->m_Members[info.member].GetAttrValue(attr::member::kKey), key);
      const auto a = perform::ReadFinger(original->m_Members[info.member].GetFinger(info.finger), key);
      const auto b = perform::ReadFinger(imported->m_Members[info.member].GetFinger(info.finger), key);
      // The loop below indexes both lists by the length of the first, so unequal lengths must stop
      // the test here.
      ASSERT_EQ(a.notes.size(), b.notes.size()) << seed;
      std::vector<int> sounding;
      for (size_t i = 0; i < a.notes.size(); ++i) {
        EXPECT_EQ(a.notes[i].midi, b.notes[i].midi) << "seed " << seed << " note " << i;
        EXPECT_EQ(a.notes[i].tieToNext, b.notes[i].tieToNext) << "seed " << seed << " note " << i;
      }
      // Bars aside (a leading one may be left out of the text), every
      // object starts and lasts as before.
      auto timed = [](const perform::FingerReading& fr) {
        // Start and length of each object but the bars, so rests are compared too, which the notes
        // alone would not cover.
        std::vector<std::pair<uint64_t, uint32_t>> v;
        for (const auto& o : fr.objects)
          if (o.kind != kind::kBar) v.emplace_back(o.tick, o.ticks);
        return v;
      };
      EXPECT_EQ(timed(a), timed(b)) << seed;
      // The staff is the one the sounding notes call for.
      for (const auto& n : b.notes) {
        const uint32_t clef = info.chosen.clef;
        // Takes clef and octave out of the written step, so that the staff can be chosen afresh.
        // With the bass clef and octave 5, step 3 becomes 3 - 12 + 7 = -2; without the bass clef,
        // at octave 4, the step stays as it is.
        sounding.push_back(n.step - (clef == attr::finger::kClefBass ? 12 : 0) +
                           7 * (static_cast<int>(info.chosen.octave) - 4));
      }
      if (!info.kept) {
        // Asked only for fingers not marked as kept; for those the reader's choice must be what
        // ChooseStaff gives for the same notes.
        const import::StaffChoice c = import::ChooseStaff(sounding);
        EXPECT_EQ(c.clef, info.chosen.clef) << seed;
        EXPECT_EQ(c.octave, info.chosen.octave) << seed;
      }
      // Adds 1 when the clef, the octave or both differ from those in the text.
      nMoved += info.chosen.clef != info.textClef || info.chosen.octave != info.textOctave;
    }
  }
  // Without this the test would still pass if each finger came back on its old staff.
  EXPECT_GT(nMoved, 100) << "too few fingers changed staff for this to test anything";
}

}  // namespace
