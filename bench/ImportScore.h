/*
 * Gives each finger its own seeded generator, so repeated runs measure the same music. ImportScore
 * creates the document on its first call, passes the fingers to FillImportFinger and then hands
 * out the same const reference. The position picks the kind of object, the generator its step and
 * length, and attributes follow on other periods, so they land on different kinds.
 */
#pragma once
// The large score the import benchmarks read back (16 members x 10 fingers
// x 5,000 objects: notes, chords, triplets, rests, bars, volume and dynamics
// changes), built once per program.
#include <cstdint>
#include <memory>
#include <random>

#include "ChainObject.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"

namespace bench {

constexpr int kImportObjectsPerFinger = 5000;

inline void FillImportFinger(COrviFinger& f, uint32_t seed) {
  std::minstd_rand rng(seed);
  f.ReserveObjects(kImportObjectsPerFinger + 1);
  for (int i = 0; i < kImportObjectsPerFinger; ++i) {
    // Steps run from 20 to 49, so the lowest chord note, four steps down, is still 16 and cannot
    // wrap below zero.
    const uint8_t scale = static_cast<uint8_t>(20 + rng() % 30);
    const uint8_t len = static_cast<uint8_t>(3 + rng() % 3);
    CMusicDataObject* o = nullptr;
    switch (i % 10) {
      case 4:
        o = f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        break;
      case 2:
        o = f.InsertNote(-1, scale, len, 0);
        o->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 2), len);
        o->m_pChord->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 4), len);
        break;
      case 6:
        o = f.InsertObject(-1, kind::kRenfu, scale, len, 0, nullptr, nullptr);
        o->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 1), len);
        o->m_pRenfu->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 2), len);
        break;
      case 9:
        o = f.InsertRest(-1, len, i % 3 == 0);
        break;
      default:
        o = f.InsertNote(-1, scale, len, i % 7 == 0);
        o->m_nSemitone = static_cast<uint8_t>(i % 5 == 0 ? rng() % 6 : 0);
        o->m_bTie = i % 19 == 0;
        break;
    }
    // Each branch above has set o, bars included: position 44 is a bar and gets the values 104 and
    // 14.
    if (i % 11 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 90 + i % 30, static_cast<uint32_t>(i % 15), 0);
    if (i % 41 == 0) o->m_AttrList.AddDword(attr::object::kDynamics, 60 + i % 60, 4, 0);
  }
}

inline const COrviDTMDoc& ImportScore() {
  static std::unique_ptr<COrviDTMDoc> doc = [] {
    auto d = std::make_unique<COrviDTMDoc>();
    d->OnNewDocument();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
      d->m_Members[m].SetAttrValue(attr::member::kKey, static_cast<uint32_t>(m % 15));
      // With ten fingers the seeds run from 1 to 160; without the + 1, seed 0 would act like seed
      // 1 in minstd_rand.
      for (int f = 0; f < COrviMember::kFingerCount; ++f) FillImportFinger(d->m_Members[m].GetFinger(f), m * 10 + f + 1);
    }
    return d;
  }();
  return *doc;
}

}  // namespace bench
