/*
 * Assembles the text of a player file from the document's header strings, its score title and a
 * body generated elsewhere. BuildPlayerFileText puts the pieces in order, with BuildHeaderBlock
 * choosing between the two layouts or none. Labels and keys come from tables indexed by header id,
 * converted and padded once and then returned by reference. PreparePlayerFileJob belongs to the
 * step before: it sets up the job whose result later becomes the body.
 */
#include "mml/PlayerFileText.h"

#include <array>

#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace partiva::mml {
namespace {

// Both ends count: ids 130-145 give 145 - 130 + 1 = 16. The two tables below need exactly this
// many entries in id order, because a missing one would be a null pointer.
constexpr size_t kHeaderCount = attr::doc::kLastHeader - attr::doc::kFirstHeader + 1;
constexpr size_t kLabelWidthA = 18;  // bytes; a full-width character takes two
constexpr size_t kKeyWidthB = 15;

// Labels and keys of ids 130-145, in id order.
constexpr const char* kLabelsA[kHeaderCount] = {
    "曲名",     "ジャンル",         "作曲",         "作詞",         "編曲",       "アーティスト",
    "作曲年",   "データ制作",       "データ完成日", "メールアドレス", "ホームページ", "データバージョン",
    "Ｏｒｖｉバージョン", "使用音源", "曲想",       "コメント"};
constexpr const char* kKeysB[kHeaderCount] = {
    "*Title",      "*Genre",   "*Composer",     "*Lyricist",     "*Arranger",     "*Artist",
    "*Composed Year", "*Orvid By", "*Data Date", "*E-Mail",       "*HomePage",     "*Data Version",
    "*Orvi Version",  "*Midi Device", "*Impression", "*Comment"};

// ";" or "=", 66 hyphens, `cEnd`, CR LF.
std::string Rule(char cBegin, char cEnd) {
  // The length is 1 + 66 + 1 characters plus CR LF, 70 bytes in all.
  std::string s(1, cBegin);
  s.append(66, '-');
  s += cEnd;
  s += "\r\n";
  return s;
}

const std::string kRuleA = Rule(';', '+');
const std::string kRuleB = Rule('=', '=');

// `prefix`, `text`, then spaces up to `nWidth` bytes after the prefix.
std::string Padded(std::string_view prefix, std::string_view text, size_t nWidth) {
  std::string s(prefix);
  s.append(text);
  // The comparison comes first because the unsigned subtraction would wrap for a longer text,
  // which is kept whole instead. "*Composed Year" has 14 bytes and gets one space for width 15; a
  // label of nine full-width characters already fills 18 and gets none.
  if (text.size() < nWidth) s.append(nWidth - text.size(), ' ');
  return s;
}

size_t HeaderIndex(uint8_t nID) {
  // Id 130 gives 0 and 145 gives 15. An id outside the range gives 16, the spare last entry of the
  // arrays below.
  return nID >= attr::doc::kFirstHeader && nID <= attr::doc::kLastHeader ? nID - attr::doc::kFirstHeader
                                                                         : kHeaderCount;
}

const std::string& FullWidthColon() {
  static const std::string s = partiva::Sjis("：");
  return s;
}

std::string WithoutLineBreaks(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a complete CR LF pair is dropped, with nothing put in its place, so "a\r\nb" becomes
    // "ab". A lone CR or LF stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    s.push_back(text[i]);
  }
  return s;
}

}  // namespace

const std::string& GetHeaderLabelA(uint8_t nID) {
  // Built on the first call. The loop leaves the extra last entry empty, so an invalid id still
  // yields a valid reference, to an empty string.
  static const std::array<std::string, kHeaderCount + 1> labels = [] {
    std::array<std::string, kHeaderCount + 1> a;
    for (size_t i = 0; i < kHeaderCount; ++i) a[i] = Padded(";", partiva::Sjis(kLabelsA[i]), kLabelWidthA);
    return a;
  }();
  return labels[HeaderIndex(nID)];
}

const std::string& GetHeaderKeyB(uint8_t nID) {
  static const std::array<std::string, kHeaderCount + 1> keys = [] {
    std::array<std::string, kHeaderCount + 1> a;
    for (size_t i = 0; i < kHeaderCount; ++i) a[i] = Padded("", kKeysB[i], kKeyWidthB);
    return a;
  }();
  return keys[HeaderIndex(nID)];
}

std::string BuildHeaderBlock(const COrviDTMDoc& doc, int nFormat) {
  std::string s;
  if (nFormat == kHeaderFormatA) {
    s += kRuleA;
    for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
      std::string text = doc.GetHeaderString(static_cast<uint8_t>(id));
      if (text.empty()) continue;
      // A format-A item is one line that starts with ";", and a break inside the comment would
      // leave its remainder on lines without that mark. Format B writes the text between quotes
      // with its breaks kept.
      if (id == attr::doc::kHeaderComment) text = WithoutLineBreaks(text);
      s += GetHeaderLabelA(static_cast<uint8_t>(id));
      s += FullWidthColon();
      s += text;
      s += "\r\n";
    }
    s += kRuleA;
  } else if (nFormat == kHeaderFormatB) {
    s += "!\r\n";
    s += kRuleB;
    for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
      const std::string text = doc.GetHeaderString(static_cast<uint8_t>(id));
      if (text.empty()) continue;
      s += GetHeaderKeyB(static_cast<uint8_t>(id));
      s += '"';
      s += text;
      s += "\"\r\n";
    }
    s += kRuleB;
    s += "!\r\n";
  }
  // Still empty for kHeaderFormatNone and for a value that matches neither layout.
  return s;
}

std::string BuildHeadLine(const COrviDTMDoc& doc) {
  std::string s = "*HEAD\"";
  s += doc.GetScoreTitle();
  s += "\"\r\n";
  return s;
}

std::string BuildPlayerFileText(const COrviDTMDoc& doc, int nFormat, std::string_view body) {
  std::string s = BuildHeaderBlock(doc, nFormat);
  s += BuildHeadLine(doc);
  s += body;
  return s;
}

void PreparePlayerFileJob(GenerateJob& job, COrviDTMDoc& doc, int32_t nMeasuresPerLine, bool bOmitTempo) {
  job.m_pDocument = &doc;
  // Result, targets and test-play flag are all set, so nothing from an earlier use of the job
  // remains in these fields. The line length is stored unchecked; the caller keeps it within the
  // limits.
  job.m_strResult.clear();
  job.m_nTargetMember = kAllTargets;
  job.m_nTargetFinger = kAllTargets;
  job.m_bTestPlay = 0;
  job.m_nMeasuresPerLine = nMeasuresPerLine;
  job.m_bOmitTempo = bOmitTempo ? 1 : 0;
}

}  // namespace partiva::mml
