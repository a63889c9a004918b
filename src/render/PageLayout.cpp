/*
 * Lays the music of a document out on paper and draws it, in two phases. The constructor picks the
 * staves and finds where their measures start. Paginate then works out the width of each measure
 * in staff spaces, packs measures into systems and places systems and staves on pages. The drawing
 * methods need Paginate to have run, as they read its plans, systems and pages. They work out
 * columns, beams and header width again with the same rules, so a rule changed in one phase must
 * hold in the other, or symbols leave the room planned for them.
 */
#include "render/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"
#include "model/InstrumentNames.h"
#include "render/PrintGlyphs.h"

namespace partiva::print {

// A moment of a measure at which something starts on some staff, with the
// room its symbols take to the left and right of the moment's x.
struct PageLayout::Column {
  // Counted in whole notes from the start of the measure, like `end`. MeasureColumns sorts and
  // merges by it, and DrawSystem searches for it to find a moment's x.
  double time = 0;
  double left = 0, right = 0;  // staff spaces
  double end = 0;              // latest end of what starts here
  // This is before stretching: DrawSystem multiplies these distances by the factor from
  // SystemEdges, while the symbols keep their size.
  double x = 0;                // staff spaces from the measure's start
};

namespace {

namespace g = glyphs;

// Times are sums of floating point fractions, so two staves can reach the same moment with
// slightly different values. Comparisons allow this much, which is far below the shortest note,
// 1/64.
constexpr double kEps = 1e-9;
constexpr Color kNavy{0, 0, 128};
constexpr Color kDarkRed{128, 0, 0};
constexpr Color kGrey{96, 96, 96};

// Line widths in staff spaces.
constexpr double kStaffLine = 0.09;
constexpr double kLedgerLine = 0.16;
constexpr double kStemWidth = 0.12;
constexpr double kThinBar = 0.14;
constexpr double kThickBar = 0.5;
constexpr double kBeamThickness = 0.5;
// From one beam's edge to the next is 0.5 + 0.25 = 0.75. DrawTuplet writes that sum out when it
// lengthens stems, so a change here must be carried there.
constexpr double kBeamGap = 0.25;
// Seven steps of half a space, so a plain stem spans an octave.
constexpr double kStemLength = 3.5;

// MeasureColumns starts at this distance, and Paginate and DrawSystem take it off again for the
// pieces of a cut measure. The three must agree, or those pieces shift.
constexpr double kMeasureLead = 1.2;  // room after a bar line
constexpr double kLabelSize = 1.25;   // label text size, staff spaces
// One row of labels takes this height, both in Above, which reserves the room, and where
// DrawSystem writes the labels.
constexpr double kLabelLine = 1.5;
constexpr double kFirstIndent = 12.0;  // the first system leaves room for the names
// Later than any moment, so a slice that ends here takes in the rest of its measure by the same
// test that serves cut slices.
constexpr double kEndOfMeasure = 1e300;

// Duration in whole notes of a length code, dotted or not.
double Duration(int length, bool dot) {
  // Code 1 is a whole note and each further code halves it: code 3 gives 1/4, dotted 0.375, and
  // code 7 gives 1/64. Any other code lasts no time, so what follows it falls on the same moment.
  if (length < 1 || length > 7) return 0;
  const double d = 1.0 / (1 << (length - 1));
  return dot ? d * 1.5 : d;
}

// Room given to a moment followed by `dt` whole notes of music: a quarter
// gets 3.1 staff spaces, every halving of the time about 0.66 of it.
double IdealGap(double dt) {
  // The gap grows more slowly than the time: a quarter gets 3.1, an eighth about 2.05 and a whole
  // note about 7.1 instead of 12.4. With no time to pass, only the symbols' own room counts.
  if (dt <= kEps) return 0;
  return 3.1 * std::pow(dt / 0.25, 0.6);
}

// Note head and its width for a length code.
g::Head HeadFor(int length) {
  if (length <= 1) return g::Head::kWhole;
  if (length == 2) return g::Head::kHalf;
  return g::Head::kBlack;
}

// Steps of the key signature's sharps and flats in the treble clef.
constexpr int kSharpSteps[7] = {39, 36, 40, 37, 34, 38, 35};
// Steps count lines and spaces upward: 31 is the bottom line, 35 the middle and 39 the top.
// DrawSystem moves both tables two steps down for the bass clef.
constexpr int kFlatSteps[7] = {35, 38, 34, 37, 33, 36, 32};

int KeySharps(uint32_t key) {
  // Codes 1 to 7 are sharps and 8 to 14 flats, given as negative numbers: 3 gives 3 and 10 gives
  // -3. Any other code gives an empty key signature.
  if (key >= 1 && key <= 7) return static_cast<int>(key);
  if (key >= 8 && key <= 14) return -static_cast<int>(key - 7);
  return 0;
}

// Tuplet notes: n notes in the time of the largest power of two up to n,
// each shown with the length code of the group made shorter by that many
// halvings.
int PowerOfTwoBelow(int n) {
  // For 3 the result is 2, for 4 it is 4 and for 7 it is 4. An n below 2 gives 1, which means no
  // halving.
  int m = 1;
  while (m * 2 <= n) m *= 2;
  return m;
}
int TupletNoteCode(const CMusicDataObject& group, int n) {
  // A triplet on a quarter (code 3, n = 3) has the power 2, one halving, so its notes show as code
  // 4, eighths. Six notes on the same quarter have the power 4 and show as code 5.
  int code = group.m_nLength;
  for (int m = PowerOfTwoBelow(n); m > 1; m /= 2) ++code;
  // Many notes in a short group would run past code 7, the last one that the durations, flags and
  // beams here go by.
  return std::clamp(code, 1, 7);
}
// The link to follow is a parameter. The first object counts too, so the result is at least 1 for
// a non-null start, and the callers can divide by it.
int ChainCount(const CMusicDataObject* o, CMusicDataObject* CMusicDataObject::*next) {
  int n = 0;
  for (; o; o = o->*next) ++n;
  return n;
}

// Label texts as the score picture writes them.
const char* const kStaccatoMarks[9] = {"/...", "/..", "/.", "/", "//.", "//", "///.", "///", "////"};

// The format must take exactly one long. Text beyond 95 bytes is cut off.
std::string Fmt(const char* fmt, long v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The label of an attribute, its colour, and whether it is shown at all.
bool LabelOf(const CMusicAttribute& a, std::string& text, Color& color) {
  // The value is held unsigned; the cast brings negative settings back, so 0xFFFFFFFF is written
  // as -1. Both LabelCount and the drawing of labels go through this function, so the rows
  // reserved are the rows drawn.
  const long v = static_cast<int32_t>(a.m_dwValue1);
  color = kNavy;
  switch (a.m_nID) {
    case 1: text = "音色 [ " + GetInstrumentNameUtf8(a.m_dwValue1) + " ]"; return true;
    case 2: text = Fmt("音量 [ %ld ]", v); return true;
    case 3: text = Fmt(v > 0 ? "ステレオ [ +%ld ]" : "ステレオ [ %ld ]", v); return true;
    case 4: text = Fmt("残響 [ %ld ]", v); return true;
    case 5: text = Fmt("揺らぎ [ %ld ]", v); return true;
    case 6: text = Fmt("コーラス [ %ld ]", v); return true;
    case 20: text = Fmt("強弱 [ %ld ]", v); color = kDarkRed; return true;
    case 30:  // drawn as a staccato mark on the note; the grade as a label
      // Grades count from 1 and the table from 0, so grade 1 takes the first entry. A grade
      // outside 1 to 9 leaves the text empty, and the attribute then shows no label.
      text = a.m_dwValue1 >= 1 && a.m_dwValue1 <= 9 ? kStaccatoMarks[a.m_dwValue1 - 1] : "";
      color = kDarkRed;
      return !text.empty();
    case 128: text = SjisToUtf8(a.GetText()); color = kDarkRed; return !text.empty();
    default: return false;
  }
}

// About how wide a text of `size` is: a full em for every character
// beyond ASCII (kana and kanji), a little over half an em for the others.
double TextWidthEstimate(const std::string& utf8, double size) {
  double em = 0;
  // The continuation bytes of UTF-8, 0x80 to 0xBF, match neither test and add nothing, so a
  // character counts once. Three ASCII letters and two kanji come to 3 * 0.55 + 2 = 3.65 em.
  for (unsigned char c : utf8) {
    if (c < 0x80) em += 0.55;
    else if (c >= 0xC0) em += 1.0;  // the first byte of a character beyond ASCII
  }
  return em * size;
}

// Each label takes a row of its own, so this is also the number of rows the object needs above its
// staff.
int LabelCount(const CMusicDataObject& o) {
  int n = 0;
  for (const CMusicAttribute* a : o.m_AttrList) {
    std::string t;
    Color c;
    if (LabelOf(*a, t, c)) ++n;
  }
  return n;
}

// A chord's notes by step, lowest first, with their head column: 0 at the
// stem's usual side, others moved off by whole head widths so that no two
// heads in one column are a step or less apart.
struct ChordHead {
  // Points into the document's chord chain and does not own the note.
  const CMusicDataObject* note;
  int step;
  int column;
  // Counts leftward from the heads, 0 being the nearest; -1 means that the note shows no
  // accidental.
  int accColumn = -1;
};

std::vector<ChordHead> ChordHeads(const CMusicDataObject& first, bool stemUp) {
  std::vector<ChordHead> heads;
  // The chain starts at `first` itself, so a single note gives one head and the result is never
  // empty.
  for (const CMusicDataObject* n = &first; n; n = n->m_pChord) heads.push_back({n, n->m_nScale, 0});
  std::stable_sort(heads.begin(), heads.end(), [](const ChordHead& a, const ChordHead& b) { return a.step < b.step; });
  // Stems up: from the bottom, seconds go right; stems down: from the top,
  // seconds go left.
  std::vector<int> lastStepInColumn;
  // Steps 36, 37, 38 with stems up: 36 takes column 0, 37 is one step off and opens column 1, and
  // 38 is two steps from 36 and returns to column 0. For stems down the column is negated, which
  // moves heads left instead.
  auto place = [&](ChordHead& h) {
    int c = 0;
    while (c < static_cast<int>(lastStepInColumn.size()) && std::abs(h.step - lastStepInColumn[c]) <= 1) ++c;
    if (c == static_cast<int>(lastStepInColumn.size())) lastStepInColumn.push_back(h.step);
    lastStepInColumn[c] = h.step;
    h.column = stemUp ? c : -c;
  };
  if (stemUp)
    for (auto& h : heads) place(h);
  else
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) place(*it);
  // Accidentals, from the top: each in the column nearest the heads whose
  // last accidental is far enough above.
  std::vector<int> lastAcc;
  // With accidentals on steps 40, 36 and 33, the first takes column 0, 36 is only 4 steps below it
  // and opens column 1, and 33 is 7 below 40 and goes back to column 0. Six steps is the least
  // distance within a column.
  for (auto it = heads.rbegin(); it != heads.rend(); ++it) {
    if (it->note->m_nSemitone < 1 || it->note->m_nSemitone > 5) continue;
    int c = 0;
    while (c < static_cast<int>(lastAcc.size()) && lastAcc[c] - it->step < 6) ++c;
    if (c == static_cast<int>(lastAcc.size())) lastAcc.push_back(it->step);
    lastAcc[c] = it->step;
    it->accColumn = c;
  }
  return heads;
}

// Room of a chord around its moment, in staff spaces: left of the main
// head column's left edge, and right of it.
void ChordRoomFor(const CMusicDataObject& first, bool stemUp, bool flag, double& left, double& right) {
  // Length, dot and tie are read from the first note and stand for the whole chord, as they do
  // when it is drawn.
  const double hw = g::HeadWidth(HeadFor(first.m_nLength));
  const std::vector<ChordHead> heads = ChordHeads(first, stemUp);
  int minCol = 0, maxCol = 0, accCols = 0;
  for (const ChordHead& h : heads) {
    minCol = std::min(minCol, h.column);
    maxCol = std::max(maxCol, h.column);
    accCols = std::max(accCols, h.accColumn + 1);
  }
  // This must cover what DrawChord puts there: 1.7 spaces for each column of accidentals, and one
  // more for an arpeggio. Two columns of accidentals with no head moved left need 2 * 1.7 + 0.1 =
  // 3.5.
  left = -minCol * hw + accCols * 1.7 + (accCols ? 0.1 : 0);
  if (first.m_pChord && first.m_AttrList.Find(attr::object::kArpeggio)) left += 1.0;
  right = (maxCol + 1) * hw;
  if (first.m_bDot == 1) right += 0.9;
  if (flag && stemUp && first.m_nLength >= 4) right += 1.0;  // the flag
  if (first.m_bTie == 1) right += 0.8;
}

// A beamed note has no flag, and its stem may go either way (the group's
// way): room for both.
void ChordRoom(const CMusicDataObject& first, double& left, double& right, bool beamed = false) {
  // Notes below the middle line, step 35, have stems up, the others down. The direction matters
  // for the room because it decides to which side the heads of a second move.
  ChordRoomFor(first, first.m_nScale < 35, !beamed, left, right);
  if (beamed) {
    double l, r;
    ChordRoomFor(first, first.m_nScale >= 35, false, l, r);
    left = std::max(left, l);
    right = std::max(right, r);
  }
}

// Codes 4 to 7 are the lengths with flags, an eighth to a 1/64. Tuplet groups are left out because
// DrawTuplet beams them itself.
bool Beamable(const CMusicDataObject& o) { return o.m_nKind == kind::kNote && o.m_nLength >= 4 && o.m_nLength <= 7; }

using ObjectList = std::vector<std::unique_ptr<CMusicDataObject>>;

// The beamed groups among objects [from, to): flagged notes one after
// another within one beat of `beat` whole notes, two or more together; each
// group as its list indexes in order.
std::vector<std::vector<size_t>> BeamGroupsOf(const ObjectList& list, size_t from, size_t to, double beat) {
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> run;
  long runBeat = -1;
  auto close = [&]() {
    if (run.size() >= 2) groups.push_back(run);
    run.clear();
  };
  double t = 0;
  for (size_t i = from; i < to && i < list.size(); ++i) {
    const CMusicDataObject& o = *list[i];
    // Objects without a length, such as bars, are passed over and do not end a run.
    if (o.m_nKind != kind::kNote && o.m_nKind != kind::kRest && o.m_nKind != kind::kRenfu) continue;
    // Without kEps a sum just short of a beat would fall into the beat before. With a beat of
    // 0.25, four eighths at 0, 0.125, 0.25 and 0.375 get the beats 0, 0, 1, 1 and form two groups.
    const long b = static_cast<long>(std::floor((t + kEps) / beat));
    // A rest, a tuplet, a longer note or a new beat ends the run. A run of one note is dropped by
    // `close`, and that note keeps its flags.
    if (!Beamable(o) || b != runBeat) close();
    if (Beamable(o)) {
      run.push_back(i);
      runBeat = b;
    }
    // Time must advance as in WalkMeasure, where the dot of a tuplet group does not count either.
    // Otherwise these beats would drift from the times of the columns.
    t += o.m_nKind == kind::kRenfu ? Duration(o.m_nLength, false) : Duration(o.m_nLength, o.m_bDot != 0);
  }
  close();
  return groups;
}

// A group's stems go up when its notes reach farther below the middle line
// than above it.
bool GroupStemsUp(const ObjectList& list, const std::vector<size_t>& group) {
  // Chord notes count too. Steps 33 and 36 reach 2 below and 1 above, so the stems go up; at equal
  // reach, as with 33 and 37, they go down.
  int maxAbove = -1000, maxBelow = -1000;
  for (size_t i : group)
    for (const CMusicDataObject* c = list[i].get(); c; c = c->m_pChord) {
      maxAbove = std::max(maxAbove, c->m_nScale - 35);
      maxBelow = std::max(maxBelow, 35 - c->m_nScale);
    }
  return maxBelow > maxAbove;
}

// The beamed notes of objects [from, to), in index order, with the way
// their group's stems go.
std::vector<std::pair<size_t, bool>> BeamedNotes(const ObjectList& list, size_t from, size_t to, double beat) {
  std::vector<std::pair<size_t, bool>> beamed;
  for (const auto& group : BeamGroupsOf(list, from, to, beat)) {
    const bool up = GroupStemsUp(list, group);
    for (size_t i : group) beamed.push_back({i, up});
  }
  // FindBeamed does a binary search and needs this order.
  std::sort(beamed.begin(), beamed.end());
  return beamed;
}

// Whether note `index` is beamed, and which way its stem goes then.
bool FindBeamed(const std::vector<std::pair<size_t, bool>>& beamed, size_t index, bool* up = nullptr) {
  // false sorts before true, so this finds the note whichever way its stem goes. `up` keeps its
  // value when the note is not beamed, and StaffReach relies on that for its default.
  auto it = std::lower_bound(beamed.begin(), beamed.end(), std::make_pair(index, false));
  if (it == beamed.end() || it->first != index) return false;
  if (up) *up = it->second;
  return true;
}

}  // namespace

// Sizes are in millimetres and upright, then swapped for landscape. A value that has no case of
// its own counts as A4.
void PaperSizeMm(PaperSize size, bool landscape, double& w, double& h) {
  switch (size) {
    case PaperSize::kLetter: w = 215.9; h = 279.4; break;
    case PaperSize::kB4: w = 257; h = 364; break;
    case PaperSize::kA3: w = 297; h = 420; break;
    case PaperSize::kA4:
    default: w = 210; h = 297; break;
  }
  if (landscape) std::swap(w, h);
}

// Letter case does not matter, but spaces do. Only a to z are changed, without regard to the
// locale, and `size` keeps its value when the name is unknown.
bool ParsePaperSize(const std::string& text, PaperSize& size) {
  std::string t;
  for (char c : text) t += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (t == "A4") size = PaperSize::kA4;
  else if (t == "LETTER") size = PaperSize::kLetter;
  else if (t == "B4") size = PaperSize::kB4;
  else if (t == "A3") size = PaperSize::kA3;
  else return false;
  return true;
}

PageLayout::PageLayout(const COrviDTMDoc& doc, const PageOptions& options) : m_doc(doc), m_options(options) {
  double wMm = 210, hMm = 297;
  PaperSizeMm(options.paper, options.landscape, wMm, hMm);
  m_pageWidth = wMm * kPointsPerMm;
  m_pageHeight = hMm * kPointsPerMm;
  // A size in points replaces the named paper and its orientation, but only when both sides are
  // above zero.
  if (options.pageWidthPt > 0 && options.pageHeightPt > 0) {
    m_pageWidth = options.pageWidthPt;
    m_pageHeight = options.pageHeightPt;
  }
  m_margin = options.marginMm * kPointsPerMm;
  // A staff is four spaces high, so 8 mm give 2 mm for each space, then turned into points. The
  // clamp also keeps the space above zero, as Paginate divides by it.
  m_space = std::clamp(options.staffHeightMm, 2.0, 20.0) / 4 * kPointsPerMm;
  doc.m_AttrList.GetDword(attr::doc::kTimeSignature, 1, m_beats);
  doc.m_AttrList.GetDword(attr::doc::kTimeSignature, 2, m_beatUnit);
  // The order matters: IndexMeasures makes one table for each staff that CollectStaves has found.
  CollectStaves();
  IndexMeasures();
}

void PageLayout::CollectStaves() {
  // The cast only serves the calls to GetMember; nothing is written to the document here.
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  auto addMember = [&](int m, bool evenEmpty) {
    const COrviMember* member = doc.GetMember(m);
    bool any = false;
    // Object 0 of a finger's list is not counted as music, so a staff needs a second one. The
    // staves of one member end up side by side, which the braces and bar lines in DrawSystem
    // depend on.
    for (int f = 0; f < COrviMember::kFingerCount; ++f)
      if (member->GetFinger(f).GetCount() > 1) {
        m_staves.push_back({m, f});
        any = true;
      }
    if (!any && evenEmpty) m_staves.push_back({m, 0});
  };
  // A member number out of range stands for the whole document. A single member that was asked for
  // is shown even without music, as one empty staff.
  if (m_options.member >= 0 && m_options.member < COrviDTMDoc::kMemberCount) {
    addMember(m_options.member, true);
  } else {
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) addMember(m, false);
    // There must be at least one staff, because Paginate and DrawSystem use the first one without
    // a test.
    if (m_staves.empty()) m_staves.push_back({0, 0});
  }
}

