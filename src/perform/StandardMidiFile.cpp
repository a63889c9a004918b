#include "perform/StandardMidiFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "perform/TrackBuild.h"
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

// The conductor up to its tempo events: title and time signature.
void PutConductorHead(std::string& conductor, const std::string& title, uint32_t beatsPerMeasure, uint32_t beatUnit) {
  PutMeta(conductor, 0, 0x03, title);
  const uint32_t unit = std::clamp<uint32_t>(beatUnit, 1, 64);
  std::string timeSig;
  timeSig.push_back(static_cast<char>(std::clamp<uint32_t>(beatsPerMeasure, 1, 255)));
  timeSig.push_back(static_cast<char>(Log2(unit)));
  timeSig.push_back(static_cast<char>(std::max<uint32_t>(96 / unit, 1)));  // MIDI clocks per beat
  timeSig.push_back(8);
  PutMeta(conductor, 0, 0x58, timeSig);
}

void PutTempo(std::string& conductor, uint64_t delta, uint32_t tempo) {
  std::string data;
  PutBigEndian(data, std::min<uint32_t>(tempo, 0xFFFFFF), 3);
  PutMeta(conductor, delta, 0x51, data);
}

void PutFileHeader(std::string& file, size_t nTracks) {
  file += "MThd";
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 1, 2);
  PutBigEndian(file, static_cast<uint32_t>(std::min<size_t>(nTracks + 1, 0xFFFF)), 2);
  PutBigEndian(file, kTicksPerQuarter, 2);
}

// One track's events within one run: their bytes without the first event's
// delta (the join puts it in front, measured from the run before).
struct RunText {
  std::string bytes;
  size_t count = 0;
  uint64_t firstTick = 0;
  uint64_t lastTick = 0;
};

// Where the writer of a performance cuts its events into runs, found from
// the tracks alone: the merged timeline holds the tempo event first, then the
// tracks' events by key, at one key by track, within a track in order. For
// the `q` track events that come first in it, cut[t] = how many of them are
// track t's.
void CutTracks(const std::vector<TrackEvents>& built, size_t nTracks, size_t q, size_t* cut) {
  size_t total = 0;
  uint64_t lastKey = 0;
  for (size_t t = 0; t < nTracks; ++t) {
    total += built[t].items.size();
    if (!built[t].items.empty()) lastKey = std::max(lastKey, ItemKey(built[t].items.back()));
  }
  if (q >= total) {
    for (size_t t = 0; t < nTracks; ++t) cut[t] = built[t].items.size();
    return;
  }
  // The key of the first event not among them: the least key with more than
  // q events at or below it, searched in [lo, hi]. Each track keeps where
  // its events of keys lo and hi + 1 start (below[t], above[t]), so every
  // step searches a narrower stretch.
  std::vector<size_t> above(nTracks), probe(nTracks);
  for (size_t t = 0; t < nTracks; ++t) {
    cut[t] = 0;
    above[t] = built[t].items.size();
  }
  size_t* below = cut;
  uint64_t lo = 0, hi = lastKey;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    size_t n = 0;
    for (size_t t = 0; t < nTracks; ++t) {
      const Item* items = built[t].items.data();
      probe[t] = static_cast<size_t>(std::lower_bound(items + below[t], items + above[t], mid + 1,
                                                      [](Item a, uint64_t k) { return ItemKey(a) < k; }) -
                                     items);
      n += probe[t];
    }
    if (n > q) {
      hi = mid;
      above.swap(probe);
    } else {
      lo = mid + 1;
      std::copy(probe.begin(), probe.end(), below);
    }
  }
  size_t rest = q;  // what is left are the events at key lo, taken track by track
  for (size_t t = 0; t < nTracks; ++t) rest -= below[t];
  for (size_t t = 0; t < nTracks && rest > 0; ++t) {
    const size_t take = std::min(rest, above[t] - below[t]);
    cut[t] += take;
    rest -= take;
  }
}

// A track's chunk: the first `length` of `bytes`, which keeps its size, so
// that the next file of a kept writer need not clear it again.
struct Chunk {
  std::string bytes;
  size_t length = 0;
};

