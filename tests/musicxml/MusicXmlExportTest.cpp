// The MusicXML export, read back with a real XML parser: a table of small
// scores, one or more per rule, each checked for its own rule and for what
// every export must hold (schema, equal measures, the same notes at the
// same times as the note reading the MIDI performance uses).
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>

#include "MusicXmlReader.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/MusicXmlExport.h"
#include "perform/NoteReading.h"
#include "perform/Performance.h"
#include "platform/TextEncoding.h"

using partiva::perform::ExportMusicXml;
using partiva::perform::MusicXmlSummary;
using partiva::perform::Selection;
using test::XNote;
using test::XPart;
using test::XScore;

namespace {

// Gives a reference into the document itself, so what a build function appends through it lands in
// the score to be exported.
COrviFinger& F(COrviDTMDoc& doc, int m, int f) { return doc.m_Members[m].m_Fingers[f]; }

// Each note takes the helper's default length, a quarter, so n is also the number of beats added
// to the finger.
void Quarters(COrviFinger& f, int n, uint8_t scale = 30) {
  for (int i = 0; i < n; ++i) test::Note(f, scale);
}

// Notes (not rests) of a part in order, chord notes included.
std::vector<XNote> Pitched(const XPart& p) {
  std::vector<XNote> v;
  for (const auto& m : p.measures)
    for (const auto& n : m.notes)
      if (!n.rest) v.push_back(n);
  return v;
}

// Rests are kept here, so an index into the result counts them too; the cases that check where a
// rest stands use this one.
std::vector<XNote> AllNotes(const XPart& p) {
  std::vector<XNote> v;
  for (const auto& m : p.measures) v.insert(v.end(), m.notes.begin(), m.notes.end());
  return v;
}

// An unknown id is recorded as a non-fatal failure and answered with an empty part. That part is
// static because the function returns a reference, which must outlive the call.
const XPart& PartById(const XScore& s, const std::string& id) {
  for (const XPart& p : s.parts)
    if (p.id == id) return p;
  static XPart none;
  ADD_FAILURE() << "no part " << id;
  return none;
}

// One row of the table. Both parameterized tests run it: build fills a new document, sel says what
// to export, and check looks at the score read back together with the exporter's summary.
struct Case {
  const char* name;
  std::function<void(COrviDTMDoc&)> build;
  // Member, then finger. An empty value exports all that has notes, {2, 1} is finger 1 of member
  // C, and -1 as the member stands for all members.
  Selection sel;
  std::function<void(const XScore&, const MusicXmlSummary&)> check;
};

// The result of one export: the XML text, the figures the exporter reports about it, and the same
// text parsed again. The invariants compare the last two with each other and with the document.
struct Exported {
  std::string text;
  MusicXmlSummary summary;
  XScore score;
};

// Builds and exports a case when the document is not needed afterwards; it is gone on return. A
// test that compares the export with the document has to keep its own.
Exported Export(const Case& c) {
  auto doc = test::NewDocument();
  c.build(*doc);
  Exported e;
  e.text = ExportMusicXml(*doc, c.sel, &e.summary);
  e.score = test::ReadMusicXml(e.text);
  return e;
}

// Sounding starts of the finger by the shared note reading, in ticks.
std::vector<test::XOnset> ReadingOnsets(const COrviDTMDoc& doc, int m, int f) {
  // The member's key goes in because it alters the pitches: under key 3 an F without a mark sounds
  // as F sharp, and the exported notes are compared by their sounding pitch.
  const auto r = partiva::perform::ReadFinger(doc.m_Members[m].m_Fingers[f], doc.m_Members[m].GetAttrValue(attr::member::kKey));
  std::vector<test::XOnset> v;
  for (const auto& o : r.objects) {
    // An object without length has no place in time, and the export leaves it out as well.
    if (o.ticks == 0) continue;
    for (uint32_t k = 0; k < o.noteCount; ++k) {
      const auto& n = r.notes[o.firstNote + k];
      // A note tied from the one before does not start again, and one that is not playable is
      // missing from the export, so neither counts as a start.
      if (!n.tiedFromPrevious && partiva::perform::Playable(n)) v.push_back({static_cast<int64_t>(o.tick), n.midi});
    }
  }
  // Puts the starts into a fixed order, so that the order in which a chord lists its notes does
  // not matter when the two lists are compared.
  std::sort(v.begin(), v.end());
  return v;
}

// Divisions of the note's type and dots, 0 when not a whole number.
int64_t TypeValue(const XNote& n, int64_t divisions) {
  // The number is the power of two that turns a quarter into the type: a breve is 2^3 = 8
  // quarters, an eighth 2^-1 of one.
  static const std::pair<const char*, int> kExponents[] = {{"breve", 3},  {"whole", 2},  {"half", 1},   {"quarter", 0},
                                                           {"eighth", -1}, {"16th", -2},  {"32nd", -3},  {"64th", -4},
                                                           {"128th", -5}, {"256th", -6}, {"512th", -7}, {"1024th", -8}};
  for (const auto& [name, e] : kExponents) {
    if (n.type != name) continue;
    // divisions * 2^e * (2 - 2^-dots)
    int64_t num = divisions * ((int64_t{2} << n.dots) - 1);
    // The dots have put a factor of 2^dots into num, which is taken out here. A dotted 64th at 32
    // divisions: num = 32 * 3 = 96, shift = -4 - 1 = -5, and 96 >> 5 = 3.
    int shift = e - n.dots;
    if (shift >= 0) return num << shift;
    // Tests for a remainder before shifting, as the shift would drop it silently. An eighth at 1
    // division has num 1 and shift -1, leaves a remainder and gives 0, which tells the caller not
    // to compare.
    return num % (int64_t{1} << -shift) == 0 ? num >> -shift : 0;
  }
  // An empty type or one not in the table ends here, with the same 0 as a value that does not come
  // out whole.
  return 0;
}

// A part barred anew: its bars are those of the time signature, except a
// bar that would fall inside a tuplet group (of any part), which stands at
// the start or end of such a group, nearer to it than the other end of the
// groups it would cut; no tuplet group is cut by a bar.
void CheckNewBars(const XScore& s, const XPart& p) {
  // Length of a full measure in divisions, which count parts of a quarter: 6/8 at 2 divisions
  // gives 2 * 4 * 6 / 8 = 6.
  const int64_t nominal = p.divisions * 4 * p.beats / p.beatType;
  // Everything below divides by this length or steps by it, so a zero would end in a division by
  // zero or an endless loop.
  ASSERT_GT(nominal, 0);
  struct Span {
    int64_t start, end;
  };
  std::vector<Span> tuplets;
  // Tuplets are gathered from all parts and not just from p: the parts share their bars, so a
  // tuplet in one part moves the bar in the others too.
  for (const XPart& q : s.parts) {
    // -1 means that no tuplet is open. It is set again for each part, so a group cannot reach from
    // one part into the next.
    int64_t start = -1;
    for (const auto& m : q.measures)
      for (const XNote& n : m.notes) {
        // The further notes of a chord sound together with its first note, which is the one whose
        // tuplet marks are read.
        if (n.chord) continue;
        if (n.tupletStart) start = n.onset;
        // The group ends where its last note ends, not where it starts, hence the duration. A stop
        // with no start before it adds nothing.
        if (n.tupletStop && start >= 0) {
          tuplets.push_back({start, n.onset + n.duration});
          start = -1;
        }
      }
  }
  // Both comparisons are strict: a bar exactly at the start or end of a tuplet does not cut it.
  auto inside = [&](int64_t t) {
    for (const Span& u : tuplets)
      if (u.start < t && t < u.end) return true;
    return false;
  };
  std::vector<int64_t> ends;
  int64_t at = 0;
  // Adds up the measures, so ends holds the time of each closing bar, and at is left holding the
  // length of the whole part.
  for (const auto& m : p.measures) ends.push_back(at += m.duration);
  for (int64_t e : ends) {
    EXPECT_FALSE(inside(e)) << "a tuplet is cut by the bar at " << e;
    if (e % nominal == 0) continue;
    // Off the grid: the start or end of a tuplet, with a grid point inside
    // a tuplet between it and the next free point on the other side.
    bool bEdge = false;
    for (const Span& u : tuplets) bEdge |= u.start == e || u.end == e;
    EXPECT_TRUE(bEdge) << "bar at " << e << " is neither on the time signature nor at a tuplet";
    // The grid points on either side of the bar; the division rounds down. With a tuplet from beat
    // 3 to beat 5 in 4/4 and the bar at 5, below is 4 and above is 8; 4 lies inside the tuplet, so
    // the move had a cause.
    const int64_t below = e / nominal * nominal, above = below + nominal;
    EXPECT_TRUE(inside(below) || inside(above)) << "bar at " << e << " moved for no tuplet";
  }
  // The other direction: a grid point before the end of the part may lack a bar only if a tuplet
  // covers it. Without this, a bar that was simply left out would go unnoticed.
  for (int64_t g = nominal; g < at; g += nominal)
    if (std::find(ends.begin(), ends.end(), g) == ends.end()) {
      EXPECT_TRUE(inside(g)) << "no bar at " << g;
    }
}

// What every export must hold.
void CheckInvariants(const COrviDTMDoc& doc, const Exported& e) {
  const XScore& s = e.score;
  // Text that does not parse makes the other checks pointless, so this stops here and shows the
  // beginning of the XML. The assertion leaves only this function; the caller has to look for the
  // failure itself.
  ASSERT_EQ(s.error, "") << e.text.substr(0, 4000);
  EXPECT_EQ(s.version, "4.0");
  ASSERT_EQ(static_cast<int>(s.parts.size()), e.summary.parts);
  ASSERT_FALSE(s.parts.empty());
  for (const XPart& p : s.parts) {
    SCOPED_TRACE(p.id);
    // Stops on a wrong count because the loop below uses the same index i for this part and for
    // the first one. The first part has been through the same check by then.
    ASSERT_EQ(static_cast<int>(p.measures.size()), e.summary.measures);
    EXPECT_EQ(p.divisions, static_cast<int64_t>(e.summary.divisions));
    for (size_t i = 0; i < p.measures.size(); ++i) {
      EXPECT_GT(p.measures[i].duration, 0) << "measure " << i + 1;
      // In a score written part by part, measure i has to last equally long in all of them, or the
      // parts drift apart from there on.
      EXPECT_EQ(p.measures[i].duration, s.parts[0].measures[i].duration) << "measure " << i + 1;
      // Numbers count up from 1 without gaps, a short pickup measure included.
      EXPECT_EQ(p.measures[i].number, std::to_string(i + 1));
    }
    if (e.summary.rebarred) CheckNewBars(s, p);
    // Every note has a note type (a whole-measure rest needs none), and
    // its duration is that of its type, dots and time modification.
    for (size_t i = 0; i < p.measures.size(); ++i)
      for (const XNote& n : p.measures[i].notes) {
        if (n.measureRest) continue;
        EXPECT_NE(n.type, "") << "measure " << i + 1 << " onset " << n.onset;
        const int64_t value = TypeValue(n, p.divisions);
        // Two kinds of note are passed over: those in a tuplet, whose duration is a fraction of
        // their type, and those whose type is not a whole number of divisions, for which value is
        // 0.
        if (value > 0 && n.actual == 0) {
          EXPECT_EQ(n.duration, value) << "measure " << i + 1 << " onset " << n.onset << " " << n.type;
        }
      }
    // The part's notes are the finger's notes, at the same times.
    const int m = p.id[0] == 'Z' ? 15 : p.id[0] - 'A';
    const int f = p.id[1] - '0';
    EXPECT_EQ(Onsets(p), ReadingOnsets(doc, m, f));
    // Every length is exact: the part is as long as its longest finger, or
    // that rounded up to whole measures when barred anew.
    int64_t total = 0;
    for (const auto& meas : p.measures) total += meas.duration;
    // Looked up among the exported parts only, since a finger outside the selection has no
    // influence on how long the exported score is.
    uint64_t longest = 0;
    for (const XPart& q : s.parts) {
      const int qm = q.id[0] == 'Z' ? 15 : q.id[0] - 'A';
      // The key can be 0 here because only the end time is read, not the pitches.
      longest = std::max(longest, partiva::perform::ReadFinger(doc.m_Members[qm].m_Fingers[q.id[1] - '0'], 0).endTick);
    }
    // Ticks run at 480 to the quarter. Multiplying each side by the other's unit avoids fractions:
    // nine quarters at 1 division give 9 * 480 = 4320 on both sides. An empty score is left out,
    // as it still gets a measure although its longest finger is 0.
    if (!e.summary.rebarred && longest > 0) {
      EXPECT_EQ(total * 480, static_cast<int64_t>(longest) * p.divisions);
    } else if (e.summary.rebarred) {
      // Barred anew, the longest finger must end within the last measure: not after it, and not
      // before it begins. Nine beats in 4/4 make 12, with 12 >= 9 and 8 < 9, so a surplus empty
      // measure would fail.
      EXPECT_GE(total * 480, static_cast<int64_t>(longest) * p.divisions);
      EXPECT_LT((total - p.measures.back().duration) * 480, static_cast<int64_t>(longest) * p.divisions);
    }
  }
}

const std::vector<Case>& Cases() {
  // Built on the first call and kept, so the references and the indices that the tests and their
  // names use refer to the same table throughout.
  static const std::vector<Case> cases = {
      {"bars are the measures",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 4);
         test::Bar(F(d, 0, 0));
         test::Note(F(d, 0, 0), 30, length::kHalf);
         test::Note(F(d, 0, 0), 30, length::kHalf);
         test::Bar(F(d, 0, 0));
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_FALSE(sum.rebarred);
         // All notes here are whole numbers of quarters, so one division to the quarter is enough,
         // and the halves last 2.
         EXPECT_EQ(sum.divisions, 1u);
         ASSERT_EQ(s.parts.size(), 1u);
         const XPart& p = s.parts[0];
         EXPECT_EQ(p.id, "A0");
         EXPECT_EQ(p.name, "A0");
         ASSERT_EQ(p.measures.size(), 2u);
         EXPECT_EQ(p.measures[0].notes.size(), 4u);
         EXPECT_EQ(p.measures[1].notes.size(), 2u);
         EXPECT_EQ(p.measures[1].notes[0].type, "half");
         EXPECT_EQ(p.measures[1].notes[0].duration, 2);
       }},
      {"irregular measures that agree stay as they are",
       [](COrviDTMDoc& d) {
         // Both fingers have their bars after beats 1 and 5, so the measures are taken from them
         // although neither the first nor the last one fills a 4/4 measure.
         for (int f : {0, 1}) {
           Quarters(F(d, 0, f), 1);  // a pickup
           test::Bar(F(d, 0, f));
           Quarters(F(d, 0, f), 4);
           test::Bar(F(d, 0, f));
         }
         Quarters(F(d, 0, 1), 2);  // finger 1 goes on half a measure further
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_FALSE(sum.rebarred);
         ASSERT_EQ(s.parts.size(), 2u);
         ASSERT_EQ(s.parts[0].measures.size(), 3u);
         EXPECT_EQ(s.parts[0].measures[0].duration, 1);
         EXPECT_EQ(s.parts[0].measures[1].duration, 4);
         // The last measure runs from the bar at 5 to the end of finger 1 at 7; no bar closes it
         // and it is not filled up to four beats.
         EXPECT_EQ(s.parts[0].measures[2].duration, 2);
         // Finger 0 has ended: its last measure is one measure rest.
         ASSERT_EQ(s.parts[0].measures[2].notes.size(), 1u);
         EXPECT_TRUE(s.parts[0].measures[2].notes[0].measureRest);
       }},
      {"bars that disagree: barred anew, split notes tied",
       [](COrviDTMDoc& d) {
         // The bar after three beats here and the one after four beats in finger 1 cannot both
         // stand, which is what makes the exporter drop them and use the time signature.
         Quarters(F(d, 0, 0), 3);
         test::Bar(F(d, 0, 0));
         test::Note(F(d, 0, 0), 33, length::kHalf);  // crosses beat 4 | beat 1
         test::Note(F(d, 0, 0), 34, length::kWhole, semitone::kSharp);
         Quarters(F(d, 0, 1), 4);
         test::Bar(F(d, 0, 1));
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_TRUE(sum.rebarred);
         const XPart& p = PartById(s, "A0");
         ASSERT_EQ(p.measures.size(), 3u);  // 3 + 2 + 4 beats in 4/4
         const auto& m1 = p.measures[0].notes;
         // Three quarters and the first beat of the half note, which starts on the last beat of
         // the measure and is cut by the new bar.
         ASSERT_EQ(m1.size(), 4u);
         EXPECT_EQ(m1[3].step, 'G');
         EXPECT_TRUE(m1[3].tieStart);
         EXPECT_TRUE(m1[3].tiedStart);
         const auto& m2 = p.measures[1].notes;
         EXPECT_EQ(m2[0].step, 'G');
         EXPECT_TRUE(m2[0].tieStop);
         EXPECT_TRUE(m2[0].tiedStop);
         // The half note ends here: its second piece closes the tie and must not open another one
         // towards the A.
         EXPECT_FALSE(m2[0].tieStart);
         // The whole note: three beats here, one in the next measure; the
         // sharp is written once, on its first piece.
         ASSERT_GE(m2.size(), 2u);
         EXPECT_EQ(m2[1].step, 'A');
         EXPECT_EQ(m2[1].alter, 1);
         EXPECT_EQ(m2[1].accidental, "sharp");
         EXPECT_EQ(m2[1].type, "half");
         // The whole note runs from beat 5 to 9 and the bar stands at 8. Three beats fit into one
         // dotted half, so no further tied piece is needed in this measure.
         EXPECT_EQ(m2[1].dots, 1);
         EXPECT_TRUE(m2[1].tieStart);
         const auto& m3 = p.measures[2].notes;
         EXPECT_EQ(m3[0].step, 'A');
         EXPECT_EQ(m3[0].alter, 1);
         // The pitch stays altered although the measure is new: a tied piece carries on the note
         // before it, so the sign is not repeated.
         EXPECT_EQ(m3[0].accidental, "");
         EXPECT_TRUE(m3[0].tieStop);
         EXPECT_FALSE(m3[0].tieStart);
         // Padding after the finger's end.
         EXPECT_TRUE(m3.back().rest);
         // Finger 1 ends after one measure: two measure rests follow.
         const XPart& q = PartById(s, "A1");
         EXPECT_TRUE(q.measures[1].notes[0].measureRest);
         EXPECT_TRUE(q.measures[2].notes[0].measureRest);
       }},
      {"a bar at a shorter finger's end that the others lack",
       [](COrviDTMDoc& d) {
         // A finger's bar counts even where that finger ends: finger 1 closes a measure at 4 while
         // finger 0 plays on to 8 without one, so they disagree.
         Quarters(F(d, 0, 0), 8);  // no bars at all
         Quarters(F(d, 0, 1), 4);
         test::Bar(F(d, 0, 1));  // closes a measure finger 0 does not have
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_TRUE(sum.rebarred);
         // The eight beats are cut by the 4/4 signature into two measures.
         EXPECT_EQ(s.parts[0].measures.size(), 2u);
       }},
      {"a shorter finger without its last bar still agrees",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 4);
         test::Bar(F(d, 0, 0));
         Quarters(F(d, 0, 0), 4);
         // A finger that ends at beat 2 has nothing to say about the bar at 4, so the missing bar
         // is no disagreement. The same goes for finger 0, which ends at 8 without the bar that
         // finger 2 has there.
         Quarters(F(d, 0, 1), 2);  // ends inside the first measure
         Quarters(F(d, 0, 2), 4);
         test::Bar(F(d, 0, 2));
         Quarters(F(d, 0, 2), 4);
         test::Bar(F(d, 0, 2));  // the longest ends on a bar that finger 0 lacks
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_FALSE(sum.rebarred);
         ASSERT_EQ(s.parts.size(), 3u);
         EXPECT_EQ(s.parts[1].measures.size(), 2u);
         // Finger 1 is filled up with a rest after its two notes, and then gets a measure rest, so
         // that its measures last as long as those of the others.
         EXPECT_TRUE(s.parts[1].measures[0].notes.back().rest);
         EXPECT_TRUE(s.parts[1].measures[1].notes[0].measureRest);
       }},
      {"time signature 3/4 and re-barring on it",
       [](COrviDTMDoc& d) {
         // Value 1 of the attribute is the number of beats and value 2 the length code of the
         // beat. Only the first is set here; the check shows that a new document has a quarter as
         // its beat.
         d.m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 3);
         Quarters(F(d, 0, 0), 7);
         Quarters(F(d, 0, 1), 2);
         // A bar after beat 2 in finger 1, with none in finger 0, forces the new bars.
         test::Bar(F(d, 0, 1));
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_TRUE(sum.rebarred);
         EXPECT_EQ(s.parts[0].beats, 3);
         EXPECT_EQ(s.parts[0].beatType, 4);
         // Seven beats need 3 + 3 + 1, so the third measure is filled up with rests.
         EXPECT_EQ(s.parts[0].measures.size(), 3u);
       }},
      {"time signature 6/8",
       [](COrviDTMDoc& d) {
         d.m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 6);
         d.m_AttrList.SetDword(attr::doc::kTimeSignature, 2, length::kEighth);
         // Two dotted quarters are 2 * 3 eighths and fill one 6/8 measure exactly, so the bar
         // agrees with the signature.
         test::Note(F(d, 0, 0), 30, length::kQuarter, 0, 1);
         test::Note(F(d, 0, 0), 30, length::kQuarter, 0, 1);
         test::Bar(F(d, 0, 0));
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         EXPECT_EQ(s.parts[0].beats, 6);
         EXPECT_EQ(s.parts[0].beatType, 8);
         EXPECT_EQ(s.parts[0].measures.size(), 1u);
       }},
      {"members grouped, instruments and channels",
       [](COrviDTMDoc& d) {
         // Fingers that hold no notes get no part. Member A therefore yields A0 and A3, and the
         // numbers keep their gaps instead of being closed up.
         Quarters(F(d, 0, 0), 4);
         Quarters(F(d, 0, 3), 4);
         d.m_Members[1].SetAttrValue(attr::member::kInstrument, 41);
         d.m_Members[1].SetAttrValue(attr::member::kVolume, 100);
         // The attribute holds unsigned values, so a negative position goes in by its bit pattern.
         // -32 is read back as -45 degrees, in the proportion of 64 steps to 90 degrees.
         d.m_Members[1].SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(-32));
         Quarters(F(d, 1, 2), 4);
         Quarters(F(d, 15, 9), 4);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         ASSERT_EQ(s.parts.size(), 4u);
         EXPECT_EQ(s.parts[0].id, "A0");
         EXPECT_EQ(s.parts[1].id, "A3");
         EXPECT_EQ(s.parts[2].id, "B2");
         // Member 15 is written with the letter Z and not with the sixteenth letter of the
         // alphabet.
         EXPECT_EQ(s.parts[3].id, "Z9");
         ASSERT_EQ(s.groups.size(), 1u);  // only member A has two fingers
         EXPECT_EQ(s.groups[0].symbol, "brace");
         EXPECT_EQ(s.groups[0].name, "A");
         EXPECT_EQ(s.groups[0].parts, (std::vector<std::string>{"A0", "A3"}));
         // -1 marks a part that belongs to no group.
         EXPECT_EQ(s.parts[2].group, -1);
         EXPECT_EQ(s.parts[0].instrumentName, "グランドピアノ");
         EXPECT_EQ(s.parts[0].program, 1);
         EXPECT_EQ(s.parts[0].channel, 1);
         EXPECT_DOUBLE_EQ(s.parts[0].volume, 100.0);
         EXPECT_DOUBLE_EQ(s.parts[0].pan, 0.0);
         EXPECT_EQ(s.parts[2].instrumentName, "バイオリン");
         EXPECT_EQ(s.parts[2].program, 41);
         // The channel is the member's index plus 1, so it does not depend on how many parts were
         // written before.
         EXPECT_EQ(s.parts[2].channel, 2);
         // MusicXML gives volume as a percentage, so 100 of the 127 MIDI steps is about 78.74.
         EXPECT_NEAR(s.parts[2].volume, 100.0 * 100 / 127, 0.01);
         EXPECT_NEAR(s.parts[2].pan, -45.0, 0.01);
         EXPECT_EQ(s.parts[3].channel, 16);
       }},
      {"selection: one member, one finger",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 4);
         Quarters(F(d, 2, 0), 4);
         Quarters(F(d, 2, 1), 4);
       },
       {2, 1},
       [](const XScore& s, const MusicXmlSummary&) {
         ASSERT_EQ(s.parts.size(), 1u);
         EXPECT_EQ(s.parts[0].id, "C1");
         // The channel still comes from member C, although this is the only part in the file.
         EXPECT_EQ(s.parts[0].channel, 3);
         EXPECT_TRUE(s.groups.empty());
       }},
      {"selection: a finger of every member",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 4);
         Quarters(F(d, 2, 0), 4);
         Quarters(F(d, 2, 1), 4);
       },
       {-1, 0},
       [](const XScore& s, const MusicXmlSummary&) {
         // Member B has nothing in finger 0 and is passed over, and C1 is not in the selection, so
         // two parts remain.
         ASSERT_EQ(s.parts.size(), 2u);
         EXPECT_EQ(s.parts[0].id, "A0");
         EXPECT_EQ(s.parts[1].id, "C0");
       }},
      {"an empty score still opens",
       [](COrviDTMDoc&) {},
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         // A file without a part or a measure would not be a valid score, so an empty one gets a
         // single part with one measure of rest, as long as the time signature asks for.
         ASSERT_EQ(s.parts.size(), 1u);
         ASSERT_EQ(s.parts[0].measures.size(), 1u);
         EXPECT_TRUE(s.parts[0].measures[0].notes[0].measureRest);
         EXPECT_EQ(s.parts[0].measures[0].duration, 4 * s.parts[0].divisions);
       }},
      {"header texts, title and tempo",
       [](COrviDTMDoc& d) {
         // Texts go in as Shift-JIS, the way the document stores them, and must come out as UTF-8.
         // The angle brackets, the ampersand and the quotes check that markup characters survive
         // the way through XML.
         d.SetScoreTitle(partiva::Sjis("春の<歌> & \"夜\""));
         d.SetHeaderString(attr::doc::kHeaderComposer, partiva::Sjis("作曲者"));
         d.SetHeaderString(attr::doc::kHeaderLyricist, "Lyr");
         d.SetHeaderString(attr::doc::kHeaderArranger, "Arr");
         d.SetHeaderString(attr::doc::kHeaderDataAuthor, "Me");
         d.SetHeaderString(attr::doc::kHeaderGenre, "Pop\x01\x1f");  // control characters XML cannot hold
         // A Windows line end in the comment is expected back as a single line feed.
         d.SetHeaderString(attr::doc::kHeaderComment, "line 1\r\nline 2");
         d.m_AttrList.SetDword(attr::doc::kTempo, 1, 90);
         Quarters(F(d, 0, 0), 4);
         Quarters(F(d, 0, 1), 4);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         EXPECT_EQ(s.workTitle, "春の<歌> & \"夜\"");
         EXPECT_EQ(s.creators.find("composer")->second, "作曲者");
         EXPECT_EQ(s.creators.find("lyricist")->second, "Lyr");
         EXPECT_EQ(s.creators.find("arranger")->second, "Arr");
         EXPECT_EQ(s.creators.count("artist"), 0u);  // empty texts are left out
         EXPECT_EQ(s.encoder, "Me");
         EXPECT_EQ(s.misc.at("genre"), "Pop");
         EXPECT_EQ(s.misc.at("comment"), "line 1\nline 2");
         EXPECT_EQ(s.misc.count("year"), 0u);
         EXPECT_EQ(s.parts[0].metronome, 90);
         ASSERT_FALSE(s.parts[0].sounds.empty());
         bool tempo = false;
         // Any sound element of the part may carry the tempo; the check does not fix its place.
         for (const auto& snd : s.parts[0].sounds) tempo |= snd.tempo == 90;
         EXPECT_TRUE(tempo);
         // The tempo is said once, in the first part.
         EXPECT_EQ(s.parts[1].metronome, -1);
         // The reader gives -1 for a tempo that is not there.
         for (const auto& snd : s.parts[1].sounds) EXPECT_EQ(snd.tempo, -1);
       }},
      {"tempo commands of free MML text: a metronome mark and sound tempo at the object plus its delay",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 4);
         test::Bar(F(d, 0, 0));
         Quarters(F(d, 0, 0), 4);
         Quarters(F(d, 1, 0), 4);
         // The first note of a finger has index 1 in m_ObjList. Index 3 is thus the third quarter,
         // at beat 2, and since the bar takes index 5, index 7 is the second note of the second
         // measure, at beat 5.
         F(d, 0, 0).m_ObjList[3]->m_AttrList.AddString(attr::object::kFreeMml, "%140");
         // The number after the colon is a delay given as a note length: 8 is an eighth, so the
         // tempo comes half a quarter after the note. The rest of the text has no part in the
         // tempo.
         F(d, 0, 0).m_ObjList[7]->m_AttrList.AddString(attr::object::kFreeMml, "V90 %60:8 x");
         // A tempo of 0 is passed over, and the command after it in the same text still counts.
         F(d, 1, 0).m_ObjList[2]->m_AttrList.AddString(attr::object::kFreeMml, "%0 %90");
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         ASSERT_EQ(s.parts.size(), 2u);
         // (at, offset, tempo) of every sound with a tempo, in divisions.
         auto tempos = [](const XPart& p) {
           std::vector<std::tuple<int64_t, int64_t, double>> v;
           for (const auto& snd : p.sounds)
             if (snd.tempo >= 0) v.emplace_back(snd.at, snd.offset, snd.tempo);
           return v;
         };
         const int64_t q = s.parts[0].divisions;
         // The 125 at the start is the tempo of a new document. It appears in the first part only,
         // while the tempo commands go to the part of the finger that holds them.
         EXPECT_EQ(tempos(s.parts[0]), (std::vector<std::tuple<int64_t, int64_t, double>>{
                                           {0, 0, 125}, {2 * q, 0, 140}, {5 * q, q / 2, 60}}));
         EXPECT_EQ(tempos(s.parts[1]), (std::vector<std::tuple<int64_t, int64_t, double>>{{q, 0, 90}}));
         // The text itself stays as words.
         EXPECT_EQ(s.parts[0].measures[1].words, std::vector<std::string>{"V90 %60:8 x"});
       }},
      {"key signatures as fifths, key alteration without a mark",
       [](COrviDTMDoc& d) {
         d.m_Members[0].SetAttrValue(attr::member::kKey, 3);  // A major: F C G sharp
         test::Note(F(d, 0, 0), 32);                          // F4
         test::Note(F(d, 0, 0), 32, length::kQuarter, semitone::kNatural);
         test::Note(F(d, 0, 0), 32);  // the natural carries
         test::Bar(F(d, 0, 0));
         test::Note(F(d, 0, 0), 32);  // and ends at the bar
         d.m_Members[1].SetAttrValue(attr::member::kKey, 9);  // two flats: B E
         test::Note(F(d, 1, 0), 35);                          // B4
         test::Note(F(d, 1, 0), 31);                          // E4
         test::Note(F(d, 1, 0), 34);                          // A4
         test::Bar(F(d, 1, 0));
         test::Note(F(d, 1, 0), 35);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         EXPECT_EQ(s.parts[0].fifths, 3);
         EXPECT_EQ(s.parts[1].fifths, -2);
         const auto a = Pitched(s.parts[0]);
         ASSERT_EQ(a.size(), 4u);
         EXPECT_EQ(a[0].alter, 1);
         // The key signature already says F sharp, so the note is altered in pitch but carries no
         // sign of its own.
         EXPECT_EQ(a[0].accidental, "");
         EXPECT_EQ(a[1].alter, 0);
         EXPECT_EQ(a[1].accidental, "natural");
         EXPECT_EQ(a[2].alter, 0);
         EXPECT_EQ(a[2].accidental, "");
         // The natural ended at the bar, so the signature applies again and F is sharp without a
         // mark.
         EXPECT_EQ(a[3].alter, 1);
         const auto b = Pitched(s.parts[1]);
         EXPECT_EQ(b[0].alter, -1);
         EXPECT_EQ(b[1].alter, -1);
         EXPECT_EQ(b[2].alter, 0);
       }},
      {"accidental memory within a measure, on one staff step",
       [](COrviDTMDoc& d) {
         test::Note(F(d, 0, 0), 30, length::kQuarter, semitone::kSharp);
         test::Note(F(d, 0, 0), 30);  // still sharp, no mark
         // Scale numbers count staff steps, seven to the octave, so 37 is the D an octave above
         // 30. The sharp on the lower D does not reach it.
         test::Note(F(d, 0, 0), 37);  // another step: plain
         test::Note(F(d, 0, 0), 30, length::kQuarter, semitone::kDoubleFlat);
         test::Bar(F(d, 0, 0));
         test::Note(F(d, 0, 0), 30);  // new measure: plain
         test::Note(F(d, 0, 0), 30, length::kQuarter, semitone::kDoubleSharp);
         test::Note(F(d, 0, 0), 31, length::kQuarter, semitone::kFlat);
         test::Note(F(d, 0, 0), 31);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 8u);
         // The expected alteration and sign note by note. A sign is written only where the
         // alteration differs from the one already in force on that step: the second D is still
         // sharp without a mark, and the first D after the bar is plain again without one.
         const int alters[] = {1, 1, 0, -2, 0, 2, -1, -1};
         const char* marks[] = {"sharp", "", "", "flat-flat", "", "double-sharp", "flat", ""};
         for (int i = 0; i < 8; ++i) {
           EXPECT_EQ(n[i].alter, alters[i]) << i;
           EXPECT_EQ(n[i].accidental, marks[i]) << i;
         }
         EXPECT_EQ(n[0].step, 'D');
         EXPECT_EQ(n[0].octave, 4);
         EXPECT_EQ(n[2].step, 'D');
         EXPECT_EQ(n[2].octave, 5);
       }},
      {"clefs, written octaves and the octave attribute",
       [](COrviDTMDoc& d) {
         F(d, 0, 0).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
         // The scale counts from the staff, so the clef decides the pitch: 31 is G2 here and E4 in
         // the treble clef.
         test::Note(F(d, 0, 0), 31);  // G2 in the bass clef
         test::Note(F(d, 0, 0), 29);  // E2
         // The octave attribute shifts the sound and leaves the written note alone. A value of 5
         // comes out as +1 and 2 as -2, so 4 is the neutral value, at which no transposition is
         // written.
         F(d, 0, 1).SetAttrValue(attr::finger::kOctave, 5);
         test::Note(F(d, 0, 1), 29);  // written C4, sounding C5
         F(d, 0, 2).SetAttrValue(attr::finger::kOctave, 2);
         test::Note(F(d, 0, 2), 36);  // written C5, sounding C3
         test::Note(F(d, 0, 3), 29);  // C4
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         ASSERT_EQ(s.parts.size(), 4u);
         EXPECT_EQ(s.parts[0].clefSign, 'F');
         EXPECT_EQ(s.parts[0].clefLine, 4);
         const auto bass = Pitched(s.parts[0]);
         EXPECT_EQ(bass[0].step, 'G');
         EXPECT_EQ(bass[0].octave, 2);
         EXPECT_EQ(bass[1].step, 'E');
         EXPECT_EQ(bass[1].octave, 2);
         EXPECT_EQ(s.parts[1].clefSign, 'G');
         EXPECT_EQ(s.parts[1].clefLine, 2);
         EXPECT_EQ(s.parts[1].octaveChange, 1);
         EXPECT_EQ(Pitched(s.parts[1])[0].octave, 4);
         EXPECT_EQ(s.parts[2].octaveChange, -2);
         EXPECT_EQ(Pitched(s.parts[2])[0].octave, 5);
         EXPECT_FALSE(s.parts[3].hasTranspose);
       }},
      {"chords, dots and rests",
       [](COrviDTMDoc& d) {
         // After the length come the accidental, the dots and the tie, so this is a dotted
         // quarter. With the eighth and the half rest it makes 1.5 + 0.5 + 2 = 4 beats.
         CMusicDataObject* c = test::Note(F(d, 0, 0), 35, length::kQuarter, 0, 1);
         test::AddChord(c, {33, 31});
         test::Note(F(d, 0, 0), 30, length::kEighth);
         test::Rest(F(d, 0, 0), length::kHalf);
         test::Bar(F(d, 0, 0));
         test::Rest(F(d, 0, 0), length::kEighth, 1);
         test::Note(F(d, 0, 0), 30, length::kSixteenth);
         test::Note(F(d, 0, 0), 30, length::kSixtyFourth, 0, 1);
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         // The shortest note fixes the divisions: they must be fine enough for it to last a whole
         // number, here 3.
         EXPECT_EQ(sum.divisions, 32u);  // a dotted sixty-fourth is 3/32 of a quarter
         const auto n = AllNotes(s.parts[0]);
         ASSERT_EQ(n.size(), 8u);
         EXPECT_FALSE(n[0].chord);
         // In MusicXML the notes of a chord follow one another, and the chord mark on the second
         // and later ones says that they start together with the first.
         EXPECT_TRUE(n[1].chord);
         EXPECT_TRUE(n[2].chord);
         EXPECT_EQ(n[0].step, 'B');
         EXPECT_EQ(n[1].step, 'G');
         EXPECT_EQ(n[2].step, 'E');
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(n[i].type, "quarter");
           EXPECT_EQ(n[i].dots, 1);
           // 1.5 quarters of 32 divisions each.
           EXPECT_EQ(n[i].duration, 48);
         }
         EXPECT_EQ(n[3].type, "eighth");
         EXPECT_EQ(n[3].duration, 16);
         EXPECT_TRUE(n[4].rest);
         EXPECT_EQ(n[4].type, "half");
         EXPECT_EQ(n[4].duration, 64);
         EXPECT_TRUE(n[5].rest);
         EXPECT_EQ(n[5].type, "eighth");
         EXPECT_EQ(n[5].dots, 1);
         EXPECT_EQ(n[6].type, "16th");
         EXPECT_EQ(n[7].type, "64th");
         EXPECT_EQ(n[7].dots, 1);
         EXPECT_EQ(n[7].duration, 3);
       }},
      {"ties: the same pitch tied, another pitch legato",
       [](COrviDTMDoc& d) {
         // The last argument sets the tie, which belongs to the object and so applies to both
         // notes of the chord. Whether it comes out as a tie or as a slur depends on the pitches
         // of the next object.
         CMusicDataObject* c = test::Note(F(d, 0, 0), 33, length::kQuarter, 0, 0, 1);
         test::AddChord(c, {31});
         test::Bar(F(d, 0, 0));  // a bar between does not break the tie
         CMusicDataObject* c2 = test::Note(F(d, 0, 0), 33, length::kQuarter, 0, 0, 1);
         test::AddChord(c2, {29});  // E4 has no partner here: only G4 is tied
         test::Note(F(d, 0, 0), 35, length::kQuarter, 0, 0, 1);  // B4 -> D4: legato
         test::Note(F(d, 0, 0), 30, length::kQuarter, 0, 0, 1);  // then a rest breaks it
         test::Rest(F(d, 0, 0));
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 6u);
         EXPECT_TRUE(n[0].tieStart && n[0].tiedStart);
         EXPECT_FALSE(n[1].tieStart);  // E4 found no E4 to tie to: legato
         // One chord can do both: G4 is tied to the G4 that follows, while E4, which finds no
         // equal, makes the two objects joined by a slur. The slur is looked for on the chord's
         // first note.
         EXPECT_TRUE(n[0].slurStart);
         EXPECT_TRUE(n[2].tieStop && n[2].tiedStop);
         EXPECT_TRUE(n[2].slurStop);
         EXPECT_FALSE(n[2].tieStart);
         EXPECT_FALSE(n[3].tieStop);
         EXPECT_TRUE(n[2].slurStart);  // C4 of the chord ties to nothing
         EXPECT_TRUE(n[4].slurStop);   // B4
         // The middle object of the three ends one slur and begins the next, so both marks stand
         // on the same note.
         EXPECT_TRUE(n[4].slurStart);  // B4 -> D4
         EXPECT_TRUE(n[5].slurStop);
         EXPECT_FALSE(n[5].slurStart);  // before a rest: nothing to join
         EXPECT_FALSE(n[5].tieStart);
       }},
      {"tuplets: triplet and quintuplet",
       [](COrviDTMDoc& d) {
         // The length is that of the whole group: three notes in the time of a half, each written
         // as a quarter and sounding for two thirds of one.
         test::Tuplet(F(d, 0, 0), {30, 31, 32}, length::kHalf);
         test::Tuplet(F(d, 0, 0), {30, 31, 32, 33, 34}, length::kEighth);
         test::Note(F(d, 0, 0), 30, length::kEighth);
         test::Bar(F(d, 0, 0));
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         // Two thirds and one tenth of a quarter must both be whole numbers, so the divisions need
         // 3 and 5 as factors.
         EXPECT_EQ(sum.divisions % 3, 0u);
         EXPECT_EQ(sum.divisions % 5, 0u);
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 9u);
         const int64_t q = static_cast<int64_t>(sum.divisions);
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(n[i].actual, 3);
           EXPECT_EQ(n[i].normal, 2);
           EXPECT_EQ(n[i].type, "quarter");
           // Multiplied out so that no rounding can hide an error: three notes together last
           // exactly two quarters.
           EXPECT_EQ(n[i].duration * 3, 2 * q);
         }
         EXPECT_TRUE(n[0].tupletStart);
         EXPECT_FALSE(n[1].tupletStart || n[1].tupletStop);
         EXPECT_TRUE(n[2].tupletStop);
         for (int i = 3; i < 8; ++i) {
           EXPECT_EQ(n[i].actual, 5);
           EXPECT_EQ(n[i].normal, 4);
           EXPECT_EQ(n[i].type, "32nd");
           // Five 32nds in the time of four: an eighth shared by five notes gives each a tenth of
           // a quarter.
           EXPECT_EQ(n[i].duration * 10, q);
         }
         EXPECT_TRUE(n[3].tupletStart);
         EXPECT_TRUE(n[7].tupletStop);
         // The plain eighth after the groups has no time modification, which the reader reports as
         // 0.
         EXPECT_EQ(n[8].actual, 0);
       }},
      {"a seven-note tuplet is still exact",
       [](COrviDTMDoc& d) {
         test::Tuplet(F(d, 0, 0), {30, 31, 32, 33, 34, 35, 36}, length::kSixtyFourth);
         test::Note(F(d, 0, 0), 30);
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_EQ(sum.divisions % 7, 0u);
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 8u);
         for (int i = 0; i < 7; ++i) {
           EXPECT_EQ(n[i].duration, n[0].duration);
           EXPECT_EQ(n[i].actual, 7);
           // The group lasts a 64th, which is four 256ths, so the seven notes are written as
           // 256ths, 7 in the time of 4.
           EXPECT_EQ(n[i].normal, 4);
           EXPECT_EQ(n[i].type, "256th");
         }
       }},
      {"a tuplet across a new bar line moves the bar to its end",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 3);
         // Counted from 0, the group runs from beat 3 to 5 and covers the grid point at 4, which
         // is equally far from both ends. The bar then goes to the later one.
         test::Tuplet(F(d, 0, 0), {30, 31, 32}, length::kHalf);  // beats 4-5
         Quarters(F(d, 0, 0), 1);
         Quarters(F(d, 0, 1), 1);
         // This bar agrees with nothing in the other fingers and is there to have the score barred
         // anew.
         test::Bar(F(d, 0, 1));
         test::Note(F(d, 0, 2), 30, length::kHalf);
         test::Note(F(d, 0, 2), 31, length::kWhole);  // beats 3-6, split at the moved bar
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_TRUE(sum.rebarred);
         const XPart& a0 = PartById(s, "A0");
         ASSERT_EQ(a0.measures.size(), 2u);
         EXPECT_EQ(a0.measures[0].duration, 5 * a0.divisions);  // the tuplet whole in the first
         EXPECT_EQ(a0.measures[1].duration, 3 * a0.divisions);  // the grid again from beat 9
         const auto n = Pitched(a0);
         ASSERT_EQ(n.size(), 7u);
         EXPECT_TRUE(n[3].tupletStart);
         EXPECT_TRUE(n[5].tupletStop);
         for (int i = 3; i < 6; ++i) {
           EXPECT_EQ(n[i].actual, 3);
           EXPECT_EQ(n[i].type, "quarter");
           // The group was moved past as a whole, so none of its notes is cut and tied.
           EXPECT_FALSE(n[i].tieStart || n[i].tieStop);
         }
         const auto c = Pitched(PartById(s, "A2"));
         ASSERT_EQ(c.size(), 3u);
         EXPECT_EQ(c[0].type, "half");
         EXPECT_EQ(c[1].type, "half");  // the whole note as a dotted half tied to a quarter
         EXPECT_EQ(c[1].dots, 1);
         EXPECT_TRUE(c[1].tieStart);
         // Finger 2 has no tuplet, yet its whole note is cut at 5 and not at 4: the moved bar
         // holds for all parts.
         EXPECT_EQ(c[2].type, "quarter");
         EXPECT_TRUE(c[2].tieStop);
       }},
      {"an untitled score has no work title",
       [](COrviDTMDoc& d) { Quarters(F(d, 0, 0), 1); },  // the new-score title
       {},
       [](const XScore& s, const MusicXmlSummary&) { EXPECT_EQ(s.workTitle, ""); }},
      {"notes beyond MIDI are left out, an object of no other notes is a rest",
       [](COrviDTMDoc& d) {
         test::AddChord(test::Note(F(d, 0, 0), 70), {29});   // B9 (key 131) over C4
         test::Note(F(d, 0, 0), 69);                          // A9 (key 129)
         test::Bar(F(d, 0, 0));
         test::Tuplet(F(d, 0, 0), {69, 29, 68});              // A9, C4, G9 (key 127)
         F(d, 0, 1).SetAttrValue(attr::finger::kOctave, 2);
         // Left out although its sounding key is in range: MusicXML writes octaves from 0 to 9
         // only, and this note is written in octave 10. The B9 after it is still written and kept.
         test::Note(F(d, 0, 1), 71);                          // written C10: sounds key 108
         test::Note(F(d, 0, 1), 70, length::kHalf);           // B9 written, key 107
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         // B9 in the chord, A9 alone, A9 in the tuplet and C10 in the other finger. The fields
         // below describe the first of them in the order of the score.
         EXPECT_EQ(sum.unplayable.count, 4u);
         EXPECT_EQ(sum.unplayable.track, "A0");
         EXPECT_EQ(sum.unplayable.measure, 1u);
         EXPECT_EQ(sum.unplayable.pitch, "B9");
         EXPECT_TRUE(sum.rebarred);  // (A1 has no bar)
         const auto n = AllNotes(PartById(s, "A0"));
         ASSERT_EQ(n.size(), 6u);  // and a rest to the end of the measure
         EXPECT_TRUE(n[5].rest);
         EXPECT_FALSE(n[0].rest);
         // The upper note of the chord is gone, so C4 is now the first note and must not carry the
         // chord mark, which would tie it to a note that is not there.
         EXPECT_FALSE(n[0].chord);
         EXPECT_EQ(n[0].step, 'C');
         EXPECT_TRUE(n[1].rest);
         EXPECT_EQ(n[1].type, "quarter");
         EXPECT_TRUE(n[2].rest);
         // The first note of the tuplet has become a rest, but the rest keeps the tuplet mark and
         // the time modification, so the group still fills its time.
         EXPECT_TRUE(n[2].tupletStart);
         EXPECT_EQ(n[2].actual, 3);
         EXPECT_FALSE(n[3].rest);
         EXPECT_TRUE(n[4].tupletStop);
         // Key 127 is the highest that MIDI has and is kept.
         EXPECT_EQ(n[4].octave, 9);
         const auto b = AllNotes(PartById(s, "A1"));
         ASSERT_EQ(b.size(), 3u);
         EXPECT_TRUE(b[0].rest);
         EXPECT_EQ(b[1].step, 'B');
         EXPECT_EQ(b[1].octave, 9);
       }},
      {"a tuplet just after a new bar line moves the bar to its start",
       [](COrviDTMDoc& d) {
         Quarters(F(d, 0, 0), 3);
         // The eighth puts the group at 3.5 to 5.5, counted from 0. The grid point at 4 is then
         // half a beat from its start and one and a half from its end, so the bar goes to the
         // start.
         test::Note(F(d, 0, 0), 30, length::kEighth);
         test::Tuplet(F(d, 0, 0), {30, 31, 32}, length::kHalf);  // beats 4.5-6.5
         Quarters(F(d, 0, 0), 1);
         Quarters(F(d, 0, 1), 1);
         test::Bar(F(d, 0, 1));
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         EXPECT_TRUE(sum.rebarred);
         const XPart& a0 = PartById(s, "A0");
         ASSERT_EQ(a0.measures.size(), 2u);
         // Doubled on both sides because 3.5 quarters need not be a whole number to write down.
         // The second measure runs on to the next grid point at 8, which makes 4.5.
         EXPECT_EQ(a0.measures[0].duration * 2, 7 * a0.divisions);  // up to the tuplet
         EXPECT_EQ(a0.measures[1].duration * 2, 9 * a0.divisions);  // the tuplet, a quarter, a rest
         ASSERT_GE(a0.measures[1].notes.size(), 3u);
         EXPECT_TRUE(a0.measures[1].notes[0].tupletStart);
         EXPECT_TRUE(a0.measures[1].notes[2].tupletStop);
       }},
      {"staccato grades as articulations",
       [](COrviDTMDoc& d) {
         // Value 1 of the attribute holds the grade, from 1 to 9, and the notes come in that
         // order, so note i has grade i + 1.
         for (uint32_t g = 1; g <= 9; ++g)
           test::Note(F(d, 0, 0), 30)->m_AttrList.SetDword(attr::object::kStaccato, 1, g);
         test::Note(F(d, 0, 0), 30);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 10u);
         // Nine grades share seven articulations: 1 and 2, 5 and 6, and 8 and 9 come out alike.
         const char* expected[] = {"tenuto",   "tenuto",   "strong-accent", "detached-legato", "staccato",
                                   "staccato", "spiccato", "staccatissimo", "staccatissimo"};
         for (int i = 0; i < 9; ++i) EXPECT_EQ(n[i].articulations, std::vector<std::string>{expected[i]}) << i;
         EXPECT_TRUE(n[9].articulations.empty());
       }},
      {"arpeggio on every note of the chord",
       [](COrviDTMDoc& d) {
         CMusicDataObject* c = test::Note(F(d, 0, 0), 35);
         test::AddChord(c, {33, 31});
         c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
         CMusicDataObject* c2 = test::Note(F(d, 0, 0), 35);
         test::AddChord(c2, {33});
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 5u);
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(n[i].arpeggiate) << i;
         // The second chord has no arpeggio attribute, which shows that the mark does not carry
         // over from the chord before.
         EXPECT_FALSE(n[3].arpeggiate);
         EXPECT_FALSE(n[4].arpeggiate);
       }},
      {"object-level changes as sound elements, free MML text as words",
       [](COrviDTMDoc& d) {
         test::Note(F(d, 0, 0), 30);
         CMusicDataObject* o = test::Note(F(d, 0, 0), 30);
         // For an instrument the second number is the bank, counted from 0 here and from 1 in the
         // export, so 3 is read back as 4. For the volume below, the number in the same place is a
         // delay given as a length code.
         o->m_AttrList.AddDword(attr::object::kInstrument, 41, 3, 0);
         o->m_AttrList.AddDword(attr::object::kVolume, 127, length::kEighth, 0);
         o->m_AttrList.AddDword(attr::object::kStereo, static_cast<uint32_t>(-64), 0, 0);
         // Codes above the plain lengths are dotted: 8 + 3 - 1 = 10 stands for a dotted quarter,
         // an offset of one and a half quarters.
         o->m_AttrList.AddDword(attr::object::kDynamics, 45, 8 + length::kQuarter - 1, 0);  // dotted quarter
         o->m_AttrList.AddDword(attr::object::kReverb, 40, 0, 0);
         o->m_AttrList.AddString(attr::object::kFreeMml, partiva::Sjis("t150 <強く>"));
         test::Bar(F(d, 0, 0));
         // Plain ASCII text, with markup characters and a Windows line end.
         test::Note(F(d, 0, 0), 30)->m_AttrList.AddString(attr::object::kFreeMml, "v100 & <x>\r\nq8\"");
         test::Bar(F(d, 0, 0))->m_AttrList.AddDword(attr::object::kVolume, 64, 0, 0);
       },
       {},
       [](const XScore& s, const MusicXmlSummary& sum) {
         const XPart& p = s.parts[0];
         const int64_t q = static_cast<int64_t>(sum.divisions);
         std::vector<test::XSound> at1;
         for (const auto& snd : p.sounds)
           if (snd.at == q) at1.push_back(snd);
         // Instrument, volume, position and dynamics each give a sound element; the reverb gives
         // none.
         ASSERT_EQ(at1.size(), 4u);
         EXPECT_EQ(at1[0].program, 41);
         EXPECT_EQ(at1[0].bank, 4);
         EXPECT_DOUBLE_EQ(at1[1].volume, 100.0);
         EXPECT_EQ(at1[1].offset, q / 2);
         EXPECT_DOUBLE_EQ(at1[2].pan, -90.0);
         EXPECT_EQ(at1[2].offset, 0);
         // MusicXML states dynamics as a percentage of a velocity of 90, so 45 is 50.
         EXPECT_DOUBLE_EQ(at1[3].dynamics, 50.0);
         EXPECT_EQ(at1[3].offset, q * 3 / 2);
         ASSERT_EQ(p.measures[0].words.size(), 1u);
         EXPECT_EQ(p.measures[0].words[0], "t150 <強く>");
         ASSERT_EQ(p.measures[1].words.size(), 1u);
         EXPECT_EQ(p.measures[1].words[0], "v100 & <x>\nq8\"");
         // The bar's change comes where the bar is: after the last note.
         ASSERT_FALSE(p.sounds.empty());
         EXPECT_EQ(p.sounds.back().at, 3 * q);
         EXPECT_NEAR(p.sounds.back().volume, 64 * 100.0 / 127, 0.01);
       }},
      {"notes of no length are left out",
       [](COrviDTMDoc& d) {
         test::Note(F(d, 0, 0), 30);
         // This note sits between two others, so its loss must not shift the time of the one after
         // it; the common checks compare the starts.
         test::Note(F(d, 0, 0), 31, length::kNone);
         test::Note(F(d, 0, 0), 32);
       },
       {},
       [](const XScore& s, const MusicXmlSummary&) {
         const auto n = Pitched(s.parts[0]);
         ASSERT_EQ(n.size(), 2u);
         EXPECT_EQ(n[0].step, 'D');
         EXPECT_EQ(n[1].step, 'F');
       }},
  };
  return cases;
}

