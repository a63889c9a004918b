/*
 * Reads a MusicXML score, plain or zipped, and turns it into the document's members and fingers.
 * ReadMusicXml unpacks and parses the text, then a Reader collects the parts, picks a tick unit
 * that fits the divisions of the parts it reads, reads those parts on worker threads and assembles
 * them in the order the measures are played. The result is an ImportedScore, which ImportMusicXml
 * hands to BuildScore before it fills the tail with rest measures. The steps of the Reader depend
 * on each other: ticks need the collected parts, and durations need the ticks. What can't be
 * carried over is counted rather than refused.
 */
#include "import/MusicXmlImport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>

#include "import/MidiImport.h"
#include "import/MusicXmlDom.h"
#include "import/MxlContainer.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"

namespace partiva::import {
namespace {

using xml::Document;

// Ticks per quarter may grow to the least common multiple of the file's
// divisions up to this; a file that needs more is refused.
constexpr uint64_t kMaxTicksPerQuarter = uint64_t{1} << 24;
// Checked before the common multiple is formed, so the product of a multiple up to 2^24 and a
// value up to 1,000,000 stays far inside 64 bits.
constexpr uint64_t kMaxDivisions = 1000000;
// The longest note or measure taken, in quarters.
constexpr uint64_t kMaxQuarters = 1024;
// The most measures the played order may reach.
constexpr uint64_t kMaxPlayedMeasures = 200000;
constexpr int kDefaultVelocity = 90;  // MusicXML's forte, 100 %

// Converts the whole text at once where that works. Otherwise it goes character by character, so
// one character without a Shift-JIS form costs a single '?' and not the whole text.
std::string ToSjis(std::string_view utf8) {
  std::string out;
  if (Utf8ToSjis(utf8, out)) return out;
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The length of the UTF-8 sequence comes from its first byte alone: below 0x80 one byte, below
    // 0xE0 two, below 0xF0 three, else four.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string piece;
    // The size test comes first, so a sequence cut off at the end of the text becomes '?' and is
    // never converted as a shorter piece.
    if (i + n <= utf8.size() && Utf8ToSjis(utf8.substr(i, n), piece))
      out += piece;
    else
      out += '?';
    i += n;
  }
  return out;
}

// Takes plain digits only: no sign, blank or point. On false, v may hold a partial value, so
// callers must not use it then.
bool ParseU64(std::string_view s, uint64_t& v) {
  // Nineteen digits are at most 9999999999999999999, which is below 2^64, so the sum in the loop
  // can't overflow.
  if (s.empty() || s.size() > 19) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// A decimal number as MusicXML writes it ("-1", "0.5", "72.25").
bool ParseNumber(std::string_view s, double& v) {
  // Forty characters and the closing zero fit the 48-byte buffer that strtod gets below.
  if (s.empty() || s.size() > 40) return false;
  // Whole numbers, the most of what a file holds, without strtod.
  uint64_t whole = 0;
  const bool negative = s[0] == '-';
  // Below 2^53 a double holds each whole number exactly, so the short way gives the same value as
  // strtod.
  if (ParseU64(negative ? s.substr(1) : s, whole) && whole < (uint64_t{1} << 53)) {
    v = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    return true;
  }
  // A string_view need not end in a zero byte, and strtod needs one, hence the copy.
  char buf[48];
  s.copy(buf, s.size());
  buf[s.size()] = '\0';
  char* end = nullptr;
  v = std::strtod(buf, &end);
  // The whole text must have been used: "12x" fails here, as do "inf" and "nan", which strtod
  // itself accepts.
  return end == buf + s.size() && std::isfinite(v);
}

// Gives the place of a note letter counted from C, so C is 0 and B is 6; -1 for anything that is
// not one letter of the scale.
int LetterOf(std::string_view step) {
  static constexpr char kLetters[] = "CDEFGAB";
  if (step.size() != 1) return -1;
  // Clearing bit 0x20 turns a small ASCII letter into its capital, so "g" is found as "G".
  for (int i = 0; i < 7; ++i)
    if (kLetters[i] == (step[0] & ~0x20)) return i;
  return -1;
}
// Semitones above C for each index LetterOf returns: G is index 4 and lies 7 semitones up.
constexpr int kSemitone[7] = {0, 2, 4, 5, 7, 9, 11};

// Packs the signed count of fifths into one number from 0 to 14: 0 without signs, 1 to 7 for
// sharps, 8 to 14 for flats. Three flats (-3) give 7 + 3 = 10.
int KeyFromFifths(int fifths) {
  if (fifths > 0) return std::min(fifths, 7);
  if (fifths < 0) return 7 + std::min(-fifths, 7);
  return 0;
}

// The staccato grade of an articulation: the inverse of the export's table
// (perform/MusicXmlExport.h), each articulation the grade of its name.
uint8_t StaccatoGrade(std::string_view articulation) {
  if (articulation == "tenuto") return 1;
  if (articulation == "strong-accent") return 3;
  if (articulation == "detached-legato") return 4;
  if (articulation == "staccato") return 6;
  if (articulation == "spiccato") return 7;
  if (articulation == "staccatissimo") return 8;
  // Zero means the name has no grade here; ReadPart then counts the articulation as dropped.
  return 0;
}
// An arpeggio's shift: a sixty-fourth between its notes.
constexpr uint8_t kArpeggioShift = 7;

// ---------------------------------------------------------------- reading

struct PartDecl {
  std::string id, name;
  // The value -1 marks a channel, program or volume the file did not give. ReadPartList relies on
  // it to keep the first one given, and Assemble to choose a default.
  int channel = -1;  // 0-15
  int program = -1;  // 1-128
  int bank = 0;
  int volume = -1;  // 0-127
  int pan = 0;
  bool unpitchedSound = false;
  std::map<std::string, int> unpitched;  // instrument id -> MIDI key
  // An entry of 0 stands for a measure in which a timewise score has no element for this part.
  // ChooseTicks and ReadPart must test for it.
  std::vector<uint32_t> measures;        // content elements (partwise measure / timewise part)
};

// A note of one measure, its onset counted from the measure's start.
struct MNote {
  // Counted in ticks of the score's ticksPerQuarter, not in the file's divisions, so notes of
  // parts with different divisions can be compared directly.
  uint64_t onset = 0, duration = 0;
  int pitch = 60;
  // A letter of -1 means no spelling is known, as for unpitched notes and for parts whose
  // transposition changes the letter.
  int8_t letter = -1, alter = 0;
  bool tie = false, tieStop = false;
  // Both stay 0 for a note outside a tuplet; they are set together or not at all.
  uint8_t actual = 0, normal = 0;
  uint8_t staccato = 0, arpeggio = 0;
  bool written = false;  // an accidental sign in the file
  uint32_t voice = 0;  // index into the part's voice keys
};
struct MEvent {  // a direction at a place in the measure
  enum Kind : uint8_t { kTempo, kDynamics, kProgram, kVolume, kPan } kind;
  uint64_t at = 0;
  // For dynamics the sign tells the source: a <sound> gives a value of 0 or more, a note's own
  // attribute x is stored as -1 - x, which is always negative. So 50 on a note is kept as -51, and
  // even 0 can be told apart, as -1.
  double value = 0;
};
struct Measure {
  std::vector<MNote> notes;
  std::vector<MEvent> events;
  uint64_t length = 0;   // the furthest place the content reaches
  // Used by Assemble only when no part has content in the measure, so that an empty bar still has
  // a length.
  uint64_t nominal = 0;  // of the time signature in force
  uint32_t beats = 4, beatType = 4;
  bool implicit = false;
  // Repeats and jumps.
  bool forward = false, backward = false;
  // Zero means the file names no number of times; PlayedOrder then plays the repeat twice.
  int times = 0;
  // The passes on which the ending that starts here is played; empty when no ending starts in this
  // measure.
  std::vector<int> endingStart;
  bool endingStop = false;
  // An empty name means the mark is absent. The readers fill in "segno" or "coda" where the file
  // gives an empty one.
  std::string segno, coda, toCoda, dalSegno;
  bool daCapo = false, fine = false;
};

// The music of one part, with one Measure for each entry of PartDecl::measures and in the same
// order. Assemble pads shorter parts so that one index means the same measure in all of them.
struct PartRead {
  std::vector<Measure> measures;
  // In the order the voices first appear in the part. MNote::voice is an index into this list, so
  // entries may be added but not moved.
  std::vector<std::string> voiceKeys;
  // The first key of the part, as KeyFromFifths packs it; -1 until one is seen.
  int key = -1;
  bool drums = false;
};

// What reading one part finds besides its music (parts are read on several
// threads; this is put together in part order afterwards).
struct PartState {
  std::vector<DroppedItem> dropped;
  // A text here is what marks the part as failed: Run looks at it and not at ReadPart's return
  // value.
  std::string error;
  uint64_t keyChanges = 0, backupsBeforeStart = 0, unreadPitches = 0, roundedDurations = 0, noteCount = 0;
  uint64_t maxNotes = 0;
  int lastKey = -1;
  // Buffers kept between notes so that reading texts does not need a new string each time. Each
  // thread works on its own PartState, so they are not shared.
  std::string scratch, scratch2, voice;
  // Adds up equal texts, so a thousand lyrics become one entry with a count. The text must be the
  // same on each call for this to work.
  void Drop(const std::string& what, uint64_t n = 1) {
    for (DroppedItem& d : dropped)
      if (d.what == what) {
        d.count += n;
        return;
      }
    dropped.push_back({what, n});
  }
  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }
};

// Carries one document through to an ImportedScore. It keeps references to the document and the
// result, so both must outlive it, and m_s is the score inside that result. Run is meant to be
// called once, since the part lists and counters are filled and not reset.
class Reader {
 public:
  Reader(const Document& d, MusicXmlImportResult& r) : m_d(d), m_r(r), m_s(r.score) {}

