#pragma once
// How a key played on a MIDI keyboard is written on a finger's staff: a
// staff step and an accidental mark, spelled in the member's key signature.
// A pitch that belongs to the key takes its letter with no mark; any other
// black key is written sharp in a sharp key (and in C), flat in a flat key;
// a white key the key signature alters takes a natural. What the measure
// wrote before the note (its accidental memory) counts: a mark is written
// wherever the note would otherwise sound differently, and only there. The
// finger's clef and octave attribute decide where the pitch stands; a pitch
// written below octave 0 or above octave 9 (C0 .. B9 as written), or off the
// staff's 256 steps, cannot be written.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace edit {

struct SpellingContext {
  uint32_t key = 0;     // member attribute 1: 0 none, 1-7 sharps, 8-14 flats
  uint32_t clef = 0;    // finger attribute 1: 0 treble, 6 bass
  uint32_t octave = 4;  // finger attribute 2: 4 sounds as written
  // The accidental the measure remembers on each staff step at the place of
  // entry (0 none, 1-5), see perform::RememberedAccidentals.
  std::array<uint8_t, 256> remembered{};
};

struct SpelledNote {
  uint8_t step = 0;
  uint8_t accidental = 0;  // 0 none, 1 sharp, 2 flat, 3 natural
};

// The usual spelling of MIDI key `nKey`; none when the staff cannot show it.
std::optional<SpelledNote> SpellKey(int nKey, const SpellingContext& context);

// The keys of a chord, each on a step of its own: a key whose usual
// spelling takes a step already used is written as its neighbour letter
// (sharp below or flat above) when that one is free. Returned top note
// first; none when any key cannot be written.
std::optional<std::vector<SpelledNote>> SpellChord(std::vector<uint8_t> keys, const SpellingContext& context);

}  // namespace edit
