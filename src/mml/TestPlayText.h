#pragma once
// Test playback: the job for each mode, the head line of the temporary file
// and the file text (head line, then the generated body).
#include <cstdint>
#include <string>
#include <string_view>

#include "mml/GenerateJob.h"

class COrviDTMDoc;

namespace partiva::mml {

enum TestPlayMode : int {
  kTestPlayAll = 0,     // every member and finger
  kTestPlayMember = 1,  // the member shown
  kTestPlayFinger = 2,  // the finger holding the cursor
};

// Name of the temporary file, in the temporary-files folder.
constexpr std::string_view kTestPlayFileName = "PTVPlay.tmp";

// Fills a test-playback job for `nMode` (member and finger of the view).
void PrepareTestPlayJob(GenerateJob& job, COrviDTMDoc& doc, int nMode, int32_t nMember, int32_t nFinger);
// "*HEAD \"【テスト再生 - 全演奏】<title>\"\r\n" and its member and finger forms.
std::string BuildTestPlayHeadLine(const COrviDTMDoc& doc, int nMode);
std::string BuildTestPlayFileText(const COrviDTMDoc& doc, int nMode, std::string_view body);

}  // namespace partiva::mml