  // The order of the steps matters: CollectMeasures adds parts the list did not declare,
  // ChooseTicks needs their measures, and the workers read the tick unit without a lock, so it
  // must be final before they start.
  bool Run() {
    const uint32_t root = m_d.Root();
    const std::string_view kind = m_d.Name(root);
    if (kind != "score-partwise" && kind != "score-timewise") {
      if (kind == "opus")
        return Fail("the file is an opus (a list of scores), not a score");
      return Fail("the document is not a MusicXML score (its element is <" + std::string(kind) + ">)");
    }
    ReadHeader(root);
    if (!ReadPartList(root)) return false;
    CollectMeasures(root, kind == "score-timewise");
    if (m_parts.empty()) return Fail("the score has no parts");
    if (!ChooseTicks()) return false;
    // Sized for all parts although only the first nRead are filled; Assemble lists the others as
    // left out.
    std::vector<PartRead> reads(m_parts.size());
    const size_t nRead = std::min(m_parts.size(), kMaxReadParts);
    std::vector<PartState> states(nRead);
    std::atomic<size_t> next{0};
    // The threads draw part numbers from one counter, so each part is read by a single thread, and
    // ReadPart writes only to that part's state and result. The counter orders no other data,
    // which is why relaxed access is enough.
    RunWorkers(std::min<unsigned>(WorkerCount(m_d.ElementCount() / 8), static_cast<unsigned>(nRead)), [&](unsigned) {
      for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < nRead;) {
        // The limit holds for each part by itself, since the threads share no count.
        states[p].maxNotes = m_maxNotes;
        ReadPart(states[p], m_parts[p], reads[p]);
      }
    });
    // Goes through the states in part order, so the error reported and the order of the dropped
    // items do not depend on which thread finished first.
    for (const PartState& st : states) {
      if (!st.error.empty()) return Fail(st.error);
      for (const DroppedItem& d : st.dropped) m_s.Drop(d.what, d.count);
      m_keyChanges += st.keyChanges;
      m_backupsBeforeStart += st.backupsBeforeStart;
      m_unreadPitches += st.unreadPitches;
      m_roundedDurations += st.roundedDurations;
    }
    return Assemble(reads);
  }

 private:
  static constexpr size_t kMaxReadParts = 160;  // sixteen members of ten voices

  bool Fail(std::string why) {
    m_r.error = std::move(why);
    return false;
  }

  // Collects the title and the header texts. The texts go through a map by id, so several sources
  // for one id end up as one entry and the output is sorted by id.
  void ReadHeader(uint32_t root) {
    std::string title;
    if (uint32_t w = m_d.Child(root, "work")) title = m_d.ChildText(w, "work-title");
    if (title.empty()) title = m_d.ChildText(root, "movement-title");
    if (!title.empty()) m_s.title = ToSjis(title);
    const uint32_t ident = m_d.Child(root, "identification");
    if (!ident) return;
    std::map<uint8_t, std::string> texts;
    for (uint32_t c = m_d.First(ident); c; c = m_d.Next(c)) {
      const std::string_view n = m_d.Name(c);
      if (n == "creator") {
        const std::string type = m_d.AttrOr(c, "type");
        // A creator of any other type, or with no type, is taken as the composer.
        const uint8_t id = type == "lyricist" || type == "poet"   ? attr::doc::kHeaderLyricist
                           : type == "arranger"                   ? attr::doc::kHeaderArranger
                           : type == "artist"                     ? attr::doc::kHeaderArtist
                                                                  : attr::doc::kHeaderComposer;
        // Several creators that fall on the same id are joined, so two composers become "A, B".
        std::string& t = texts[id];
        const std::string v = m_d.Text(c);
        if (!v.empty()) t += (t.empty() ? "" : ", ") + v;
      } else if (n == "rights") {
        const std::string v = m_d.Text(c);
        if (!v.empty()) m_rights += (m_rights.empty() ? "" : " ") + v;
      } else if (n == "encoding") {
        const std::string enc = m_d.ChildText(c, "encoder");
        if (!enc.empty()) texts[attr::doc::kHeaderDataAuthor] = enc;
      } else if (n == "miscellaneous") {
        static const std::map<std::string, uint8_t> kFields = {
            {"mml-title", attr::doc::kHeaderTitle},         {"genre", attr::doc::kHeaderGenre},
            {"year", attr::doc::kHeaderYear},                {"date-finished", attr::doc::kHeaderDateFinished},
            {"e-mail", attr::doc::kHeaderMail},              {"home-page", attr::doc::kHeaderHomePage},
            {"data-version", attr::doc::kHeaderDataVersion}, {"player-version", attr::doc::kHeaderPlayerVersion},
            {"sound-module", attr::doc::kHeaderSoundModule}, {"impression", attr::doc::kHeaderImpression},
            {"comment", attr::doc::kHeaderComment}};
        for (uint32_t f = m_d.First(c); f; f = m_d.Next(f)) {
          const auto it = kFields.find(m_d.AttrOr(f, "name"));
          // A field of this list replaces what an earlier element set for the same id, instead of
          // being added to it.
          if (it != kFields.end()) texts[it->second] = m_d.Text(f);
        }
      }
    }
    if (!m_rights.empty()) {
      // The rights text is used as the comment only if the file has none. Looking it up may create
      // an empty entry, which the loop below skips.
      std::string& c = texts[attr::doc::kHeaderComment];
      if (c.empty()) c = m_rights;
    }
    for (const auto& [id, t] : texts)
      if (!t.empty()) m_s.texts.push_back({id, ToSjis(t)});
  }

  // Reads the declared parts with their instruments and MIDI settings. A score without a part list
  // is no failure: CollectMeasures then makes the parts from the music itself.
  bool ReadPartList(uint32_t root) {
    const uint32_t list = m_d.Child(root, "part-list");
    for (uint32_t c = list ? m_d.First(list) : 0; c; c = m_d.Next(c)) {
      if (m_d.Name(c) != "score-part") continue;
      PartDecl p;
      p.id = m_d.AttrOr(c, "id");
      p.name = m_d.ChildText(c, "part-name");
      if (p.name.empty()) p.name = p.id;
      for (uint32_t i = m_d.First(c); i; i = m_d.Next(i)) {
        if (m_d.Name(i) == "score-instrument") {
          const std::string sound = m_d.ChildText(i, "instrument-sound");
          // Drum, metal and wood sounds mark the part as unpitched, "pitched-percussion" clears
          // the mark again. With several instruments, the last one of these families decides.
          if (sound.rfind("drum.", 0) == 0 || sound.rfind("pitched-percussion", 0) == 0 ||
              sound.rfind("metal.", 0) == 0 || sound.rfind("wood.", 0) == 0)
            p.unpitchedSound = sound.rfind("pitched-percussion", 0) != 0;
        }
        if (m_d.Name(i) != "midi-instrument") continue;
        const std::string iid = m_d.AttrOr(i, "id");
        uint64_t v = 0;
        double x = 0;
        // MusicXML counts channels from 1, the code from 0: channel 10 becomes 9. The first valid
        // one of the part is kept, as with program and volume.
        if (ParseU64(m_d.ChildText(i, "midi-channel"), v) && v >= 1 && v <= 16 && p.channel < 0)
          p.channel = static_cast<int>(v - 1);
        if (ParseU64(m_d.ChildText(i, "midi-program"), v) && v >= 1 && v <= 128 && p.program < 0)
          p.program = static_cast<int>(v);
        if (ParseU64(m_d.ChildText(i, "midi-bank"), v) && v >= 1 && v <= 16384) p.bank = static_cast<int>((v - 1) & 127);
        // Keys are also counted from 1 in the file: 37 is stored as MIDI key 36, under the
        // instrument's id so that a note can name it.
        if (ParseU64(m_d.ChildText(i, "midi-unpitched"), v) && v >= 1 && v <= 128)
          p.unpitched[iid] = static_cast<int>(v - 1);
        // Percent to the MIDI range: 80 gives 101.6, rounded to 102.
        if (ParseNumber(m_d.ChildText(i, "volume"), x) && p.volume < 0)
          p.volume = static_cast<int>(std::lround(std::clamp(x, 0.0, 100.0) * 127 / 100));
        // Degrees from -90 to 90 become -64 to 64, so 45 degrees gives 32.
        if (ParseNumber(m_d.ChildText(i, "pan"), x))
          p.pan = static_cast<int>(std::lround(std::clamp(x, -90.0, 90.0) * 64 / 90));
      }
      if (m_partIndex.count(p.id)) continue;  // a part declared twice: the first
      // Must be taken before the push, while the size is still the index the new part will get.
      m_partIndex[p.id] = m_parts.size();
      m_parts.push_back(std::move(p));
    }
    return true;
  }