// The parameter is an index into Cases(), not the case itself, so nothing has to be copied or
// printed for a test.
class MusicXmlCase : public ::testing::TestWithParam<size_t> {};

TEST_P(MusicXmlCase, ReadsBackWithItsRule) {
  const Case& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  // Does the work of Export() itself, because the document must still exist when the invariants
  // compare it with the result.
  auto doc = test::NewDocument();
  c.build(*doc);
  Exported e;
  e.text = ExportMusicXml(*doc, c.sel, &e.summary);
  e.score = test::ReadMusicXml(e.text);
  CheckInvariants(*doc, e);
  // An assertion inside CheckInvariants only returns from that function. Without this line the
  // case's own check would go on to index parts and measures that may not be there.
  if (HasFatalFailure()) return;
  c.check(e.score, e.summary);
}

TEST_P(MusicXmlCase, ValidatesAgainstTheSchema) {
  const Case& c = Cases()[GetParam()];
  const Exported e = Export(c);
  bool skipped = false;
  const std::string why = test::ValidateAgainstSchema(e.text, skipped);
  // When the validation could not be run, the string holds the reason, and the test is reported as
  // skipped instead of passed.
  if (skipped) GTEST_SKIP() << why;
  EXPECT_EQ(why, "") << c.name;
}

// The end of the range is not included, so the indices run from 0 to the last case, and a new row
// in the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Scores, MusicXmlCase, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string n = Cases()[info.param].name;
                           // Test names may hold only letters, digits and underscores, so the
                           // spaces and punctuation of the case names are replaced. The cast is
                           // needed because isalnum must not be given a negative char.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A long random score with every kind of object, bars that do and do not
