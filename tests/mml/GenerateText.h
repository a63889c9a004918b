/*
 * Runs GenerateOrviData in one call: Generate fills a fresh GenerateJob from its arguments and
 * returns the text alone. Tests that set the job's state or read its fields afterwards, such as
 * those for stop requests, build the job themselves.
 */
#pragma once
// The body GenerateOrviData writes for a selection of a score.
#include <string>
#include <vector>

#include "mml/GenerateJob.h"

namespace test {

inline std::string Generate(COrviDTMDoc& doc, int32_t nMember = partiva::mml::kAllTargets,
                            int32_t nFinger = partiva::mml::kAllTargets, int32_t nPerLine = 2,
                            int32_t bOmitTempo = 0, int32_t bTestPlay = 0,
                            std::vector<partiva::mml::MeasureList>* pEncoded = nullptr) {
  partiva::mml::GenerateJob job;
  job.m_pDocument = &doc;
  job.m_nTargetMember = nMember;
  job.m_nTargetFinger = nFinger;
  job.m_nMeasuresPerLine = nPerLine;
  job.m_bOmitTempo = bOmitTempo;
  job.m_bTestPlay = bTestPlay;
  job.m_pEncoded = pEncoded;
  partiva::mml::GenerateOrviData(job);
  return job.m_strResult;
}

}  // namespace test
