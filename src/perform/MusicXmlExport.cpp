#include "perform/MusicXmlExport.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

#include "model/AttributeIds.h"
#include "model/InstrumentNames.h"
#include "model/OrviDTMDoc.h"
#include "perform/FreeMml.h"
#include "perform/MusicXmlWriter.h"
#include "perform/NoteReading.h"
#include "perform/TrackBuild.h"
#include "platform/TextEncoding.h"

namespace partiva::perform {
namespace {

constexpr uint64_t kQuarterTicks = kTicksPerQuarter;
// Divisions stay small enough that a measure of twenty whole notes fits the
// 32-bit durations notation programs read. A tuplet that would need more is
// rounded (its notes still add up to the group's length).
constexpr uint64_t kMaxDivisions = uint64_t{1} << 24;
constexpr uint32_t kDefaultTempo = 125;
constexpr int kFirstTypeExponent = 3;   // breve = 2^3 quarters
constexpr int kLastTypeExponent = -8;   // 1024th

// Type names by exponent: index 0 is 2^3 quarters (breve) ... 11 is 2^-8.
constexpr std::string_view kTypeNames[] = {"breve", "whole", "half", "quarter", "eighth", "16th",
                                           "32nd",  "64th",  "128th", "256th", "512th", "1024th"};
constexpr std::string_view kAccidentalNames[] = {"", "sharp", "flat", "natural", "double-sharp", "flat-flat"};
constexpr char kStepLetters[] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};

struct Written {
  int8_t type = -1;  // index into kTypeNames, -1 when no note value fits
  uint8_t dots = 0;
};

// The written note value of `num`/`den` quarter notes: a power of two,
// dotted or double dotted, from a breve to a 1024th.
Written WrittenOf(uint64_t num, uint64_t den) {
  Written w;
  if (num == 0 || den == 0) return w;
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if ((den & (den - 1)) != 0) return w;  // not a binary fraction
  int e = -std::countr_zero(den);
  const int z = std::countr_zero(num);
  const uint64_t odd = num >> z;
  e += z;
  int j;
  if (odd == 1) {
    j = e;
  } else if (odd == 3) {
    j = e + 1;
    w.dots = 1;
  } else if (odd == 7) {
    j = e + 2;
    w.dots = 2;
  } else {
    return Written{};
  }
  if (j > kFirstTypeExponent || j < kLastTypeExponent) return Written{};
  w.type = static_cast<int8_t>(kFirstTypeExponent - j);
  return w;
}

// WrittenOf, or where no note value is exact (a tuplet note shorter than a
// 1024th or longer than a breve, or a share rounded for the divisions) the
// plain value nearest below it, within breve .. 1024th: every note has a type.
Written WrittenOrNearest(uint64_t num, uint64_t den) {
  Written w = WrittenOf(num, den);
  if (w.type >= 0 || den == 0) return w;
  int j = 0;  // 2^j quarters <= num / den
  while (j < kFirstTypeExponent && (num >> (j + 1)) >= den) ++j;
  while (j > kLastTypeExponent && (num << -j) < den) --j;
  w.type = static_cast<int8_t>(kFirstTypeExponent - std::clamp(j, kLastTypeExponent, kFirstTypeExponent));
  w.dots = 0;
  return w;
}

// Value in divisions of note type index `type` with `dots`, or 0 when it is
// not a whole number of divisions.
uint64_t TypeDivisions(int type, int dots, uint64_t divisions) {
  const int j = kFirstTypeExponent - type;
  // value = divisions * 2^j * (2 - 2^-dots) = divisions * 2^(j - dots) * (2^(dots+1) - 1)
  const int shift = j - dots;
  const uint64_t factor = (uint64_t{1} << (dots + 1)) - 1;
  if (shift >= 0) return (divisions << shift) * factor;
  const uint64_t scaled = divisions * factor;
  const uint64_t unit = uint64_t{1} << -shift;
  return scaled % unit == 0 ? scaled / unit : 0;
}

uint64_t LcmCapped(uint64_t a, uint64_t b) {
  const uint64_t l = a / std::gcd(a, b) * b;
  return l <= kMaxDivisions ? l : a;
}

// Divisions needed so that `ticks` / `parts` ticks is a whole number.
uint64_t DivisionsFor(uint64_t ticks, uint64_t parts) {
  if (ticks == 0) return 1;
  const uint64_t den = kQuarterTicks * parts;
  return den / std::gcd(den, ticks);
}

int Fifths(uint32_t nKey) {
  if (nKey >= 1 && nKey <= 7) return static_cast<int>(nKey);
  if (nKey >= 8 && nKey <= 14) return -static_cast<int>(nKey - 7);
  return 0;
}

uint32_t DocValue(const COrviDTMDoc& doc, uint8_t nID, int nSlot, uint32_t dwDefault) {
  uint32_t v = dwDefault;
  doc.m_AttrList.GetDword(nID, nSlot, v);
  return v;
}

// One sounding or silent stretch of a finger: a note, chord, rest or tuplet
// note, in divisions.
struct Event {
  uint32_t entry = 0;  // index into the reading's objects
  uint64_t start = 0;
  uint64_t end = 0;
};

// An object whose attributes become sound elements or words at `time`.
struct Mark {
  uint32_t entry = 0;
  uint64_t time = 0;
};

// One exported finger: what the layout needs from it.
struct Part {
  int member = 0;
  int finger = 0;
  std::string id;  // "A0"
  size_t objects = 0;
  uint64_t divisionsNeeded = 1;
  std::vector<uint64_t> bars;  // distinct bar times after 0: ticks, then divisions
  struct Span {
    uint64_t start, end;
  };
  std::vector<Span> tuplets;  // the groups written as tuplets, in order: ticks, then divisions
  UnplayableNotes unplayable;  // notes left out
  uint64_t endTick = 0;
  uint64_t end = 0;  // in divisions
};

// A finger read and placed on the division grid; one per thread, reused
// from part to part so a large score is never held read all at once.
struct PartTimeline {
  FingerReading reading;
  std::vector<Event> events;
  std::vector<Mark> marks;
};

struct Layout {
  uint64_t divisions = 1;
  std::vector<uint64_t> measureEnds;  // in divisions
  uint32_t beats = 4;
  uint32_t beatType = 4;
  bool rebarred = false;
};

bool HasMarkAttributes(const CMusicDataObject& o) {
  for (const CMusicAttribute* a : o.m_AttrList) {
    switch (a->m_nID) {
      case attr::object::kInstrument:
      case attr::object::kVolume:
      case attr::object::kStereo:
      case attr::object::kDynamics:
      case attr::object::kFreeMml:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool HasContent(const COrviFinger& f) { return f.m_ObjList.size() > 1; }

// ------------------------------------------------------------------ reading

std::vector<Part> CollectParts(const COrviDTMDoc& doc, const Selection& sel) {
  std::vector<Part> parts;
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    if (sel.member >= 0 && sel.member != m) continue;
    const COrviMember& member = doc.m_Members[m];
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      if (sel.finger >= 0 && sel.finger != f) continue;
      if (!HasContent(member.m_Fingers[f])) continue;
      Part& p = parts.emplace_back();
      p.member = m;
      p.finger = f;
      p.objects = member.m_Fingers[f].m_ObjList.size();
    }
  }
  if (parts.empty()) {
    // Nothing to write: one empty part keeps the file valid and openable.
    Part& p = parts.emplace_back();
    p.member = sel.member >= 0 && sel.member < COrviDTMDoc::kMemberCount ? sel.member : 0;
    p.finger = sel.finger >= 0 && sel.finger < COrviMember::kFingerCount ? sel.finger : 0;
  }
  for (Part& p : parts) p.id = {COrviDTMDoc::GetMemberLetter(p.member), static_cast<char>('0' + p.finger)};
  return parts;
}

// The divisions per quarter that the part needs so that every length, dot,
// tuplet share and delay is a whole number.
uint64_t DivisionsNeeded(const FingerReading& r) {
  // A plain length t needs 480 / gcd(480, t) divisions; all of them
  // together need 480 / gcd(480, t1, t2, ...).
  uint64_t g = kQuarterTicks;
  uint64_t d = 1;
  uint32_t lastGroup = 0, lastCount = 0;
  for (const ReadObject& e : r.objects) {
    if (e.tupletCount > 1) {
      if (e.tupletIndex == 0 && (e.groupTicks != lastGroup || e.tupletCount != lastCount)) {
        d = LcmCapped(d, DivisionsFor(e.groupTicks, e.tupletCount));
        lastGroup = e.groupTicks;
        lastCount = e.tupletCount;
      }
    } else if (e.ticks % g != 0) {
      g = std::gcd(g, uint64_t{e.ticks});
    }
    if (!e.object->m_AttrList.GetCount()) continue;
    for (const CMusicAttribute* a : e.object->m_AttrList) {
      if (a->m_nID == attr::object::kVolume || a->m_nID == attr::object::kStereo ||
          a->m_nID == attr::object::kDynamics)
        g = std::gcd(g, uint64_t{DelayTicks(a->m_dwValue2)});
    }
  }
  return LcmCapped(d, kQuarterTicks / g);
}

// Splits the parts into a few runs of neighbouring parts with about the
// same number of objects and calls fn(run, first, last) for each run on a
// thread of its own (the first on the calling thread); one run when there
// is too little work to share. The first exception is passed on.
template <typename Fn>
void ForEachRun(const std::vector<Part>& parts, size_t runs, Fn&& fn) {
  size_t work = 0;
  for (const Part& p : parts) work += p.objects;
  std::vector<size_t> starts{0};
  for (size_t i = 0, done = 0; i < parts.size() && starts.size() < runs; ++i) {
    done += parts[i].objects;
    if (done * runs >= work * starts.size() && i + 1 < parts.size()) starts.push_back(i + 1);
  }
  starts.push_back(parts.size());
  const size_t n = starts.size() - 1;
  std::exception_ptr error;
  std::mutex errorLock;
  auto run = [&](size_t k) {
    try {
      fn(k, starts[k], starts[k + 1]);
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(n);
  for (size_t k = 1; k < n; ++k) pool.emplace_back(run, k);
  run(0);
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

// How many threads share the work.
size_t RunCount(const std::vector<Part>& parts) {
  constexpr size_t kObjectsPerRun = 20000;
  size_t work = 0;
  for (const Part& p : parts) work += p.objects;
  return std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), size_t{8}, parts.size(),
                           work / kObjectsPerRun + 1});
}

void ReadPart(const COrviDTMDoc& doc, const Part& p, FingerReading& reading) {
  const COrviMember& member = doc.m_Members[p.member];
  ReadFinger(member.m_Fingers[p.finger], member.GetAttrValue(attr::member::kKey), reading);
}

// What the layout needs of the part: its divisions, bars and end.
void SurveyPart(const FingerReading& r, Part& p) {
  p.divisionsNeeded = DivisionsNeeded(r);
  p.unplayable = {};
  p.bars.clear();
  p.tuplets.clear();
  for (const ReadObject& e : r.objects) {
    if (e.kind == kind::kBar && e.tick > 0 && (p.bars.empty() || p.bars.back() != e.tick)) p.bars.push_back(e.tick);
    // (A group of 2, 4, 8 ... notes is plain notes: it may be cut.)
    if (e.tupletIndex == 0 && e.tupletCount > 1 && !std::has_single_bit(uint32_t{e.tupletCount}))
      p.tuplets.push_back({e.tick, e.tick + e.groupTicks});
    if (e.ticks == 0) continue;  // (a note of no time is not written)
    for (uint32_t k = 0; k < e.noteCount; ++k) {
      const ReadNote& n = r.notes[e.firstNote + k];
      if (Playable(n) || n.tiedFromPrevious) continue;
      if (p.unplayable.count++ == 0) {
        p.unplayable.track = p.id;
        p.unplayable.measure = e.measure + 1;
        p.unplayable.pitch = WrittenName(n);
      }
    }
  }
  p.endTick = r.endTick;
}

// Places every object of the finger on the division grid.
void PlaceEvents(PartTimeline& t, uint64_t divisions) {
  const auto toDiv = [divisions](uint64_t ticks) { return ticks * divisions / kQuarterTicks; };
  uint64_t groupStart = 0;
  const auto& objects = t.reading.objects;
  t.events.clear();
  t.marks.clear();
  t.events.reserve(objects.size());
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const ReadObject& e = objects[i];
    uint64_t start = toDiv(e.tick), end = start;
    switch (e.kind) {
      case kind::kNote:
      case kind::kRest:
        end = toDiv(e.tick + e.ticks);
        break;
      case kind::kRenfu: {
        if (e.tupletIndex == 0) groupStart = e.tick;
        const uint64_t n = e.tupletCount ? e.tupletCount : 1;
        const uint64_t base = toDiv(groupStart);
        const uint64_t unit = uint64_t{e.groupTicks} * divisions;
        start = base + unit * e.tupletIndex / (n * kQuarterTicks);
        end = base + unit * (e.tupletIndex + 1u) / (n * kQuarterTicks);
        break;
      }
      case kind::kBar:
        break;
      default:
        continue;  // unformatted objects: nothing, not even their attributes
    }
    if (end > start) t.events.push_back({i, start, end});
    if (e.object->m_AttrList.GetCount() && HasMarkAttributes(*e.object)) t.marks.push_back({i, start});
  }
}

// True when the bars of all parts fall at the same times: each part's bars
// before its end are those of the longest part there, and a part that ends
// on a bar ends where the longest part has one too.
bool BarsAgree(const std::vector<Part>& parts, const Part& longest) {
  const std::vector<uint64_t>& ref = longest.bars;
  for (const Part& p : parts) {
    const auto own = std::lower_bound(p.bars.begin(), p.bars.end(), p.end);
    const auto limit = std::lower_bound(ref.begin(), ref.end(), p.end);
    if (!std::equal(ref.begin(), limit, p.bars.begin(), own)) return false;
    if (own != p.bars.end() && p.end < longest.end && (limit == ref.end() || *limit != p.end)) return false;
  }
  return true;
}

Layout MakeLayout(const COrviDTMDoc& doc, std::vector<Part>& parts) {
  Layout lay;
  uint32_t beats = DocValue(doc, attr::doc::kTimeSignature, 1, 4);
  uint32_t unit = DocValue(doc, attr::doc::kTimeSignature, 2, length::kQuarter);
  if (beats < 1 || beats > 99 || unit < length::kWhole || unit > length::kSixtyFourth) {
    beats = 4;
    unit = length::kQuarter;
  }
  lay.beats = beats;
  lay.beatType = 1u << (unit - 1);
  const uint64_t measureTicks = uint64_t{beats} * LengthTicks(static_cast<uint8_t>(unit), false);

  lay.divisions = DivisionsFor(measureTicks, 1);
  for (const Part& p : parts) lay.divisions = LcmCapped(lay.divisions, p.divisionsNeeded);
  for (Part& p : parts) {
    for (uint64_t& b : p.bars) b = b * lay.divisions / kQuarterTicks;
    for (Part::Span& t : p.tuplets) t = {t.start * lay.divisions / kQuarterTicks, t.end * lay.divisions / kQuarterTicks};
    p.end = p.endTick * lay.divisions / kQuarterTicks;
  }

  const Part* longest = &parts.front();
  for (const Part& p : parts)
    if (p.end > longest->end) longest = &p;
  const uint64_t last = longest->end;

  const uint64_t measure = measureTicks * lay.divisions / kQuarterTicks;
  if (last == 0) {
    lay.measureEnds.push_back(measure);
  } else if (BarsAgree(parts, *longest)) {
    lay.measureEnds.assign(longest->bars.begin(), std::lower_bound(longest->bars.begin(), longest->bars.end(), last));
    lay.measureEnds.push_back(last);
  } else {
    // Barred anew on the time signature; a bar that would cut a tuplet
    // group of any part moves out of it, to the nearer of the groups' start
    // and end (to the end when both are as near, or the start is not after
    // the bar before): that measure and the next are shorter or longer than
    // the time signature. A group starts and ends where plain lengths add
    // up, so the notes of other parts split there still make pieces of
    // plain note values.
    lay.rebarred = true;
    const uint64_t count = (last + measure - 1) / measure;
    lay.measureEnds.reserve(count);
    // Moves `bar` out of every group it is inside, towards the end or the start.
    auto moveOut = [&](uint64_t bar, bool bForward) {
      for (bool bMoved = true; bMoved;) {
        bMoved = false;
        for (const Part& p : parts) {
          auto it = std::upper_bound(p.tuplets.begin(), p.tuplets.end(), bar,
                                     [](uint64_t b, const Part::Span& t) { return b <= t.start; });
          if (it != p.tuplets.begin() && (it - 1)->end > bar) {
            bar = bForward ? (it - 1)->end : (it - 1)->start;
            bMoved = true;
          }
        }
      }
      return bar;
    };
    uint64_t previous = 0;
    for (uint64_t k = 1; previous < last; ++k) {
      const uint64_t grid = k * measure;
      if (grid <= previous) continue;
      const uint64_t after = moveOut(grid, true);
      const uint64_t before = after == grid ? grid : moveOut(grid, false);
      previous = before > previous && grid - before < after - grid ? before : after;
      lay.measureEnds.push_back(previous);
    }
  }
  return lay;
}

// ------------------------------------------------------------------ writing

void AppendText(XmlBuffer& out, const std::string& sjis) {
  // Plain ASCII (most free MML text) is the same in both encodings: it skips
  // the converter, which the writing threads would take turns at.
  if (std::all_of(sjis.begin(), sjis.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    AppendXmlEscaped(out, sjis);  // carriage returns are left out there too
    return;
  }
  std::string utf8 = SjisToUtf8(sjis);
  // Line ends of multi-line texts become plain line feeds.
  utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
  AppendXmlEscaped(out, utf8);
}

void LeafText(MusicXmlWriter& w, std::string_view tagOpen, std::string_view tagClose, const std::string& sjis) {
  XmlBuffer& out = w.BeginLine();
  out.append(tagOpen);
  AppendText(out, sjis);
  out.append(tagClose);
  w.EndLine();
}

// The instrument name without its number: "001 : グランドピアノ" -> "グランドピアノ".
std::string InstrumentName(uint32_t nProgram) {
  std::string name = GetInstrumentNameUtf8(nProgram);
  const size_t colon = name.find(" : ");
  return colon == std::string::npos ? name : name.substr(colon + 3);
}

// MIDI volume 0-127 as the percentage MusicXML uses.
int64_t VolumeHundredths(uint32_t v) { return int64_t{std::min<uint32_t>(v, 127)} * 10000 / 127; }
// Stereo position -64..64 as degrees -90..90.
int64_t PanHundredths(uint32_t raw) {
  const int32_t s = std::clamp(static_cast<int32_t>(raw), -64, 64);
  return int64_t{s} * 9000 / 64;
}
// Velocity as a percentage of the forte velocity 90.
int64_t DynamicsHundredths(uint32_t v) { return int64_t{std::min<uint32_t>(v, 127)} * 10000 / 90; }

void WriteHeader(MusicXmlWriter& w, const COrviDTMDoc& doc) {
  // An untitled score has no work title (rather than the new-score one).
  if (const std::string title = doc.GetScoreTitle(); !IsUntitled(title)) {
    w.Open("work");
    LeafText(w, "<work-title>", "</work-title>", title);
    w.Close("work");
  }

  w.Open("identification");
  struct Creator {
    uint8_t id;
    const char* type;
  };
  static constexpr Creator kCreators[] = {{attr::doc::kHeaderComposer, "composer"},
                                          {attr::doc::kHeaderLyricist, "lyricist"},
                                          {attr::doc::kHeaderArranger, "arranger"},
                                          {attr::doc::kHeaderArtist, "artist"}};
  for (const Creator& c : kCreators) {
    const std::string text = doc.GetHeaderString(c.id);
    if (text.empty()) continue;
    LeafText(w, std::string("<creator type=\"") + c.type + "\">", "</creator>", text);
  }
  w.Open("encoding");
  const std::string author = doc.GetHeaderString(attr::doc::kHeaderDataAuthor);
  if (!author.empty()) LeafText(w, "<encoder>", "</encoder>", author);
  w.Leaf("software", "Partiva");
  w.Close("encoding");

  struct Field {
    uint8_t id;
    const char* name;
  };
  static constexpr Field kFields[] = {
      {attr::doc::kHeaderTitle, "mml-title"},         {attr::doc::kHeaderGenre, "genre"},
      {attr::doc::kHeaderYear, "year"},                {attr::doc::kHeaderDateFinished, "date-finished"},
      {attr::doc::kHeaderMail, "e-mail"},              {attr::doc::kHeaderHomePage, "home-page"},
      {attr::doc::kHeaderDataVersion, "data-version"}, {attr::doc::kHeaderPlayerVersion, "player-version"},
      {attr::doc::kHeaderSoundModule, "sound-module"}, {attr::doc::kHeaderImpression, "impression"},
      {attr::doc::kHeaderComment, "comment"}};
  bool bOpen = false;
  for (const Field& f : kFields) {
    const std::string text = doc.GetHeaderString(f.id);
    if (text.empty()) continue;
    if (!bOpen) w.Open("miscellaneous");
    bOpen = true;
    LeafText(w, std::string("<miscellaneous-field name=\"") + f.name + "\">", "</miscellaneous-field>", text);
  }
  if (bOpen) w.Close("miscellaneous");
  w.Close("identification");
}

void WritePartList(MusicXmlWriter& w, const COrviDTMDoc& doc, const std::vector<Part>& parts) {
  w.Open("part-list");
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    const COrviMember& member = doc.m_Members[p.member];
    const bool bFirstOfMember = i == 0 || parts[i - 1].member != p.member;
    const bool bLastOfMember = i + 1 == parts.size() || parts[i + 1].member != p.member;
    const char letter[2] = {COrviDTMDoc::GetMemberLetter(p.member), 0};
    if (bFirstOfMember && !bLastOfMember) {
      w.Open("part-group", " type=\"start\" number=\"1\"");
      w.Leaf("group-name", letter);
      w.Leaf("group-symbol", "brace");
      w.Leaf("group-barline", "yes");
      w.Close("part-group");
    }
    const uint32_t program = member.GetAttrValue(attr::member::kInstrument);
    const std::string instrument = p.id + "-I1";
    w.Open("score-part", Attr("id", p.id));
    w.Leaf("part-name", p.id);
    w.Open("score-instrument", Attr("id", instrument));
    w.Leaf("instrument-name", InstrumentName(program));
    w.Close("score-instrument");
    w.Open("midi-instrument", Attr("id", instrument));
    w.Leaf("midi-channel", p.member + 1);
    if (program >= 1 && program <= 128) w.Leaf("midi-program", program);
    w.LeafHundredths("volume", VolumeHundredths(member.GetAttrValue(attr::member::kVolume)));
    w.LeafHundredths("pan", PanHundredths(member.GetAttrValue(attr::member::kStereo)));
    w.Close("midi-instrument");
    w.Close("score-part");
    if (bLastOfMember && !bFirstOfMember) w.Empty("part-group", " type=\"stop\" number=\"1\"");
  }
  w.Close("part-list");
}

// The longest <note> element the writer makes (a chord note with every
// mark), with room to spare.
constexpr size_t kNoteRoom = 1024;
// The parts are most of the file (a line per note): they are written
// without indentation, which would be a tenth of their size.
constexpr std::string_view kNoteIndent = "";

// Writes one part's measures into its own buffer.
class PartWriter {
 public:
  PartWriter(XmlBuffer& out, const Layout& lay, const COrviDTMDoc& doc, const Part& p, const PartTimeline& t,
             bool bFirstPart)
      : m_out(out), m_w(out, 0), m_lay(lay), m_doc(doc), m_p(p), m_t(t), m_bFirstPart(bFirstPart) {}