// agree: the invariants hold and the file is valid.
void FillRandom(COrviDTMDoc& doc, uint32_t seed, bool bAgree) {
  std::minstd_rand rng(seed);
  for (int m : {0, 1, 9, 15}) {
    doc.m_Members[m].SetAttrValue(attr::member::kKey, rng() % 15);
    for (int f = 0; f < 3; ++f) {
      COrviFinger& fi = F(doc, m, f);
      fi.SetAttrValue(attr::finger::kClef, rng() % 2 ? attr::finger::kClefBass : 0);
      fi.SetAttrValue(attr::finger::kOctave, 3 + rng() % 3);
      for (int bar = 0; bar < 12; ++bar) {
        // Notes are taken from this amount until it is used up, so each measure comes out at
        // exactly 16, whatever is drawn.
        uint32_t left = 16;  // sixteenths in a 4/4 measure
        while (left > 0) {
          const uint8_t scale = static_cast<uint8_t>(20 + rng() % 25);
          const uint32_t kind = rng() % 10;
          // Code 3 is 16 >> 2 = 4 sixteenths and code 5 is one. If the drawn length does not fit
          // any more, the next line goes to shorter ones; code 5 fits whenever something is left,
          // so the search ends.
          uint8_t len = static_cast<uint8_t>(3 + rng() % 3);  // quarter .. sixteenth
          while ((16u >> (len - 1)) > left) ++len;
          const uint32_t sixteenths = 16u >> (len - 1);
          // Of ten values, 0 to 4 give a note, 5 and 6 a rest and 7 to 9 a triplet. Within the
          // notes, 0 adds a chord and 1 a staccato grade.
          if (kind < 5) {
            CMusicDataObject* o = test::Note(fi, scale, len, static_cast<uint8_t>(rng() % 6), 0, rng() % 4 == 0);
            if (kind == 0) test::AddChord(o, {static_cast<uint8_t>(scale - 2), static_cast<uint8_t>(scale - 4)});
            if (kind == 1) o->m_AttrList.SetDword(attr::object::kStaccato, 1, 1 + rng() % 9);
          } else if (kind < 7) {
            test::Rest(fi, len);
          } else {
            test::Tuplet(fi, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 2)}, len);
          }
          left -= sixteenths;
        }
        // When the bars must agree, each measure gets one. Otherwise about a third of them are
        // left out, independently in each finger.
        if (bAgree || rng() % 3) test::Bar(fi);
      }
    }
  }
}