  // Gives both layouts of a score the same form: a list of content elements for each part, in
  // measure order. For a partwise score these are the measures, for a timewise one the part
  // elements inside each measure.
  void CollectMeasures(uint32_t root, bool timewise) {
    // The pointer it returns points into m_parts and is good only until the next call, which may
    // add a part and move the vector.
    auto partOf = [&](uint32_t e) -> PartDecl* {
      const std::string id = m_d.AttrOr(e, "id");
      auto it = m_partIndex.find(id);
      if (it == m_partIndex.end()) {
        // Music of a part the list does not declare: a part of its own.
        PartDecl p;
        p.id = id;
        p.name = id;
        m_partIndex[id] = m_parts.size();
        m_parts.push_back(std::move(p));
        return &m_parts.back();
      }
      return &m_parts[it->second];
    };
    for (uint32_t c = m_d.First(root); c; c = m_d.Next(c)) {
      if (!timewise && m_d.Name(c) == "part") {
        PartDecl* p = partOf(c);
        for (uint32_t m = m_d.First(c); m; m = m_d.Next(m))
          if (m_d.Name(m) == "measure") p->measures.push_back(m);
      } else if (timewise && m_d.Name(c) == "measure") {
        const size_t index = m_timewiseMeasures++;
        for (uint32_t pe = m_d.First(c); pe; pe = m_d.Next(pe)) {
          if (m_d.Name(pe) != "part") continue;
          PartDecl* p = partOf(pe);
          // Fills the measures the part was missing from with 0: a part first seen in the third
          // measure gets {0, 0, element}. If the part comes twice in one measure, the resize cuts
          // off the first element and the later one stays.
          p->measures.resize(index, 0);
          p->measures.push_back(pe);
        }
        // One entry for each timewise measure, also for one without parts, so it can be indexed by
        // measure. ReadPart needs it because the measure's attributes are on this element, and it
        // takes a non-empty list as the sign of a timewise score.
        m_timewiseParents.push_back(c);
      }
    }
    // Declared parts without music are left out silently.
    std::vector<PartDecl> kept;
    for (PartDecl& p : m_parts)
      if (!p.measures.empty()) kept.push_back(std::move(p));
    // The indices in m_partIndex no longer fit after this, so no part may be looked up by id from
    // here on.
    m_parts = std::move(kept);
  }

  // The least common multiple of every divisions value.
  bool ChooseTicks() {
    // Starting from 1 covers a part that never states its divisions, since ReadPart begins with 1.
    // Divisions of 4 and 6 give 12, and each division is then a whole number of ticks.
    uint64_t l = 1;
    for (size_t p = 0; p < m_parts.size() && p < kMaxReadParts; ++p)
      for (uint32_t m : m_parts[p].measures)
        for (uint32_t c = m ? m_d.First(m) : 0; c; c = m_d.Next(c)) {
          if (m_d.Name(c) != "attributes") continue;
          const uint32_t dv = m_d.Child(c, "divisions");
          if (!dv) continue;
          uint64_t v = 0;
          double x = 0;
          if (!ParseU64(m_d.Text(dv), v)) {
            // Lets a whole number written as a decimal pass, such as "480.0".
            if (ParseNumber(m_d.Text(dv), x) && x >= 1 && x == std::floor(x) && x <= double(kMaxDivisions))
              v = static_cast<uint64_t>(x);
            else
              return Fail("divisions \"" + m_d.Text(dv) + "\" is not a whole number of at least 1");
          }
          if (v == 0 || v > kMaxDivisions)
            return Fail("divisions " + std::to_string(v) + " is out of range (1 to " + std::to_string(kMaxDivisions) + ")");
          // The test after each step keeps the running multiple at or below 2^24, which is what
          // keeps the next step from overflowing.
          l = std::lcm(l, v);
          if (l > kMaxTicksPerQuarter)
            return Fail("the divisions of the file have no common multiple up to " + std::to_string(kMaxTicksPerQuarter));
        }
    // At least as fine as the builder's own time, so that one tick of
    // rounding there is never more than one unit.
    const uint64_t fine = std::lcm(l, kUnitsPerQuarter);
    // If the finer unit would pass the limit, the plain multiple is kept. Either way the result
    // divides evenly by each divisions value read.
    if (fine <= kMaxTicksPerQuarter) l = fine;
    m_s.ticksPerQuarter = static_cast<uint32_t>(l);
    return true;
  }

  // A <duration> (or <backup>/<forward>) in ticks; false for an absurd one.
  bool Duration(PartState& ps, uint32_t e, uint64_t divisions, uint64_t& ticks) {
    ticks = 0;
    const uint32_t d = m_d.Child(e, "duration");
    // An element without a duration takes no time and is no error.
    if (!d) return true;
    return DurationOf(ps, d, divisions, ticks);
  }
  bool DurationOf(PartState& ps, uint32_t d, uint64_t divisions, uint64_t& ticks) {
    ticks = 0;
    // Copied out of the view because the text is also needed for the error messages.
    const std::string t(m_d.View(d, ps.scratch));
    uint64_t v = 0;
    double x = 0;
    if (!ParseU64(t, v)) {
      if (!ParseNumber(t, x) || x < 0) return ps.Fail("a duration \"" + t + "\" is not a number of at least 0");
      // A fraction of a division: rounded (a few programs write decimals).
      if (x > 1e15) return ps.Fail("a duration of " + t + " divisions is too long");
      v = static_cast<uint64_t>(std::llround(x));
      // Only a real fraction is counted: "10.0" is not, while "10.5" is taken as 11 and counted.
      if (std::fabs(x - std::round(x)) > 1e-9) ++ps.roundedDurations;
    }
    // Bounds the duration to 1024 quarters, so the product below is at most 1024 times 2^24 and
    // can't overflow.
    if (v > kMaxQuarters * divisions)
      return ps.Fail("a duration of " + t + " divisions (" + std::to_string(v / divisions) + " quarters) is too long");
    // The division leaves no remainder because ticksPerQuarter is a multiple of divisions. With
    // 480 ticks and 4 divisions, a duration of 3 gives 3 * 120 = 360 ticks.
    ticks = v * (m_s.ticksPerQuarter / divisions);
    return true;
  }

