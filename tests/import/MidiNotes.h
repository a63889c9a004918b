#pragma once
// The notes of a MIDI file of ours, for the import round trips: every
// note-on and note-off in one order, and whether the file holds every note
// of its score as written.
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "perform/SmfReader.h"

namespace importtest {

// Every note-on and note-off of the file, per channel, in one order (a
// note-off that ends no sounding note of its track plays nothing and is left
// out).
using NoteEvent = std::tuple<int, uint64_t, int, int>;  // channel, tick, on, key
inline std::vector<NoteEvent> NoteEvents(const smf::File& f) {
  std::vector<NoteEvent> v;
  for (const smf::Track& t : f.tracks) {
    std::map<std::pair<int, int>, int> sounding;
    for (const smf::Event& e : t.events) {
      int& n = sounding[{e.channel(), e.data1}];
      if (e.IsNoteOn()) {
        ++n;
        v.emplace_back(e.channel(), e.tick, 1, e.data1);
      } else if (e.IsNoteOff() && n > 0) {
        --n;
        v.emplace_back(e.channel(), e.tick, 0, e.data1);
      }
    }
  }
  std::sort(v.begin(), v.end());
  return v;
}
inline std::vector<NoteEvent> NoteEvents(const std::string& mid) { return NoteEvents(smf::Read(mid)); }

// True when two notes sound one key of one channel at once (or, in two
// tracks, one tick apart): one channel cannot say that, so the export keeps the key sounding
// from the first strike to the last end and cuts the earlier note where the
// key strikes again. How long that note was written is then not in the file.
inline bool SharesAKeyAcrossTracks(const std::string& mid) {
  const smf::File f = smf::Read(mid);
  struct Span {
    size_t track;
    uint64_t on, off;
  };
  std::map<std::pair<int, int>, std::vector<Span>> spans;  // channel, key
  for (size_t t = 0; t < f.tracks.size(); ++t) {
    std::map<std::pair<int, int>, uint64_t> on;
    for (const smf::Event& e : f.tracks[t].events) {
      const std::pair<int, int> k{e.channel(), e.data1};
      if (e.IsNoteOn()) {
        if (on.count(k)) return true;  // struck again while it sounds (a chord holding it twice)
        on[k] = e.tick;
      } else if (e.IsNoteOff() && on.count(k)) {
        spans[k].push_back({t, on[k], e.tick});
        on.erase(k);
      }
    }
  }
  for (const auto& [key, v] : spans)
    for (size_t i = 0; i < v.size(); ++i)
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[i].track != v[j].track && v[j].on <= v[i].off + 1 && v[i].on <= v[j].off + 1) return true;
  return false;
}

}  // namespace importtest