void PageLayout::IndexMeasures() {
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  m_measureStarts.resize(m_staves.size());
  m_measureCount = 1;
  for (size_t s = 0; s < m_staves.size(); ++s) {
    const auto& list = doc.GetMember(m_staves[s].member)->GetFinger(m_staves[s].finger).m_ObjList;
    std::vector<uint32_t>& starts = m_measureStarts[s];
    // Measure m of a staff runs from starts[m] up to starts[m + 1], its closing bar included. With
    // 8 objects and bars at 4 and 7 the starts are 1, 5, 8; the 8 is dropped as nothing follows
    // that bar, then the list size goes in as the end mark, which leaves two measures.
    starts.push_back(1);
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i]->m_nKind == kind::kBar) starts.push_back(static_cast<uint32_t>(i + 1));
    // A list that ends with a bar has no measure after it.
    if (starts.size() > 1 && starts.back() >= list.size()) starts.pop_back();
    // A list without music keeps only the end mark, so the staff has no measure at all and loops
    // over measures skip it.
    if (list.size() <= 1) starts.clear();
    starts.push_back(static_cast<uint32_t>(list.size()));
    // The longest staff sets the count; shorter ones stay empty from their end on.
    m_measureCount = std::max(m_measureCount, static_cast<int>(starts.size()) - 1);
  }
}

