#pragma once
// The score builder: music read from another format (ImportedScore.h)
// becomes the members, fingers and objects of a score.
//
// - Time: onsets and durations are brought to the score's time (a quarter is
//   3360 units inside, so every length the model holds and every share of a
//   tuplet of 3, 5, 6 or 7 is whole). Music that lies on the grid of
//   sixty-fourths and tuplets (within one tick of the source, the rounding
//   of a MIDI export of tuplets) is taken as it is; other music is snapped to
//   a grid of 1/4 .. 1/64 (with or without triplets), onsets and ends alike,
//   never shorter than one grid step, measured from the start (no drift).
// - Bars fall where the meters say; the score's time signature is the first
//   meter. A note or rest across a bar is split there; split notes are tied.
//   A length that no single length code holds is written as several, tied.
// - Tuplets: n equal notes (3, 5, 6, 7) filling a whole or dotted length
//   from a sixty-fourth on, inside one measure, become one tuplet group.
// - Voices: a part's voices each go to a finger; notes without a voice are
//   separated into at most ten fingers: notes that start and end together
//   form chords, a finger takes notes that do not overlap, the free finger
//   whose last note is nearest in pitch takes the next note (lines stay
//   together). What still finds no finger joins a chord that starts with it,
//   or is dropped (counted).
// - Pitch: spelled in the member's key (the written spelling when the
//   source gives one; sharps in sharp keys and C, flats in flat keys), as a
//   staff step with an accidental only where the accidental memory of the
//   measure (per staff step, cleared at each bar) does not already give it.
//   Clef and octave attribute per finger put its notes on the staff.
// - Settings: program, bank, volume, pan at the start are the member's; later
//   changes and velocity changes become object attributes at the object that
//   starts there (or the latest one before it that a delay reaches).
#include <cstdint>
#include <string>
#include <vector>

#include "import/ImportedScore.h"

class COrviDTMDoc;

namespace partiva::import {

struct BuildOptions {
  // Grid of played music: 0 chosen from the music, else 4, 8, 16, 32 or 64
  // (a quarter .. a sixty-fourth). Music on the exact grid is never snapped
  // unless `forceGrid` is set.
  int grid = 0;
  // Triplet points in the grid: -1 chosen from the music, 0 off, 1 on.
  int triplets = -1;
  bool forceGrid = false;
  // Never snap to a grid (a source of exact durations, such as MusicXML):
  // what the model cannot hold is snapped to sixty-fourths and counted.
  bool exactOnly = false;
  // Most measures the score may reach (a bound on what a hostile file can
  // make the builder create); 0: no bound.
  uint64_t maxMeasures = 0;
  // Most objects (notes, rests, bars) all fingers together may get; 0: no bound.
  uint64_t maxObjects = 0;
  // Threads that lay out and write the members: 0 chosen from the amount of
  // music, 1 the calling thread alone. The score is the same either way.
  unsigned workers = 0;
};

// What was built, for the summary and the import dialog's preview.
struct BuildReport {
  struct Finger {
    int member = 0;
    int finger = 0;
    uint64_t notes = 0;  // notes written (the pieces of a tied note count once)
  };
  std::vector<Finger> fingers;  // fingers with content, in score order
  uint64_t notes = 0;
  uint64_t measures = 0;
  bool quantised = false;  // false: taken exactly
  int grid = 0;            // the grid used when quantised
  bool triplets = false;
  uint64_t droppedNotes = 0;    // beyond ten voices, found no chord
  uint64_t joinedNotes = 0;     // beyond ten voices, joined a chord (length of the chord)
  uint64_t snappedNotes = 0;    // off the exact grid in exact music, snapped to sixty-fourths
  uint64_t movedChanges = 0;    // changes no object or delay reached, moved to the object before
  uint64_t spilledTupletChordNotes = 0;
  uint64_t lateBars = 0;        // bars written after a tuplet group that crosses them  // chord notes of tuplet notes, moved to another finger
  std::string error;            // not empty: nothing was built (why, UTF-8)
};

// Builds `score` into `doc`, a new document (OnNewDocument done, every
// finger empty). Returns false with report.error set when the music is
// beyond the bounds (the document then holds nothing of it).
bool BuildScore(const ImportedScore& score, const BuildOptions& options, COrviDTMDoc& doc, BuildReport& report);

// Internal units per quarter note.
constexpr uint64_t kUnitsPerQuarter = 3360;

}  // namespace partiva::import
