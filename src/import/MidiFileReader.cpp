/*
 * Turns the bytes of a MIDI file into an ImportedScore and a MidiFileInfo. ReadMidiFile checks the
 * header, then walks the track chunks in file order through a bounded cursor; a read past a
 * chunk's end throws Damaged, which the catch at the bottom turns into the error text. A note-on
 * waits in a queue for its channel and key until a note-off or the track's end makes a note of it,
 * while controller and program changes gather per channel. After the last track the meta events
 * are sorted into tempos, meters and key, gaps before restrikes are closed and the channels with
 * notes become parts.
 */
#include "import/MidiFileReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>

#include "model/AttributeIds.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"

namespace partiva::import {
namespace {

// In bytes of the raw text, cut before any conversion, so a converted text may be longer than
// this.
constexpr size_t kMaxText = 4096;
// Ticks from here on are held here: far beyond any measure bound.
constexpr uint64_t kMaxTick = uint64_t{1} << 48;

// Thrown by value from the cursor and from ReadMidiFile, which also catches it. The text is a
// clause without capital or full stop, since "damaged MIDI file: " goes before it.
struct Damaged {
  std::string why;
};

// A cursor over the bytes [from, to) of the whole file; positions count from the file's start. The
// caller must make sure that `to` lies within the file, because reads are checked against `to` and
// not against the view's size.
class Bytes {
 public:
  Bytes(std::string_view b, size_t from, size_t to) : m_b(b), m_p(from), m_end(to) {}
  bool AtEnd() const { return m_p >= m_end; }
  // Cannot wrap below zero: Byte and Take check the end before they move m_p, so m_p stays at or
  // below m_end.
  size_t Left() const { return m_end - m_p; }
  size_t Pos() const { return m_p; }
  uint8_t Peek() const {
    if (m_p >= m_end) throw Damaged{"an event is cut short"};
    return static_cast<uint8_t>(m_b[m_p]);
  }
  uint8_t Byte() {
    const uint8_t v = Peek();
    ++m_p;
    return v;
  }
  // Seven bits a byte, highest first, with the top bit set on all but the last byte: 81 48 (hex)
  // gives 1 * 128 + 72 = 200. Four bytes hold 28 bits, so the shift cannot overflow v.
  uint32_t VarLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = Byte();
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    throw Damaged{"a variable-length number is longer than four bytes"};
  }
  // Returns a view into the file's bytes, not a copy; it is good for as long as those bytes are.
  std::string_view Take(size_t n) {
    if (n > Left()) throw Damaged{"an event's length runs past the end of its track"};
    std::string_view s = m_b.substr(m_p, n);
    m_p += n;
    return s;
  }