namespace {

// Calls f(object, index, time, duration) for every note, rest and tuplet
// group of objects [from, to) of a finger's list, times from the measure's
// start in whole notes.
template <typename F>
void WalkMeasure(const std::vector<std::unique_ptr<CMusicDataObject>>& list, size_t from, size_t to, F&& f) {
  double t = 0;
  for (size_t i = from; i < to && i < list.size(); ++i) {
    const CMusicDataObject& o = *list[i];
    if (o.m_nKind != kind::kNote && o.m_nKind != kind::kRest && o.m_nKind != kind::kRenfu) continue;
    // A tuplet group is passed to `f` once with its full length, and the caller spreads the notes
    // over it.
    const double d = o.m_nKind == kind::kRenfu ? Duration(o.m_nLength, false) : Duration(o.m_nLength, o.m_bDot != 0);
    f(o, i, t, d);
    t += d;
  }
}

}  // namespace

// Gathers a column for each start on any staff, sorts them by time, merges those that coincide and
// sets x from left to right. All staves use the same columns, which is what keeps notes that sound
// together in line.
std::vector<PageLayout::Column> PageLayout::MeasureColumns(int measure) const {
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  std::vector<Column> cols;
  auto add = [&](double t, double left, double right, double end) {
    cols.push_back({t, left, right, end, 0});
  };
  for (size_t s = 0; s < m_staves.size(); ++s) {
    const std::vector<uint32_t>& starts = m_measureStarts[s];
    // The last entry of `starts` is only an end mark, so this staff has no such measure.
    if (measure + 1 >= static_cast<int>(starts.size())) continue;
    const auto& list = doc.GetMember(m_staves[s].member)->GetFinger(m_staves[s].finger).m_ObjList;
    const auto beamed = BeamedNotes(list, starts[measure], starts[measure + 1], BeatLength());
    WalkMeasure(list, starts[measure], starts[measure + 1], [&](const CMusicDataObject& o, size_t index, double t, double d) {
      if (o.m_nKind == kind::kNote) {
        double l, r;
        ChordRoom(o, l, r, FindBeamed(beamed, index));
        add(t, l, r, t + d);
      } else if (o.m_nKind == kind::kRest) {
        add(t, 0, g::RestWidth(o.m_nLength) + (o.m_bDot == 1 ? 0.8 : 0), t + d);
      } else {
        const int n = ChainCount(&o, &CMusicDataObject::m_pRenfu);
        // The notes share the time evenly: a triplet on a quarter at 0 starts at 0, 1/12 and 1/6.
        // DrawSystem later asks for the x of these same moments.
        const double each = d / n;
        int k = 0;
        for (const CMusicDataObject* note = &o; note; note = note->m_pRenfu, ++k) {
          const int acc = note->m_nSemitone >= 1 && note->m_nSemitone <= 5;
          add(t + k * each, acc ? 1.8 : 0, g::HeadWidth(HeadFor(TupletNoteCode(o, n))), t + (k + 1) * each);
        }
      }
    });
  }
  std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.time < b.time; });
  // Merge moments that coincide.
  std::vector<Column> merged;
  for (const Column& c : cols) {
    // Comparing with the last merged column is enough because of the sort. The merged column keeps
    // the largest demand of the staves on each side.
    if (!merged.empty() && c.time - merged.back().time < kEps) {
      Column& m = merged.back();
      m.left = std::max(m.left, c.left);
      m.right = std::max(m.right, c.right);
      m.end = std::max(m.end, c.end);
    } else {
      merged.push_back(c);
    }
  }
  double x = kMeasureLead;
  for (size_t k = 0; k < merged.size(); ++k) {
    if (k == 0) {
      x += merged[0].left;
    } else {
      const Column& p = merged[k - 1];
      // The time asks for a gap and the symbols set the least one. With 1.2 to the right of one
      // moment and 1.8 to the left of the next, 1.2 + 1.8 + 0.35 = 3.35 is more than the 3.1 of a
      // quarter and wins.
      x += std::max(IdealGap(merged[k].time - p.time), p.right + merged[k].left + 0.35);
    }
    merged[k].x = x;
  }
  return merged;
}

// Beams join the notes of a beat: the beat unit, or in 6/8, 9/8, 12/8 ...
// three of them.
double PageLayout::BeatLength() const {
  // An unknown unit counts as a quarter, code 3, which also keeps the beat above zero for the
  // divisions by it.
  double beat = Duration(m_beatUnit >= 1 && m_beatUnit <= 7 ? static_cast<int>(m_beatUnit) : 3, false);
  // In 6/8 the unit is code 4 and the beat becomes 3 * 1/8. In 3/4 it stays a quarter, since code
  // 3 is below 4.
  if (m_beatUnit >= 4 && m_beats % 3 == 0 && m_beats > 3) beat *= 3;
  return beat;
}

double PageLayout::MeasureWidth(const std::vector<Column>& cols) const {
  // A measure without notes or rests still takes some width.
  if (cols.empty()) return 6.0;
  const Column& last = cols.back();
  double end = 0;
  // The latest end need not belong to the last column: a half note can sound on past a quarter
  // that started after it.
  for (const Column& c : cols) end = std::max(end, c.end);
  return last.x + std::max(IdealGap(end - last.time) * 0.85, last.right + 0.9);
}

// Raises the values in `above`, `below` and `labelRows` to what one slice needs; they never
// shrink, so they sum up a whole system. `above` counts in staff spaces up from the top line,
// `below` down from the bottom line.
void PageLayout::StaffReach(int measure, double t0, double t1, std::vector<double>& above,
                            std::vector<double>& below, std::vector<int>& labelRows) const {
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  for (size_t s = 0; s < m_staves.size(); ++s) {
    const std::vector<uint32_t>& starts = m_measureStarts[s];
    if (measure + 1 >= static_cast<int>(starts.size())) continue;
    const auto& list = doc.GetMember(m_staves[s].member)->GetFinger(m_staves[s].finger).m_ObjList;
    double up = above[s], down = below[s];
    int rows = labelRows[s];
    const auto beamedNotes = BeamedNotes(list, starts[measure], starts[measure + 1], BeatLength());
    WalkMeasure(list, starts[measure], starts[measure + 1], [&](const CMusicDataObject& o, size_t index, double t, double) {
      // The start is included and the end is not, both with a tolerance, so a moment at a cut
      // belongs to the later slice alone.
      if (t < t0 - kEps || t >= t1 - kEps) return;
      if (m_options.showLabels) rows = std::max(rows, LabelCount(o));
      // A rest adds only its labels; the 0.8 that startPlan sets on both sides covers the symbol.
      if (o.m_nKind == kind::kRest) return;
      int hi = 0, lo = 255;
      const auto chain = o.m_nKind == kind::kRenfu ? &CMusicDataObject::m_pRenfu : &CMusicDataObject::m_pChord;
      for (const CMusicDataObject* n = &o; n; n = n->*chain) {
        hi = std::max<int>(hi, n->m_nScale);
        lo = std::min<int>(lo, n->m_nScale);
        if (o.m_nKind == kind::kRenfu && m_options.showLabels) rows = std::max(rows, LabelCount(*n));
      }
      bool stemUp = o.m_nKind == kind::kRenfu ? (hi + lo) / 2.0 < 35 : o.m_nScale < 35;
      // Half a space for each step beyond the line and 0.8 for the head: a note on step 43 reaches
      // 2 + 0.8 = 2.8 above the top line.
      double top = (hi - 39) * 0.5 + 0.8;
      double bottom = (31 - lo) * 0.5 + 0.8;
      bool groupUp = stemUp;
      const bool beamed = FindBeamed(beamedNotes, index, &groupUp);
      // Tuplets get more for their number or bracket, and beamed notes for stems that are
      // lengthened to meet the beam.
      const double stem = kStemLength + 1.0 + (o.m_nKind == kind::kRenfu ? 2.2 : 0) + (beamed ? 1.2 : 0);
      if (beamed) stemUp = groupUp;
      if (stemUp) top = std::max(top, (hi - 39) * 0.5 + stem);
      else bottom = std::max(bottom, (31 - lo) * 0.5 + stem);
      // The staccato dot stands on the side away from the stem, so it is the other edge that may
      // have to grow.
      if (o.m_nKind == kind::kNote && o.m_AttrList.Find(attr::object::kStaccato)) {
        if (stemUp) bottom = std::max(bottom, (31 - lo) * 0.5 + 1.8);
        else top = std::max(top, (hi - 39) * 0.5 + 1.8);
      }
      up = std::max(up, top);
      down = std::max(down, bottom);
    });
    above[s] = up;
    below[s] = down;
    labelRows[s] = rows;
  }
}

// The widest key signature among all staves counts, so that the music starts at the same x on each
// of them. The first system adds 2.8 for the time signature. The terms follow the places that
// DrawSystem gives to clef, key and time.
double PageLayout::SystemHeaderWidth(int systemIndex) const {
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  int keyMax = 0;
  for (const StaffRef& st : m_staves)
    keyMax = std::max(keyMax, std::abs(KeySharps(doc.GetMember(st.member)->GetAttrValue(attr::member::kKey))));
  double w = 0.8 + g::kClefWidth + 0.8 + keyMax * 1.05 + 0.4;
  if (systemIndex == 0) w += 2.8;
  return w;
}

double PageLayout::Above(const SystemPlan& plan, size_t s) const {
  // Two rows of labels add 0.4 + 2 * 1.5 = 3.4 to the reach of the notes.
  return plan.above[s] + (plan.labelRows[s] > 0 ? 0.4 + plan.labelRows[s] * kLabelLine : 0);
}

double PageLayout::StaffGap(const SystemPlan& plan, size_t s) const {
  // Bottom line of staff s to the top line of staff s + 1.
  const bool sameMember = m_staves[s].member == m_staves[s + 1].member;
  // There must be a staff s + 1. Staves of one member may stand closer than those of two, and tall
  // notes or labels push either kind further apart.
  return std::max(sameMember ? 5.0 : 6.5, plan.below[s] + Above(plan, s + 1) + 0.8);
}

double PageLayout::StaffHeight(const SystemPlan& plan, size_t s) const {
  // Added to a staff's top line this gives the next staff's top line, as the gap already holds the
  // room above that staff. For the last staff it ends at the lowest reach of its notes.
  return 4 + (s + 1 < m_staves.size() ? StaffGap(plan, s) : plan.below[s]);
}

