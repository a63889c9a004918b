#include "perform/StandardMidiFile.h"

#include <algorithm>

#include "perform/Workers.h"

namespace partiva::perform {
namespace {

// The events are cut into this many runs, encoded side by side and joined
// per track. A fixed number, so the bytes never depend on the machine.
constexpr size_t kRuns = 16;

char* PutVarLen(char* p, uint64_t v) {
  if (v > 0x0FFFFFFF) v = 0x0FFFFFFF;  // the largest delta a file can hold
  int shift = 21;
  while (shift > 0 && (v >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7) *p++ = static_cast<char>(0x80 | ((v >> shift) & 0x7F));
  *p++ = static_cast<char>(v & 0x7F);
  return p;
}

void PutVarLen(std::string& out, uint64_t v) {
  char buf[4];
  out.append(buf, static_cast<size_t>(PutVarLen(buf, v) - buf));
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

int Log2(uint32_t v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

// One track's events within one run: their bytes without the first event's
// delta (the join puts it in front, measured from the run before).
struct RunText {
  std::string bytes;
  size_t count = 0;
  uint64_t firstTick = 0;
  uint64_t lastTick = 0;
};

}  // namespace

struct StandardMidiFileWriter::Scratch {
  std::vector<std::vector<RunText>> runs;  // [run][track]
  std::vector<std::vector<const MidiEvent*>> tempos;  // [run]
};

StandardMidiFileWriter::StandardMidiFileWriter() : m_pScratch(std::make_unique<Scratch>()) {}
StandardMidiFileWriter::~StandardMidiFileWriter() = default;

std::string WriteStandardMidiFile(const Performance& perf) {
  std::string file;
  StandardMidiFileWriter().Write(perf, file);
  return file;
}

void StandardMidiFileWriter::Write(const Performance& perf, std::string& file) {
  const size_t nTracks = perf.tracks.size();
  const size_t nEvents = perf.events.size();
  Scratch& s = *m_pScratch;
  s.runs.resize(kRuns);
  s.tempos.resize(kRuns);
  auto runStart = [&](size_t r) { return nEvents * r / kRuns; };

  const unsigned nWorkers = std::min<unsigned>(WorkerCount(nEvents), kRuns);
  RunWorkers(nWorkers, [&](unsigned w) {
    for (size_t r = w; r < kRuns; r += nWorkers) {
      std::vector<RunText>& run = s.runs[r];
      run.resize(nTracks);
      for (RunText& t : run) t.count = 0;
      s.tempos[r].clear();
      const MidiEvent* begin = perf.events.data() + runStart(r);
      const MidiEvent* end = perf.events.data() + runStart(r + 1);
      // Each track's text grows as needed, keeping room for the most an
      // event can take (4 bytes of delta, status and two data bytes).
      constexpr size_t kRoom = 7;
      std::vector<char*> write(nTracks);
      std::vector<char*> limit(nTracks);
      std::vector<uint8_t> running(nTracks, 0);
      const size_t guess = (static_cast<size_t>(end - begin) / std::max<size_t>(nTracks, 1)) * 4 + 64;
      for (size_t t = 0; t < nTracks; ++t) {
        run[t].bytes.resize(std::max(run[t].bytes.capacity(), guess));
        write[t] = run[t].bytes.data();
        limit[t] = write[t] + run[t].bytes.size() - kRoom;
      }
      for (const MidiEvent* e = begin; e != end; ++e) {
        if (e->status == 0xFF) {
          if (e->metaType == 0x51) s.tempos[r].push_back(e);
          continue;
        }
        if (e->track >= nTracks || e->status < 0x80) continue;
        RunText& t = run[e->track];
        char* p = write[e->track];
        if (p > limit[e->track]) {
          const size_t used = static_cast<size_t>(p - t.bytes.data());
          t.bytes.resize(t.bytes.size() * 2);
          p = t.bytes.data() + used;
          limit[e->track] = t.bytes.data() + t.bytes.size() - kRoom;
        }
        if (t.count++ == 0) {
          t.firstTick = e->tick;
        } else {
          const uint64_t delta = e->tick > t.lastTick ? e->tick - t.lastTick : 0;
          if (delta < 0x80)
            *p++ = static_cast<char>(delta);
          else
            p = PutVarLen(p, delta);
        }
        t.lastTick = std::max(t.lastTick, e->tick);
        if (e->status != running[e->track] || t.count == 1) {
          *p++ = static_cast<char>(e->status);
          running[e->track] = e->status;
        }
        *p++ = static_cast<char>(e->data1 & 0x7F);
        const uint8_t type = e->status & 0xF0;
        if (type != 0xC0 && type != 0xD0) *p++ = static_cast<char>(e->data2 & 0x7F);
        write[e->track] = p;
      }
      for (size_t t = 0; t < nTracks; ++t) run[t].bytes.resize(static_cast<size_t>(write[t] - run[t].bytes.data()));
    }
  });

  // The conductor: title, time signature, tempo events.
  std::string conductor;
  PutMeta(conductor, 0, 0x03, perf.title);
  const uint32_t unit = std::clamp<uint32_t>(perf.beatUnit, 1, 64);
  std::string timeSig;
  timeSig.push_back(static_cast<char>(std::clamp<uint32_t>(perf.beatsPerMeasure, 1, 255)));
  timeSig.push_back(static_cast<char>(Log2(unit)));
  timeSig.push_back(static_cast<char>(std::max<uint32_t>(96 / unit, 1)));  // MIDI clocks per beat
  timeSig.push_back(8);
  PutMeta(conductor, 0, 0x58, timeSig);
  uint64_t conductorTick = 0;
  for (size_t r = 0; r < kRuns; ++r)
    for (const MidiEvent* e : s.tempos[r]) {
      std::string data;
      PutBigEndian(data, std::min<uint32_t>(e->tempo, 0xFFFFFF), 3);
      PutMeta(conductor, e->tick > conductorTick ? e->tick - conductorTick : 0, 0x51, data);
      conductorTick = std::max(conductorTick, e->tick);
    }

  // Each track's end: its finger's end or its last event.
  std::vector<uint64_t> trackEnd(nTracks);
  uint64_t songEnd = conductorTick;
  size_t size = 14 + 8 + conductor.size() + 8;
  for (size_t t = 0; t < nTracks; ++t) {
    trackEnd[t] = perf.tracks[t].endTick;
    size += 8 + 4 + perf.tracks[t].name.size() + 8;
    for (size_t r = 0; r < kRuns; ++r) {
      const RunText& rt = s.runs[r][t];
      if (rt.count == 0) continue;
      trackEnd[t] = std::max(trackEnd[t], rt.lastTick);
      size += 4 + rt.bytes.size();
    }
    songEnd = std::max(songEnd, trackEnd[t]);
  }

  file.clear();
  file.reserve(size);
  file += "MThd";
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 1, 2);
  PutBigEndian(file, static_cast<uint32_t>(std::min<size_t>(nTracks + 1, 0xFFFF)), 2);
  PutBigEndian(file, kTicksPerQuarter, 2);

  PutMeta(conductor, songEnd - conductorTick, 0x2F, "");
  file += "MTrk";
  PutBigEndian(file, static_cast<uint32_t>(conductor.size()), 4);
  file += conductor;
  for (size_t t = 0; t < nTracks; ++t) {
    file += "MTrk";
    const size_t lengthAt = file.size();
    PutBigEndian(file, 0, 4);
    PutMeta(file, 0, 0x03, perf.tracks[t].name);
    uint64_t last = 0;
    for (size_t r = 0; r < kRuns; ++r) {
      const RunText& rt = s.runs[r][t];
      if (rt.count == 0) continue;
      PutVarLen(file, rt.firstTick > last ? rt.firstTick - last : 0);
      file += rt.bytes;
      last = std::max(last, rt.lastTick);
    }
    PutMeta(file, trackEnd[t] - last, 0x2F, "");
    const uint32_t length = static_cast<uint32_t>(file.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) file[lengthAt + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  }
}

}  // namespace partiva::perform
