#include "perform/StandardMidiFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "perform/TrackBuild.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"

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
void PutConductorHead(std::string& conductor, const std::string& title, uint32_t beatsPerMeasure, uint32_t beatUnit,
                      MidiTextEncoding encoding) {
  if (!title.empty()) PutMeta(conductor, 0, 0x03, encoding == MidiTextEncoding::kUtf8 ? SjisToUtf8(title) : title);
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

// Where the runs of the file's timeline fall in the tracks. The timeline is
// the one order of the performance with the conductor's tempo changes in
// front: cut into kRuns runs of equal count, each track's first event of a
// run gives its status byte afresh (as the encoder of a merged timeline in
// runs side by side did, so the bytes stay those of the files written so
// far). For the `q` track events that come first in it, cut[t] = how many of
// them are track t's.
void CutTracks(const std::vector<Track>& tracks, size_t nTracks, size_t q, size_t* cut) {
  size_t total = 0;
  uint64_t lastKey = 0;
  for (size_t t = 0; t < nTracks; ++t) {
    total += tracks[t].events.size();
    if (!tracks[t].events.empty()) lastKey = std::max(lastKey, tracks[t].events.back().Key());
  }
  if (q >= total) {
    for (size_t t = 0; t < nTracks; ++t) cut[t] = tracks[t].events.size();
    return;
  }
  // The key of the first event not among them: the least key with more than
  // q events at or below it, searched in [lo, hi]. Each track keeps where
  // its events of keys lo and hi + 1 start (below[t], above[t]), so every
  // step searches a narrower stretch.
  std::vector<size_t> above(nTracks), probe(nTracks);
  for (size_t t = 0; t < nTracks; ++t) {
    cut[t] = 0;
    above[t] = tracks[t].events.size();
  }
  size_t* below = cut;
  uint64_t lo = 0, hi = lastKey;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    size_t n = 0;
    for (size_t t = 0; t < nTracks; ++t) {
      const MidiEvent* events = tracks[t].events.data();
      probe[t] = static_cast<size_t>(std::lower_bound(events + below[t], events + above[t], mid + 1,
                                                      [](const MidiEvent& e, uint64_t k) { return e.Key() < k; }) -
                                     events);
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

bool HasTwoDataBytes(uint8_t status) {
  const uint8_t type = status & 0xF0;
  return type != 0xC0 && type != 0xD0;
}

size_t VarLenSize(uint64_t v) { return 1 + (v >= 0x80) + (v >= 0x4000) + (v >= 0x200000); }

// Where the encoding of an event starts in its chunk, and the latest tick
// and the running status before it.
struct Mark {
  size_t offset = 0;
  uint64_t last = 0;
  uint8_t running = 0;
};

// A track's chunk while the file is put together: its bytes are the first
// `length` of `bytes`, storage that a kept writer reuses (plain storage, not
// a container: every byte of it that is read has been written). The events
// are written with running status throughout; where a run starts on an
// event that repeats the status before it, the status is put in when the
// chunk is copied into the file. `marks[k]` is where event 64k starts.
struct Chunk {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  size_t length = 0;
  uint64_t end = 0;  // the track's end: its finger's end or its last event
  std::vector<Mark> marks;
  char* Room(size_t n) {
    if (capacity < n) {
      bytes.reset();
      bytes.reset(new char[n]);
      capacity = n;
    }
    return bytes.get();
  }
};
constexpr size_t kMarkShift = 6;

// One track's chunk: name, events with running status, end of track at the
// finger's end or its last event.
void EncodeTrack(const std::vector<MidiEvent>& events, const Track& info, Chunk& chunk) {
  constexpr size_t kMaxEventBytes = 7;  // 4 bytes of delta, status, two data bytes
  const size_t n = events.size();
  const size_t bound = 8 + 4 + 4 + info.name.size() + n * kMaxEventBytes + 4 + 3;
  char* const start = chunk.Room(bound);
  std::vector<Mark> marks = std::move(chunk.marks);  // the worker's own while it writes (see TrackBuilder)
  marks.resize((n >> kMarkShift) + 1);
  char* p = start + 8;
  *p++ = 0;
  *p++ = static_cast<char>(0xFF);
  *p++ = 0x03;
  p = PutVarLen(p, info.name.size());
  std::memcpy(p, info.name.data(), info.name.size());
  p += info.name.size();
  uint64_t last = 0;
  uint8_t running = 0;
  const MidiEvent* e = events.data();
  for (size_t i = 0; i < n; ++i) {
    if ((i & ((size_t{1} << kMarkShift) - 1)) == 0) marks[i >> kMarkShift] = {static_cast<size_t>(p - start), last, running};
    const MidiEvent ev = e[i];
    const uint64_t tick = ev.Tick();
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
    const uint8_t status = ev.Status();
    if (status != running) {
      *p++ = static_cast<char>(status);
      running = status;
    }
    *p++ = static_cast<char>(ev.Data1() & 0x7F);
    if (HasTwoDataBytes(status)) *p++ = static_cast<char>(ev.Data2() & 0x7F);
  }
  chunk.end = std::max(info.endTick, last);
  p = PutVarLen(p, chunk.end - last);
  *p++ = static_cast<char>(0xFF);
  *p++ = 0x2F;
  *p++ = 0;
  chunk.length = static_cast<size_t>(p - start);
  chunk.marks = std::move(marks);
}

// Copies a chunk into the file at `dst` with the run starts' statuses put
// in (`inserts`: the events that get one, ascending) and its length.
void PlaceChunk(const Chunk& chunk, const std::vector<MidiEvent>& events, const size_t* inserts, size_t nInserts,
                char* dst) {
  const char* src = chunk.bytes.get();
  std::memcpy(dst, "MTrk", 4);
  const uint32_t length = static_cast<uint32_t>(chunk.length - 8 + nInserts);
  for (int i = 0; i < 4; ++i) dst[4 + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
  dst += 8;
  size_t from = 8;
  for (size_t k = 0; k < nInserts; ++k) {
    const size_t i = inserts[k];
    // Counted from the mark before it as EncodeTrack wrote it.
    const Mark& mark = chunk.marks[i >> kMarkShift];
    size_t at = mark.offset;
    uint64_t last = mark.last;
    uint8_t running = mark.running;
    for (size_t j = i >> kMarkShift << kMarkShift; j < i; ++j) {
      const uint64_t tick = events[j].Tick();
      const uint8_t status = events[j].Status();
      at += VarLenSize(tick > last ? tick - last : 0) + (status != running) + 1 + HasTwoDataBytes(status);
      last = std::max(last, tick);
      running = status;
    }
    const uint64_t tick = events[i].Tick();
    at += VarLenSize(tick > last ? tick - last : 0);  // the status follows the delta
    std::memcpy(dst, src + from, at - from);
    dst += at - from;
    *dst++ = static_cast<char>(events[i].Status());
    from = at;
  }
  std::memcpy(dst, src + from, chunk.length - from);
}

// The parts of a file: the score's header, the conductor and the tracks.
struct FileParts {
  const std::string& title;  // Shift-JIS
  MidiTextEncoding encoding;
  uint32_t beatsPerMeasure;
  uint32_t beatUnit;
  const std::vector<TempoChange>& tempos;
  const std::vector<Track>& tracks;
  size_t nTracks;
};

}  // namespace

struct StandardMidiFileWriter::Scratch {
  // Writing straight from a score:
  std::vector<TrackJob> jobs;
  BuildScratch build;
  std::vector<Track> tracks;
  // Writing the file:
  std::vector<std::vector<size_t>> cuts;  // [run][track]
  std::vector<Chunk> chunks;              // [track]
  std::vector<size_t> inserts;            // [track * kRuns + k]
  std::vector<size_t> nInserts;           // [track]

  // Encodes track t (on a worker).
  void Encode(const std::vector<Track>& tracks, size_t t) {
    Chunk chunk = std::move(chunks[t]);  // the worker's own while it writes (see TrackBuilder)
    EncodeTrack(tracks[t].events, tracks[t], chunk);
    chunks[t] = std::move(chunk);
  }
  // Finds where run r starts in every track (on a worker).
  void Cut(const std::vector<Track>& tracks, size_t nTracks, size_t nEvents, size_t nTempos, size_t r) {
    const size_t first = nEvents * r / kRuns;
    std::vector<size_t> cut(nTracks, 0);  // the worker's own, moved in when done
    CutTracks(tracks, nTracks, first > nTempos ? first - nTempos : 0, cut.data());
    cuts[r] = std::move(cut);
  }
  // With every chunk encoded (`bEncoded`) or not yet, and the runs cut or
  // not yet: does what is left and puts the file together.
  void WriteFile(const FileParts& parts, unsigned nWorkers, bool bEncoded, std::string& file);
  std::string Head(const FileParts& parts) const;
};

// The file's head: header chunk and conductor track.
std::string StandardMidiFileWriter::Scratch::Head(const FileParts& parts) const {
  std::string conductor;
  PutConductorHead(conductor, parts.title, parts.beatsPerMeasure, parts.beatUnit, parts.encoding);
  uint64_t conductorTick = 0;
  for (const TempoChange& t : parts.tempos) {
    PutTempo(conductor, t.tick > conductorTick ? t.tick - conductorTick : 0, t.microsPerQuarter);
    conductorTick = std::max(conductorTick, t.tick);
  }
  uint64_t songEnd = conductorTick;
  for (size_t t = 0; t < parts.nTracks; ++t) songEnd = std::max(songEnd, chunks[t].end);
  PutMeta(conductor, songEnd - conductorTick, 0x2F, "");
  std::string head;
  PutFileHeader(head, parts.nTracks);
  head += "MTrk";
  PutBigEndian(head, static_cast<uint32_t>(conductor.size()), 4);
  head += conductor;
  return head;
}

// Encoding the tracks and cutting the runs read the events only, side by
// side on the workers (a file straight from the score encodes each track as
// soon as it is built, and its new file storage is mapped beside the
// cutting); then the chunks are copied into place side by side.
void StandardMidiFileWriter::Scratch::WriteFile(const FileParts& parts, unsigned nWorkers, bool bEncoded,
                                               std::string& file) {
  const size_t nTracks = parts.nTracks;
  const std::vector<Track>& tracks = parts.tracks;
  const size_t nTempos = parts.tempos.size();
  size_t nEvents = nTempos;
  for (size_t t = 0; t < nTracks; ++t) nEvents += tracks[t].events.size();
  nWorkers = std::max(nWorkers, 1u);
  cuts.resize(kRuns);
  std::string head;
  unsigned nTouches = 0;  // parts of new file storage to map beside the cutting
  size_t touchBytes = 0;
  if (bEncoded) {
    // At most one status more per run and track.
    head = Head(parts);
    size_t bound = head.size();
    for (size_t t = 0; t < nTracks; ++t) bound += chunks[t].length + kRuns;
    if (file.capacity() < bound) {
      std::string().swap(file);
      file.reserve(bound);
      if (nWorkers > 1) nTouches = nWorkers, touchBytes = bound;
    }
  }
  {
    // The cuts first: they take longest.
    const size_t nCuts = kRuns - 1;
    const size_t nEncodes = bEncoded ? 0 : nTracks;
    const size_t nTasks = nCuts + nEncodes + nTouches;
    std::atomic<size_t> next{0};
    RunWorkers(std::min<unsigned>(nWorkers, static_cast<unsigned>(nTasks)), [&](unsigned) {
      for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < nTasks;) {
        if (k < nCuts)
          Cut(tracks, nTracks, nEvents, nTempos, k + 1);
        else if (k < nCuts + nEncodes)
          Encode(tracks, k - nCuts);
        else
          TouchPagesPart(file.data(), touchBytes, static_cast<unsigned>(k - nCuts - nEncodes), nTouches);
      }
    });
  }

  // The events that start a run and repeat the status before them.
  inserts.resize(nTracks * kRuns);
  nInserts.assign(nTracks, 0);
  for (size_t t = 0; t < nTracks; ++t) {
    const std::vector<MidiEvent>& events = tracks[t].events;
    size_t last = 0;
    for (size_t r = 1; r < kRuns; ++r) {
      const size_t i = cuts[r][t];
      if (i == last || i >= events.size()) continue;
      last = i;
      if (events[i].Status() == events[i - 1].Status()) inserts[t * kRuns + nInserts[t]++] = i;  // (no status written)
    }
  }

  if (!bEncoded) head = Head(parts);
  std::vector<size_t> at(nTracks + 1, head.size());
  for (size_t t = 0; t < nTracks; ++t) at[t + 1] = at[t] + chunks[t].length + nInserts[t];
  // Every byte is written below: a kept file text is not cleared first.
  if (file.capacity() < at[nTracks]) {
    std::string().swap(file);
    file.reserve(at[nTracks]);
    TouchPages(file.data(), at[nTracks], nWorkers);
  }
  file.resize(at[nTracks]);
  std::memcpy(file.data(), head.data(), head.size());
  std::atomic<size_t> next{0};
  RunWorkers(std::min<unsigned>(nWorkers, static_cast<unsigned>(std::max<size_t>(nTracks, 1))), [&](unsigned) {
    for (size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < nTracks;)
      PlaceChunk(chunks[t], tracks[t].events, &inserts[t * kRuns], nInserts[t], file.data() + at[t]);
  });
}

StandardMidiFileWriter::StandardMidiFileWriter() : m_pScratch(std::make_unique<Scratch>()) {}
StandardMidiFileWriter::~StandardMidiFileWriter() = default;

std::string WriteStandardMidiFile(const Performance& perf, MidiTextEncoding encoding) {
  std::string file;
  StandardMidiFileWriter writer;
  writer.SetTextEncoding(encoding);
  writer.Write(perf, file);
  return file;
}

std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection,
                                  std::vector<std::string>* pSkippedMml, MidiTextEncoding encoding) {
  std::string file;
  StandardMidiFileWriter writer;
  writer.SetTextEncoding(encoding);
  writer.Write(doc, selection, file, pSkippedMml);
  return file;
}

std::string WriteStandardMidiFile(const COrviDTMDoc& doc, const Selection& selection, MidiFileReport& report,
                                  MidiTextEncoding encoding) {
  std::string file;
  StandardMidiFileWriter writer;
  writer.SetTextEncoding(encoding);
  writer.Write(doc, selection, file, &report.skippedMml, &report.unplayable);
  return file;
}

bool ParseMidiTextEncoding(std::string_view text, MidiTextEncoding& out) {
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "utf-8" || t == "utf8") {
    out = MidiTextEncoding::kUtf8;
    return true;
  }
  if (t == "shift-jis" || t == "shift_jis" || t == "sjis") {
    out = MidiTextEncoding::kShiftJis;
    return true;
  }
  return false;
}