// Starts afresh on each call. False means that `progress` asked to stop, and no pages are left
// then. Measures take the first 0.9 of the progress and the placing of systems the rest.
bool PageLayout::Paginate(const std::function<bool(double)>& progress) {
  m_plans.clear();
  m_systems.clear();
  m_pages.clear();
  const double usable = (m_pageWidth - 2 * m_margin) / m_space;

  SystemPlan plan;
  auto startPlan = [&]() {
    plan = SystemPlan{};
    plan.above.assign(m_staves.size(), 0.8);
    plan.below.assign(m_staves.size(), 0.8);
    plan.labelRows.assign(m_staves.size(), 0);
  };
  startPlan();
  double used = 0;
  auto avail = [&]() {
    // The system being filled has the index it will get when pushed, so the first one is charged
    // for its indent and time signature. SystemEdges must take off the same amounts.
    const int index = static_cast<int>(m_plans.size());
    return usable - SystemHeaderWidth(index) - (index == 0 ? kFirstIndent : 0) - (m_staves.size() > 1 ? 1.2 : 0);
  };
  auto flush = [&]() {
    if (plan.slices.empty()) return;
    // The plan is moved away, so startPlan has to build a new one before anything else is added.
    m_plans.push_back(std::move(plan));
    startPlan();
    used = 0;
  };
  auto addSlice = [&](const Slice& slice) {
    // The first slice of a system goes in however wide it is; SystemEdges then gives a factor
    // below 1, which squeezes it.
    if (!plan.slices.empty() && used + slice.width > avail()) flush();
    plan.slices.push_back(slice);
    used += slice.width;
    StaffReach(slice.measure, slice.t0, slice.t1, plan.above, plan.below, plan.labelRows);
  };
  for (int m = 0; m < m_measureCount; ++m) {
    if (progress && (m & 255) == 0 && !progress(0.9 * m / m_measureCount)) {
      m_plans.clear();
      return false;
    }
    const std::vector<Column> cols = MeasureColumns(m);
    const double width = MeasureWidth(cols);
    // A measure with fewer than two moments has no place to be cut and is kept whole at any width.
    if (width <= avail() || cols.size() < 2) {
      addSlice({m, 0, kEndOfMeasure, true, width});
      continue;
    }
    // Wider than a system: cut between moments, each piece as wide as a
    // system can take.
    size_t k = 0;
    double t0 = 0;
    while (k < cols.size()) {
      // Each piece opens a new system. Nothing closes the system after the last piece, so the next
      // measure may still join it.
      flush();
      const double room = avail();
      // A later piece starts where the symbols of its first moment start, with the usual lead
      // before them. DrawSystem works out the same origin.
      const double origin = k == 0 ? 0 : cols[k].x - cols[k].left - kMeasureLead;
      // `e` ends up one past the last moment that fits. It begins at k + 1, so each piece holds at
      // least one moment and the loop moves on.
      size_t e = k + 1;
      while (e < cols.size() && cols[e].x + cols[e].right + 0.5 - origin <= room) ++e;
      const bool last = e >= cols.size() && width - origin <= room + kEps;
      // All moments may fit while the room after the last one does not. That moment then goes to
      // the next system together with the bar line, unless it is the only one in this piece.
      if (e >= cols.size() && !last && e > k + 1) --e;  // the measure's end must fit with the last moment
      const bool ends = e >= cols.size();
      const double t1 = ends ? kEndOfMeasure : cols[e].time;
      // A piece runs up to the origin of the next one, so the widths of the pieces add up to the
      // width of the measure.
      const double w = ends ? width - origin : cols[e].x - cols[e].left - kMeasureLead - origin;
      addSlice({m, t0, t1, ends, w});
      t0 = t1;
      k = e;
    }
  }
  flush();
  if (m_plans.empty()) {
    startPlan();
    plan.slices.push_back({0, 0, kEndOfMeasure, true, 6});
    m_plans.push_back(plan);
  }

  // Pages: the title block on the first, then systems as they fit; the
  // staves of a system taller than a page go on over the next pages.
  m_headerHeight = 0;
  // These heights must follow DrawHeader: 30 points for the title, 14 for the line of names and 12
  // for the arranger. A score with title, composer and arranger takes 56 points before the tempo
  // mark.
  if (!m_doc.GetScoreTitle().empty() || !m_doc.GetHeaderString(attr::doc::kHeaderTitle).empty()) m_headerHeight += 30;
  for (uint8_t id : {attr::doc::kHeaderComposer, attr::doc::kHeaderLyricist, attr::doc::kHeaderArranger})
    if (!m_doc.GetHeaderString(id).empty()) {
      m_headerHeight += 14;
      break;
    }
  if (!m_doc.GetHeaderString(attr::doc::kHeaderArranger).empty()) m_headerHeight += 12;
  m_headerHeight += 4 * m_space;  // the tempo mark
  const double bottom = m_pageHeight - m_margin - 12;
  double y = m_margin + m_headerHeight;
  m_pages.emplace_back();
  const size_t nStaves = m_staves.size();
  for (size_t i = 0; i < m_plans.size(); ++i) {
    const SystemPlan& sp = m_plans[i];
    if (progress && (i & 63) == 0 && !progress(0.9 + 0.1 * i / m_plans.size())) {
      m_plans.clear();
      m_pages.clear();
      return false;
    }
    // The label and note room above the first staff is not part of any StaffHeight, so it is added
    // once here.
    double h = Above(sp, 0);
    for (size_t s = 0; s < nStaves; ++s) h += StaffHeight(sp, s);
    h *= m_space;
    // A system that does not fit moves on only if the page has music already, as an empty page
    // would be left behind otherwise. If it is still too tall, the loop over its staves splits it.
    if (y + h > bottom && !m_pages.back().empty()) {
      m_pages.emplace_back();
      y = m_margin;
    }
    SystemInfo info;
    info.page = static_cast<int>(m_pages.size()) - 1;
    info.firstMeasure = sp.slices.front().measure;
    info.firstTime = sp.slices.front().t0;
    // A band is the run of staves from s0 up to, not including, s1 that one page holds. s1 grows
    // with each staff placed.
    Band band{static_cast<int>(i), 0, 0, y};
    double top = y + Above(sp, 0) * m_space;  // the current staff's top line
    for (size_t s = 0; s < nStaves; ++s) {
      const double reach = top + (4 + sp.below[s]) * m_space;
      // The second test leaves at least one staff in each band, so a staff taller than the page is
      // placed all the same.
      if (reach > bottom && static_cast<int>(s) > band.s0) {
        // This staff goes on the next page.
        m_pages.back().push_back(band);
        m_pages.emplace_back();
        band = Band{static_cast<int>(i), static_cast<int>(s), static_cast<int>(s), m_margin};
        top = m_margin + Above(sp, s) * m_space;
      }
      // The tops are in points on the staff's own page, so they can jump back up where a system is
      // split; staffPages tells which page is meant.
      info.staffTops.push_back(top);
      info.staffPages.push_back(static_cast<int>(m_pages.size()) - 1);
      band.s1 = static_cast<int>(s) + 1;
      top += StaffHeight(sp, s) * m_space;
    }
    m_pages.back().push_back(band);
    // `top` has already passed the room below the last staff, so this leaves three staff spaces
    // between systems.
    y = top + 3.0 * m_space;
    m_systems.push_back(std::move(info));
  }
  for (size_t i = 0; i < m_systems.size(); ++i) {
    double start, factor;
    // Only the two edges are kept here; DrawSystem calls SystemEdges again for the start and the
    // factor.
    SystemEdges(static_cast<int>(i), m_systems[i].left, m_systems[i].right, start, factor);
  }
  if (progress && !progress(1.0)) {
    m_plans.clear();
    m_pages.clear();
    return false;
  }
  return true;
}

// The measures are stretched to the system's width; the last system only
// when it is nearly full, else its staves end with its music.
void PageLayout::SystemEdges(int si, double& left, double& right, double& start, double& factor) const {
  const double sp = m_space;
  left = m_margin + (si == 0 ? kFirstIndent * sp : 0) + (m_staves.size() > 1 ? 1.2 * sp : 0);
  right = m_pageWidth - m_margin;
  start = left + SystemHeaderWidth(si) * sp;
  double total = 0;
  for (const Slice& sl : m_plans[si].slices) total += sl.width;
  // The factor compares the room with the widths planned: 60 spaces of music in room for 80 give
  // 1.33.
  factor = total > 0 ? (right - start) / (total * sp) : 1;
  // With 50 spaces in room for 80 the factor would be 1.6, so the last system keeps factor 1 and
  // its staves end 50 spaces after `start`. At 1.33 it would still be stretched to the margin.
  if (si + 1 == static_cast<int>(m_plans.size()) && factor > 1.4) {
    factor = 1;
    right = start + total * sp;
  }
}

bool PageLayout::DrawAll(PagePainter& painter, const std::function<bool(int, int)>& progress) const {
  return DrawPages(0, PageCount() - 1, painter, progress);
}

bool PageLayout::DrawPages(int first, int last, PagePainter& painter,
                           const std::function<bool(int, int)>& progress) const {
  // Page numbers outside the document are cut off. When no page is left, nothing is drawn and the
  // result is still true; false comes from `progress` or from a page that failed.
  first = std::max(first, 0);
  last = std::min(last, PageCount() - 1);
  const int count = last - first + 1;
  for (int p = first; p <= last; ++p) {
    if (progress && !progress(p - first, count)) return false;
    if (!DrawPage(p, painter)) return false;
  }
  // This call reports the end; its answer no longer matters.
  if (progress) progress(count, count);
  return true;
}

bool PageLayout::DrawPage(int page, PagePainter& p) const {
  if (page < 0 || page >= PageCount()) return false;
  // When the page cannot begin, nothing is drawn and EndPage is not called.
  if (!p.BeginPage(m_pageWidth, m_pageHeight)) return false;
  if (page == 0) DrawHeader(p);
  for (const Band& band : m_pages[page]) DrawSystem(p, band);
  TextStyle num;
  num.size = 9;
  num.align = TextAlign::kCenter;
  // The number stands in the lower margin, below the limit that Paginate keeps the music to.
  p.Text({m_pageWidth / 2, m_pageHeight - m_margin / 2}, std::to_string(page + 1), num, kInk);
  p.EndPage();
  return true;
}