  void Write() {
    m_w.Open("part", Attr("id", m_p.id));
    uint64_t ms = 0;
    for (size_t i = 0; i < m_lay.measureEnds.size(); ++i) {
      const uint64_t me = m_lay.measureEnds[i];
      char* p = m_out.Room(64);
      p = PutInt(p, "<measure number=\"", static_cast<int64_t>(i + 1), "\">\n");
      m_out.Commit(p);
      if (i == 0) WriteFirstAttributes();
      WriteMeasure(ms, me, i + 1 == m_lay.measureEnds.size());
      m_out.append("</measure>\n");
      ms = me;
    }
    m_w.Close("part");
  }

 private:
  void WriteFirstAttributes() {
    MusicXmlWriter w(m_out, 0);
    const COrviMember& member = m_doc.m_Members[m_p.member];
    w.Open("attributes");
    w.Leaf("divisions", static_cast<int64_t>(m_lay.divisions));
    char* p = w.BeginLine().Room(256);
    p = PutInt(p, "<key><fifths>", Fifths(member.GetAttrValue(attr::member::kKey)), "</fifths></key>\n");
    m_out.Commit(p);
    p = w.BeginLine().Room(256);
    p = PutInt(p, "<time><beats>", m_lay.beats, "</beats>");
    p = PutInt(p, "<beat-type>", m_lay.beatType, "</beat-type></time>\n");
    m_out.Commit(p);
    w.BeginLine().append(m_t.reading.clef == attr::finger::kClefBass ? "<clef><sign>F</sign><line>4</line></clef>"
                                                                      : "<clef><sign>G</sign><line>2</line></clef>");
    w.EndLine();
    const int octaves = static_cast<int>(std::min<uint32_t>(m_t.reading.octave, 64)) - 4;
    if (octaves != 0) {
      p = w.BeginLine().Room(256);
      p = Put(p, "<transpose><diatonic>0</diatonic><chromatic>0</chromatic>");
      p = PutInt(p, "<octave-change>", octaves, "</octave-change></transpose>\n");
      m_out.Commit(p);
    }
    w.Close("attributes");
    if (m_bFirstPart) {
      const uint32_t tempo = DocValue(m_doc, attr::doc::kTempo, 1, kDefaultTempo);
      if (tempo > 0) {
        w.Open("direction", " placement=\"above\"");
        w.Open("direction-type");
        p = w.BeginLine().Room(256);
        p = PutInt(p, "<metronome><beat-unit>quarter</beat-unit><per-minute>", tempo, "</per-minute></metronome>\n");
        m_out.Commit(p);
        w.Close("direction-type");
        p = w.BeginLine().Room(256);
        p = PutInt(p, "<sound tempo=\"", tempo, "\"/>\n");
        m_out.Commit(p);
        w.Close("direction");
      }
    }
    const uint32_t dynamics = member.m_Fingers[m_p.finger].GetAttrValue(attr::finger::kDynamics);
    p = w.BeginLine().Room(256);
    p = Put(p, "<sound dynamics=\"");
    p = PutHundredths(p, DynamicsHundredths(dynamics));
    p = Put(p, "\"/>\n");
    m_out.Commit(p);
  }

