#pragma once
// One MML generation: the record the caller fills and the worker thread
// reads, and the driver that turns the selected fingers into the body of a
// player file (tempo line, set-up lines, interleaved measures, banner).
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mml/GenerateState.h"
#include "mml/MeasureList.h"

class COrviDTMDoc;

namespace partiva::mml {

// Target member or finger meaning "all of them".
constexpr int32_t kAllTargets = 255;

// Address shown in the banner at the end of every generated body.
constexpr std::string_view kWebPageAddress = "https://partiva.example/";

struct GenerateJob {
  COrviDTMDoc* m_pDocument = nullptr;    // read by the worker, not owned
  std::string m_strResult;               // the body is appended here
  int32_t m_nTargetMember = kAllTargets; // 0-15 or kAllTargets
  int32_t m_nTargetFinger = kAllTargets; // 0-9 or kAllTargets
  // kStateRunning / kStateStopRequested / kStateFinished / kStateStopped.
  // The only field both threads write, always by compare-and-exchange.
  std::atomic<uint8_t> m_nState{kStateRunning};
  int32_t m_bTestPlay = 0;         // 1: two measures per line and the tempo line, whatever is set
  int32_t m_nMeasuresPerLine = 2;  // measures of one finger per output line
  int32_t m_bOmitTempo = 0;        // non-zero: no tempo line
  // The selected fingers' measure lists made beforehand (EncodeAhead),
  // indexed member x 10 + finger, or null. Generation takes them over.
  std::vector<MeasureList>* m_pEncoded = nullptr;
};

// Appends the body for the job's selection to m_strResult. Returns early,
// leaving an incomplete text, once a stop has been requested.
void GenerateOrviData(GenerateJob& job);

// The member set-up commands of a member line, e.g. " \\--- @ P41 V100 S-20".
std::string GetMemberCommands(uint32_t nKey, uint32_t nInstrument, uint32_t nVolume, uint32_t nStereo);

// The five closing comment lines.
const std::string& GetBannerText();

}  // namespace partiva::mml