void PageLayout::DrawHeader(PagePainter& p) const {
  double y = m_margin;
  std::string title = SjisToUtf8(m_doc.GetScoreTitle());
  std::string sub = SjisToUtf8(m_doc.GetHeaderString(attr::doc::kHeaderTitle));
  // The header title takes the place of a missing score title, and when the two are the same the
  // text is written once.
  if (title.empty()) title.swap(sub);
  if (sub == title) sub.clear();
  if (!title.empty()) {
    TextStyle t;
    t.size = 20;
    t.bold = true;
    t.align = TextAlign::kCenter;
    y += 20;
    p.Text({m_pageWidth / 2, y}, sub.empty() ? title : title + "  " + sub, t, kInk);
    y += 10;
  }
  TextStyle c;
  c.size = 10.5;
  const std::string composer = SjisToUtf8(m_doc.GetHeaderString(attr::doc::kHeaderComposer));
  const std::string lyricist = SjisToUtf8(m_doc.GetHeaderString(attr::doc::kHeaderLyricist));
  const std::string arranger = SjisToUtf8(m_doc.GetHeaderString(attr::doc::kHeaderArranger));
  // This line is used up even when only the arranger is given, who then stands one line lower.
  // Paginate counts it the same way.
  if (!composer.empty() || !lyricist.empty() || !arranger.empty()) {
    y += 12;
    if (!lyricist.empty()) p.Text({m_margin, y}, lyricist, c, kInk);
    c.align = TextAlign::kRight;
    if (!composer.empty()) p.Text({m_pageWidth - m_margin, y}, composer, c, kInk);
    y += 2;
  }
  if (!arranger.empty()) {
    y += 12;
    c.align = TextAlign::kRight;
    p.Text({m_pageWidth - m_margin, y}, arranger, c, kInk);
  }
  // Tempo: a quarter note, "=", the number, above the first staff.
  uint32_t tempo = 0;
  m_doc.m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
  const double s = m_space * 0.85;
  // The mark stands just above the end of the header, within the four staff spaces that Paginate
  // added for it.
  const double ty = m_margin + m_headerHeight - 0.8 * m_space;
  const double tx = m_margin + kFirstIndent * m_space;
  p.Fill(g::Place(g::HeadOutline(g::Head::kBlack), {tx, ty}, s), kInk);
  const double hw = g::HeadWidth(g::Head::kBlack) * s;
  p.Line({tx + hw - kStemWidth * s / 2, ty}, {tx + hw - kStemWidth * s / 2, ty - 3.2 * s}, kStemWidth * s, kInk);
  TextStyle tt;
  tt.size = 2.6 * m_space;
  p.Text({tx + hw + 0.6 * m_space, ty + 0.45 * m_space}, "= " + std::to_string(static_cast<int32_t>(tempo)), tt, kInk);
}

// ------------------------------------------------------------------ system

namespace {

// One staff of a system being drawn: where its lines are, and the notes
// drawn on it so far (for the ties).
struct StaffPen {
  double top = 0;
  double space = 0;
  // y grows down the page, so a higher step gives a smaller y: step 39 is the top line itself, 35
  // lies two spaces below it and 31 four.
  double Y(int step) const { return top + (39 - step) * 0.5 * space; }
  int clefStep = 33;
  bool bass = false;
  int key = 0;
  // Drawn notes: list index -> left edge of the main heads.
  std::vector<std::pair<size_t, double>> drawn;
  struct TieStart {
    size_t next;  // list index of the note it ties to; SIZE_MAX: none
    std::vector<Point> from;
    std::vector<bool> below;
  };
  // Held back until all slices are drawn, since the x of the note tied to is known only then.
  std::vector<TieStart> ties;
};

}  // namespace

namespace {

using Recorder = std::function<void(PageLayout::Placed::Kind, size_t, double, double, double, double)>;
using Placed = PageLayout::Placed;

void LedgerLines(PagePainter& p, const StaffPen& pen, int step, double x0, double x1) {
  const double sp = pen.space;
  // Lines lie on odd steps, and the first ones outside the staff are 41 and 29. A note on step 42
  // gets the line at 41 only, and steps 30 to 40 get none.
  for (int st = 41; st <= step; st += 2) p.Line({x0, pen.Y(st)}, {x1, pen.Y(st)}, kLedgerLine * sp, kInk);
  for (int st = 29; st >= step; st -= 2) p.Line({x0, pen.Y(st)}, {x1, pen.Y(st)}, kLedgerLine * sp, kInk);
}

void Dot(PagePainter& p, double x, double y, double r) { p.Fill({{g::Ellipse(x, y, r, r, 0)}}, kInk); }

// Whether the tie of the chord note on `step` curves below it: a single
// note's away from its stem, in a chord the lower half's down and the upper
// half's up (the middle one away from the stem). `sorted`: the chord's steps.
bool TieBelow(const std::vector<int>& sorted, int step, bool stemUp) {
  const size_t n = sorted.size();
  const size_t k = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), step) - sorted.begin());
  // Steps 31, 33, 35 with the stem up: 31 curves below, the middle one follows the stem and curves
  // below too, and 35 curves above. A single note is its own middle.
  return n % 2 == 1 && k == n / 2 ? stemUp : k < n / 2;
}

// A beamed note's stem: its direction and where the beam meets it.
struct BeamedStem {
  bool up = true;
  double endY = 0;
};

// X is the left edge of the main head column, in points. With `beamed` the stem ends where the
// beam wants it and has no flags; without it the first note's step decides the direction, as
// ChordRoom assumed.
void DrawChord(PagePainter& p, const StaffPen& pen, const CMusicDataObject& first, double X, size_t s,
               const Recorder& record, const BeamedStem* beamed = nullptr) {
  const double sp = pen.space;
  const int L = first.m_nLength;
  const bool stemUp = beamed ? beamed->up : first.m_nScale < 35;
  const g::Head headKind = HeadFor(L);
  const double hw = g::HeadWidth(headKind) * sp;
  std::vector<ChordHead> heads = ChordHeads(first, stemUp);
  int minCol = 0, maxCol = 0, accCols = 0;
  for (const ChordHead& h : heads) {
    minCol = std::min(minCol, h.column);
    maxCol = std::max(maxCol, h.column);
    accCols = std::max(accCols, h.accColumn + 1);
  }
  const int lo = heads.front().step, hi = heads.back().step;
  // Ledger lines come before the heads, so that heads are painted over them.
  for (const ChordHead& h : heads) {
    const double hx = X + h.column * hw, y = pen.Y(h.step);
    LedgerLines(p, pen, h.step, hx - 0.4 * sp, hx + hw + 0.4 * sp);
  }
  for (const ChordHead& h : heads) {
    const double hx = X + h.column * hw, y = pen.Y(h.step);
    p.Fill(g::Place(g::HeadOutline(headKind), {hx, y}, sp), kInk);
    record(Placed::kHead, s, hx, y - 0.45 * sp, hx + hw, y + 0.45 * sp);
    if (h.accColumn >= 0) {
      const int code = h.note->m_nSemitone;
      // Accidentals are placed from the leftmost head column, wherever their own head stands, so
      // they clear heads that were moved left. Each further column lies 1.7 spaces out, as
      // ChordRoomFor reserved.
      const double ax = X + minCol * hw - 0.2 * sp - h.accColumn * 1.7 * sp - g::AccidentalWidth(code) * sp;
      p.Fill(g::Place(g::AccidentalOutline(code), {ax, y}, sp), kInk);
      // These heights only shape the recorded box; the drawing does not use them.
      const double up = code == semitone::kFlat || code == semitone::kDoubleFlat ? 1.75 : 1.35;
      const double down = code == semitone::kDoubleSharp ? 0.5 : (code == semitone::kNatural || code == semitone::kSharp ? 1.35 : 0.5);
      record(Placed::kAccidental, s, ax, y - up * sp, ax + g::AccidentalWidth(code) * sp, y + down * sp);
    }
    if (first.m_bDot == 1) {
      const double dx = X + (maxCol + 1) * hw + 0.4 * sp;
      // Even steps are spaces. The dot of a note on a line moves up half a space, where no line
      // runs through it.
      const double dy = h.step % 2 == 0 ? y : pen.Y(h.step + 1);
      Dot(p, dx, dy, 0.2 * sp);
      record(Placed::kDot, s, dx - 0.2 * sp, dy - 0.2 * sp, dx + 0.2 * sp, dy + 0.2 * sp);
    }
  }
  // Stem and flags.
  if (beamed) {
    // The stem is set in by half its width, so its outer edge is flush with the head. The beam
    // groups in DrawSystem use the same formula, which is why stems and beams meet.
    const double sx = stemUp ? X + hw - kStemWidth * sp / 2 : X + kStemWidth * sp / 2;
    // Starts at the head farthest from the beam, so that it joins all notes of the chord.
    p.Line({sx, pen.Y(stemUp ? lo : hi) + (stemUp ? -0.2 : 0.2) * sp}, {sx, beamed->endY}, kStemWidth * sp, kInk);
  } else if (L >= 2 && L <= 7) {
    // Code 4 has one flag and code 7 four. Each flag after the first makes the stem 0.8 longer, so
    // four flags add 2.4 spaces.
    const int flags = L >= 4 ? L - 3 : 0;
    const double extra = std::max(0, flags - 1) * 0.8 * sp;
    if (stemUp) {
      const double sx = X + hw - kStemWidth * sp / 2;
      // The stem reaches at least to the middle line, so notes far below the staff get longer
      // ones. The branch for stems down mirrors this.
      const double end = std::min(pen.Y(hi) - kStemLength * sp - extra, pen.Y(35));
      p.Line({sx, pen.Y(lo) - 0.2 * sp}, {sx, end}, kStemWidth * sp, kInk);
      for (int f = 0; f < flags; ++f)
        p.Fill(g::Place(g::Flag(true), {sx - kStemWidth * sp / 2, end + f * 0.8 * sp}, sp), kInk);
    } else {
      const double sx = X + kStemWidth * sp / 2;
      const double end = std::max(pen.Y(lo) + kStemLength * sp + extra, pen.Y(35));
      p.Line({sx, pen.Y(hi) + 0.2 * sp}, {sx, end}, kStemWidth * sp, kInk);
      for (int f = 0; f < flags; ++f)
        p.Fill(g::Place(g::Flag(false), {sx - kStemWidth * sp / 2, end - f * 0.8 * sp}, sp), kInk);
    }
  }
  // Staccato: a dot on the side away from the stem.
  if (first.m_AttrList.Find(attr::object::kStaccato)) {
    const double cx = X + hw / 2;
    const double y = stemUp ? pen.Y(lo) + 1.1 * sp : pen.Y(hi) - 1.1 * sp;
    Dot(p, cx, y, 0.2 * sp);
  }
  // Arpeggio: a wavy line left of the chord, over its whole height.
  if (first.m_pChord && first.m_AttrList.Find(attr::object::kArpeggio) && hi > lo) {
    // The line stands beyond the accidentals, in the extra space that ChordRoomFor adds for it.
    const double ax = X + minCol * hw - accCols * 1.7 * sp - 0.95 * sp;
    const double top = pen.Y(hi) - 0.6 * sp, height = (pen.Y(lo) - pen.Y(hi) + 1.2 * sp) / sp;
    p.Fill(g::Place(g::Arpeggio(height), {ax, top}, sp), kInk);
  }
}