// One track chunk from its events: name, events with running status (given
// afresh at the first event of every run, as the writer of a performance
// does), end of track at the finger's end or its last event. Returns the
// track's end.
uint64_t EncodeTrack(const std::vector<Item>& items, const size_t* runStarts, const Track& info, Chunk& chunk) {
  constexpr size_t kMaxEventBytes = 7;  // 4 bytes of delta, status, two data bytes
  std::string& out = chunk.bytes;
  const size_t bound = 8 + 4 + 4 + info.name.size() + items.size() * kMaxEventBytes + 4 + 3;
  if (out.size() < bound) out.resize(bound);
  char* p = out.data() + 8;
  *p++ = 0;
  *p++ = static_cast<char>(0xFF);
  *p++ = 0x03;
  p = PutVarLen(p, info.name.size());
  std::memcpy(p, info.name.data(), info.name.size());
  p += info.name.size();
  uint64_t last = 0;
  uint8_t running = 0;
  size_t r = 0;
  size_t nextRun = 0;  // index of the next event that starts a run
  for (size_t i = 0; i < items.size(); ++i) {
    const Item it = items[i];
    const uint64_t tick = ItemTick(it);
    const uint64_t delta = tick > last ? tick - last : 0;
    if (delta < 0x80) {
      *p++ = static_cast<char>(delta);
    } else if (delta < 0x4000) {
      *p++ = static_cast<char>(0x80 | (delta >> 7));
      *p++ = static_cast<char>(delta & 0x7F);
    } else {
      p = PutVarLen(p, delta);
    }
    last = std::max(last, tick);
    const uint8_t status = ItemStatus(it);
    bool bRunStart = false;
    if (i == nextRun) {
      bRunStart = true;
      while (r < kRuns && runStarts[r] <= i) ++r;
      nextRun = r < kRuns ? runStarts[r] : items.size();
    }
    if (status != running || bRunStart) {
      *p++ = static_cast<char>(status);
      running = status;
    }
    *p++ = static_cast<char>(ItemData1(it) & 0x7F);
    const uint8_t type = status & 0xF0;
    if (type != 0xC0 && type != 0xD0) *p++ = static_cast<char>(ItemData2(it) & 0x7F);
  }
  const uint64_t end = std::max(info.endTick, last);
  p = PutVarLen(p, end - last);
  *p++ = static_cast<char>(0xFF);
  *p++ = 0x2F;
  *p++ = 0;
  chunk.length = static_cast<size_t>(p - out.data());
  std::memcpy(out.data(), "MTrk", 4);
  const uint32_t length = static_cast<uint32_t>(chunk.length - 8);
  for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  return end;
}

}  // namespace

struct StandardMidiFileWriter::Scratch {
  std::vector<std::vector<RunText>> runs;  // [run][track]
  std::vector<std::vector<const MidiEvent*>> tempos;  // [run]
  // Writing straight from a score:
  std::vector<TrackJob> jobs;
  std::vector<FingerReading> readings;  // one per worker
  std::vector<TrackEvents> built;
  std::vector<Track> tracks;
  std::vector<size_t> runStarts;        // [track * (kRuns + 1) + run]
  std::vector<Chunk> chunks;            // each track's chunk
  std::vector<uint64_t> ends;           // each track's end
  std::vector<std::string> skipped;
};

StandardMidiFileWriter::StandardMidiFileWriter() : m_pScratch(std::make_unique<Scratch>()) {}
StandardMidiFileWriter::~StandardMidiFileWriter() = default;

std::string WriteStandardMidiFile(const Performance& perf) {
  std::string file;
  StandardMidiFileWriter().Write(perf, file);
  return file;
}

std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection,
                                  std::vector<std::string>* pSkippedMml) {
  std::string file;
  StandardMidiFileWriter().Write(doc, selection, file, pSkippedMml);
  return file;
}

