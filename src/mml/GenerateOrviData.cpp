#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "mml/FingerEncoder.h"
#include "mml/GenerateJob.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/Workers.h"

namespace partiva::mml {
namespace {

constexpr int kFingers = COrviMember::kFingerCount;
constexpr int kMembers = COrviDTMDoc::kMemberCount;
constexpr int kListCount = kMembers * kFingers;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kMeasureSeparator = "\x84\xAB";  // "┃" in Shift-JIS
// Tempo of a new score, used when a score carries no tempo attribute.
constexpr uint32_t kDefaultTempo = 125;

constexpr size_t kLabelSize = 4;  // "#A0 "
// Bytes the text grows by at a time before the lines are written.
constexpr size_t kGrowStep = size_t{256} << 10;
// Measure texts are copied in blocks of this size (see MeasureList).
constexpr size_t kCopyBlock = MeasureList::kReadSlack;

char* WriteBytes(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Copies `text` in whole blocks: writes up to kCopyBlock - 1 bytes past its
// end and reads as far past it, which a measure text allows.
char* CopyBlocks(char* p, std::string_view text) {
  for (size_t k = 0; k < text.size(); k += kCopyBlock) std::memcpy(p + k, text.data() + k, kCopyBlock);
  return p + text.size();
}

// "#A0 " .. "#Z9 ", indexed member x 10 + finger.
struct LabelTable {
  char text[kListCount][4];
};

const LabelTable& Labels() {
  static const LabelTable table = [] {
    LabelTable t{};
    for (int i = 0; i < kListCount; ++i) {
      t.text[i][0] = '#';
      t.text[i][1] = COrviDTMDoc::GetMemberLetter(i / kFingers);
      t.text[i][2] = static_cast<char>('0' + i % kFingers);
      t.text[i][3] = ' ';
    }
    return t;
  }();
  return table;
}

char* WriteLabel(char* p, const LabelTable& labels, int nList) {
  std::memcpy(p, labels.text[nList], 4);
  return p + 4;
}

void AppendLabel(std::string& out, int nMember, int nFinger) {
  out.push_back('#');
  out.push_back(COrviDTMDoc::GetMemberLetter(nMember));
  out.push_back(static_cast<char>('0' + nFinger));
  out.push_back(' ');
}

bool IsStopRequested(const GenerateJob& job) {
  return job.m_nState.load(std::memory_order_relaxed) == kStateStopRequested;
}

struct SelectedFinger {
  int member, finger;
  const COrviFinger* pFinger;
};

// Fewer objects than this are encoded on the calling thread: waking workers
// would cost more than they save.
constexpr size_t kObjectsForWorkers = 50000;

// Encodes every selected finger into its list. The fingers of a large score
// are shared among workers, the largest first, each worker taking the next
// finger left; every list is the same as when encoded alone. A stop request
// ends each finger's walk at once (its list is then incomplete).
void EncodeSelected(const std::vector<SelectedFinger>& selected, GenerateJob& job, std::vector<MeasureList>& lists) {
  size_t nObjects = 0;
  for (const SelectedFinger& s : selected) nObjects += static_cast<size_t>(s.pFinger->GetCount());
  auto listOf = [&lists](const SelectedFinger& s) -> MeasureList& {
    return lists[static_cast<size_t>(s.member * kFingers + s.finger)];
  };
  const unsigned nWorkers =
      nObjects < kObjectsForWorkers
          ? 1
          : std::min<unsigned>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u),
                               static_cast<unsigned>(selected.size()));
  if (nWorkers <= 1) {
    for (const SelectedFinger& s : selected) EncodeFinger(*s.pFinger, &job.m_nState, listOf(s));
    return;
  }
  std::vector<const SelectedFinger*> order;
  order.reserve(selected.size());
  for (const SelectedFinger& s : selected) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(), [](const SelectedFinger* a, const SelectedFinger* b) {
    return a->pFinger->GetCount() > b->pFinger->GetCount();
  });
  std::atomic<size_t> next{0};
  RunWorkers(nWorkers, [&](unsigned) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < order.size();)
      EncodeFinger(*order[i]->pFinger, &job.m_nState, listOf(*order[i]));
  });
}

}  // namespace