  // Marks at or before `pos` that belong to the measure ending at `me`.
  void FlushMarks(uint64_t pos, uint64_t me, bool bLast) {
    while (m_nMark < m_t.marks.size()) {
      const Mark& mk = m_t.marks[m_nMark];
      if (mk.time > pos) return;
      if (mk.time >= me && !bLast) return;
      WriteMark(m_t.reading.objects[mk.entry]);
      ++m_nMark;
    }
  }

  void WriteMeasure(uint64_t ms, uint64_t me, bool bLast) {
    uint64_t pos = ms;
    while (m_nEvent < m_t.events.size() && m_t.events[m_nEvent].start < me) {
      const Event& ev = m_t.events[m_nEvent];
      if (m_nMark < m_t.marks.size()) FlushMarks(pos, me, bLast);
      const uint64_t from = std::max(ev.start, pos);
      const uint64_t to = std::min(ev.end, me);
      if (to <= from) {  // nothing of it is left for this measure
        if (ev.end > me) break;
        ++m_nEvent;
        continue;
      }
      WriteEventPiece(ev, from, to);
      pos = to;
      if (ev.end > me) break;
      ++m_nEvent;
    }
    FlushMarks(pos, me, bLast);
    if (pos < me) {
      if (pos == ms)
        WriteMeasureRest(me - ms);
      else
        WriteRests(me - pos);
    }
    if (bLast) FlushMarks(UINT64_MAX, me, true);
  }