void StandardMidiFileWriter::Write(const COrviDTMDoc& doc, const Selection& selection, std::string& file,
                                   std::vector<std::string>* pSkippedMml) {
  Scratch& s = *m_pScratch;
  const ScoreHeader header = ReadScoreHeader(doc);
  const size_t nObjects = CollectTrackJobs(doc, selection, s.jobs);
  const size_t nTracks = s.jobs.size();
  const unsigned nWorkers = WorkerCount(nObjects);
  BuildTracks(doc, s.jobs, nWorkers, s.readings, s.built, nullptr, s.tracks);
  if (pSkippedMml) CollectSkipped(s.built, nTracks, *pSkippedMml);

  // Where the runs of the merged timeline (the tempo event, then every
  // track's events) would start in each track.
  size_t nEvents = 1;
  for (size_t t = 0; t < nTracks; ++t) nEvents += s.built[t].items.size();
  constexpr size_t kStride = kRuns + 1;
  s.runStarts.assign(nTracks * kStride, 0);
  std::vector<std::vector<size_t>> cuts(kRuns + 1, std::vector<size_t>(nTracks, 0));
  RunWorkers(std::min<unsigned>(nWorkers, kRuns - 1), [&](unsigned w) {
    for (size_t r = 1 + w; r < kRuns; r += std::min<unsigned>(nWorkers, kRuns - 1)) {
      const size_t first = nEvents * r / kRuns;
      CutTracks(s.built, nTracks, first > 0 ? first - 1 : 0, cuts[r].data());
    }
  });
  for (size_t t = 0; t < nTracks; ++t) {
    for (size_t r = 1; r < kRuns; ++r) s.runStarts[t * kStride + r] = cuts[r][t];
    s.runStarts[t * kStride + kRuns] = s.built[t].items.size();
  }

  if (s.chunks.size() < nTracks) s.chunks.resize(nTracks);
  s.ends.assign(nTracks, 0);
  std::atomic<size_t> next{0};
  RunWorkers(std::min<unsigned>(nWorkers, static_cast<unsigned>(std::max<size_t>(nTracks, 1))), [&](unsigned) {
    for (size_t t; (t = next.fetch_add(1)) < nTracks;)
      s.ends[t] = EncodeTrack(s.built[t].items, &s.runStarts[t * kStride], s.tracks[t], s.chunks[t]);
  });

  std::string conductor;
  PutConductorHead(conductor, header.title, header.beatsPerMeasure, header.beatUnit);
  PutTempo(conductor, 0, header.tempoMicros);
  uint64_t songEnd = 0;
  for (size_t t = 0; t < nTracks; ++t) songEnd = std::max(songEnd, s.ends[t]);
  PutMeta(conductor, songEnd, 0x2F, "");

  file.clear();
  PutFileHeader(file, nTracks);
  file += "MTrk";
  PutBigEndian(file, static_cast<uint32_t>(conductor.size()), 4);
  file += conductor;
  // The tracks are copied in on the workers, each to its place.
  std::vector<size_t> at(nTracks + 1, file.size());
  for (size_t t = 0; t < nTracks; ++t) at[t + 1] = at[t] + s.chunks[t].length;
  const std::string headBytes = file;
  if (file.capacity() < at[nTracks]) {
    std::string().swap(file);
    file.reserve(at[nTracks]);
    TouchPages(file.data(), at[nTracks], nWorkers);
    file = headBytes;
  }
  file.resize(at[nTracks]);
  next = 0;
  RunWorkers(std::min<unsigned>(nWorkers, static_cast<unsigned>(std::max<size_t>(nTracks, 1))), [&](unsigned) {
    for (size_t t; (t = next.fetch_add(1)) < nTracks;)
      std::memcpy(file.data() + at[t], s.chunks[t].bytes.data(), s.chunks[t].length);
  });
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
          t.lastTick = e->tick;  // a kept writer's last file must not count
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
  PutConductorHead(conductor, perf.title, perf.beatsPerMeasure, perf.beatUnit);
  uint64_t conductorTick = 0;
  for (size_t r = 0; r < kRuns; ++r)
    for (const MidiEvent* e : s.tempos[r]) {
      PutTempo(conductor, e->tick > conductorTick ? e->tick - conductorTick : 0, e->tempo);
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
  PutFileHeader(file, nTracks);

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