std::string GetMemberCommands(uint32_t nKey, uint32_t nInstrument, uint32_t nVolume, uint32_t nStereo) {
  std::string s;
  if (nKey != 0) {
    s.append(" \\");
    if (nKey >= 1 && nKey <= 7)
      s.append(nKey, '+');
    else if (nKey >= 8 && nKey <= 14)
      s.append(nKey - 7, '-');
  }
  s.append(" @");
  if (nInstrument != 1) {
    s.append(" P");
    AppendSigned(s, nInstrument);
  }
  if (nVolume != 127) {
    s.append(" V");
    AppendSigned(s, nVolume);
  }
  const int32_t nSigned = static_cast<int32_t>(nStereo);
  if (nSigned != 0) {
    s.append(nSigned > 0 ? " S+" : " S");
    AppendSigned(s, nStereo);
  }
  return s;
}

const std::string& GetBannerText() {
  static const std::string banner = [] {
    std::string rule = "; ";
    rule.append(58, '=');
    rule += "\r\n";
    std::string s = rule;
    s += ";  Generated by \"Partiva Version 2.1\"\r\n";
    s += ";  Partiva 's WebPage is\r\n";
    s += ';';
    s.append(10, ' ');
    s += kWebPageAddress;
    s += "\r\n";
    s += rule;
    return s;
  }();
  return banner;
}