  // ---- notes and rests

  // WrittenOf for the few lengths a part uses, remembered in a small table
  // looked up by the length (plain and tuplet lengths of a part are more
  // than a short list holds).
  Written WrittenCached(uint64_t num, uint64_t den) {
    WrittenMemo& m = m_memo[(num * 0x9E3779B97F4A7C15u + den) >> 58];
    if (m.num != num || m.den != den) m = {num, den, WrittenOrNearest(num, den)};
    return m.w;
  }

  static char* Duration(char* p, uint64_t d) {
    return PutInt(p, "<duration>", static_cast<int64_t>(d), "</duration>");
  }

  static char* TypeAndDots(char* p, Written wr) {
    if (wr.type < 0) return p;
    p = Put(p, "<type>");
    p = Put(p, kTypeNames[wr.type]);
    p = Put(p, "</type>");
    for (int k = 0; k < wr.dots; ++k) p = Put(p, "<dot/>");
    return p;
  }

  void WriteMeasureRest(uint64_t d) {
    char* p = Put(m_out.Room(kNoteRoom), kNoteIndent);
    p = Put(p, "<note><rest measure=\"yes\"/>");
    p = Duration(p, d);
    p = Put(p, "</note>\n");
    m_out.Commit(p);
  }

  void WriteRest(uint64_t d, Written wr) {
    char* p = Put(m_out.Room(kNoteRoom), kNoteIndent);
    p = Put(p, "<note><rest/>");
    p = Duration(p, d);
    p = TypeAndDots(p, wr);
    p = Put(p, "</note>\n");
    m_out.Commit(p);
  }

