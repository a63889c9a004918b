/*
 * Parses the bytes of a MIDI file into a File of tracks with absolute ticks, and derives
 * comparable notes and controller values from them. The free function Read runs a Reader over the
 * string: one cursor passes through the header and then each track, and malformed structure ends
 * in an exception rather than a partial File. Notes and Controls each take one finished Track,
 * which Find can pick by name.
 */
#pragma once
// A Standard MIDI File reader of the tests' own, written from the file
// format alone (it shares nothing with the writer): header, track chunks,
// variable-length deltas, running status, meta and system-exclusive events.
// It also pairs note-ons with note-offs into sounding notes.
#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace smf {

struct Event {
  uint64_t tick = 0;
  uint8_t status = 0;  // channel messages: 0x80-0xEF; meta: 0xFF
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t metaType = 0;
  std::string metaData;
  uint8_t channel() const { return status & 0x0F; }
  uint8_t type() const { return status & 0xF0; }
  // A velocity of zero makes a note-on count as a note-off. Meta events have status 0xFF, so
  // type() gives 0xF0 and they match neither test.
  bool IsNoteOn() const { return type() == 0x90 && data2 > 0; }
  bool IsNoteOff() const { return type() == 0x80 || (type() == 0x90 && data2 == 0); }
};

struct Track {
  std::string name;
  std::vector<Event> events;
  uint64_t endTick = 0;  // tick of the End of Track event
  bool bEnded = false;
};

struct File {
  int format = -1;
  int division = 0;
  std::vector<Track> tracks;
};

struct Note {
  uint64_t on = 0, off = 0;
  int channel = 0, key = 0, velocity = 0;
  bool operator==(const Note& o) const {
    return std::tie(on, off, channel, key, velocity) == std::tie(o.on, o.off, o.channel, o.key, o.velocity);
  }
};

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{on " << n.on << " off " << n.off << " ch " << n.channel << " key " << n.key << " vel " << n.velocity
            << "}";
}

class Reader {
 public:
  // Keeps a reference, so the string must outlive the Reader. The cursor is never rewound, so one
  // Reader serves one Read.
  explicit Reader(const std::string& bytes) : m_b(bytes) {}

  File Read() {
    File f;
    Expect("MThd");
    const uint32_t headerLength = Be(4);
    if (headerLength < 6) throw std::runtime_error("short header");
    f.format = static_cast<int>(Be(2));
    const uint32_t nTracks = Be(2);
    f.division = static_cast<int>(Be(2));
    // Six header bytes are consumed by now; a longer header is skipped so that the cursor lands on
    // the first track.
    m_p += headerLength - 6;
    for (uint32_t t = 0; t < nTracks; ++t) f.tracks.push_back(ReadTrack());
    if (m_p != m_b.size()) throw std::runtime_error("bytes after the last track");
    return f;
  }