TEST(MusicXmlLongScore, RandomScoresKeepEveryNoteAndValidate) {
  for (bool agree : {true, false}) {
    SCOPED_TRACE(agree ? "bars agree" : "bars disagree");
    auto doc = test::NewDocument();
    FillRandom(*doc, agree ? 7 : 11, agree);
    Exported e;
    e.text = ExportMusicXml(*doc, {}, &e.summary);
    e.score = test::ReadMusicXml(e.text);
    // The two runs differ in just this: agreeing bars are to be kept, the others replaced.
    EXPECT_EQ(e.summary.rebarred, !agree);
    // Four members with three fingers each.
    EXPECT_EQ(e.summary.parts, 12);
    CheckInvariants(*doc, e);
    bool skipped = false;
    const std::string why = test::ValidateAgainstSchema(e.text, skipped);
    if (!skipped) {
      EXPECT_EQ(why, "");
    }
  }
}

// Random scores whose fingers go their own way: every length code, dots,
// tuplets of 2-7 notes of any length, bars anywhere, time signatures of
// every beat unit, notes beyond MIDI now and then. Barred anew, notes are
// cut at odd points: every note still has a type, durations add up in
// every measure, no tuplet is cut, every playable note is there at its time.
void FillWild(COrviDTMDoc& doc, uint32_t seed) {
  std::minstd_rand rng(seed);
  // One to seven beats, and a beat code from 1, a whole note, to 6, a 32nd.
  doc.m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 1 + rng() % 7);
  doc.m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 1 + rng() % 6);
  const int nMembers = 1 + static_cast<int>(rng() % 3);
  for (int m = 0; m < nMembers; ++m) {
    // The limit is drawn again on each pass: finger 0 is certain, finger 1 follows in two cases of
    // three, finger 2 in one of three after that, and there is no finger 3.
    for (int f = 0; f < 1 + static_cast<int>(rng() % 3); ++f) {
      COrviFinger& fi = F(doc, m, f);
      const int n = 5 + static_cast<int>(rng() % 30);
      for (int i = 0; i < n; ++i) {
        const uint8_t len = static_cast<uint8_t>(1 + rng() % 7);
        const int32_t dot = rng() % 4 == 0;
        const uint8_t scale = rng() % 25 == 0 ? static_cast<uint8_t>(69 + rng() % 20)  // beyond MIDI
                                              : static_cast<uint8_t>(15 + rng() % 35);
        // Out of eight values, three give a note, one a rest, two a tuplet and two a bar, so bars
        // fall wherever chance puts them.
        switch (rng() % 8) {
          case 0:
          case 1:
          case 2: {
            CMusicDataObject* o = test::Note(fi, scale, len, static_cast<uint8_t>(rng() % 6), dot, rng() % 5 == 0);
            if (rng() % 4 == 0) test::AddChord(o, {static_cast<uint8_t>(scale - 3)});
            break;
          }
          case 3:
            test::Rest(fi, len, dot);
            break;
          case 4:
          case 5: {
            const size_t count = 2 + rng() % 6;
            // Makes a group of one note and links the others to it by hand, since their number, 2
            // to 7, is only known here. The length is that of the whole group, and the dot is set
            // on its first note.
            CMusicDataObject* t = test::Tuplet(fi, {scale}, len);
            t->m_bDot = dot;
            CMusicDataObject* last = t;
            for (size_t k = 1; k < count; ++k) {
              auto* o = new CMusicDataObject;
              o->m_nKind = kind::kRenfu;
              o->m_nScale = static_cast<uint8_t>(scale + k);
              o->m_nLength = len;
              // Hangs the new note on the end of the chain and moves on, so the notes keep their
              // order, each one step above the one before.
              last->m_pRenfu = o;
              last = o;
            }
            break;
          }
          default:
            test::Bar(fi);
            break;
        }
      }
    }
  }
}