  // Splits `d` divisions into written note values, longest first.
  template <typename Fn>
  void ForEachValue(uint64_t d, Fn&& fn) {
    if (m_nValues < 0) {
      // The note values in divisions, longest first (dotted before plain).
      m_nValues = 0;
      for (int t = 0; t < static_cast<int>(std::size(kTypeNames)); ++t) {
        for (int dots = 1; dots >= 0; --dots) {
          const uint64_t v = TypeDivisions(t, dots, m_lay.divisions);
          if (v != 0) m_values[m_nValues++] = {v, Written{static_cast<int8_t>(t), static_cast<uint8_t>(dots)}};
        }
      }
    }
    while (d > 0) {
      uint64_t best = 0;
      Written bw;
      for (int k = 0; k < m_nValues; ++k) {
        if (m_values[k].value <= d) {
          best = m_values[k].value;
          bw = m_values[k].written;
          break;
        }
      }
      if (best == 0) {  // no value fits: one note of the rest, without a type
        best = d;
        bw = Written{};
      }
      d -= best;
      fn(best, bw, d == 0);
    }
  }

  void WriteRests(uint64_t d) {
    ForEachValue(d, [&](uint64_t v, Written wr, bool) { WriteRest(v, wr); });
  }

  void WriteEventPiece(const Event& ev, uint64_t from, uint64_t to) {
    const ReadObject& e = m_t.reading.objects[ev.entry];
    const bool bFirst = from == ev.start;
    const bool bLastPiece = to == ev.end;
    const bool bWhole = bFirst && bLastPiece;
    if (e.kind == kind::kRest) {
      if (bWhole)
        WriteRest(to - from, WrittenCached(e.ticks, kQuarterTicks));
      else
        WriteRests(to - from);
      return;
    }
    if (e.tupletCount > 1 && !std::has_single_bit(uint32_t{e.tupletCount})) {
      // A tuplet note, never cut by a bar (MakeLayout). A group of 2, 4,
      // 8 ... notes is plain notes, below.
      const uint32_t n = e.tupletCount;
      const uint32_t m = std::bit_floor(n);
      const Written wr = bWhole ? WrittenCached(e.groupTicks, kQuarterTicks * m)
                                : WrittenOrNearest((to - from) * n, m_lay.divisions * m);
      WriteChord(e, to - from, wr, bFirst, bLastPiece, n, m);
      return;
    }
    if (bWhole) {
      // (A note of a group of 2, 4, 8 ... notes: its exact share, which its
      // ticks may round.)
      const Written wr = e.tupletCount > 1 ? WrittenCached(e.groupTicks, kQuarterTicks * e.tupletCount)
                                           : WrittenCached(e.ticks, kQuarterTicks);
      WriteChord(e, to - from, wr, true, true, 0, 0);
      return;
    }
    bool bFirstValue = bFirst;
    ForEachValue(to - from, [&](uint64_t v, Written wr, bool bEnd) {
      WriteChord(e, v, wr, bFirstValue, bEnd && bLastPiece, 0, 0);
      bFirstValue = false;
    });
  }