void StandardMidiFileWriter::Write(const COrviDTMDoc& doc, const Selection& selection, std::string& file,
                                   std::vector<std::string>* pSkippedMml, UnplayableNotes* pUnplayable) {
  Scratch& s = *m_pScratch;
  const ScoreHeader header = ReadScoreHeader(doc);
  const size_t nObjects = CollectTrackJobs(doc, selection, s.jobs);
  const unsigned nWorkers = WorkerCount(nObjects);
  if (s.chunks.size() < s.jobs.size()) s.chunks.resize(s.jobs.size());
  BuildTracks(doc, s.jobs, nWorkers, s.build, s.tracks, nullptr, [&](size_t j) { s.Encode(s.tracks, j); });
  if (pSkippedMml) CollectSkipped(s.build, s.jobs.size(), *pSkippedMml);
  if (pUnplayable) *pUnplayable = CollectUnplayable(s.tracks, s.jobs.size());
  std::vector<TempoChange> tempos;
  CollectTempos(s.build, s.jobs.size(), header.tempoMicros, tempos);
  s.WriteFile({header.title, m_encoding, header.beatsPerMeasure, header.beatUnit, tempos, s.tracks, s.jobs.size()},
              nWorkers, true, file);
}

void StandardMidiFileWriter::Write(const Performance& perf, std::string& file) {
  Scratch& s = *m_pScratch;
  if (s.chunks.size() < perf.tracks.size()) s.chunks.resize(perf.tracks.size());
  s.WriteFile({perf.title, m_encoding, perf.beatsPerMeasure, perf.beatUnit, perf.tempos, perf.tracks,
               perf.tracks.size()},
              WorkerCount(perf.EventCount()), false, file);
}

}  // namespace partiva::perform
