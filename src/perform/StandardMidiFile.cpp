#include "perform/StandardMidiFile.h"

#include <algorithm>
#include <cstring>

namespace partiva::perform {
namespace {

void PutVarLen(std::string& out, uint64_t v) {
  if (v > 0x0FFFFFFF) v = 0x0FFFFFFF;  // the largest delta a file can hold
  char buf[4];
  int n = 0;
  buf[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n) out.push_back(buf[--n]);
}

void PutBigEndian(std::string& out, uint32_t v, int nBytes) {
  for (int i = nBytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutMeta(std::string& out, uint64_t delta, uint8_t type, const std::string& data) {
  PutVarLen(out, delta);
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(type));
  PutVarLen(out, data.size());
  out += data;
}

void PutChunk(std::string& file, const std::string& body) {
  file += "MTrk";
  PutBigEndian(file, static_cast<uint32_t>(body.size()), 4);
  file += body;
}

struct TrackText {
  std::string bytes;
  uint64_t lastTick = 0;
  uint8_t runningStatus = 0;
};

int Log2(uint32_t v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

std::string WriteStandardMidiFile(const Performance& perf) {
  const size_t nTracks = perf.tracks.size();
  std::vector<TrackText> tracks(nTracks);
  std::vector<size_t> counts(nTracks, 0);
  for (const MidiEvent& e : perf.events)
    if (e.status != 0xFF && e.track < nTracks) ++counts[e.track];
  for (size_t t = 0; t < nTracks; ++t) {
    tracks[t].bytes.reserve(counts[t] * 4 + perf.tracks[t].name.size() + 16);
    PutMeta(tracks[t].bytes, 0, 0x03, perf.tracks[t].name);
  }

  TrackText conductor;
  PutMeta(conductor.bytes, 0, 0x03, perf.title);
  const uint32_t unit = std::clamp<uint32_t>(perf.beatUnit, 1, 64);
  std::string timeSig;
  timeSig.push_back(static_cast<char>(std::clamp<uint32_t>(perf.beatsPerMeasure, 1, 255)));
  timeSig.push_back(static_cast<char>(Log2(unit)));
  timeSig.push_back(static_cast<char>(std::max<uint32_t>(96 / unit, 1)));  // MIDI clocks per beat
  timeSig.push_back(8);
  PutMeta(conductor.bytes, 0, 0x58, timeSig);

  // Channel events go straight into room made for the most they can take
  // (4 bytes of delta, status, 2 data bytes).
  std::vector<char*> write(nTracks);
  for (size_t t = 0; t < nTracks; ++t) {
    const size_t used = tracks[t].bytes.size();
    tracks[t].bytes.resize(used + counts[t] * 7);
    write[t] = tracks[t].bytes.data() + used;
  }
  for (const MidiEvent& e : perf.events) {
    if (e.status == 0xFF) {
      if (e.metaType != 0x51) continue;
      std::string data;
      PutBigEndian(data, std::min<uint32_t>(e.tempo, 0xFFFFFF), 3);
      PutMeta(conductor.bytes, e.tick - std::min(e.tick, conductor.lastTick), 0x51, data);
      conductor.lastTick = std::max(conductor.lastTick, e.tick);
      continue;
    }
    if (e.track >= nTracks || e.status < 0x80) continue;
    TrackText& t = tracks[e.track];
    char* p = write[e.track];
    uint64_t delta = e.tick > t.lastTick ? e.tick - t.lastTick : 0;
    if (delta < 0x80) {
      *p++ = static_cast<char>(delta);
    } else {
      if (delta > 0x0FFFFFFF) delta = 0x0FFFFFFF;
      int shift = 21;
      while (shift > 0 && (delta >> shift) == 0) shift -= 7;
      for (; shift > 0; shift -= 7) *p++ = static_cast<char>(0x80 | ((delta >> shift) & 0x7F));
      *p++ = static_cast<char>(delta & 0x7F);
    }
    t.lastTick = std::max(t.lastTick, e.tick);
    if (e.status != t.runningStatus) {
      *p++ = static_cast<char>(e.status);
      t.runningStatus = e.status;
    }
    *p++ = static_cast<char>(e.data1 & 0x7F);
    const uint8_t type = e.status & 0xF0;
    if (type != 0xC0 && type != 0xD0) *p++ = static_cast<char>(e.data2 & 0x7F);
    write[e.track] = p;
  }
  for (size_t t = 0; t < nTracks; ++t) tracks[t].bytes.resize(static_cast<size_t>(write[t] - tracks[t].bytes.data()));

  uint64_t songEnd = conductor.lastTick;
  for (size_t t = 0; t < nTracks; ++t) songEnd = std::max({songEnd, tracks[t].lastTick, perf.tracks[t].endTick});

  std::string file;
  size_t size = 14 + 8 + conductor.bytes.size() + 4;
  for (const TrackText& t : tracks) size += 8 + t.bytes.size() + 4;
  file.reserve(size + 8);
  file += "MThd";
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 1, 2);
  PutBigEndian(file, static_cast<uint32_t>(std::min<size_t>(nTracks + 1, 0xFFFF)), 2);
  PutBigEndian(file, kTicksPerQuarter, 2);

  PutMeta(conductor.bytes, songEnd - conductor.lastTick, 0x2F, "");
  PutChunk(file, conductor.bytes);
  for (size_t t = 0; t < nTracks; ++t) {
    const uint64_t end = std::max(tracks[t].lastTick, perf.tracks[t].endTick);
    PutMeta(tracks[t].bytes, end - tracks[t].lastTick, 0x2F, "");
    PutChunk(file, tracks[t].bytes);
  }
  return file;
}

}  // namespace partiva::perform