  // True when the next object after `e` (bars skipped) has notes.
  bool HasNextNote(const ReadObject& e) const {
    const auto& objects = m_t.reading.objects;
    size_t j = static_cast<size_t>(&e - objects.data()) + 1;
    while (j < objects.size() && objects[j].kind == kind::kBar) ++j;
    return j < objects.size() && objects[j].noteCount > 0;
  }

  // One note value of an object's chord. `bStart` / `bEnd`: this is where
  // the object begins / ends (the written marks, tie of the score, tuplet
  // bracket and articulations go there); pieces in between are tied.
  void WriteChord(const ReadObject& e, uint64_t d, Written wr, bool bStart, bool bEnd, uint32_t n, uint32_t m) {
    const CMusicDataObject& o = *e.object;
    const bool bAttributes = o.m_AttrList.GetCount() != 0;
    const bool bArpeggio =
        bStart && bAttributes && e.noteCount > 1 && o.m_AttrList.Find(attr::object::kArpeggio) != nullptr;
    const char* articulation = "";
    if (bStart && bAttributes) {
      uint32_t grade = 0;
      if (o.m_AttrList.GetDword(attr::object::kStaccato, 1, grade)) articulation = StaccatoArticulation(grade);
    }
    const bool bTuplet = n > 1 && n != m;
    const bool bTupletStart = bStart && bTuplet && e.tupletIndex == 0;
    const bool bTupletStop = bEnd && bTuplet && e.tupletIndex + 1u == e.tupletCount;
    // A tie that finds no note of its pitch plays legato: a slur to the next object.
    bool bSlurStart = false;
    if (bEnd && e.tie && HasNextNote(e)) {
      for (uint32_t k = 0; k < e.noteCount; ++k)
        if (!m_t.reading.notes[e.firstNote + k].tieToNext && Playable(m_t.reading.notes[e.firstNote + k]))
          bSlurStart = true;
    }
    // Notes MIDI cannot play are left out, as the performance leaves them
    // out; an object of no other notes is a rest of its time.
    uint32_t nPlayable = 0;
    for (uint32_t k = 0; k < e.noteCount; ++k) nPlayable += Playable(m_t.reading.notes[e.firstNote + k]);
    if (nPlayable == 0) {
      WriteSilentPiece(d, wr, bTuplet ? n : 0, m, bTupletStart, bTupletStop);
      return;
    }
    const bool bSlurStop = bStart && m_bSlurOpen;

    uint32_t nWritten = 0;
    for (uint32_t k = 0; k < e.noteCount; ++k) {
      const ReadNote& rn = m_t.reading.notes[e.firstNote + k];
      if (!Playable(rn)) continue;
      const bool bTieStop = !bStart || rn.tiedFromPrevious;
      const bool bTieStart = !bEnd || rn.tieToNext;
      char* p = Put(m_out.Room(kNoteRoom), kNoteIndent);
      p = Put(p, nWritten++ > 0 ? std::string_view("<note><chord/><pitch><step>") : std::string_view("<note><pitch><step>"));
      *p++ = kStepLetters[rn.letter];
      p = Put(p, "</step>");
      if (rn.alter != 0) {
        p = PutInt(p, "<alter>", rn.alter, "</alter>");
      }
      p = Put(p, "<octave>");
      *p++ = static_cast<char>('0' + rn.octave);  // 0-9 (Playable)
      p = Put(p, "</octave></pitch>");
      p = Duration(p, d);
      if (bTieStop) p = Put(p, "<tie type=\"stop\"/>");
      if (bTieStart) p = Put(p, "<tie type=\"start\"/>");
        p = TypeAndDots(p, wr);
      if (bStart && rn.accidental >= 1 && rn.accidental <= 5) {
        p = Put(p, "<accidental>");
        p = Put(p, kAccidentalNames[rn.accidental]);
        p = Put(p, "</accidental>");
      }
      if (bTuplet) {
        p = PutInt(p, "<time-modification><actual-notes>", n, "</actual-notes>");
        p = PutInt(p, "<normal-notes>", m, "</normal-notes></time-modification>");
      }
      const bool bFirstNote = nWritten == 1;
      const bool bNotations = bTieStop || bTieStart || bArpeggio ||
                              (bFirstNote && (bTupletStart || bTupletStop || bSlurStart || bSlurStop || *articulation));
      if (bNotations) {
        p = Put(p, "<notations>");
        if (bTieStop) p = Put(p, "<tied type=\"stop\"/>");
        if (bTieStart) p = Put(p, "<tied type=\"start\"/>");
        if (bFirstNote) {
          if (bSlurStop) p = Put(p, "<slur type=\"stop\" number=\"1\"/>");
          if (bSlurStart) p = Put(p, "<slur type=\"start\" number=\"1\"/>");
          if (bTupletStart) p = Put(p, "<tuplet type=\"start\" bracket=\"yes\"/>");
          if (bTupletStop) p = Put(p, "<tuplet type=\"stop\"/>");
          if (*articulation) {
            p = Put(p, "<articulations><");
            p = Put(p, articulation);
            p = Put(p, "/></articulations>");
          }
        }
        if (bArpeggio) p = Put(p, "<arpeggiate direction=\"down\"/>");  // top note first
        p = Put(p, "</notations>");
      }
      p = Put(p, "</note>\n");
      m_out.Commit(p);
    }
    if (bSlurStop) m_bSlurOpen = false;
    if (bSlurStart) m_bSlurOpen = true;
  }

