/*
 * Sets up a generation job for test playback and wraps its finished body into the temporary file's
 * text. The mode selects the job's targets first and later the matching head line, so both calls
 * should get the same mode.
 */
#include "mml/TestPlayText.h"

#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace partiva::mml {

void PrepareTestPlayJob(GenerateJob& job, COrviDTMDoc& doc, int nMode, int32_t nMember, int32_t nFinger) {
  job.m_pDocument = &doc;
  job.m_strResult.clear();
  job.m_bTestPlay = 1;
  job.m_nTargetMember = nMode == kTestPlayAll ? kAllTargets : nMember;
  // Finger mode keeps the member from the line above as well: member 2 and finger 5 target that
  // one finger, while member mode with the same arguments targets all fingers of member 2.
  job.m_nTargetFinger = nMode == kTestPlayFinger ? nFinger : kAllTargets;
}

std::string BuildTestPlayHeadLine(const COrviDTMDoc& doc, int nMode) {
  static const std::string kAll = partiva::Sjis("*HEAD \"【テスト再生 - 全演奏】");
  static const std::string kMember = partiva::Sjis("*HEAD \"【テスト再生 - 指定メンバー】");
  static const std::string kFinger = partiva::Sjis("*HEAD \"【テスト再生 - 指定フィンガー】");
  const std::string& prefix = nMode == kTestPlayFinger ? kFinger : nMode == kTestPlayMember ? kMember : kAll;
  return prefix + doc.GetScoreTitle() + "\"\r\n";
}

std::string BuildTestPlayFileText(const COrviDTMDoc& doc, int nMode, std::string_view body) {
  std::string s = BuildTestPlayHeadLine(doc, nMode);
  s += body;
  return s;
}

}  // namespace partiva::mml