  // What is known of one voice within the current measure: the staff it was first seen on, and how
  // far it reaches. ReadPart uses both to tell a voice that moves from two voices with one number.
  struct VoiceState {
    std::string key, staff;
    uint64_t end = 0;  // where its notes reach in the measure
  };
  // The pointer is lost as soon as the vector grows, so ReadPart takes a new one after each push.
  static VoiceState* FindVoice(std::vector<VoiceState>& v, std::string_view key) {
    for (VoiceState& s : v)
      if (s.key == key) return &s;
    return nullptr;
  }
  // Works on a view without a closing zero, unlike atoi. It stops at the first character that is
  // not a digit and once the value has six digits, so it can't overflow; text without a number
  // gives 0.
  static int AtoI(std::string_view s) {
    int sign = 1, v = 0;
    size_t i = 0;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) sign = s[i++] == '-' ? -1 : 1;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000; ++i) v = v * 10 + (s[i] - '0');
    return sign * v;
  }

  // Finds the voice or adds it. The list lasts for the whole part, so a voice keeps its index from
  // measure to measure.
  uint32_t VoiceIndex(PartRead& pr, const std::string& key) {
    for (size_t i = 0; i < pr.voiceKeys.size(); ++i)
      if (pr.voiceKeys[i] == key) return static_cast<uint32_t>(i);
    pr.voiceKeys.push_back(key);
    return static_cast<uint32_t>(pr.voiceKeys.size() - 1);
  }

  // Turns a <sound> into timed events and jump marks. The events go to its place in the measure
  // plus its offset, while the jump marks hold for the measure as a whole.
  void ReadSound(uint32_t s, uint64_t at, Measure& m, uint64_t divisions) {
    std::string v;
    double x = 0;
    // The offset is written in divisions and scaled like a duration. Only one that points forward
    // moves the event, and the bound keeps the conversion in range.
    if (ParseNumber(m_d.ChildText(s, "offset"), x) && x > 0 && x < double(kMaxQuarters * divisions))
      at += static_cast<uint64_t>(std::llround(x)) * (m_s.ticksPerQuarter / divisions);
    if (m_d.Attr(s, "tempo", v) && ParseNumber(v, x) && x > 0) m.events.push_back({MEvent::kTempo, at, x});
    if (m_d.Attr(s, "dynamics", v) && ParseNumber(v, x) && x >= 0) m.events.push_back({MEvent::kDynamics, at, x});
    // An empty name would read as "no mark" later on, so it gets a default, the same one for the
    // mark and for the jump to it.
    if (m_d.Attr(s, "segno", v)) m.segno = v.empty() ? "segno" : v;
    if (m_d.Attr(s, "coda", v)) m.coda = v.empty() ? "coda" : v;
    if (m_d.Attr(s, "tocoda", v)) m.toCoda = v.empty() ? "coda" : v;
    if (m_d.Attr(s, "dalsegno", v)) m.dalSegno = v.empty() ? "segno" : v;
    if (m_d.Attr(s, "dacapo", v) && v == "yes") m.daCapo = true;
    if (m_d.Attr(s, "fine", v)) m.fine = true;
    for (uint32_t c = m_d.First(s); c; c = m_d.Next(c)) {
      if (m_d.Name(c) != "midi-instrument") continue;
      uint64_t u = 0;
      if (ParseU64(m_d.ChildText(c, "midi-program"), u) && u >= 1 && u <= 128)
        m.events.push_back({MEvent::kProgram, at, double(u)});
      if (ParseNumber(m_d.ChildText(c, "volume"), x)) m.events.push_back({MEvent::kVolume, at, x});
      if (ParseNumber(m_d.ChildText(c, "pan"), x)) m.events.push_back({MEvent::kPan, at, x});
    }
  }

  // Walks the part's measures with a cursor in ticks that notes and <forward> push on and <backup>
  // takes back. Divisions, transposition, time signature and drums carry over from measure to
  // measure; cursor and voice states start anew. Returns false only after Fail has stored a text.
  bool ReadPart(PartState& ps, const PartDecl& decl, PartRead& pr) {
    uint64_t divisions = 1;
    int transpose = 0;  // semitones from written to sounding
    bool spellable = true;
    uint32_t beats = 4, beatType = 4;
    bool timeSeen = false;
    // Channel 9 counted from 0 is MIDI's channel 10, the percussion channel of General MIDI. A
    // percussion clef or an unpitched note may set this later, and then it holds for the whole
    // part.
    bool drums = decl.channel == 9 || decl.unpitchedSound;
    std::vector<VoiceState> voiceStates;  // the voices of the measure
    pr.measures.resize(decl.measures.size());
    for (size_t mi = 0; mi < decl.measures.size(); ++mi) {
      Measure& m = pr.measures[mi];
      const uint32_t me = decl.measures[mi];
      // The part has nothing here. The Measure stays as constructed, with length 0, and the
      // measure takes its length from the other parts.
      if (!me) continue;
      const uint32_t measureElement = m_timewiseParents.empty() ? me : m_timewiseParents[mi];
      m.implicit = m_d.AttrOr(measureElement, "implicit") == "yes";
      // The cursor can go back, so the furthest place is kept apart: it, and not the last
      // position, gives the length of the measure.
      uint64_t pos = 0, furthest = 0;
      uint64_t lastOnset = 0;
      voiceStates.clear();
      for (uint32_t c = m_d.First(me); c; c = m_d.Next(c)) {
        const std::string_view n = m_d.Name(c);
        if (n == "attributes") {
          if (uint32_t dv = m_d.Child(c, "divisions")) {
            uint64_t v = 0;
            double x = 0;
            // ChooseTicks has already refused a value of 0 and text that is not a whole number, so
            // divisions is at least 1 wherever it divides.
            if (ParseU64(m_d.Text(dv), v) || (ParseNumber(m_d.Text(dv), x) && (v = uint64_t(x)) > 0)) divisions = v;
          }
          for (uint32_t a = m_d.First(c); a; a = m_d.Next(a)) {
            const std::string_view an = m_d.Name(a);
            if (an == "key") {
              const std::string f = m_d.ChildText(a, "fifths");
              if (f.empty()) {
                if (m_d.First(a)) ps.Drop("keys without fifths (non-traditional keys)");
                continue;
              }
              const int fifths = std::atoi(f.c_str());
              const int key = KeyFromFifths(std::clamp(fifths, -7, 7));
              // The first key is kept for the part. A later one is counted only if it differs from
              // both the first and the last one: keys of 0, 1, 1 and 0 count as one change.
              if (pr.key < 0)
                pr.key = key;
              else if (key != pr.key && key != ps.lastKey)
                ++ps.keyChanges;
              ps.lastKey = key;
            } else if (an == "time") {
              const std::string b = m_d.ChildText(a, "beats"), t = m_d.ChildText(a, "beat-type");
              // Music without a meter leaves the former time signature in force.
              if (m_d.Child(a, "senza-misura")) continue;
              uint32_t sum = 0;
              bool ok = !b.empty();
              size_t i = 0;
              // Adds up a compound signature: "3+2" gives 5 beats. A part that is not a number
              // from 1 to 999 makes the whole signature void.
              while (ok && i < b.size()) {
                uint64_t part = 0;
                const size_t plus = b.find('+', i);
                const std::string piece = b.substr(i, plus == std::string::npos ? std::string::npos : plus - i);
                ok = ParseU64(piece, part) && part > 0 && part < 1000;
                sum += static_cast<uint32_t>(part);
                i = plus == std::string::npos ? b.size() : plus + 1;
              }
              uint64_t bt = 0;
              // The beat type must be a power of two up to 64, which the bit test checks: 8 & 7 is
              // 0, 6 & 5 is not. If anything fails, the signature before it stays.
              if (ok && ParseU64(t, bt) && bt >= 1 && bt <= 64 && (bt & (bt - 1)) == 0 && sum <= 255) {
                beats = sum;
                beatType = static_cast<uint32_t>(bt);
                timeSeen = true;
              }
            } else if (an == "clef") {
              const std::string sign = m_d.ChildText(a, "sign"), line = m_d.ChildText(a, "line");
              const std::string oct = m_d.ChildText(a, "clef-octave-change");
              const bool plain = (sign == "G" && (line.empty() || line == "2")) ||
                                 (sign == "F" && (line.empty() || line == "4"));
              if (sign == "percussion") drums = true;
              if (!plain || (!oct.empty() && oct != "0"))
                ps.Drop("clefs other than treble and bass (each finger takes treble or bass with an octave to suit its notes)");
            } else if (an == "transpose") {
              const int chromatic = std::atoi(m_d.ChildText(a, "chromatic").c_str());
              const int octave = std::atoi(m_d.ChildText(a, "octave-change").c_str());
              // A B flat instrument with chromatic -2 makes each written note sound two semitones
              // lower; octave changes count twelve each.
              transpose = std::clamp(chromatic, -48, 48) + 12 * std::clamp(octave, -4, 4);
              // Unless the shift is whole octaves, the written letter no longer names the note
              // that sounds, so the spelling is left out.
              spellable = chromatic % 12 == 0;
            }
          }
        } else if (n == "backup" || n == "forward") {
          uint64_t t = 0;
          if (!Duration(ps, c, divisions, t)) return false;
          if (n == "backup") {
            // Stopped at 0 because the cursor is unsigned and would wrap round to a huge value.
            if (t > pos) {
              ++ps.backupsBeforeStart;
              pos = 0;
            } else {
              pos -= t;
            }
          } else {
            pos += t;
            // A <forward> counts towards the measure's length even if no note follows it.
            furthest = std::max(furthest, pos);
          }
        } else if (n == "note") {
          // One pass over the note's children.
          uint32_t eDuration = 0, ePitch = 0, eUnpitched = 0, eInstrument = 0, eNotations = 0, eTimeMod = 0;
          uint32_t eVoice = 0, eStaff = 0;
          bool chord = false, grace = false, cue = false, rest = false;
          MNote note;
          for (uint32_t x = m_d.First(c); x; x = m_d.Next(x)) {
            const std::string_view xn = m_d.Name(x);
            if (xn == "duration") eDuration = x;
            else if (xn == "pitch") ePitch = x;
            else if (xn == "voice") eVoice = x;
            else if (xn == "chord") chord = true;
            else if (xn == "rest") rest = true;
            else if (xn == "staff") eStaff = x;
            else if (xn == "notations") eNotations = x;
            else if (xn == "time-modification") eTimeMod = x;
            else if (xn == "tie") (m_d.AttrOr(x, "type") == "start" ? note.tie : note.tieStop) = true;
            else if (xn == "grace") grace = true;
            else if (xn == "cue") cue = true;
            else if (xn == "unpitched") eUnpitched = x;
            else if (xn == "instrument") eInstrument = x;
            else if (xn == "accidental") note.written = true;
            else if (xn == "lyric") ps.Drop("lyrics");
          }
          uint64_t t = 0;
          if (eDuration && !DurationOf(ps, eDuration, divisions, t)) return false;
          // Left before the cursor moves, since a grace note takes no time of its own in the
          // measure.
          if (grace) {
            ps.Drop("grace notes");
            continue;
          }
          if (cue) {
            ps.Drop("cue notes");
            // The cue note itself is dropped but its time still passes, or the notes after it
            // would come too early.
            if (!chord) pos += t;
            furthest = std::max(furthest, pos);
            continue;
          }
          // A chord note starts with the note before it, whose onset was saved before the cursor
          // moved on.
          const uint64_t onset = chord ? lastOnset : pos;
          if (!chord) {
            lastOnset = pos;
            pos += t;
            furthest = std::max(furthest, pos);
          }
          if (furthest > kMaxQuarters * m_s.ticksPerQuarter) return ps.Fail("a measure longer than 1024 quarters");
          // A rest has done its work by moving the cursor. A note without length is not kept
          // either.
          if (rest || t == 0) continue;
          note.onset = onset;
          note.duration = t;
          if (ePitch) {
            int letter = -1, octave = 4;
            double alter = 0;
            for (uint32_t x = m_d.First(ePitch); x; x = m_d.Next(x)) {
              const std::string_view xn = m_d.Name(x);
              if (xn == "step") letter = LetterOf(m_d.View(x, ps.scratch));
              else if (xn == "alter") ParseNumber(m_d.View(x, ps.scratch), alter);
              else if (xn == "octave") octave = AtoI(m_d.View(x, ps.scratch));
            }
            // The time has already been counted above, so leaving the note out does not shift
            // those behind it.
            if (letter < 0) {
              ++ps.unreadPitches;
              continue;
            }
            if (alter != std::round(alter)) ps.Drop("microtones (rounded to the nearest semitone)");
            const int a = static_cast<int>(std::lround(std::clamp(alter, -2.0, 2.0)));
            // Octave 4 starts at key 60, as (4 + 1) * 12 shows. A written B flat 4 is 60 + 11 - 1
            // = 70, and a transposition of -2 makes it 68.
            note.pitch = (std::clamp(octave, -3, 12) + 1) * 12 + kSemitone[letter] + a + transpose;
            if (spellable) {
              note.letter = static_cast<int8_t>(letter);
              note.alter = static_cast<int8_t>(a);
            }
          } else if (eUnpitched) {
            drums = true;
            // The key is sought in three steps: the instrument the note names, then the part's
            // only unpitched instrument, then the place on the staff where the note is shown.
            const auto it = eInstrument ? decl.unpitched.find(m_d.AttrOr(eInstrument, "id")) : decl.unpitched.end();
            if (it != decl.unpitched.end()) {
              note.pitch = it->second;
            } else if (decl.unpitched.size() == 1) {
              note.pitch = decl.unpitched.begin()->second;
            } else {
              const int letter = LetterOf(m_d.ChildText(eUnpitched, "display-step"));
              const int octave = std::atoi(m_d.ChildText(eUnpitched, "display-octave").c_str());
              note.pitch = (std::clamp(octave, -3, 12) + 1) * 12 + (letter < 0 ? 0 : kSemitone[letter]);
            }
          } else {
            ++ps.unreadPitches;
            continue;
          }
          // Checked here for pitched and unpitched notes alike, so Assemble can store the pitch in
          // one byte.
          if (note.pitch < 0 || note.pitch > 127) {
            ps.Drop("notes outside the MIDI range");
            continue;
          }
          if (eNotations) {
            for (uint32_t x = m_d.First(eNotations); x; x = m_d.Next(x)) {
              const std::string_view xn = m_d.Name(x);
              // Ties may be given as <tie> or as the drawn <tied>; either of them sets the flag.
              if (xn == "tied") {
                const std::string type = m_d.AttrOr(x, "type");
                if (type == "start") note.tie = true;
                if (type == "stop") note.tieStop = true;
              } else if (xn == "arpeggiate") {
                note.arpeggio = kArpeggioShift;
              } else if (xn == "articulations") {
                for (uint32_t a = m_d.First(x); a; a = m_d.Next(a)) {
                  const uint8_t grade = StaccatoGrade(m_d.Name(a));
                  // Of several articulations the highest grade wins: tenuto (1) with staccato (6)
                  // gives 6.
                  if (grade) note.staccato = std::max(note.staccato, grade);
                  else ps.Drop("articulations other than the staccato family (" + std::string(m_d.Name(a)) + ")");
                }
              }
            }
          }
          if (eTimeMod) {
            uint64_t a = 0, b = 0;
            // Keeps only a real ratio that fits a byte; 1 to 1 says nothing. The ratio does not
            // change the duration, which is taken as the file gives it.
            if (ParseU64(m_d.ChildText(eTimeMod, "actual-notes"), a) && ParseU64(m_d.ChildText(eTimeMod, "normal-notes"), b) &&
                a > 0 && b > 0 && a <= 255 && b <= 255 && a != b) {
              note.actual = static_cast<uint8_t>(a);
              note.normal = static_cast<uint8_t>(b);
            }
          }
          std::string_view voiceText = eVoice ? m_d.View(eVoice, ps.scratch) : std::string_view();
          // A note without a voice belongs to voice "1".
          ps.voice.assign(voiceText.empty() ? std::string_view("1") : voiceText);
          std::string_view staffText = eStaff ? m_d.View(eStaff, ps.scratch2) : std::string_view();
          // A voice number used on two staves at once (numbered per staff)
          // is two voices; a voice that moves between staves stays one.
          VoiceState* vs = FindVoice(voiceStates, ps.voice);
          if (!vs) {
            voiceStates.push_back({ps.voice, std::string(staffText), 0});
            vs = &voiceStates.back();
          } else if (vs->staff != staffText && onset < vs->end) {
            ps.voice += "/";
            ps.voice += staffText;
            vs = FindVoice(voiceStates, ps.voice);
            if (!vs) {
              voiceStates.push_back({ps.voice, std::string(staffText), 0});
              vs = &voiceStates.back();
            }
          }
          // Taken as a maximum, because a shorter chord note or a step back must not make the
          // voice seem to end earlier.
          vs->end = std::max(vs->end, onset + t);
          note.voice = VoiceIndex(pr, ps.voice);
          if (std::string dyn; m_d.Attr(c, "dynamics", dyn)) {
            double x = 0;
            // Stored in the negative form MEvent::value describes, so that Assemble uses it for
            // notes at this onset and does not change the running velocity.
            if (ParseNumber(dyn, x) && x >= 0) m.events.push_back({MEvent::kDynamics, onset, -1 - x});
          }
          m.notes.push_back(note);
          // Counts the notes kept, so a part can't grow beyond what the size of the text allows.
          if (++ps.noteCount > ps.maxNotes) return ps.Fail("more notes than a file of this size can hold");
        } else if (n == "direction") {
          for (uint32_t x = m_d.First(c); x; x = m_d.Next(x)) {
            if (m_d.Name(x) == "sound") ReadSound(x, pos, m, divisions);
            if (m_d.Name(x) != "direction-type") continue;
            for (uint32_t y = m_d.First(x); y; y = m_d.Next(y)) {
              // A metronome mark sets the tempo only in a direction without a <sound> child.
              if (m_d.Name(y) == "metronome" && !m_d.Child(c, "sound")) {
                const std::string unit = m_d.ChildText(y, "beat-unit");
                double per = 0;
                if (!ParseNumber(m_d.ChildText(y, "per-minute"), per) || per <= 0) continue;
                // Brings the mark to quarters per minute: a dotted quarter at 80 gives 80 * 1 *
                // 1.5 = 120. A unit not named here counts as a quarter.
                double quarters = unit == "whole" ? 4 : unit == "half" ? 2 : unit == "eighth" ? 0.5
                                  : unit == "16th" ? 0.25 : unit == "breve" ? 8 : 1;
                for (uint32_t z = m_d.First(y); z; z = m_d.Next(z))
                  if (m_d.Name(z) == "beat-unit-dot") quarters *= 1.5;
                m.events.push_back({MEvent::kTempo, pos, per * quarters});
              } else if (m_d.Name(y) == "segno") {
                // A sign alone has no name, so it gets the default, but does not replace one
                // already set in this measure.
                if (m.segno.empty()) m.segno = "segno";
              } else if (m_d.Name(y) == "words") {
                ps.Drop("words (texts of directions)");
              }
            }
          }
        } else if (n == "harmony") {
          ps.Drop("chord symbols");
        } else if (n == "sound") {
          ReadSound(c, pos, m, divisions);
        } else if (n == "barline") {
          if (uint32_t r = m_d.Child(c, "repeat")) {
            const std::string dir = m_d.AttrOr(r, "direction");
            if (dir == "forward") m.forward = true;
            if (dir == "backward") {
              m.backward = true;
              uint64_t times = 0;
              // Capped at 16 so that a huge number in the file can't blow up the played order.
              if (ParseU64(m_d.AttrOr(r, "times"), times)) m.times = static_cast<int>(std::min<uint64_t>(times, 16));
            }
          }
          if (uint32_t e = m_d.Child(c, "ending")) {
            const std::string type = m_d.AttrOr(e, "type");
            if (type == "start") {
              const std::string numbers = m_d.AttrOr(e, "number");
              int from = -1;
              std::string digits;
              // Takes the digits gathered so far as one number of the list. For "1-3" the dash
              // stores 1 as the start of a range, and the last call adds 1, 2 and 3; for "1, 2"
              // each number is added by itself, and the blank finds no digits and does nothing.
              auto flush = [&](char sep) {
                if (digits.empty()) return;
                const int v = std::min(std::atoi(digits.c_str()), 16);
                digits.clear();
                if (from >= 0) {
                  for (int k = from; k <= v; ++k) m.endingStart.push_back(k);
                  from = -1;
                } else if (sep == '-') {
                  from = v;
                } else {
                  m.endingStart.push_back(v);
                }
              };
              for (char ch : numbers) {
                if (ch >= '0' && ch <= '9') digits += ch;
                else flush(ch);
              }
              // The last number has no separator behind it and would be lost without this call.
              flush(' ');
              // An ending must have a number for PlayedOrder to see it, so one without any
              // readable number counts as the first.
              if (m.endingStart.empty()) m.endingStart.push_back(1);
            } else if (type == "stop" || type == "discontinue") {
              m.endingStop = true;
            }
          }
        }
      }
      m.length = furthest;
      m.beats = beats;
      m.beatType = beatType;
      // The full bar in ticks: 6/8 at 480 ticks per quarter gives 6 * 4 * 480 / 8 = 1440.
      m.nominal = uint64_t{beats} * 4 * m_s.ticksPerQuarter / beatType;
      (void)timeSeen;
    }
    pr.drums = drums;
    return true;
  }

  // The played order of the measures, from the first part's repeats and jumps.
  std::vector<size_t> PlayedOrder(const std::vector<Measure>& ms) {
    std::vector<size_t> order;
    const size_t n = ms.size();
    bool any = false;
    for (const Measure& m : ms)
      any = any || m.forward || m.backward || !m.endingStart.empty() || m.daCapo || !m.dalSegno.empty() ||
            !m.toCoda.empty() || m.fine;
    // Without any such mark, the played order is the file's order.
    if (!any) {
      order.resize(n);
      std::iota(order.begin(), order.end(), size_t{0});
      return order;
    }
    m_r.unrolled = true;
    // How often each backward repeat has already sent the player back.
    std::vector<int> done(n, 0);
    size_t i = 0, repeatStart = 0;
    int pass = 1;
    // Set at the first da capo or dal segno and never cleared, so a score jumps back at most once.
    bool jumped = false;
    std::vector<int> currentEnding;
    // The loop ends here even if the marks lead in circles. A score of 100 measures may play at
    // most 1664.
    const uint64_t bound = std::min<uint64_t>(kMaxPlayedMeasures, uint64_t{n} * 16 + 64);
    // Finds the last measure of an ending: the one with its stop mark, or the one before the next
    // ending starts. If neither comes, the ending is its first measure alone.
    auto endOfEnding = [&](size_t from) {
      for (size_t j = from; j < n; ++j)
        if (ms[j].endingStop || (j > from && !ms[j].endingStart.empty())) return ms[j].endingStop ? j : j - 1;
      return from;
    };
    auto find = [&](auto pred) -> size_t {
      for (size_t j = 0; j < n; ++j)
        if (pred(ms[j])) return j;
      return SIZE_MAX;
    };
    while (i < n && order.size() < bound) {
      const Measure& m = ms[i];
      if (!m.endingStart.empty()) {
        // With ending 1 and a repeat on measure 2 and ending 2 on measure 3, the order is 0 1 2 0
        // 1 3: on the second pass measure 2 does not name the pass and is skipped.
        bool take = std::find(m.endingStart.begin(), m.endingStart.end(), pass) != m.endingStart.end();
        if (jumped) {
          // After a jump, only the last ending of the chain is played.
          const size_t e = endOfEnding(i);
          take = e + 1 >= n || ms[e + 1].endingStart.empty();
        }
        if (!take) {
          // An ending for another pass: skipped to its end.
          const size_t e = endOfEnding(i);
          const bool lastOfChain = e + 1 >= n || ms[e + 1].endingStart.empty();
          if (lastOfChain && !jumped && pass > *std::max_element(m.endingStart.begin(), m.endingStart.end())) {
            // No ending names this pass: play on after the chain.
          }
          i = e + 1;
          continue;
        }
        currentEnding = m.endingStart;
      }
      order.push_back(i);
      // On the way back the start is already this measure, so the pass count goes on. Setting it
      // to 1 again would play the first ending each time.
      if (m.forward && !jumped && repeatStart != i) {
        repeatStart = i;
        pass = 1;
      }
      if (m.fine && jumped) break;
      if (!m.toCoda.empty() && jumped) {
        const std::string name = m.toCoda;
        size_t c = find([&](const Measure& x) { return x.coda == name; });
        if (c == SIZE_MAX) c = find([&](const Measure& x) { return !x.coda.empty(); });
        // The coda must lie ahead. Going back to one would lead here again and again until the
        // bound.
        if (c != SIZE_MAX && c > i) {
          i = c;
          continue;
        }
      }
      if (m.backward && !jumped) {
        int times = m.times > 0 ? m.times : 2;
        // An ending marked "1, 2" must be played twice and left once more for the next, so it asks
        // for three passes even if the repeat does not say so.
        if (!currentEnding.empty()) times = std::max(times, *std::max_element(currentEnding.begin(), currentEnding.end()) + 1);
        // For three times, the count goes from 0 to 1 to 2 with a return each, and the third
        // arrival plays on.
        if (done[i] + 1 < times) {
          ++done[i];
          ++pass;
          currentEnding.clear();
          i = repeatStart;
          continue;
        }
        done[i] = 0;
      }
      if (m.endingStop) currentEnding.clear();
      if (m.backward && !jumped && done[i] == 0) {
        // The repeat is over: the next one starts after it.
        repeatStart = i + 1;
        pass = 1;
      }
      // Reached only when the repeat in the same measure has run out, because a return above has
      // already left this round of the loop.
      if (m.daCapo && !jumped) {
        jumped = true;
        i = 0;
        continue;
      }
      if (!m.dalSegno.empty() && !jumped) {
        const std::string name = m.dalSegno;
        size_t s = find([&](const Measure& x) { return x.segno == name; });
        // If no segno has the name asked for, the first one of any name is taken; without any, the
        // mark has no effect.
        if (s == SIZE_MAX) s = find([&](const Measure& x) { return !x.segno.empty(); });
        if (s != SIZE_MAX) {
          jumped = true;
          i = s;
          continue;
        }
      }
      ++i;
    }
    if (order.size() >= bound) m_s.notes.push_back("the played order was cut at " + std::to_string(bound) + " measures");
    return order;
  }

  // Puts the parts together: lengths and starts of the played measures, meters, the share-out of
  // parts to members, then the notes and changes of each member. Repeated measures are written out
  // here, with one copy of their notes for each time they are played.
  bool Assemble(std::vector<PartRead>& reads) {
    const size_t nRead = std::min(reads.size(), kMaxReadParts);
    size_t nMeasures = 0;
    for (size_t p = 0; p < nRead; ++p) nMeasures = std::max(nMeasures, reads[p].measures.size());
    // Padded with empty measures, so one index can be used for all parts below.
    for (size_t p = 0; p < nRead; ++p) reads[p].measures.resize(nMeasures);
    m_r.fileMeasures = nMeasures;
    // Each measure is as long as the longest part's content, or the time
    // signature when no part has any.
    std::vector<uint64_t> length(nMeasures, 0);
    for (size_t i = 0; i < nMeasures; ++i) {
      // The longest part sets the bar for all, so that the parts stay together at the next
      // measure.
      for (size_t p = 0; p < nRead; ++p) length[i] = std::max(length[i], reads[p].measures[i].length);
      if (length[i] == 0) length[i] = reads[0].measures[i].nominal ? reads[0].measures[i].nominal : 4 * m_s.ticksPerQuarter;
    }
    const std::vector<size_t> order = PlayedOrder(reads[0].measures);
    m_r.playedMeasures = order.size();
    m_r.measureTicks.reserve(order.size());
    for (size_t k : order) m_r.measureTicks.push_back(length[k]);
    std::vector<uint64_t> start(order.size() + 1, 0);
    // The tick where each played measure begins; the extra last entry is the end of the score.
    for (size_t k = 0; k < order.size(); ++k) start[k + 1] = start[k] + length[order[k]];

    // Meters: the measure's length, in the time signature's beat unit where
    // it divides, else the largest unit that does.
    const uint64_t tpq = m_s.ticksPerQuarter;
    for (size_t k = 0; k < order.size(); ++k) {
      const Measure& m = reads[0].measures[order[k]];
      const uint64_t len = length[order[k]];
      ImportedMeter meter;
      meter.tick = start[k];
      bool found = false;
      // For three quarters at 480 ticks, a beat type of 8 gives 1440 * 8 / 1920 = 6, so 6/8. An
      // upbeat of one eighth in 4/4 does not divide by 4, 1 or 2 and ends as 1/8.
      for (uint32_t unit : {m.beatType, 1u, 2u, 4u, 8u, 16u, 32u, 64u}) {
        if (unit == 0) continue;
        if ((len * unit) % (4 * tpq) != 0) continue;
        const uint64_t beats = len * unit / (4 * tpq);
        if (beats < 1 || beats > 255) continue;
        meter.beats = static_cast<uint32_t>(beats);
        meter.unit = unit;
        found = true;
        break;
      }
      if (!found) {
        // No meter is written for such a measure; the one before it stays in force, and the count
        // goes into the notes.
        ++m_oddMeasures;
        continue;
      }
      if (m_s.meters.empty() || m_s.meters.back().beats != meter.beats || m_s.meters.back().unit != meter.unit)
        m_s.meters.push_back(meter);
    }

    // Parts to members: parts on the same channel with the same program share
    // a member (as many as it has fingers), others get members of their own.
    struct Group {
      std::vector<size_t> parts;
      int channel = -1, program = -1;
      bool drums = false;
      int member = -1;
      size_t voices = 0;
    };
    std::vector<Group> groups;
    std::vector<size_t> leftOut;
    for (size_t p = 0; p < m_parts.size(); ++p) {
      if (p >= nRead) {
        leftOut.push_back(p);
        continue;
      }
      const PartDecl& d = m_parts[p];
      const bool drums = reads[p].drums;
      // A part without notes still takes up one voice, to match the voice made for it below.
      const size_t voices = std::max<size_t>(1, reads[p].voiceKeys.size());
      // Points into the vector of groups and is used only in this round, before another group can
      // be added.
      Group* g = nullptr;
      if (d.channel >= 0)
        for (Group& x : groups)
          if (x.channel == d.channel && x.program == d.program && x.drums == drums &&
              x.voices + voices <= COrviMember::kFingerCount)
            g = &x;
      if (!g) {
        g = &groups.emplace_back();
        g->channel = d.channel;
        g->program = d.program;
        g->drums = drums;
      }
      g->parts.push_back(p);
      g->voices += voices;
    }
    bool used[COrviDTMDoc::kMemberCount] = {};
    constexpr int kDrumMember = 9;
    // Members are given out in order of claim: first the drum member to the first drum group, then
    // each channel's own member, then what is free. Changing the order would let a group without a
    // channel take a member another one asks for.
    for (Group& g : groups)
      if (g.drums && !used[kDrumMember]) {
        g.member = kDrumMember;
        used[kDrumMember] = true;
      }
    for (Group& g : groups)
      if (g.member < 0 && g.channel >= 0 && g.channel != kDrumMember && !used[g.channel]) {
        g.member = g.channel;
        used[g.channel] = true;
      }
    for (Group& g : groups) {
      if (g.member >= 0) continue;
      // The first round spares the drum member; only when all the others are taken may a group
      // without drums have it.
      for (int pass = 0; pass < 2 && g.member < 0; ++pass)
        for (int k = 0; k < COrviDTMDoc::kMemberCount; ++k)
          if (!used[k] && (pass == 1 || k != kDrumMember)) {
            g.member = k;
            used[k] = true;
            break;
          }
      if (g.member < 0)
        for (size_t p : g.parts) leftOut.push_back(p);
    }

    // Back into part order, as parts beyond the limit were added before those that found no
    // member.
    std::sort(leftOut.begin(), leftOut.end());
    for (size_t p : leftOut) m_r.leftOutParts.push_back(m_parts[p].name);
    std::map<uint64_t, uint32_t> tempos;
    for (Group& g : groups) {
      if (g.member < 0) continue;
      ImportedPart ip;
      const PartDecl& first = m_parts[g.parts.front()];
      ip.member = g.member;
      ip.channel = static_cast<uint8_t>(g.member);
      ip.drums = g.drums;
      // Program, bank, volume, pan and key come from the first part of the group; the others can
      // only alter them through their events.
      ip.program = first.program >= 1 ? first.program : 1;
      ip.bank = first.bank;
      if (first.volume >= 0) ip.volume = first.volume;
      ip.pan = first.pan;
      ip.key = g.drums ? 0 : reads[g.parts.front()].key >= 0 ? reads[g.parts.front()].key : 0;
      for (size_t k = 0; k < g.parts.size(); ++k) {
        const size_t p = g.parts[k];
        ip.name += (k ? ", " : "") + m_parts[p].name;
        PartRead& pr = reads[p];
        // Where this part's voices begin in the member, so that voice 0 of a second part does not
        // fall on voice 0 of the first.
        const size_t base = ip.voices.size();
        ip.voices.resize(base + std::max<size_t>(1, pr.voiceKeys.size()));
        // Velocity follows the dynamics in played order; a sound's offset
        // may reach past its measure, so events and notes are taken in
        // order of their ticks across the whole part.
        struct Timed {
          uint64_t tick;
          MEvent event;
        };
        std::vector<Timed> events;
        // The pointers lead into the measures just read, which are not changed from here on. A
        // measure played twice has its notes in the list twice, at different ticks.
        std::vector<std::pair<uint64_t, const MNote*>> notes;
        std::map<uint64_t, double> ownDynamics;  // a note's own dynamics, by onset (value + 1, negated)
        for (size_t o = 0; o < order.size(); ++o) {
          const Measure& m = pr.measures[order[o]];
          for (const MEvent& e : m.events) {
            if (e.kind == MEvent::kDynamics && e.value < 0)
              ownDynamics[start[o] + e.at] = -1 - e.value;
            else
              events.push_back({start[o] + e.at, e});
          }
          for (const MNote& n : m.notes) notes.emplace_back(start[o] + n.onset, &n);
        }
        // A stable sort keeps the file's order among events at the same tick, so the later of two
        // dynamics wins.
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
        std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        int velocity = kDefaultVelocity;
        size_t ev = 0;
        // Applies the events up to a tick, that tick included, so a dynamic at a note's own onset
        // already holds for it. The notes come in rising order and the index only moves forward,
        // so no event is applied twice.
        auto applyUpTo = [&](uint64_t at) {
          while (ev < events.size() && events[ev].tick <= at) {
            const MEvent& e = events[ev].event;
            const uint64_t tick = events[ev++].tick;
            switch (e.kind) {
              case MEvent::kTempo:
                if (k == 0 || !tempos.count(tick))
                  tempos.emplace(tick, static_cast<uint32_t>(std::clamp(60000000.0 / e.value, 1.0, 60000000.0)));
                break;
              case MEvent::kDynamics:
                // A dynamics value of 100 stands for velocity 90, so 50 gives 45. The lower bound
                // is 1 because MIDI reads a note-on with velocity 0 as a note-off.
                velocity = static_cast<int>(std::clamp<long>(std::lround(e.value * 90 / 100), 1, 127));
                break;
              case MEvent::kProgram:
                // At the very start it sets the part's own program and needs no change event;
                // volume and pan work the same way.
                if (tick == 0)
                  ip.program = static_cast<int32_t>(e.value);
                else
                  ip.changes.push_back({tick, ImportedChange::Kind::kProgram, static_cast<int32_t>(e.value), 0});
                break;
              case MEvent::kVolume: {
                const int v = static_cast<int>(std::lround(std::clamp(e.value, 0.0, 100.0) * 127 / 100));
                if (tick == 0) ip.volume = v;
                else ip.changes.push_back({tick, ImportedChange::Kind::kVolume, v, 0});
                break;
              }
              case MEvent::kPan: {
                const int v = static_cast<int>(std::lround(std::clamp(e.value, -90.0, 90.0) * 64 / 90));
                if (tick == 0) ip.pan = v;
                else ip.changes.push_back({tick, ImportedChange::Kind::kPan, v, 0});
                break;
              }
            }
          }
        };
        for (const auto& [onset, np] : notes) {
          const MNote& n = *np;
          applyUpTo(onset);
          int vel = velocity;
          const auto own = ownDynamics.find(onset);
          if (own != ownDynamics.end()) vel = static_cast<int>(std::clamp<long>(std::lround(own->second * 90 / 100), 1, 127));
          ImportedNote in;
          in.onset = onset;
          in.duration = n.duration;
          in.pitch = static_cast<uint8_t>(n.pitch);
          in.velocity = static_cast<uint8_t>(vel);
          // Drum notes are keys of a kit and not pitches, so they carry no letter.
          in.spellLetter = g.drums ? -1 : n.letter;
          in.spellAlter = n.alter;
          in.tieToNext = n.tie;
          in.tupletActual = n.actual;
          in.tupletNormal = n.normal;
          in.staccato = n.staccato;
          in.arpeggio = n.arpeggio;
          in.writtenAccidental = n.written;
          ImportedVoice& voice = ip.voices[base + n.voice];
          // A tie that ends here ends the note of its pitch that stops here,
          // also when the played order brings another note before it than
          // the file's order does (the end of a repeat before its start).
          if (n.tieStop)
            for (size_t j = voice.notes.size(); j-- > 0;) {
              ImportedNote& prev = voice.notes[j];
              // The search goes back through the voice and gives up at the first note that ended
              // before this one starts.
              if (prev.onset + prev.duration < onset) break;
              if (prev.pitch == in.pitch && prev.onset + prev.duration == onset) {
                prev.tieToNext = true;
                break;
              }
            }
          voice.notes.push_back(in);
        }
        // Applies what comes after the last note. Without it, late tempo and program changes would
        // be lost.
        applyUpTo(UINT64_MAX);
      }
      std::sort(ip.changes.begin(), ip.changes.end(),
                [](const ImportedChange& a, const ImportedChange& b) { return a.tick < b.tick; });
      for (ImportedVoice& v : ip.voices)
        std::stable_sort(v.notes.begin(), v.notes.end(),
                         [](const ImportedNote& a, const ImportedNote& b) { return a.onset < b.onset; });
      m_s.parts.push_back(std::move(ip));
    }
    for (const auto& [tick, micros] : tempos) {
      // The map runs in tick order, so equal tempos in a row, as when a measure is repeated, are
      // written only once.
      if (!m_s.tempos.empty() && m_s.tempos.back().microsPerQuarter == micros) continue;
      m_s.tempos.push_back({tick, micros});
    }
    if (m_keyChanges)
      m_s.notes.push_back(std::to_string(m_keyChanges) +
                          " key changes after the first key of a part (the first key is the member's)");
    if (m_backupsBeforeStart)
      m_s.notes.push_back(std::to_string(m_backupsBeforeStart) + " backups past the start of a measure (stopped there)");
    if (m_unreadPitches) m_s.Drop("notes without a readable pitch", m_unreadPitches);
    if (m_roundedDurations) m_s.notes.push_back(std::to_string(m_roundedDurations) + " fractional durations rounded");
    if (m_oddMeasures)
      m_s.notes.push_back(std::to_string(m_oddMeasures) + " measures whose length no time signature holds");
    return true;
  }

 public:
  // Must be set before Run: with 0 the first note kept would already be over the limit.
  uint64_t m_maxNotes = 0;

 private:
  const Document& m_d;
  MusicXmlImportResult& m_r;
  ImportedScore& m_s;
  std::vector<PartDecl> m_parts;
  std::map<std::string, size_t> m_partIndex;
  std::vector<uint32_t> m_timewiseParents;
  size_t m_timewiseMeasures = 0;
  std::string m_rights;
  uint64_t m_keyChanges = 0, m_backupsBeforeStart = 0, m_unreadPitches = 0, m_roundedDurations = 0;
  uint64_t m_oddMeasures = 0;
};

}  // namespace

