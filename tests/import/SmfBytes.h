#pragma once
// Standard MIDI Files put together byte by byte for the tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smfbytes {

inline std::string Be(uint32_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

inline std::string VarLen(uint32_t v) {
  std::string s(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  return s;
}

// Raw bytes.
inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Events of a track, each with its delta.
struct Track {
  std::string bytes;
  uint32_t pending = 0;  // ticks to add to the next delta
  Track& Ev(uint32_t delta, std::initializer_list<int> data) {
    bytes += VarLen(delta + pending) + B(data);
    pending = 0;
    return *this;
  }
  Track& Meta(uint32_t delta, int type, const std::string& data) {
    bytes += VarLen(delta + pending) + B({0xFF, type}) + VarLen(static_cast<uint32_t>(data.size())) + data;
    pending = 0;
    return *this;
  }
  Track& On(uint32_t delta, int ch, int key, int vel = 100) { return Ev(delta, {0x90 | ch, key, vel}); }
  Track& Off(uint32_t delta, int ch, int key) { return Ev(delta, {0x80 | ch, key, 64}); }
  // A note of `len` ticks right away (note-on, note-off after len).
  Track& Note(uint32_t delta, int ch, int key, uint32_t len, int vel = 100) { return On(delta, ch, key, vel).Off(len, ch, key); }
  // A quarter's rest at 480 ticks a quarter (time before the next event).
  Track& Rest480() {
    pending += 480;
    return *this;
  }
  std::string Chunk(bool end = true) const {
    const std::string body = end ? bytes + B({0x00, 0xFF, 0x2F, 0x00}) : bytes;
    return "MTrk" + Be(static_cast<uint32_t>(body.size()), 4) + body;
  }
};

inline std::string Header(int format, int nTracks, int division) {
  return "MThd" + Be(6, 4) + Be(format, 2) + Be(nTracks, 2) + Be(division, 2);
}

inline std::string File(int format, int division, const std::vector<Track>& tracks) {
  std::string f = Header(format, static_cast<int>(tracks.size()), division);
  for (const Track& t : tracks) f += t.Chunk();
  return f;
}

inline std::string Tempo(uint32_t us) { return Be(us, 3); }

}  // namespace smfbytes