 private:
  // Bounded by the current track's end, while Be and Expect are bounded by the whole string
  // because they also run outside a track.
  uint8_t Byte() {
    if (m_p >= m_end) throw std::runtime_error("chunk ends early");
    return static_cast<uint8_t>(m_b[m_p++]);
  }
  uint32_t Be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (m_p >= m_b.size()) throw std::runtime_error("file ends early");
      v = v << 8 | static_cast<uint8_t>(m_b[m_p++]);
    }
    return v;
  }
  void Expect(const char* tag) {
    if (m_b.compare(m_p, 4, tag) != 0) throw std::runtime_error(std::string("expected ") + tag);
    m_p += 4;
  }
  // Seven bits per byte, high bit set on all but the last: 0x81 0x48 gives 1 * 128 + 72 = 200.
  uint32_t VarLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = Byte();
      v = v << 7 | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    throw std::runtime_error("variable-length number longer than 4 bytes");
  }

  Track ReadTrack() {
    Expect("MTrk");
    const uint32_t length = Be(4);
    m_end = m_p + length;
    if (m_end > m_b.size()) throw std::runtime_error("track longer than the file");
    Track t;
    uint64_t tick = 0;
    uint8_t running = 0;
    while (m_p < m_end) {
      // Checked before the next delta is read, so End of Track must be the last thing in its
      // chunk.
      if (t.bEnded) throw std::runtime_error("events after End of Track");
      tick += VarLen();
      Event e;
      e.tick = tick;
      uint8_t b = Byte();
      if (b == 0xFF) {
        e.status = 0xFF;
        e.metaType = Byte();
        const uint32_t n = VarLen();
        for (uint32_t i = 0; i < n; ++i) e.metaData.push_back(static_cast<char>(Byte()));
        // The first non-empty name wins; later name events still land in the event list.
        if (e.metaType == 0x03 && t.name.empty()) t.name = e.metaData;
        if (e.metaType == 0x2F) {
          t.bEnded = true;
          t.endTick = tick;
        }
        // Meta and system-exclusive events cancel running status, so a data byte straight after
        // one is an error.
        running = 0;
      } else if (b == 0xF0 || b == 0xF7) {
        const uint32_t n = VarLen();
        // The payload is skipped and no event is stored, but its delta has already advanced tick.
        // A length that overshoots the chunk ends the loop without End of Track, which throws
        // below.
        m_p += n;
        running = 0;
        continue;
      } else {
        if (b & 0x80) {
          running = b;
          b = Byte();
        } else if (!running) {
          throw std::runtime_error("data byte without a status");
        }
        e.status = running;
        e.data1 = b;
        const uint8_t type = running & 0xF0;
        // Program change and channel pressure carry one data byte; reading a second would swallow
        // the next delta.
        if (type != 0xC0 && type != 0xD0) e.data2 = Byte();
      }
      t.events.push_back(e);
    }
    if (!t.bEnded) throw std::runtime_error("track without End of Track");
    return t;
  }

  const std::string& m_b;
  size_t m_p = 0;
  size_t m_end = 0;
};

inline File Read(const std::string& bytes) { return Reader(bytes).Read(); }

// The track named `name`, or none.
inline const Track* Find(const File& f, const std::string& name) {
  // With duplicate names the first track is returned. The pointer refers into f, so it is valid
  // only while that File lives unchanged.
  for (const Track& t : f.tracks)
    if (t.name == name) return &t;
  return nullptr;
}

// Sounding notes of a track, by onset (then key): a note-on opens a note, the
// next note-off of that channel and key closes it.
inline std::vector<Note> Notes(const Track& t) {
  std::vector<Note> done;
  std::map<std::pair<int, int>, std::vector<Note>> open;
  for (const Event& e : t.events) {
    const auto k = std::make_pair(int{e.channel()}, int{e.data1});
    if (e.IsNoteOn()) {
      open[k].push_back({e.tick, 0, e.channel(), e.data1, e.data2});
    } else if (e.IsNoteOff()) {
      auto& v = open[k];
      if (v.empty()) throw std::runtime_error("note-off without a note");
      // Overlapping notes on one key close oldest first: onsets 0 and 10 with note-offs at 20 and
      // 30 give 0-20 and 10-30.
      Note n = v.front();
      v.erase(v.begin());
      n.off = e.tick;
      done.push_back(n);
    }
  }
  for (const auto& [k, v] : open)
    if (!v.empty()) throw std::runtime_error("note without an end");
  // Notes were collected in note-off order; the stable sort keeps that order where onset and key
  // are equal, as on two channels.
  std::stable_sort(done.begin(), done.end(),
                   [](const Note& a, const Note& b) { return std::tie(a.on, a.key) < std::tie(b.on, b.key); });
  return done;
}

// Controller changes (tick, controller, value) of a track; program changes
// appear as controller 128.
struct Control {
  uint64_t tick;
  int controller;
  int value;
  bool operator==(const Control& o) const {
    return std::tie(tick, controller, value) == std::tie(o.tick, o.controller, o.value);
  }
};
inline std::ostream& operator<<(std::ostream& os, const Control& c) {
  return os << "{" << c.tick << " cc " << c.controller << " = " << c.value << "}";
}
inline std::vector<Control> Controls(const Track& t) {
  std::vector<Control> v;
  for (const Event& e : t.events) {
    if (e.type() == 0xB0) v.push_back({e.tick, e.data1, e.data2});
    // A program change has its value in data1, and 128 lies just above the controller range 0-127.
    if (e.type() == 0xC0) v.push_back({e.tick, 128, e.data1});
  }
  return v;
}

}  // namespace smf