TEST(MusicXmlLongScore, RandomScoresCutAtOddPointsKeepTypesTupletsAndTime) {
  // Totals over all seeds, checked at the end to show that the random scores really contain the
  // situations this test is about.
  int rebarred = 0, moved = 0;
  uint64_t unplayable = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    auto doc = test::NewDocument();
    FillWild(*doc, seed);
    Exported e;
    e.text = ExportMusicXml(*doc, {}, &e.summary);
    e.score = test::ReadMusicXml(e.text);
    CheckInvariants(*doc, e);
    // Stops at the first seed that fails, before the code below reads the first part, and leaves
    // the trace with that seed only.
    if (HasFailure()) break;
    rebarred += e.summary.rebarred;
    if (e.summary.rebarred) {
      const XPart& p = e.score.parts[0];
      // Counts measures that differ from the time signature. The comparison is multiplied out by
      // the beat type, so it holds even where a measure is not a whole number of divisions.
      for (const auto& m : p.measures) moved += m.duration * p.beatType != p.divisions * 4 * p.beats;
    }
    // The performance leaves out the same notes.
    EXPECT_EQ(e.summary.unplayable.count, partiva::perform::BuildPerformance(*doc, {}).unplayable.count);
    unplayable += e.summary.unplayable.count;
    // The schema is checked for every thirtieth seed, ten scores in all; the other checks run for
    // each one.
    if (seed % 30 == 0) {
      bool skipped = false;
      const std::string why = test::ValidateAgainstSchema(e.text, skipped);
      if (!skipped) {
        EXPECT_EQ(why, "");
      }
    }
  }
  // The scores do what they are for.
  EXPECT_GT(rebarred, 200);
  EXPECT_GT(moved, 20);
  EXPECT_GT(unplayable, 20u);
}