// A quick look for choosing the importer. Any zip archive is accepted unseen, so whether it holds
// a score is only known once ReadMusicXml opens it.
bool LooksLikeMusicXml(std::string_view bytes) {
  if (LooksLikeZip(bytes)) return true;
  // The root element comes near the start, after the declaration and doctype, so the first 4096
  // bytes are searched.
  const std::string_view head = bytes.substr(0, 4096);
  return head.find("<score-partwise") != std::string_view::npos ||
         head.find("<score-timewise") != std::string_view::npos;
}

// Starts from an empty result, so nothing of an earlier import is left in it. On false,
// result.error says why.
bool ReadMusicXml(std::string_view bytes, MusicXmlImportResult& result) {
  result = MusicXmlImportResult{};
  if (bytes.size() > kMaxMusicXmlBytes) {
    result.error = "the file is larger than " + std::to_string(kMaxMusicXmlBytes >> 20) + " MB";
    return false;
  }
  std::string unpacked;
  std::string_view text = bytes;
  if (LooksLikeZip(bytes)) {
    result.compressed = true;
    // A score packs to a tenth or twentieth of its size; an archive that
    // claims a hundred times more than it holds is not unpacked past that.
    const size_t bound = std::min(kMaxMusicXmlBytes, std::max<size_t>(size_t{16} << 20, bytes.size() * 100));
    if (!ReadMxlScore(bytes, bound, unpacked, result.error)) return false;
    // The view now points into the unpacked string, which must therefore live until the reader is
    // done.
    text = unpacked;
  }
  Document doc;
  if (!doc.Parse(text, result.error)) return false;
  Reader reader(doc, result);
  // A note takes far more than eight bytes of XML, so a real score stays under this. The floor of
  // 65536 leaves small files alone.
  reader.m_maxNotes = std::max<uint64_t>(1u << 16, text.size() / 8);
  return reader.Run();
}