  // A tuplet note or a note whose notes are all left out: a rest of its
  // time, keeping the tuplet's bracket (`n` > 0: `n` in the time of `m`).
  void WriteSilentPiece(uint64_t d, Written wr, uint32_t n, uint32_t m, bool bTupletStart, bool bTupletStop) {
    char* p = Put(m_out.Room(kNoteRoom), kNoteIndent);
    p = Put(p, "<note><rest/>");
    p = Duration(p, d);
    p = TypeAndDots(p, wr);
    if (n > 0) {
      p = PutInt(p, "<time-modification><actual-notes>", n, "</actual-notes>");
      p = PutInt(p, "<normal-notes>", m, "</normal-notes></time-modification>");
      if (bTupletStart || bTupletStop) {
        p = Put(p, "<notations>");
        if (bTupletStart) p = Put(p, "<tuplet type=\"start\" bracket=\"yes\"/>");
        if (bTupletStop) p = Put(p, "<tuplet type=\"stop\"/>");
        p = Put(p, "</notations>");
      }
    }
    p = Put(p, "</note>\n");
    m_out.Commit(p);
  }

  // ---- sound elements and words

  char* Offset(char* p, uint64_t delayTicks) const {
    if (delayTicks == 0) return p;
    return PutInt(p, "<offset>", static_cast<int64_t>(delayTicks * m_lay.divisions / kQuarterTicks), "</offset>");
  }

  char* MidiInstrumentOpen(char* p) const {
    p = Put(p, "<midi-instrument id=\"");
    p = Put(p, m_p.id);
    return Put(p, "-I1\">");
  }

  // The tempo commands of a free MML text, as the performance plays them: a
  // metronome mark with its sound tempo at the object plus the delay.
  void WriteTempoCommands(const std::string& text) {
    m_tempoCommands.clear();
    m_skippedWords.clear();
    ReadFreeMml(text, m_tempoCommands, m_skippedWords);
    for (const FreeMmlCommand& c : m_tempoCommands) {
      if (c.letter != kTempoLetter) continue;
      char* p = Put(Put(m_out.Room(kNoteRoom), kNoteIndent), "<direction placement=\"above\"><direction-type>");
      p = PutInt(p, "<metronome><beat-unit>quarter</beat-unit><per-minute>", c.value, "</per-minute></metronome>");
      p = Put(p, "</direction-type>");
      p = Offset(p, c.delayTicks);
      p = PutInt(p, "<sound tempo=\"", c.value, "\"/></direction>\n");
      m_out.Commit(p);
    }
  }