 private:
  std::string_view m_b;
  size_t m_p, m_end;
};

// Big-endian number of n bytes, n at most 4: 01 E0 (hex) gives 1 * 256 + 224 = 480. There is no
// bounds check here; the callers compare sizes first.
uint32_t Be(std::string_view b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A text of the file as Shift-JIS: UTF-8 and Shift-JIS are taken as they
// are meant, anything else as Latin-1.
std::string TextOf(std::string_view raw) {
  if (raw.size() > kMaxText) raw = raw.substr(0, kMaxText);
  while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
  // Plain ASCII reads the same in all three encodings, so no conversion is tried.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(raw);
  std::string out;
  // UTF-8 goes before Shift-JIS because its strict byte patterns seldom fit other text by chance,
  // while many byte pairs pass as Shift-JIS.
  if (Utf8ToSjis(raw, out)) return out;
  bool ok = false;
  // The converted text is thrown away; only the flag counts, which says whether the bytes are
  // Shift-JIS as they stand.
  SjisToUtf8(raw, &ok);
  if (ok) return std::string(raw);
  std::string utf8;
  for (unsigned char c : raw) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      // Latin-1 codes from 80 (hex) up take two bytes in UTF-8: E9 becomes C3 A9.
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  if (Utf8ToSjis(utf8, out)) return out;
  out.clear();
  // The last resort keeps the ASCII and puts one question mark for each other byte, so the length
  // stays the same.
  for (unsigned char c : raw) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A controller or program change kept with its tick until the channel's first note is known; only
// then can it be told whether it is a setting of the part or a change within it.
struct RawChange {
  uint64_t tick;
  uint32_t order;  // file order: track, then event
  ImportedChange::Kind kind;
  bool program;
  // As the score counts it: programs 1 to 128, pan -64 to 63, the others 0 to 127.
  int32_t value;
  // For a program, the bank in force when it was read; 0 for the other kinds.
  int32_t variation;
};

// What all tracks together give for one MIDI channel. notes and trackOf run in parallel, so a push
// to one needs a push to the other, and notes must not be reordered while trackOf is still to be
// used.
struct Channel {
  std::vector<ImportedNote> notes;
  std::vector<uint32_t> trackOf;  // per note: the track it came from
  std::vector<RawChange> changes;
  // The last bank select read; it stays in force from one track to the next, in file order.
  int32_t bank = 0;
  std::string name;  // of the first track with notes on it
};

struct Sounding {
  uint64_t on;
  uint8_t velocity;
};

// The notes of one key sounding, first to last.
struct SoundingQueue {
  std::vector<Sounding> notes;
  // Index of the oldest note still sounding. Moving it on instead of erasing the front keeps Pop
  // cheap, however many strikes of a key overlap.
  size_t head = 0;
  bool Empty() const { return head == notes.size(); }
  const Sounding& Front() const { return notes[head]; }
  void Pop() {
    // Needs a queue that is not empty. When the last note goes, the vector is cleared and its
    // memory is used again by the next strike.
    if (++head == notes.size()) Clear();
  }
  void Clear() {
    notes.clear();
    head = 0;
  }
};

// A note that ends one tick before the same key strikes again on its
// channel ends where that strike begins: writers (ours among them) end a
// sounding key a tick early so that a new strike of it in another track
// cannot come first, whatever order a reader merges the tracks in.
void CloseRestrikeGaps(std::vector<ImportedNote>& notes) {
  // The notes of each key by onset (at one onset in the order read): a
  // count of each key first, then each key's onsets and places side by side
  // (in the order read, which is already by onset within a track).
  std::array<size_t, 129> first{};
  // Counting in the slot after the key makes first[k] the start and first[k + 1] the end of key k
  // once the sums are run up. With keys 60, 60, 62 the range of 60 is 0 to 2 and that of 62 is 2
  // to 3.
  for (const ImportedNote& n : notes) ++first[(n.pitch & 0x7F) + 1];
  for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
  std::vector<std::pair<uint64_t, size_t>> byKey(notes.size());  // onset, place
  // The next free place of each key. It is a copy because first must still give the ranges in the
  // loop below.
  std::array<size_t, 128> fill{};
  std::copy(first.begin(), first.end() - 1, fill.begin());
  for (size_t i = 0; i < notes.size(); ++i) byKey[fill[notes[i].pitch & 0x7F]++] = {notes[i].onset, i};
  for (size_t k = 0; k < 128; ++k) {
    const auto from = byKey.begin() + static_cast<std::ptrdiff_t>(first[k]);
    const auto to = byKey.begin() + static_cast<std::ptrdiff_t>(first[k + 1]);
    // Equal onsets fall back to the place in notes, so the order is the same on each run.
    if (!std::is_sorted(from, to)) std::sort(from, to);
    for (auto it = from; it != to && it + 1 != to; ++it) {
      ImportedNote& n = notes[it->second];
      // A note at 0 with duration 479 and the next strike at 480: 0 + 479 + 1 is 480, so the
      // duration becomes 480. Wider gaps and overlaps stay as they are.
      if (n.onset + n.duration + 1 == (it + 1)->first) ++n.duration;
    }
  }
}

}  // namespace

// Both outputs are reset first and filled as reading goes on, so after a false return they hold
// whatever came before the damage.
bool ReadMidiFile(std::string_view bytes, const MidiReadChoices& choices, ImportedScore& out, MidiFileInfo& info,
                  std::string& error) {
  out = ImportedScore{};
  info = MidiFileInfo{};
  try {
    size_t at = 0;
    // A RIFF MIDI file holds the Standard MIDI File in its data chunk.
    if (bytes.size() >= 20 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "RMID") {
      // The search starts after the twelve bytes of "RIFF", size and "RMID"; the chunks in between
      // are not parsed.
      const size_t found = bytes.find("MThd", 12);
      if (found == std::string_view::npos) throw Damaged{"the RIFF file holds no MIDI data"};
      at = found;
    }
    // 14 bytes are the id, the length and the three two-byte fields read below. This case returns
    // directly, so its message does not call the file damaged.
    if (bytes.size() - at < 14 || bytes.substr(at, 4) != "MThd") {
      error = "not a Standard MIDI File (it does not begin with \"MThd\")";
      return false;
    }
    const uint32_t headerLength = Be(bytes, at + 4, 4);
    // A header longer than 6 bytes is accepted and its rest skipped. The upper bound keeps `at`
    // within the file when the length is added to it further down.
    if (headerLength < 6 || headerLength > bytes.size() - at - 8) throw Damaged{"the header chunk is damaged"};
    const uint32_t format = Be(bytes, at + 8, 2);
    const uint32_t nTracks = Be(bytes, at + 10, 2);
    const uint32_t division = Be(bytes, at + 12, 2);
    if (format > 2) throw Damaged{"format " + std::to_string(format) + " is not a Standard MIDI File format"};
    if (nTracks == 0) throw Damaged{"the file has no tracks"};
    info.format = static_cast<int>(format);
    uint32_t tpq = 0;
    uint32_t smpteTempo = 0;
    if (division & 0x8000) {
      // SMPTE: frames per second (negative) and ticks per frame. Taken at
      // 120 quarters a minute (60 when the ticks of a second are odd).
      const int fps = -static_cast<int8_t>(division >> 8);
      const uint32_t perFrame = division & 0xFF;
      // 29 stands for the drop-frame form of 30, whose frames are counted 30 to the second.
      const uint32_t rate = fps == 29 ? 30 : static_cast<uint32_t>(fps);
      if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
        throw Damaged{"the SMPTE division is damaged"};
      // 25 frames of 40 ticks make 1000 ticks a second: even, so 500 ticks a quarter at 500000
      // microseconds. 25 frames of 1 tick make 25: odd, so 25 ticks a quarter at a whole second.
      // Either way a tick keeps its real length without rounding.
      const uint32_t perSecond = rate * perFrame;
      info.smpte = true;
      if (perSecond % 2 == 0) {
        tpq = perSecond / 2;
        smpteTempo = 500000;
      } else {
        tpq = perSecond;
        smpteTempo = 1000000;
      }
      // out.notes holds messages for the user; the musical notes go into the parts.
      out.notes.push_back("SMPTE time (" + std::to_string(fps) + " frames a second) taken at " +
                          std::to_string(60000000 / smpteTempo) + " quarters a minute");
    } else {
      tpq = division;
      if (tpq == 0) throw Damaged{"the division is 0 ticks per quarter note"};
    }
    info.ticksPerQuarter = tpq;
    out.ticksPerQuarter = tpq;
    at += 8 + headerLength;

    std::array<Channel, 16> channels;
    // A meta event with its place. value is the microseconds per quarter, the beats or the key
    // code; value2 is used for meters alone and holds the beat unit.
    struct Timed {
      uint64_t tick;
      uint32_t order;
      uint32_t value;
      uint32_t value2;
    };
    std::vector<Timed> tempos, meters, keys;
    std::vector<std::string> comments;
    uint32_t order = 0;
    const uint32_t nRead = format == 2 ? 1 : nTracks;
    if (format == 2 && nTracks > 1)
      out.notes.push_back("format 2: only the first of " + std::to_string(nTracks) + " patterns is read");
    // Indexed by channel * 128 + key. The queues are emptied at the end of each track, so a
    // note-off ends notes of its own track only.
    std::vector<SoundingQueue> sounding(16 * 128);  // per channel and key
    uint32_t t = 0;
    // t counts MTrk chunks only; other chunks are passed over without using up a track number.
    // `at` grows by at least 8 each time round, so the loop ends.
    while (t < nRead) {
      if (bytes.size() - at < 8)
        throw Damaged{"the file ends after " + std::to_string(t) + " of its " + std::to_string(nTracks) + " tracks"};
      const std::string_view id = bytes.substr(at, 4);
      const uint32_t length = Be(bytes, at + 4, 4);
      // Written as a subtraction so that a huge length cannot overflow a sum; the check before it
      // makes sure that 8 bytes are left.
      if (length > bytes.size() - at - 8)
        throw Damaged{"track " + std::to_string(t + 1) + " runs past the end of the file"};
      const size_t from = at + 8, to = at + 8 + length;
      // Moved on before the track is read, so that a skipped chunk and a track that ends before
      // its chunk does both lead to the next chunk.
      at = to;
      if (id != "MTrk") continue;  // a chunk of another kind: skipped
      MidiTrackInfo& ti = info.tracks.emplace_back();
      // A track left out is still walked: its name, its note counts and its meta events are taken,
      // and only its notes and changes are not.
      const bool skipped = t < choices.skipTrack.size() && choices.skipTrack[t];
      Bytes b(bytes, from, to);
      uint64_t tick = 0;
      uint8_t running = 0;
      bool ended = false;
      while (!b.AtEnd() && !ended) {
        // Held at the limit at each step, so the sum cannot wrap, and the tick * 16 further down
        // fits as well.
        tick = std::min(tick + b.VarLen(), kMaxTick);
        uint8_t status = b.Peek();
        if (status & 0x80) {
          b.Byte();
          // Meta and system exclusive events do not replace the running status.
          if (status < 0xF0) running = status;
        } else {
          if (!running) throw Damaged{"track " + std::to_string(t + 1) + " has a data byte without a status"};
          // The byte was only peeked at, so it is still there to be read as the first data byte.
          status = running;
        }
        ++order;
        if (status < 0xF0) {
          const uint8_t type = status & 0xF0, ch = status & 0x0F;
          // The mask keeps the value within 0 to 127 even when the file sets the top bit, so the
          // queue index below stays in range.
          const uint8_t d1 = b.Byte() & 0x7F;
          // Program change and channel pressure have one data byte; reading a second would eat the
          // next event's delta time.
          const uint8_t d2 = (type == 0xC0 || type == 0xD0) ? 0 : (b.Byte() & 0x7F);
          const bool use = !skipped && !(choices.skipChannels >> ch & 1);
          Channel& c = channels[ch];
          switch (type) {
            case 0x90:
              if (d2 > 0) {
                // Counted whether or not the channel is used, so info also tells of the notes that
                // the choices leave out.
                ti.channels |= static_cast<uint16_t>(1u << ch);
                ++ti.notes;
                ++info.channelNotes[ch];
                if (use) {
                  sounding[ch * 128u + d1].notes.push_back({tick, d2});
                  // Taken at a note-on, so a track's name counts only once its name event has been
                  // read.
                  if (c.name.empty() && !ti.name.empty()) c.name = ti.name;
                }
                break;
              }
              [[fallthrough]];
            case 0x80: {
              if (!use) break;
              SoundingQueue& q = sounding[ch * 128u + d1];
              if (q.Empty()) break;  // an end without a start
              ImportedNote n;
              n.onset = q.Front().on;
              n.duration = tick - q.Front().on;
              n.pitch = d1;
              n.velocity = q.Front().velocity;
              // Pop comes after the reads: Front refers into the vector that Pop may clear.
              q.Pop();
              if (n.duration == 0) {
                // The strike has left the queue already, so the next note-off goes to the next
                // strike.
                out.Drop("notes of no length");
                break;
              }
              c.notes.push_back(n);
              c.trackOf.push_back(t);
              break;
            }
            case 0xB0:
              if (!use) break;
              switch (d1) {
                // Does nothing by itself; the next program change on the channel takes it along.
                case 0: c.bank = d2; break;
                case 32: break;  // bank select, fine part: not kept
                case 7: c.changes.push_back({tick, order, ImportedChange::Kind::kVolume, false, d2, 0}); break;
                // 0 to 127 becomes -64 to 63, with the middle value 64 at 0.
                case 10: c.changes.push_back({tick, order, ImportedChange::Kind::kPan, false, int32_t{d2} - 64, 0}); break;
                case 91: c.changes.push_back({tick, order, ImportedChange::Kind::kReverb, false, d2, 0}); break;
                case 93: c.changes.push_back({tick, order, ImportedChange::Kind::kChorus, false, d2, 0}); break;
                case 1: c.changes.push_back({tick, order, ImportedChange::Kind::kModulation, false, d2, 0}); break;
                default: out.Drop("controller " + std::to_string(d1)); break;
              }
              break;
            case 0xC0:
              if (use) c.changes.push_back({tick, order, ImportedChange::Kind::kProgram, true, int32_t{d1} + 1, c.bank});
              break;
            case 0xA0:
            case 0xD0:
              if (use) out.Drop("aftertouch");
              break;
            case 0xE0:
              if (use) out.Drop("pitch bend");
              break;
          }
        } else if (status == 0xFF) {
          const uint8_t type = b.Byte();
          const std::string_view data = b.Take(b.VarLen());
          switch (type) {
            case 0x2F: ended = true; break;
            case 0x51:
              // A tempo event that is too short is passed over, not refused; its bytes have been
              // taken, so reading goes on at the next event.
              if (data.size() >= 3) {
                const uint32_t us = Be(data, 0, 3);
                // Zero would make time stand still. With SMPTE division the length of a tick is
                // fixed, so tempo events are not taken.
                if (us > 0 && !info.smpte) tempos.push_back({tick, order, us, 0});
              }
              break;
            case 0x58:
              if (data.size() >= 2) {
                const uint32_t beats = static_cast<uint8_t>(data[0]);
                const uint32_t dd = static_cast<uint8_t>(data[1]);
                // The unit is stored as a power of two: 6 and 3 mean 6/8. Powers up to 6 reach
                // sixty-fourths.
                if (beats > 0 && dd <= 6) meters.push_back({tick, order, beats, 1u << dd});
                else out.Drop("time signatures the score cannot hold");
              }
              break;
            case 0x59:
              if (data.size() >= 1) {
                const int sf = static_cast<int8_t>(data[0]);
                // Sharps keep their number, 1 to 7, and flats follow as 8 to 14: three flats are
                // -3, which gives 7 + 3 = 10.
                if (sf >= -7 && sf <= 7) keys.push_back({tick, order, static_cast<uint32_t>(sf > 0 ? sf : sf < 0 ? 7 - sf : 0), 0});
              }
              break;
            case 0x03:
              // The same text goes out in two encodings: the track name in UTF-8, the title in
              // Shift-JIS.
              if (ti.name.empty()) ti.name = SjisToUtf8(TextOf(data));
              if (t == 0 && out.title.empty()) out.title = TextOf(data);
              break;
            case 0x01:
            case 0x02:
              // The limit of 64 texts, each cut by TextOf, bounds the size of the comment.
              if (comments.size() < 64 && !data.empty()) comments.push_back(TextOf(data));
              break;
            case 0x05: out.Drop("lyrics"); break;
            case 0x06: out.Drop("markers"); break;
            case 0x07: out.Drop("cue points"); break;
            default: break;
          }
        } else if (status == 0xF0 || status == 0xF7) {
          b.Take(b.VarLen());
          out.Drop("system exclusive messages");
        } else {
          throw Damaged{"track " + std::to_string(t + 1) + " holds the status byte " + std::to_string(status) +
                        ", which a file cannot hold"};
        }
      }
      // Notes never ended end with their track.
      uint64_t open = 0;
      // k is channel * 128 + key, so k >> 7 and k & 127 undo it: 1340 is channel index 10, key 60.
      // tick is that of the last event read in the track.
      for (size_t k = 0; k < sounding.size(); ++k) {
        SoundingQueue& q = sounding[k];
        for (size_t i = q.head; i < q.notes.size(); ++i) {
          const Sounding& s = q.notes[i];
          // A note struck at the very end would have no length; it is not stored but is still
          // counted below.
          if (tick > s.on) {
            ImportedNote n;
            n.onset = s.on;
            n.duration = tick - s.on;
            n.pitch = static_cast<uint8_t>(k & 127);
            n.velocity = s.velocity;
            channels[k >> 7].notes.push_back(n);
            channels[k >> 7].trackOf.push_back(t);
          }
          ++open;
        }
        // Without this a note-off in the next track would end a note of this one.
        q.Clear();
      }
      if (open) out.Drop("notes never ended (ended with their track)", open);
      ++t;
    }

    // The conductor.
    auto byTick = [](const Timed& a, const Timed& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; };
    std::sort(tempos.begin(), tempos.end(), byTick);
    std::sort(meters.begin(), meters.end(), byTick);
    std::sort(keys.begin(), keys.end(), byTick);
    if (info.smpte) out.tempos.push_back({0, smpteTempo});
    for (const Timed& x : tempos) {
      // Of several tempos at one tick the last in file order counts.
      if (!out.tempos.empty() && out.tempos.back().tick == x.tick) out.tempos.back().microsPerQuarter = x.value;
      else out.tempos.push_back({x.tick, x.value});
    }
    // Before its first tempo event a file runs at 120 quarters a minute. With no tempo event at
    // all the list stays empty.
    if (!out.tempos.empty() && out.tempos.front().tick != 0) out.tempos.insert(out.tempos.begin(), {0, 500000});
    for (const Timed& x : meters) {
      // A second signature at the same tick replaces the first; one that repeats the meter in
      // force is left out.
      if (!out.meters.empty() && out.meters.back().tick == x.tick) out.meters.back() = {x.tick, x.value, x.value2};
      else if (out.meters.empty() || out.meters.back().beats != x.value || out.meters.back().unit != x.value2)
        out.meters.push_back({x.tick, x.value, x.value2});
    }
    if (!keys.empty()) {
      out.key = static_cast<int32_t>(keys.front().value);
      // Counts only signatures that come later and differ, so a key repeated in several tracks is
      // not reported.
      size_t later = 0;
      for (const Timed& x : keys)
        if (x.tick > keys.front().tick && x.value != keys.front().value) ++later;
      if (later) out.Drop("later key signatures (the first one is the member's key)", later);
    }
    std::string comment;
    for (const std::string& c : comments) {
      if (!comment.empty()) comment += "\r\n";
      comment += c;
    }
    if (!comment.empty()) out.texts.push_back({attr::doc::kHeaderComment, comment});

    // One part per channel with notes (the channels' restrike gaps closed
    // side by side first).
    {
      size_t nNotes = 0;
      for (const Channel& c : channels) nNotes += c.notes.size();
      std::atomic<int> next{0};
      RunWorkers(std::min(WorkerCount(nNotes), 16u), [&](unsigned) {
        // Each worker draws the next channel number until 16 is reached, so one channel's notes
        // are touched by one worker. Relaxed order is enough because the counter does nothing but
        // hand out numbers.
        for (int ch; (ch = next.fetch_add(1, std::memory_order_relaxed)) < 16;) CloseRestrikeGaps(channels[ch].notes);
      });
    }
    for (int ch = 0; ch < 16; ++ch) {
      Channel& c = channels[ch];
      // A channel with changes but no notes gives no part.
      if (c.notes.empty()) continue;
      ImportedPart& p = out.parts.emplace_back();
      p.channel = static_cast<uint8_t>(ch);
      p.drums = ch == 9;
      p.name = c.name;
      // Notes are stored in the order in which they end, so the first in the list need not have
      // the earliest onset.
      uint64_t first = c.notes.front().onset;
      for (const ImportedNote& n : c.notes) first = std::min(first, n.onset);
      std::stable_sort(c.changes.begin(), c.changes.end(),
                       [](const RawChange& a, const RawChange& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
      for (const RawChange& r : c.changes) {
        // A setting must come no later than the first note and within the first sixteenth of a
        // quarter: at 480 ticks a quarter that is tick 0 to 29. All others become changes at their
        // tick.
        if (r.tick <= first && r.tick * 16 < tpq) {
          switch (r.kind) {
            // The changes are in order of time, so the last one before the first note wins.
            case ImportedChange::Kind::kProgram: p.program = r.value, p.bank = r.variation; break;
            case ImportedChange::Kind::kVolume: p.volume = r.value; break;
            case ImportedChange::Kind::kPan: p.pan = std::clamp(r.value, -64, 64); break;
            default:
              // What a General MIDI player has anyway at the start needs no change.
              if ((r.kind == ImportedChange::Kind::kReverb && r.value == 40) || (r.kind != ImportedChange::Kind::kReverb && r.value == 0))
                break;
              p.changes.push_back({r.tick, r.kind, r.value, r.variation});
              break;
          }
        } else {
          p.changes.push_back({r.tick, r.kind, r.kind == ImportedChange::Kind::kPan ? std::clamp(r.value, -64, 64) : r.value,
                               r.variation});
        }
      }
      // The channel's tracks are its voices (kept apart, each in fingers of
      // its own) when there are at most ten of them; one track, or more than
      // ten, leave the separation to the builder.
      std::map<uint32_t, std::vector<ImportedNote>> byTrack;
      // The map is ordered by track number, so the voices come in the order of the file.
      for (size_t i = 0; i < c.notes.size(); ++i) byTrack[c.trackOf[i]].push_back(c.notes[i]);
      const bool voices = byTrack.size() <= 10;
      if (voices && byTrack.size() > 1) {
        for (auto& [track, notes] : byTrack) p.voices.push_back({std::move(notes)});
      } else {
        // Done after byTrack is filled, because sorting breaks the match between notes and
        // trackOf.
        std::sort(c.notes.begin(), c.notes.end(),
                  [](const ImportedNote& a, const ImportedNote& b) { return a.onset < b.onset; });
        p.notes = std::move(c.notes);
      }
    }
    // Not an error: the conductor data and texts are still returned.
    if (out.parts.empty()) out.notes.push_back("the file holds no notes");
    return true;
  } catch (const Damaged& d) {
    error = "damaged MIDI file: " + d.why;
    return false;
  }
}

}  // namespace partiva::import
