#pragma once
// A chord partner or further tuplet note for the benchmarks' scores: an
// object of `nKind` with a staff step and a length, to hang on m_pChord or
// m_pRenfu (whose owner frees it).
#include <cstdint>

#include "model/MusicDataObject.h"

namespace bench {

inline CMusicDataObject* NewChainObject(uint8_t nKind, uint8_t nScale, uint8_t nLength) {
  auto* o = new CMusicDataObject;
  o->m_nKind = nKind;
  o->m_nScale = nScale;
  o->m_nLength = nLength;
  return o;
}

}  // namespace bench