  void WriteMark(const ReadObject& e) {
    for (const CMusicAttribute* a : e.object->m_AttrList) {
      char* p = nullptr;
      switch (a->m_nID) {
        case attr::object::kInstrument: {
          const uint32_t program = a->m_dwValue1;
          if (program < 1 || program > 128) break;
          p = Put(Put(m_out.Room(kNoteRoom), kNoteIndent), "<sound>");
          p = MidiInstrumentOpen(p);
          if (a->m_dwValue2 != 0 && a->m_dwValue2 < 16384) {
            p = PutInt(p, "<midi-bank>", a->m_dwValue2 + 1, "</midi-bank>");
          }
          p = PutInt(p, "<midi-program>", program, "</midi-program></midi-instrument></sound>\n");
          break;
        }
        case attr::object::kVolume:
        case attr::object::kStereo: {
          const bool bVolume = a->m_nID == attr::object::kVolume;
          p = Put(Put(m_out.Room(kNoteRoom), kNoteIndent), "<sound>");
          p = MidiInstrumentOpen(p);
          if (bVolume) {
            p = Put(p, "<volume>");
            p = PutHundredths(p, VolumeHundredths(a->m_dwValue1));
            p = Put(p, "</volume>");
          } else {
            p = Put(p, "<pan>");
            p = PutHundredths(p, PanHundredths(a->m_dwValue1));
            p = Put(p, "</pan>");
          }
          p = Put(p, "</midi-instrument>");
          p = Offset(p, DelayTicks(a->m_dwValue2));
          p = Put(p, "</sound>\n");
          break;
        }
        case attr::object::kDynamics: {
          p = Put(Put(m_out.Room(kNoteRoom), kNoteIndent), "<sound dynamics=\"");
          p = PutHundredths(p, DynamicsHundredths(a->m_dwValue1));
          p = Put(p, "\">");
          p = Offset(p, DelayTicks(a->m_dwValue2));
          p = Put(p, "</sound>\n");
          break;
        }
        case attr::object::kFreeMml: {
          if (!a->m_pString || a->m_pString->empty()) break;
          m_out.append(kNoteIndent);
          m_out.append("<direction><direction-type><words>");
          AppendText(m_out, *a->m_pString);
          m_out.append("</words></direction-type></direction>\n");
          WriteTempoCommands(*a->m_pString);
          break;
        }
        default:
          break;
      }
      if (p) m_out.Commit(p);
    }
  }

  XmlBuffer& m_out;
  MusicXmlWriter m_w;
  const Layout& m_lay;
  const COrviDTMDoc& m_doc;
  const Part& m_p;
  const PartTimeline& m_t;
  bool m_bFirstPart;
  size_t m_nEvent = 0;
  size_t m_nMark = 0;
  bool m_bSlurOpen = false;
  struct WrittenMemo {
    uint64_t num = 0, den = 0;
    Written w;
  };
  WrittenMemo m_memo[64];
  struct Value {
    uint64_t value = 0;
    Written written;
  };
  Value m_values[2 * std::size(kTypeNames)];
  int m_nValues = -1;  // -1 until ForEachValue first needs them
  std::vector<FreeMmlCommand> m_tempoCommands;
  std::vector<std::string> m_skippedWords;
};

}  // namespace

const char* StaccatoArticulation(uint32_t nGrade) {
  static constexpr const char* kTable[] = {"",        "tenuto",   "tenuto",   "strong-accent", "detached-legato",
                                           "staccato", "staccato", "spiccato", "staccatissimo", "staccatissimo"};
  return nGrade < std::size(kTable) ? kTable[nGrade] : "";
}

MusicXmlText BuildMusicXml(const COrviDTMDoc& doc, const Selection& selection, MusicXmlSummary* pSummary) {
  std::vector<Part> parts = CollectParts(doc, selection);
  const size_t runs = RunCount(parts);

  // Survey every part for the layout, then read each again to write it:
  // only one finger per thread is held read at a time.
  ForEachRun(parts, runs, [&](size_t, size_t first, size_t last) {
    FingerReading reading;
    for (size_t i = first; i < last; ++i) {
      ReadPart(doc, parts[i], reading);
      SurveyPart(reading, parts[i]);
    }
  });
  const Layout lay = MakeLayout(doc, parts);

  MusicXmlText text;
  text.m_pieces.resize(runs + 2);
  MusicXmlWriter w(text.m_pieces[0]);
  w.Prologue();
  w.Open("score-partwise", " version=\"4.0\"");
  WriteHeader(w, doc);
  WritePartList(w, doc, parts);

  ForEachRun(parts, runs, [&](size_t run, size_t first, size_t last) {
    // Written in a buffer of the thread's own (its size changes with every
    // note: buffers side by side in one vector would share cache lines).
    XmlBuffer out;
    size_t objects = 0;
    for (size_t i = first; i < last; ++i) objects += parts[i].objects;
    // Room for the longest text such objects make: a reservation takes
    // address space only, while growing a buffer moves its pages.
    out.Reserve(4096 + objects * 400 + (last - first) * lay.measureEnds.size() * 64);
    PartTimeline t;
    for (size_t i = first; i < last; ++i) {
      ReadPart(doc, parts[i], t.reading);
      PlaceEvents(t, lay.divisions);
      PartWriter(out, lay, doc, parts[i], t, i == 0).Write();
    }
    text.m_pieces[run + 1] = std::move(out);
  });
  text.m_pieces.back().append("</score-partwise>\n");

  if (pSummary) {
    pSummary->parts = static_cast<int>(parts.size());
    pSummary->measures = static_cast<int>(lay.measureEnds.size());
    pSummary->divisions = lay.divisions;
    pSummary->rebarred = lay.rebarred;
    pSummary->unplayable = {};
    for (const Part& p : parts) pSummary->unplayable.Add(p.unplayable);
  }
  return text;
}

std::string ExportMusicXml(const COrviDTMDoc& doc, const Selection& selection, MusicXmlSummary* pSummary) {
  return BuildMusicXml(doc, selection, pSummary).Join();
}

std::vector<std::string_view> MusicXmlText::Pieces() const {
  std::vector<std::string_view> v;
  for (const XmlBuffer& b : m_pieces)
    if (b.size()) v.push_back(b.View());
  return v;
}

size_t MusicXmlText::Size() const {
  size_t n = 0;
  for (const XmlBuffer& b : m_pieces) n += b.size();
  return n;
}

std::string MusicXmlText::Join() const {
  std::string s;
  s.reserve(Size());
  for (const XmlBuffer& b : m_pieces) s.append(b.View());
  return s;
}

}  // namespace partiva::perform