// Beams over stems at x `sx` whose ends lie on the line y = a + slope * x:
// note k has beams[k] of them; a note with more than its neighbours gets a
// short one toward its neighbour.
void DrawBeams(PagePainter& p, const std::vector<double>& sx, const std::vector<int>& beams, double a, double slope,
               bool up, double sp) {
  const size_t n = sx.size();
  const double t = kBeamThickness * sp, w = kStemWidth * sp / 2;
  // `beams` must not be empty here; the groups come from runs of two notes or more.
  const int most = *std::max_element(beams.begin(), beams.end());
  auto bar = [&](double x0, double x1, int level) {
    // Further beams lie toward the heads: below the outer one with stems up, above it with stems
    // down. The given line is the outer edge of the first beam, which is where the stems end.
    const double off = (up ? 1 : -1) * level * (kBeamThickness + kBeamGap) * sp;
    const double y0 = a + slope * x0 + off, y1 = a + slope * x1 + off;
    Outline o;
    o.contours.push_back(
        {{x0, y0 - (up ? 0 : t)}, {x1, y1 - (up ? 0 : t)}, {x1, y1 + (up ? t : 0)}, {x0, y0 + (up ? t : 0)}});
    p.Fill(o, kInk);
  };
  for (int level = 0; level < most; ++level) {
    for (size_t k = 0; k < n; ++k) {
      if (beams[k] <= level) continue;
      const bool left = k > 0 && beams[k - 1] > level;
      const bool right = k + 1 < n && beams[k + 1] > level;
      // A note draws only the stretch to its right, so each stretch is painted once. Beams of 1
      // and 2, as for a dotted eighth and a sixteenth, give one full beam at level 0 and a short
      // one to the left of the second note at level 1.
      if (right) {
        bar(sx[k] - w, sx[k + 1] + w, level);
      } else if (!left) {
        const double stub = 1.1 * sp;
        if (k + 1 < n) bar(sx[k] - w, sx[k] + stub, level);
        else bar(sx[k] - stub, sx[k] + w, level);
      }
    }
  }
}

// Flagged notes of one beat in a row, beamed together.
struct BeamGroup {
  // `index`, `sx` and `beams` run side by side, one entry for each note in time order.
  std::vector<size_t> index;  // list indexes
  std::vector<double> sx;     // stem x
  std::vector<int> beams;
  bool up = true;
  double a = 0, slope = 0;    // the outer beam's line
};

// `n` must be the number of notes linked from `group`, and `xs` must hold the left edge of each
// head.
void DrawTuplet(PagePainter& p, const StaffPen& pen, const CMusicDataObject& group, int n,
                const std::vector<double>& xs, size_t s, const Recorder& record) {
  const double sp = pen.space;
  const int code = TupletNoteCode(group, n);
  const g::Head headKind = HeadFor(code);
  const double hw = g::HeadWidth(headKind) * sp;
  std::vector<int> steps;
  for (const CMusicDataObject* note = &group; note; note = note->m_pRenfu) steps.push_back(note->m_nScale);
  double sum = 0;
  for (int st : steps) sum += st;
  // The mean step decides for the whole group; at exactly 35 the stems go down.
  const bool up = sum / n < 35;
  int j = 0;
  for (const CMusicDataObject* note = &group; note; note = note->m_pRenfu, ++j) {
    const double y = pen.Y(note->m_nScale);
    LedgerLines(p, pen, note->m_nScale, xs[j] - 0.4 * sp, xs[j] + hw + 0.4 * sp);
    p.Fill(g::Place(g::HeadOutline(headKind), {xs[j], y}, sp), kInk);
    record(Placed::kHead, s, xs[j], y - 0.45 * sp, xs[j] + hw, y + 0.45 * sp);
    const int acc = note->m_nSemitone;
    if (acc >= 1 && acc <= 5) {
      const double ax = xs[j] - 0.2 * sp - g::AccidentalWidth(acc) * sp;
      p.Fill(g::Place(g::AccidentalOutline(acc), {ax, y}, sp), kInk);
      record(Placed::kAccidental, s, ax, y - 1.3 * sp, ax + g::AccidentalWidth(acc) * sp, y + 0.5 * sp);
    }
  }
  if (code < 2) return;
  const int beams = code >= 4 ? code - 3 : 0;
  const double dir = up ? -1 : 1;  // from the heads toward the stem ends
  std::vector<double> sx(n), ends(n);
  for (int k = 0; k < n; ++k) {
    sx[k] = up ? xs[k] + hw - kStemWidth * sp / 2 : xs[k] + kStemWidth * sp / 2;
    // Where each stem would end on its own: 3.5 spaces from its head, and 0.75 more for each beam
    // after the first.
    ends[k] = pen.Y(steps[k]) + dir * (kStemLength + (beams > 1 ? (beams - 1) * 0.75 : 0)) * sp;
  }
  // The beam (or the bracket) runs straight from the first stem end to the
  // last, no steeper than a staff space, moved away from the heads until
  // every stem is long enough.
  double y0 = ends.front(), y1 = ends.back();
  const double x0 = sx.front(), x1 = sx.back();
  y1 = std::clamp(y1, y0 - sp, y0 + sp);
  auto lineAt = [&](double x) { return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y0; };
  double move = 0;
  for (int k = 0; k < n; ++k) {
    const double need = ends[k];
    const double have = lineAt(sx[k]);
    // Steps 33, 37, 33 with stems up: the line through the outer ends lies two spaces too low for
    // the middle note, so the whole line rises by two. `move` starts at 0 and can only lead away
    // from the heads.
    move = up ? std::min(move, need - have) : std::max(move, need - have);
  }
  y0 += move;
  y1 += move;
  // Stems are drawn after the shift, so that they end on the final line.
  for (int k = 0; k < n; ++k) p.Line({sx[k], pen.Y(steps[k]) - dir * 0.2 * sp}, {sx[k], lineAt(sx[k])}, kStemWidth * sp, kInk);
  for (int b = 0; b < beams; ++b) {
    // Further beams step back toward the heads, so the stems cross all of them.
    const double off = -dir * b * (kBeamThickness + kBeamGap) * sp;
    const double t = kBeamThickness * sp;
    Outline beam;
    beam.contours.push_back({{x0 - kStemWidth * sp / 2, y0 + off - (up ? 0 : t)},
                             {x1 + kStemWidth * sp / 2, y1 + off - (up ? 0 : t)},
                             {x1 + kStemWidth * sp / 2, y1 + off + (up ? t : 0)},
                             {x0 - kStemWidth * sp / 2, y0 + off + (up ? t : 0)}});
    p.Fill(beam, kInk);
  }
  // Groups of 2, 4 or 8 divide their time as plain notes do and get no number; 3, 5, 6 or 7 do.
  if (n == PowerOfTwoBelow(n)) return;
  // The number beyond the beam's middle; without beams, in a bracket.
  const double mx = (x0 + x1) / 2;
  const double my = lineAt(mx) + dir * (beams > 0 ? 0.8 : 1.0) * sp;
  TextStyle t;
  t.size = 1.8 * sp;
  t.italic = true;
  t.bold = true;
  t.align = TextAlign::kCenter;
  p.Text({mx, my + (up ? 0 : 1.2 * sp)}, std::to_string(n), t, kInk);
  if (beams == 0) {
    // The bracket runs parallel to the line of the stem ends, leaves a gap of one space on each
    // side of the number's middle, and its hooks point back to the heads.
    const double by0 = y0 + dir * 0.6 * sp, by1 = y1 + dir * 0.6 * sp;
    const double gap = 1.0 * sp;
    const double w = kStemWidth * sp;
    const double bx0 = x0 - 0.4 * sp, bx1 = x1 + 0.4 * sp;
    auto at = [&](double x) { return bx1 > bx0 ? by0 + (by1 - by0) * (x - bx0) / (bx1 - bx0) : by0; };
    p.Line({bx0, by0 - dir * 0.7 * sp}, {bx0, by0}, w, kInk);
    p.Line({bx0, by0}, {mx - gap, at(mx - gap)}, w, kInk);
    p.Line({mx + gap, at(mx + gap)}, {bx1, by1}, w, kInk);
    p.Line({bx1, by1}, {bx1, by1 - dir * 0.7 * sp}, w, kInk);
  }
}

}  // namespace