namespace {

// Rests for a stretch of `units` (whole lengths and dotted ones, longest
// first); false when no set of lengths fills it exactly.
bool WriteRests(COrviFinger& f, uint64_t units) {
  constexpr uint64_t kWhole = 4 * kUnitsPerQuarter;
  std::vector<std::pair<uint8_t, bool>> pieces;
  for (uint8_t code = 1; code <= 7 && units > 0; ++code) {
    const uint64_t plain = kWhole >> (code - 1), dotted = plain + plain / 2;
    while (units >= dotted && code < 7) units -= dotted, pieces.push_back({code, true});
    while (units >= plain) units -= plain, pieces.push_back({code, false});
  }
  // The rests are written only after the whole stretch is known to fit, so a failure leaves the
  // finger as it was.
  if (units != 0) return false;
  for (const auto& [code, dot] : pieces) f.InsertRest(-1, code, dot ? 1 : 0);
  return true;
}

// The measures after the last note (the builder writes up to it): rests
// and bars on the first finger, so the score has every measure the file has.
void WriteTrailingMeasures(const MusicXmlImportResult& r, COrviDTMDoc& doc, BuildReport& report, uint64_t& written) {
  const auto& ticks = r.measureTicks;
  // Nothing to do when the built score already reaches the last played measure.
  if (ticks.empty() || report.measures >= ticks.size() || r.score.parts.empty()) return;
  const bool none = report.fingers.empty();
  // Goes on with the first finger that was written. If there is none, the first finger of the
  // first part's member is used.
  const int member = none ? r.score.parts.front().member : report.fingers.front().member;
  const int finger = none ? 0 : report.fingers.front().finger;
  if (member < 0 || member >= COrviDTMDoc::kMemberCount) return;
  COrviFinger& f = doc.m_Members[member].GetFinger(finger);
  uint64_t bars = 0;
  for (int i = 1; i < f.GetCount(); ++i) bars += f.GetObjectAt(i)->m_nKind == kind::kBar;
  // If the last object is not a bar, a measure is still open, and whole rest measures added there
  // would shift the bars.
  if (f.GetCount() > 1 && f.GetObjectAt(f.GetCount() - 1)->m_nKind != kind::kBar) return;
  const uint64_t tpq = r.score.ticksPerQuarter;
  // The bars already there are the measures done, so their count is also the index of the first
  // one missing.
  for (uint64_t k = bars; k < ticks.size(); ++k) {
    const uint64_t units = ticks[k] * kUnitsPerQuarter / tpq;
    // The remainder is tested first, since units has been rounded down. At the first measure that
    // can't be filled exactly the writing stops, because skipping it would move the later ones.
    if (ticks[k] * kUnitsPerQuarter % tpq != 0 || !WriteRests(f, units)) break;
    f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    ++written;
  }
  report.measures = std::max<uint64_t>(report.measures, bars + written);
  // The finger was not in the report, as no note had been written to it.
  if (none && written) report.fingers.push_back({member, finger, 0});
}

}  // namespace

