#pragma once
// The texts of a player file: the optional header block in front of the MML,
// the "*HEAD" line with the score title, and the whole file in its order.
// All Shift-JIS bytes with CR LF line ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "mml/GenerateJob.h"

class COrviDTMDoc;

namespace partiva::mml {

enum HeaderFormat : int {
  kHeaderFormatA = 0,     // comment lines ";曲名 ...：..."
  kHeaderFormatB = 1,     // header commands "*Title ..." between "!" lines
  kHeaderFormatNone = 2,  // no block
};

// Measures per line the file-creation dialog accepts.
constexpr int32_t kMinMeasuresPerLine = 1;
constexpr int32_t kMaxMeasuresPerLine = 20;

// The header block of the document's texts 130-145 (those not empty).
std::string BuildHeaderBlock(const COrviDTMDoc& doc, int nFormat);
// "*HEAD\"<title>\"\r\n".
std::string BuildHeadLine(const COrviDTMDoc& doc);
// Header block, "*HEAD" line, then the generated body.
std::string BuildPlayerFileText(const COrviDTMDoc& doc, int nFormat, std::string_view body);

// Fills a job for the whole score as the file-creation command runs it.
void PreparePlayerFileJob(GenerateJob& job, COrviDTMDoc& doc, int32_t nMeasuresPerLine, bool bOmitTempo);

// The label of a format-A line (";" and the label padded to 18 bytes) and the
// key of a format-B line (padded to 15), for header id 130-145.
const std::string& GetHeaderLabelA(uint8_t nID);
const std::string& GetHeaderKeyB(uint8_t nID);

}  // namespace partiva::mml
