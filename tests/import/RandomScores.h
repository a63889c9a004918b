/*
 * Builds a whole document from a seed: tempo and time signature first, then up to four members,
 * each with one to four fingers that FillRandom fills with objects. Both functions draw from one
 * generator, passed by reference, so each draw shifts what follows, and adding or moving one
 * changes the scores behind existing seeds. Seeds 0 and 1 give the same score, since the engine
 * replaces a zero state by one.
 */
#pragma once
// Random scores within what MIDI can say (no staccato, no arpeggio) for the
// import round trips: a few members of one to four fingers with notes,
// chords, tuplets, rests, bars and object changes.
#include <cstdint>
#include <memory>
#include <random>

#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"

namespace importtest {

using namespace partiva;

struct RandomOptions {
  bool instrumentDelays = true;  // instrument changes with a delay (MusicXML writes them at the object)
  bool freeMml = true;           // free MML text on some objects
};

inline void FillRandom(COrviFinger& f, std::minstd_rand& rng, int nObjects, const RandomOptions& options) {
  for (int i = 0; i < nObjects; ++i) {
    const uint8_t scale = static_cast<uint8_t>(15 + rng() % 40);
    const uint8_t len = static_cast<uint8_t>(1 + rng() % 7);
    CMusicDataObject* o = nullptr;
    switch (rng() % 12) {
      case 0:
        o = test::Bar(f);
        break;
      case 1:
      case 2:
        o = test::Note(f, scale, len, static_cast<uint8_t>(rng() % 7), static_cast<int32_t>(rng() % 2));
        // The lowest scale drawn is 15, so the chord notes reach down to 10 and do not wrap below
        // zero.
        test::AddChord(o, {static_cast<uint8_t>(scale - 2), static_cast<uint8_t>(scale - 5)});
        o->m_bTie = rng() % 4 == 0;
        break;
      case 3:
        o = test::Tuplet(f, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 3)},
                         static_cast<uint8_t>(2 + rng() % 5));
        break;
      case 4:
        o = test::Rest(f, len, static_cast<int32_t>(rng() % 2));
        break;
      default:
        o = test::Note(f, scale, len, static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 7 : 0),
                       static_cast<int32_t>(rng() % 3 == 0), static_cast<int32_t>(rng() % 6 == 0));
        break;
    }
    if (rng() % 9 == 0) o->m_AttrList.AddDword(attr::object::kVolume, rng() % 128, rng() % 15, 0);
    // Runs from -64 to 64. The subtraction is unsigned and wraps, so a draw of 0 leaves the bit
    // pattern of -64.
    if (rng() % 13 == 0) o->m_AttrList.AddDword(attr::object::kStereo, rng() % 129 - 64, rng() % 15, 0);
    // With delays off the draw for the delay is skipped too, so the same seed gives another score
    // from here on, not the same one without delays.
    if (rng() % 17 == 0) o->m_AttrList.AddDword(attr::object::kInstrument, 1 + rng() % 128, options.instrumentDelays ? rng() % 10 : 0, 0);
    if (rng() % 11 == 0) o->m_AttrList.AddDword(attr::object::kDynamics, 1 + rng() % 127, rng() % 15, 0);
    if (options.freeMml && rng() % 23 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, "R30 Q20:4");
  }
}

inline std::unique_ptr<COrviDTMDoc> RandomScore(uint32_t seed, const RandomOptions& options = {}) {
  auto doc = test::NewDocument();
  std::minstd_rand rng(seed);
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 30 + rng() % 300);
  static constexpr uint32_t kMeters[][2] = {{4, 3}, {3, 3}, {6, 4}, {2, 2}, {5, 4}, {7, 5}};
  // The 6 has to match the number of rows in kMeters.
  const auto& m = kMeters[rng() % 6];
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, m[0]);
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, m[1]);
  const int nMembers = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < nMembers; ++k) {
    // The same member can be drawn twice: its settings are then overwritten and its fingers may be
    // filled further, so nMembers is an upper limit. The same holds for the fingers below.
    COrviMember& member = doc->m_Members[rng() % 16];
    member.SetAttrValue(attr::member::kKey, rng() % 15);
    member.SetAttrValue(attr::member::kInstrument, 1 + rng() % 128);
    member.SetAttrValue(attr::member::kVolume, rng() % 128);
    member.SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(static_cast<int32_t>(rng() % 129) - 64));
    const int nFingers = 1 + static_cast<int>(rng() % 4);
    for (int fi = 0; fi < nFingers; ++fi) {
      COrviFinger& f = member.GetFinger(static_cast<int>(rng() % 10));
      if (rng() % 4 == 0) f.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
      f.SetAttrValue(attr::finger::kDynamics, 1 + rng() % 127);
      FillRandom(f, rng, 10 + static_cast<int>(rng() % 50), options);
    }
  }
  return doc;
}

}  // namespace importtest