// Reads the file and builds it into doc. Before BuildScore is called doc is not touched, so a file
// that can't be read leaves it unchanged.
bool ImportMusicXml(std::string_view bytes, COrviDTMDoc& doc, MusicXmlImportResult& result) {
  if (!ReadMusicXml(bytes, result)) return false;
  if (result.score.parts.empty()) {
    result.error = "the score has no parts with music";
    return false;
  }
  BuildOptions build = BoundsForFile(bytes.size());
  // Unrolled repeats can give far more measures than the file's size suggests, so the limit is
  // raised to the played count with a little room.
  build.maxMeasures = std::max<uint64_t>(build.maxMeasures, result.playedMeasures + 16);
  build.exactOnly = true;  // durations are exact: never a grid for the whole score
  if (!BuildScore(result.score, build, doc, result.report)) {
    result.error = result.report.error;
    return false;
  }
  // Needs the finished score, because it goes by the fingers and measures listed in the report.
  WriteTrailingMeasures(result, doc, result.report, result.restMeasures);
  return true;
}

// Borrows the MIDI importer's summary by copying the shared fields into its result type, then adds
// the lines that exist only for MusicXML.
std::string MusicXmlImportSummary(const MusicXmlImportResult& r) {
  MidiImportResult m;
  m.report = r.report;
  m.score.notes = r.score.notes;
  m.score.dropped = r.score.dropped;
  std::string s = MidiImportSummary(m);
  // The MIDI summary's line about rounding says the same for MusicXML.
  if (r.unrolled)
    s += "repeats, endings and jumps unrolled into the played order: " + std::to_string(r.fileMeasures) +
         " measures in the file, " + std::to_string(r.playedMeasures) + " played\n";
  if (r.restMeasures)
    s += std::to_string(r.restMeasures) + " measures of rests after the last note\n";
  if (!r.leftOutParts.empty()) {
    s += "left out " + std::to_string(r.leftOutParts.size()) + " parts beyond sixteen members:";
    // At most twenty names are listed, while the count before them covers all.
    for (size_t i = 0; i < r.leftOutParts.size() && i < 20; ++i) s += " \"" + r.leftOutParts[i] + "\"";
    if (r.leftOutParts.size() > 20) s += " ...";
    s += "\n";
  }
  return s;
}

}  // namespace partiva::import