// Draws the part of a system that one page holds. Clefs, keys and names come first, then the
// slices from left to right, and the ties last. Staves keep their index from m_staves throughout,
// so `pens` has an entry for each of them although only s0 up to s1 are set.
void PageLayout::DrawSystem(PagePainter& p, const Band& band) const {
  auto& doc = const_cast<COrviDTMDoc&>(m_doc);
  const SystemPlan& plan = m_plans[band.system];
  const SystemInfo& info = m_systems[band.system];
  const int si = band.system;
  const double sp = m_space;
  const size_t nStaves = m_staves.size();
  double left, right, start, factor;
  SystemEdges(si, left, right, start, factor);
  const bool lastSystem = si + 1 == static_cast<int>(m_plans.size());
  const auto record = [&](Placed::Kind kind, size_t s, double x0, double y0, double x1, double y1) {
    // Boxes are collected only while m_pRecord is set; what is painted is the same either way.
    if (m_pRecord) m_pRecord->push_back({kind, si, static_cast<int>(s), x0, y0, x1, y1});
  };

  std::vector<StaffPen> pens(nStaves);
  for (size_t s = static_cast<size_t>(band.s0); s < static_cast<size_t>(band.s1); ++s) {
    StaffPen& pen = pens[s];
    pen.top = info.staffTops[s];
    pen.space = sp;
    const COrviMember* member = doc.GetMember(m_staves[s].member);
    pen.bass = member->GetFinger(m_staves[s].finger).GetAttrValue(attr::finger::kClef) != 0;
    pen.key = KeySharps(member->GetAttrValue(attr::member::kKey));
  }
  auto staffRange = [&](size_t s, double& y0, double& y1) {
    y0 = pens[s].top;
    y1 = pens[s].top + 4 * sp;
  };

  const double headerWidth = SystemHeaderWidth(si);
  // Staff lines.
  for (int s = band.s0; s < band.s1; ++s)
    for (int k = 0; k < 5; ++k)
      p.Line({left, pens[s].top + k * sp}, {right, pens[s].top + k * sp}, kStaffLine * sp, kInk);
  // The system's opening line, braces and names of the members' groups.
  const double firstTop = pens[band.s0].top, lastBottom = pens[band.s1 - 1].top + 4 * sp;
  if (nStaves > 1) p.Line({left, firstTop}, {left, lastBottom}, kThinBar * sp, kInk);
  // Goes from member to member: `e` ends at the first staff of another one. The bar lines further
  // down are grouped in the same way.
  for (int s = band.s0; s < band.s1;) {
    int e = s + 1;
    while (e < band.s1 && m_staves[e].member == m_staves[s].member) ++e;
    const double gTop = pens[s].top, gBottom = pens[e - 1].top + 4 * sp;
    if (e - s > 1) p.Fill(g::Place(g::Brace((gBottom - gTop) / sp), {left - 0.35 * sp, gTop}, sp), kInk);
    // The first system names the members with letter and instrument whatever the options say;
    // later systems show the letter only when labels are on.
    if (m_options.showLabels || si == 0) {
      TextStyle t;
      t.size = 1.3 * sp;
      t.align = TextAlign::kRight;
      const double x = left - (e - s > 1 ? 1.6 * sp : 0.6 * sp);
      const double mid = (gTop + gBottom) / 2;
      const std::string letter(1, COrviDTMDoc::GetMemberLetter(m_staves[s].member));
      if (si == 0) {
        std::string name = GetInstrumentNameUtf8(doc.GetMember(m_staves[s].member)->GetAttrValue(attr::member::kInstrument));
        // Keeps what follows the first " : ", or the whole name when there is none.
        const size_t colon = name.find(" : ");
        if (colon != std::string::npos) name = name.substr(colon + 3);
        p.Text({x, mid - 0.2 * sp}, letter, t, kInk);
        p.Text({x, mid + 1.5 * sp}, name, t, kInk);
      } else {
        p.Text({x, mid + 0.5 * sp}, letter, t, kInk);
      }
    }
    s = e;
  }

  // Clef, key and (on the first system) time signature.
  double x = left + 0.8 * sp;
  for (int s = band.s0; s < band.s1; ++s) {
    const StaffPen& pen = pens[s];
    if (pen.bass)
      p.Fill(g::Place(g::BassClef(), {x, pen.Y(37)}, sp), kInk);
    else
      p.Fill(g::Place(g::TrebleClef(), {x, pen.Y(33)}, sp), kInk);
    // Bass clef signatures have the same shape two steps lower: the first sharp moves from step 39
    // to 37.
    const int d = pen.bass ? -2 : 0;
    double kx = x + g::kClefWidth * sp + 0.8 * sp;
    for (int k = 0; k < std::abs(pen.key); ++k) {
      const int code = pen.key > 0 ? semitone::kSharp : semitone::kFlat;
      const int step = (pen.key > 0 ? kSharpSteps[k] : kFlatSteps[k]) + d;
      p.Fill(g::Place(g::AccidentalOutline(code), {kx, pen.Y(step)}, sp), kInk);
      kx += (pen.key > 0 ? 1.05 : 0.9) * sp;
    }
  }
  if (si == 0) {
    // `x` already holds 0.8 of the header, so this comes to 1.3 spaces left of `start`, inside the
    // 2.8 that SystemHeaderWidth adds for the first system.
    const double tx = x + (headerWidth - 0.8 - 2.8 + 0.5) * sp + 1.0 * sp;
    static constexpr int kNoteValue[8] = {0, 1, 2, 4, 8, 16, 32, 64};
    // Codes 1 to 7 print as note values, so code 4 gives the 8 of 6/8. Any other value is printed
    // as it stands.
    const long unit = m_beatUnit >= 1 && m_beatUnit <= 7 ? kNoteValue[m_beatUnit] : static_cast<int32_t>(m_beatUnit);
    TextStyle t;
    t.size = 2.9 * sp;
    t.bold = true;
    t.align = TextAlign::kCenter;
    for (int s = band.s0; s < band.s1; ++s) {
      p.Text({tx, pens[s].Y(35) - 0.05 * sp}, std::to_string(static_cast<int32_t>(m_beats)), t, kInk);
      p.Text({tx, pens[s].Y(31) - 0.05 * sp}, std::to_string(unit), t, kInk);
    }
  }
  // The measure number over the first staff of a system after the first
  // (and of its part on each further page).
  if (si > 0) {
    TextStyle t;
    t.size = 1.4 * sp;
    t.italic = true;
    // Measures count from 0 in the code and from 1 on paper. A system that opens with a later
    // piece of a cut measure shows that measure's number.
    p.Text({left, pens[band.s0].top - 1.3 * sp}, std::to_string(info.firstMeasure + 1), t, kInk);
  }


  // A tie from the note before the system into its first note.
  std::vector<bool> firstSeen(nStaves, false);

  const double beatLength = BeatLength();

  // The left edge of the current slice in points. It moves on only when all staves of the band are
  // done, so they stay in line.
  double cursor = start;
  for (size_t k = 0; k < plan.slices.size(); ++k) {
    const Slice& sl = plan.slices[k];
    // The columns take in the staves of all bands, so a system that is split over pages has the
    // same spacing on each.
    const std::vector<Column> cols = MeasureColumns(sl.measure);
    // Where the slice begins within its measure, in unstretched spaces. The formula is that of
    // Paginate, so a later piece starts one lead after the cursor.
    double origin = 0;
    if (sl.t0 > 0)
      for (const Column& c : cols)
        if (c.time >= sl.t0 - kEps) {
          origin = c.x - c.left - kMeasureLead;
          break;
        }
    // Turns a time into an x on the page. The tolerance is needed because the same moment may have
    // been summed in another order for the columns; a time after the last column falls on that
    // column.
    auto xAt = [&](double t) {
      auto it = std::lower_bound(cols.begin(), cols.end(), t - kEps,
                                 [](const Column& c, double v) { return c.time < v; });
      const double cx = it == cols.end() ? (cols.empty() ? kMeasureLead : cols.back().x) : it->x;
      return cursor + (cx - origin) * sp * factor;
    };
    for (int s = band.s0; s < band.s1; ++s) {
      StaffPen& pen = pens[s];
      const std::vector<uint32_t>& starts = m_measureStarts[s];
      if (sl.measure + 1 >= static_cast<int>(starts.size())) continue;
      const auto& list = doc.GetMember(m_staves[s].member)->GetFinger(m_staves[s].finger).m_ObjList;
      // Flagged notes within one beat, one after another, share beams.
      std::vector<BeamGroup> groups;
      std::vector<std::pair<size_t, std::pair<int, int>>> inGroup;  // list index -> (group, place)
      {
        // This first walk only finds the groups. A stem's end depends on notes that come later in
        // its group, so the beams must be settled before any chord is drawn.
        std::vector<std::pair<size_t, double>> run;  // index, time
        long runBeat = -1;
        auto close = [&]() {
          if (run.size() >= 2) {
            BeamGroup bg;
            std::vector<size_t> indexes;
            for (const auto& entry : run) indexes.push_back(entry.first);
            bg.up = GroupStemsUp(list, indexes);
            const double hw = g::HeadWidth(g::Head::kBlack) * sp;
            std::vector<double> ends, tips;
            int most = 1;
            for (const auto& [i, t] : run) {
              bg.index.push_back(i);
              bg.beams.push_back(list[i]->m_nLength - 3);
              most = std::max(most, bg.beams.back());
              const double X = xAt(t);
              bg.sx.push_back(bg.up ? X + hw - kStemWidth * sp / 2 : X + kStemWidth * sp / 2);
              int hi = 0, lo = 255;
              for (const CMusicDataObject* c = list[i].get(); c; c = c->m_pChord) {
                hi = std::max<int>(hi, c->m_nScale);
                lo = std::min<int>(lo, c->m_nScale);
              }
              // The head nearest the beam, from which the free part of the stem is measured.
              tips.push_back(bg.up ? pen.Y(hi) : pen.Y(lo));
            }
            // With sixteenths in the group, `most` is 2 and stems aim at 3.5 + 0.75 = 4.25 spaces.
            const double len = (kStemLength + (most - 1) * (kBeamThickness + kBeamGap)) * sp;
            const double dir = bg.up ? -1 : 1;
            const double e0 = tips.front() + dir * len, e1 = tips.back() + dir * len;
            const double dx = bg.sx.back() - bg.sx.front();
            // The beam slants with its first and last note, but by no more than one space over the
            // whole group.
            const double rise = std::clamp(e1 - e0, -sp, sp);
            bg.slope = dx > 0 ? rise / dx : 0;
            bg.a = e0 - bg.slope * bg.sx.front();
            // Every stem at least this long to the outer beam.
            const double need = (2.6 + (most - 1) * (kBeamThickness + kBeamGap)) * sp;
            double shift = 0;
            for (size_t k = 0; k < tips.size(); ++k) {
              const double y = bg.a + bg.slope * bg.sx[k];
              // y grows downward, so with stems up a positive value means that the beam is too
              // near the head. A beam 2 spaces above a head that needs 2.6 gives 0.6; the largest
              // such lack moves the whole line.
              shift = bg.up ? std::max(shift, y - (tips[k] - need)) : std::min(shift, y - (tips[k] + need));
            }
            bg.a -= shift;
            for (size_t k = 0; k < bg.index.size(); ++k)
              inGroup.push_back({bg.index[k], {static_cast<int>(groups.size()), static_cast<int>(k)}});
            groups.push_back(std::move(bg));
          }
          run.clear();
        };
        WalkMeasure(list, starts[sl.measure], starts[sl.measure + 1],
                    [&](const CMusicDataObject& o, size_t index, double t, double) {
          // Only notes of this slice are grouped, so no beam runs across a cut between systems.
          if (t < sl.t0 - kEps || t >= sl.t1 - kEps) return;
          const bool beamable = o.m_nKind == kind::kNote && o.m_nLength >= 4 && o.m_nLength <= 7;
          const long beat = static_cast<long>(std::floor((t + kEps) / beatLength));
          // This is the rule of BeamGroupsOf, by which the room was planned; the two must change
          // together.
          if (!beamable || beat != runBeat) close();
          if (beamable) {
            run.push_back({index, t});
            runBeat = beat;
          }
        });
        // The last run has no later object to end it.
        close();
        std::sort(inGroup.begin(), inGroup.end());
      }
      auto beamedAt = [&](size_t index, BeamedStem& stem) {
        // The pair of -1 sorts before any real place, so the search lands on the note's entry if
        // it has one. `stem` is filled in only in that case.
        auto it = std::lower_bound(inGroup.begin(), inGroup.end(), std::make_pair(index, std::make_pair(-1, -1)));
        if (it == inGroup.end() || it->first != index) return false;
        const BeamGroup& bg = groups[it->second.first];
        stem.up = bg.up;
        stem.endY = bg.a + bg.slope * bg.sx[it->second.second];
        return true;
      };
      WalkMeasure(list, starts[sl.measure], starts[sl.measure + 1],
                  [&](const CMusicDataObject& o, size_t index, double t, double d) {
        if (t < sl.t0 - kEps || t >= sl.t1 - kEps) return;
        const double X = xAt(t);
        // The staff's first object in this system counts whatever its kind, so after a leading
        // rest no incoming tie is looked for.
        if (!firstSeen[s]) {
          firstSeen[s] = true;
          // Tied over from the system before?
          if (o.m_nKind == kind::kNote && index > 1) {
            // Steps back over bars to the object before. Object 0 is not music, so arriving there
            // means that nothing came before.
            size_t b = index - 1;
            while (b > 0 && list[b]->m_nKind == kind::kBar) --b;
            const CMusicDataObject& prev = *list[b];
            if (b > 0 && prev.m_nKind == kind::kNote && prev.m_bTie == 1) {
              std::vector<int> sorted;
              for (const CMusicDataObject* n = &prev; n; n = n->m_pChord) sorted.push_back(n->m_nScale);
              std::sort(sorted.begin(), sorted.end());
              for (const CMusicDataObject* n = &prev; n; n = n->m_pChord) {
                const bool below = TieBelow(sorted, n->m_nScale, prev.m_nScale < 35);
                const double y = pen.Y(n->m_nScale) + (below ? 0.55 : -0.55) * sp;
                // This is the second half of the tie; the system before draws the first half up to
                // the end of its staves.
                p.Fill(g::TieCurve({start - 1.0 * sp, y}, {X - 0.15 * sp, y}, (below ? 0.7 : -0.7) * sp, 0.2 * sp),
                       kInk);
                record(Placed::kTie, s, start - 1.0 * sp, y, X - 0.15 * sp, y);
              }
            }
          }
        }
        // Labels above the staff.
        auto labels = [&](const CMusicDataObject& obj, double lx) {
          if (!m_options.showLabels) return;
          int row = 0;
          // The first row stands 0.4 above the highest reach of this staff in the system, and
          // further rows go upward. Above reserves its room by the same numbers.
          const double base = pen.top - (plan.above[s] + 0.4) * sp;
          for (const CMusicAttribute* a : obj.m_AttrList) {
            std::string text;
            Color color;
            if (!LabelOf(*a, text, color)) continue;
            TextStyle t;
            t.size = kLabelSize * sp;
            t.serif = false;
            const double ly = base - row * kLabelLine * sp;
            // Labels near the end of the staves end at the right margin.
            const double w = TextWidthEstimate(text, t.size);
            const double x0 = std::min(lx, m_pageWidth - m_margin - w);
            p.Text({x0, ly}, text, t, color);
            record(Placed::kLabel, s, x0, ly - kLabelSize * sp, x0 + w, ly);
            ++row;
          }
        };
        if (o.m_nKind == kind::kRest) {
          const int L = o.m_nLength;
          const double w = g::RestWidth(L) * sp;
          // A rest alone in its measure stands in the measure's middle.
          const size_t end = starts[sl.measure + 1];
          // Goes by list positions: the measure's range holds this rest alone, or this rest and
          // its bar.
          const bool alone = index == starts[sl.measure] &&
                             (index + 1 == end || (index + 2 == end && list[index + 1]->m_nKind == kind::kBar));
          // The middle makes sense only with the whole measure in this system; a rest in a cut
          // measure stays at its own moment.
          const double X = alone && sl.t0 == 0 && sl.endsMeasure ? cursor + (sl.width * sp * factor - w) / 2 : xAt(t);
          if (L == 1) {
            // A whole rest hangs from the line of step 37, while a half rest stands on the middle
            // line.
            p.Rect(X, pen.Y(37), w, 0.5 * sp, kInk);
            record(Placed::kRest, s, X, pen.Y(37), X + w, pen.Y(37) + 0.5 * sp);
          } else if (L == 2) {
            p.Rect(X, pen.Y(35) - 0.5 * sp, w, 0.5 * sp, kInk);
            record(Placed::kRest, s, X, pen.Y(35) - 0.5 * sp, X + w, pen.Y(35));
          } else if (L >= 3 && L <= 7) {
            p.Fill(g::Place(g::RestOutline(L), {X, pen.Y(35)}, sp), kInk);
            // These give the reach above and below the middle line, for the recorded box only:
            // with L = 5 it goes 1.1 up and 1.4 down.
            const double top = L == 3 ? 1.55 : 0.6 + 0.5 * (L - 4);
            const double bottom = L == 3 ? -1.5 : top - 1.5 - (L - 4);
            record(Placed::kRest, s, X, pen.Y(35) - top * sp, X + w, pen.Y(35) - bottom * sp);
          }
          if (o.m_bDot == 1) {
            const double dx = X + w + 0.45 * sp, dy = pen.Y(36);
            p.Fill({{g::Ellipse(dx, dy, 0.2 * sp, 0.2 * sp, 0)}}, kInk);
            record(Placed::kDot, s, dx - 0.2 * sp, dy - 0.2 * sp, dx + 0.2 * sp, dy + 0.2 * sp);
          }
          labels(o, X);
          return;
        }
        if (o.m_nKind == kind::kNote) {
          BeamedStem stem;
          const bool beamed = beamedAt(index, stem);
          DrawChord(p, pen, o, X, s, record, beamed ? &stem : nullptr);
          const bool stemUp = beamed ? stem.up : o.m_nScale < 35;
          // Ties look for their target in this list. Tuplets are not entered, as a tie is never
          // aimed at one.
          pen.drawn.push_back({index, X});
          if (o.m_bTie == 1) {
            StaffPen::TieStart tie;
            size_t n = index + 1;
            while (n < list.size() && list[n]->m_nKind == kind::kBar) ++n;
            // The next object after any bars must be a note. A rest, a tuplet or the end of the
            // list leaves the tie without a target.
            tie.next = n < list.size() && list[n]->m_nKind == kind::kNote ? n : SIZE_MAX;
            const double hw = g::HeadWidth(HeadFor(o.m_nLength));
            const double fromX = X + hw * sp * 0.85;
            std::vector<int> steps;
            for (const CMusicDataObject* c = &o; c; c = c->m_pChord) steps.push_back(c->m_nScale);
            std::vector<int> sorted = steps;
            std::sort(sorted.begin(), sorted.end());
            for (int step : steps) {
              const bool below = TieBelow(sorted, step, stemUp);
              tie.from.push_back({fromX, pen.Y(step) + (below ? 0.55 : -0.55) * sp});
              tie.below.push_back(below);
            }
            // A tie to nothing ends a little after the note.
            if (tie.next == SIZE_MAX) {
              for (size_t j = 0; j < tie.from.size(); ++j)
                p.Fill(g::TieCurve(tie.from[j], {tie.from[j].x + 2.2 * sp, tie.from[j].y},
                                   (tie.below[j] ? 0.6 : -0.6) * sp, 0.2 * sp),
                       kInk);
            } else {
              pen.ties.push_back(std::move(tie));
            }
          }
          labels(o, X);
          return;
        }
        // A tuplet group.
        const int n = ChainCount(&o, &CMusicDataObject::m_pRenfu);
        std::vector<double> xs;
        // These are the moments for which MeasureColumns made columns, so each note has a place
        // there.
        for (int j = 0; j < n; ++j) xs.push_back(xAt(t + j * d / n));
        DrawTuplet(p, pen, o, n, xs, s, record);
        int j = 0;
        for (const CMusicDataObject* note = &o; note; note = note->m_pRenfu, ++j) labels(*note, xs[j]);
      });
      for (const BeamGroup& bg : groups) {
        DrawBeams(p, bg.sx, bg.beams, bg.a, bg.slope, bg.up, sp);
        record(Placed::kBeam, s, bg.sx.front(), bg.a + bg.slope * bg.sx.front(), bg.sx.back(),
               bg.a + bg.slope * bg.sx.back());
      }
    }
    cursor += sl.width * sp * factor;
    // The bar line after a whole measure, through each member's staves.
    if (sl.endsMeasure) {
      // The closing double bar comes after the last measure alone; other bar lines in the last
      // system stay plain.
      const bool final = lastSystem && k + 1 == plan.slices.size() && sl.measure + 1 == m_measureCount;
      // Adding up stretched widths can round to slightly more than the staves' end, and the bar
      // line must not stand beyond it.
      const double bx = std::min(cursor, right);
      for (int s = band.s0; s < band.s1;) {
        int e = s + 1;
        while (e < band.s1 && m_staves[e].member == m_staves[s].member) ++e;
        double y0, y1, z0, z1;
        staffRange(s, y0, y1);
        staffRange(e - 1, z0, z1);
        if (final) {
          // The thick bar is 0.5 wide and centred 0.25 inside, so its right edge is flush with the
          // end of the staves.
          p.Line({bx - 0.25 * sp, y0}, {bx - 0.25 * sp, z1}, kThickBar * sp, kInk);
          p.Line({bx - 1.1 * sp, y0}, {bx - 1.1 * sp, z1}, kThinBar * sp, kInk);
        } else {
          p.Line({bx, y0}, {bx, z1}, kThinBar * sp, kInk);
        }
        s = e;
      }
    }
  }
  // Ties, now that every note of the system has its place: to the note
  // tied to, or on to the end of the staves when that note is in the next
  // system.
  for (int s = band.s0; s < band.s1; ++s) {
    StaffPen& pen = pens[s];
    std::sort(pen.drawn.begin(), pen.drawn.end());
    for (const StaffPen::TieStart& tie : pen.ties) {
      // -1e300 is below any x, so the search stops at the entry with this list index if there is
      // one.
      auto it = std::lower_bound(pen.drawn.begin(), pen.drawn.end(), std::make_pair(tie.next, -1e300));
      const bool here = it != pen.drawn.end() && it->first == tie.next;
      for (size_t j = 0; j < tie.from.size(); ++j) {
        // A target in a later system is not in `drawn`, and the tie then runs slightly past the
        // end of the staves.
        const double toX = here ? it->second - 0.1 * sp : right + 0.2 * sp;
        const double len = toX - tie.from[j].x;
        // The height is 12 percent of the length, held between 0.45 and 1 space: a tie of 5 spaces
        // bulges 0.6, one of 2 spaces 0.45 and one of 10 spaces 1. Positive means downward.
        const double bulge = std::clamp(len * 0.12, 0.45 * sp, 1.0 * sp) * (tie.below[j] ? 1 : -1);
        p.Fill(g::TieCurve(tie.from[j], {toX, tie.from[j].y}, bulge, 0.22 * sp), kInk);
        record(Placed::kTie, s, tie.from[j].x, tie.from[j].y, toX, tie.from[j].y);
      }
    }
  }
}

}  // namespace partiva::print