// A score large enough to be written on several threads: the parts come out
// whole and in order, and everything still holds.
TEST(MusicXmlLongScore, ALargeScoreWrittenOnSeveralThreadsKeepsItsOrder) {
  auto doc = test::NewDocument();
  for (int f = 0; f < 10; ++f) {
    // Odd fingers go to member D and even ones to member M, so the document is filled in a
    // different order from the one the parts must come out in.
    COrviFinger& fi = F(*doc, f % 2 ? 3 : 12, f);
    for (int i = 0; i < 6000; ++i) {
      // Each pass adds exactly one quarter, either as one note or as two eighths, so the bar after
      // every fourth pass falls on 4/4. The finger number shifts the tune, so parts that changed
      // places would show up in the comparison of the notes.
      test::Note(fi, static_cast<uint8_t>(24 + (i * 7 + f) % 20), i % 5 == 0 ? length::kEighth : length::kQuarter);
      if (i % 5 == 0) test::Note(fi, 30, length::kEighth);
      if (i % 4 == 3) test::Bar(fi);
    }
  }
  Exported e;
  e.text = ExportMusicXml(*doc, {}, &e.summary);
  e.score = test::ReadMusicXml(e.text);
  CheckInvariants(*doc, e);
  std::vector<std::string> ids;
  for (const XPart& p : e.score.parts) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"D1", "D3", "D5", "D7", "D9", "M0", "M2", "M4", "M6", "M8"}));
  // 6000 quarters, four to a measure.
  EXPECT_EQ(e.summary.measures, 1500);
  bool skipped = false;
  const std::string why = test::ValidateAgainstSchema(e.text, skipped);
  if (!skipped) {
    EXPECT_EQ(why, "");
  }
}

}  // namespace