void GenerateOrviData(GenerateJob& job) {
  if (job.m_bTestPlay == 1) {
    job.m_nMeasuresPerLine = 2;
    job.m_bOmitTempo = 0;
  }
  COrviDTMDoc* pDoc = job.m_pDocument;
  if (!pDoc) return;
  std::string& out = job.m_strResult;

  if (job.m_bOmitTempo == 0) {
    uint32_t nTempo = kDefaultTempo;
    pDoc->m_AttrList.GetDword(attr::doc::kTempo, 1, nTempo);
    char line[24];
    const int n = std::snprintf(line, sizeof line, "%%%d\r\n", static_cast<int32_t>(nTempo));
    out.append(line, static_cast<size_t>(n));
  }

  // First pass: encode every selected finger and write one set-up line for
  // each finger with content; a member's commands go on the line of its
  // first such finger.
  std::vector<MeasureList> lists(kListCount);
  const bool bAllMembers = job.m_nTargetMember == kAllTargets;
  const bool bAllFingers = job.m_nTargetFinger == kAllTargets;
  // One target index is walked as a range of one (in 64 bits, so that no
  // index can overflow the bound).
  const int64_t nMemberBegin = bAllMembers ? 0 : job.m_nTargetMember;
  const int64_t nMemberEnd = bAllMembers ? kMembers : nMemberBegin + 1;
  const int64_t nFingerBegin = bAllFingers ? 0 : job.m_nTargetFinger;
  const int64_t nFingerEnd = bAllFingers ? kFingers : nFingerBegin + 1;
  // The selected fingers in order. A target outside the score has nothing
  // to generate (GetMusicData reports it once) and ends the selection.
  std::vector<SelectedFinger> selected;
  bool bBadTarget = false;
  for (int64_t m = nMemberBegin; m < nMemberEnd && !bBadTarget; ++m) {
    for (int64_t f = nFingerBegin; f < nFingerEnd; ++f) {
      COrviFinger* pFinger = pDoc->GetMusicData(static_cast<int32_t>(m), static_cast<int32_t>(f));
      if (!pFinger) {
        bBadTarget = true;
        break;
      }
      selected.push_back({static_cast<int>(m), static_cast<int>(f), pFinger});
    }
  }
  if (job.m_pEncoded) {
    for (const SelectedFinger& s : selected) {
      const size_t i = static_cast<size_t>(s.member * kFingers + s.finger);
      lists[i] = std::move((*job.m_pEncoded)[i]);
    }
  } else {
    EncodeSelected(selected, job, lists);
  }

  // A member's commands go on the line of its first finger with content.
  int nCommandsWritten = -1;  // the member whose commands are written
  for (const SelectedFinger& s : selected) {
    const int m = s.member, f = s.finger;
    const COrviFinger* pFinger = s.pFinger;
    if (!lists[static_cast<size_t>(m * kFingers + f)].empty()) {
      AppendLabel(out, m, f);
      if (m != nCommandsWritten) {
        const COrviMember* pMember = pDoc->GetMember(m);
        out.append(GetMemberCommands(pMember->GetAttrValue(attr::member::kKey),
                                     pMember->GetAttrValue(attr::member::kInstrument),
                                     pMember->GetAttrValue(attr::member::kVolume),
                                     pMember->GetAttrValue(attr::member::kStereo)));
        nCommandsWritten = m;
      }
      out.append(" o");
      AppendSigned(out, pFinger->GetAttrValue(attr::finger::kOctave));
      out.append(" ?");
      AppendSigned(out, pFinger->GetAttrValue(attr::finger::kClef));
      out.append(" v");
      AppendSigned(out, pFinger->GetAttrValue(attr::finger::kDynamics));
      out.append(kCrLf);
    }
    if (bAllFingers && IsStopRequested(job)) return;
  }
  out.append(kCrLf);

  // Interleaving passes: every finger with measures left gets one line per
  // pass, in member and finger order, until all measures are written.
  // Fewer than one measure per line would never finish; one is the least.
  const size_t nPerLine = job.m_nMeasuresPerLine < 1 ? 1 : static_cast<size_t>(job.m_nMeasuresPerLine);

  // The place of every line is known once the lists are complete, so the
  // lines are written finger by finger, each straight to its place: every
  // list is then read from front to back instead of a little of each list
  // per pass. Pass t holds line t of every finger that has one, in finger
  // order, and then an empty line.
  std::vector<size_t> lineCount(kListCount);
  size_t nPasses = 0;
  for (size_t i = 0; i < lists.size(); ++i) {
    lineCount[i] = (lists[i].size() + nPerLine - 1) / nPerLine;
    nPasses = std::max(nPasses, lineCount[i]);
  }
  auto lineBytes = [nPerLine](const MeasureList& list, size_t t) {
    const size_t k0 = t * nPerLine, k1 = std::min(list.size(), k0 + nPerLine);
    return kLabelSize + list.RangeBytes(k0, k1) + (k1 - k0 - 1) * kMeasureSeparator.size() + kCrLf.size();
  };
  std::vector<size_t> lineEnd(nPasses, 0);  // first the size of each pass, then where it ends so far
  for (size_t i = 0; i < lists.size(); ++i)
    for (size_t t = 0; t < lineCount[i]; ++t) lineEnd[t] += lineBytes(lists[i], t);
  std::vector<size_t> passEnd(nPasses);  // where each pass's lines end (its empty line follows)
  size_t nTotal = 0;
  for (size_t t = 0; t < nPasses; ++t) {
    const size_t nPassBytes = lineEnd[t];
    lineEnd[t] = nTotal;
    passEnd[t] = nTotal + nPassBytes;
    nTotal = passEnd[t] + kCrLf.size();
  }
  const std::string& banner = GetBannerText();

  // Measure texts are copied in whole blocks and may run up to kCopyBlock - 1
  // bytes past their line, into the lines after it in the same pass, which
  // are written later. A line that ends too close to the end of its pass for
  // that (the next pass's first lines may already stand there) is copied
  // exactly.
  const size_t nBase = out.size();
  const size_t nFull = nBase + nTotal + banner.size() + kCopyBlock;
  // The first touch of that much fresh memory can take milliseconds: the
  // text is grown in steps, and a stop request is answered between them.
  out.reserve(nFull);
  while (out.size() < nFull) {
    out.resize(std::min(nFull, out.size() + kGrowStep));
    if (IsStopRequested(job)) {
      out.resize(nBase);
      return;
    }
  }
  char* const base = out.data() + nBase;
  const LabelTable& labels = Labels();
  for (size_t i = 0; i < lists.size(); ++i) {
    const MeasureList& list = lists[i];
    for (size_t t = 0; t < lineCount[i]; ++t) {
      const bool bExact = lineEnd[t] + lineBytes(list, t) + kCopyBlock > passEnd[t];
      char* p = WriteLabel(base + lineEnd[t], labels, static_cast<int>(i));
      const size_t k0 = t * nPerLine, k1 = std::min(list.size(), k0 + nPerLine);
      for (size_t k = k0; k < k1; ++k) {
        if (k > k0) p = WriteBytes(p, kMeasureSeparator);
        p = bExact ? WriteBytes(p, list[k]) : CopyBlocks(p, list[k]);
      }
      p = WriteBytes(p, kCrLf);
      lineEnd[t] = static_cast<size_t>(p - base);
      if (IsStopRequested(job)) {
        // What the first pass holds so far is complete text; keep that.
        out.resize(nBase + lineEnd[0]);
        return;
      }
    }
  }
  for (size_t t = 0; t < nPasses; ++t) WriteBytes(base + lineEnd[t], kCrLf);
  WriteBytes(base + nTotal, banner);
  out.resize(nBase + nTotal + banner.size());
}

}  // namespace partiva::mml
