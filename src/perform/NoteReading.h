#pragma once
// How the notes of one finger read: the rules of pitch, key and time that the
// MIDI performance and every other export share, so they cannot drift apart.
//
// Time. 480 ticks per quarter note. A length code gives whole 1920, half 960,
// quarter 480, eighth 240, sixteenth 120, thirty-second 60, sixty-fourth 30;
// a dot adds half of that; code 0 and unknown codes take no time. A chord
// takes the length and dot of its first (top) note, its notes start together.
// A tuplet group of n notes takes the length of its first note (with its
// dot) and its notes share it: note k starts at group + length * k / n, so the
// shares add up to the group's length exactly. Rests take their length;
// measure bars and objects of other kinds take no time.
//
// Pitch. The staff step of a note reads in the finger's clef: treble step 29
// is middle C (C4, MIDI 60 at octave attribute 4), one step per letter
// upwards; a bass-clef finger reads the same staff position 12 letters lower
// (step 31 is G2). The letter and octave number are what the staff shows;
// the sounding pitch adds the octave attribute's transposition,
// (octave − 4) × 12 semitones.
//
// Alteration. Member key signature 1–7 sharpens F C G D A E B (that many, in
// that order), 8–14 flattens B E A D G C F (key − 7 of them). A note's written
// accidental (1 sharp, 2 flat, 3 natural, 4 double sharp, 5 double flat)
// decides its alteration and is remembered for its staff step until the next
// measure bar, in chords and tuplets too; an unmarked note on that step takes
// the remembered accidental; a natural cancels the key. Otherwise the key
// decides. Accidental codes above 5 are no mark and are not remembered. This
// is exactly the accidental memory of the MML finger encoder.
//
// Ties. Only notes (kind 2) tie; the tie flag of a tuplet note is not played.
// A tie joins each of the object's notes to the note of the same sounding
// pitch in the next note object (measure bars between are skipped, a rest
// breaks the tie). A tied note that finds no partner of its pitch there plays
// legato into the next object.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "perform/Performance.h"

class COrviFinger;
class CMusicDataObject;

namespace partiva::perform {

// Ticks of a length code (0-7) with or without its dot.
uint32_t LengthTicks(uint8_t nLengthCode, bool bDot);
// Ticks of a delay or arpeggio code: 0 none, 1-7 the lengths, 8-14 their
// dotted forms; anything else 0.
uint32_t DelayTicks(uint32_t nCode);

// Alteration (-1, 0, +1) that key signature `nKey` gives letter `nLetter`
// (0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B).
int KeyAlter(uint32_t nKey, int nLetter);

// Letter and octave number of a staff step in a clef (finger attribute 1:
// 6 bass, anything else treble).
struct StaffName {
  int letter = 0;  // 0 C .. 6 B
  int octave = 4;  // 4 = the octave that starts at middle C
};
StaffName ReadStaffStep(int nStep, uint32_t nClef);

// MIDI note number of a letter, octave number and alteration, transposed by
// the octave attribute (4 = none). May fall outside 0-127.
int MidiPitch(int nLetter, int nOctave, int nAlter, uint32_t nOctaveAttr);

// One note of a note object, a chord or a tuplet note.
struct ReadNote {
  const CMusicDataObject* note = nullptr;
  uint8_t step = 0;        // written staff step
  int8_t letter = 0;       // 0 C .. 6 B, in the finger's clef
  int8_t octave = 0;       // octave number in the finger's clef, before transposition
  int8_t alter = 0;        // sounding alteration -2..+2 (key and accidental memory)
  uint8_t accidental = 0;  // accidental mark written on this note (1-5), 0 none
  bool tieToNext = false;  // joins the same pitch in the next note object
  bool tiedFromPrevious = false;  // continues a note of the previous note object
  int16_t midi = 0;        // sounding MIDI pitch; may fall outside 0-127
};

// One entry of the timeline. Every object of the finger's list after the
// sentinel gives one entry, except a tuplet group, which gives one per note.
struct ReadObject {
  const CMusicDataObject* object = nullptr;  // list object, or the tuplet note
  int32_t index = 0;        // list index (1 = first real object); a group's notes share it
  uint8_t kind = 0;         // the object's kind code (kind:: in MusicDataObject.h)
  uint16_t tupletIndex = 0;  // position in the tuplet group, 0-based
  uint16_t tupletCount = 0;  // notes in the group for tuplet notes, else 0
  bool tie = false;         // a played tie (note objects only), with or without partner
  uint32_t measure = 0;     // measure number from 0; a bar belongs to the measure it closes
  uint64_t tick = 0;        // start
  uint32_t ticks = 0;       // time taken (a tuplet note: its share of the group)
  uint32_t groupTicks = 0;  // tuplet notes: the group's whole length; else = ticks
  uint32_t firstNote = 0;   // notes of this entry: FingerReading::notes[firstNote ..
  uint32_t noteCount = 0;   //   firstNote + noteCount), top note first
};

// Whether a note can sound and be written everywhere: its sounding key is
// 0-127 and its written octave 0-9. Other notes are left out of every export
// and of playback (UnplayableNotes in Performance.h).
inline bool Playable(const ReadNote& n) { return n.midi >= 0 && n.midi <= 127 && n.octave >= 0 && n.octave <= 9; }
// The note as written: letter, alteration ("#", "b", "##", "bb") and octave
// number, "C4" for middle C.
std::string WrittenName(const ReadNote& n);

struct FingerReading {
  uint32_t clef = 0;    // finger attribute 1
  uint32_t octave = 4;  // finger attribute 2
  uint32_t key = 0;     // member attribute 1
  std::vector<ReadObject> objects;
  std::vector<ReadNote> notes;
  uint64_t endTick = 0;  // end of the last object
};

// Reads `finger` under member key signature `nKey` into `out` (its buffers
// are reused).
void ReadFinger(const COrviFinger& finger, uint32_t nKey, FingerReading& out);
FingerReading ReadFinger(const COrviFinger& finger, uint32_t nKey);

}  // namespace partiva::perform

namespace partiva::perform {

// The accidental remembered for every staff step just before list position
// `nIndex` of `finger` (what the objects of its measure before it wrote;
// 0 none, 1-5 as written), read as ReadFinger reads it, without reading the
// rest of the finger.
std::array<uint8_t, 256> RememberedAccidentals(const COrviFinger& finger, int32_t nIndex);

// The sounding MIDI pitch of chord note `nChord` of the note (or of tuplet
// note `nTuplet` of the group) at list position `nIndex`, as ReadFinger
// reads it under key signature `nKey`; none when no such note is there.
// Reads only the measure up to that object.
std::optional<int> SoundingPitchAt(const COrviFinger& finger, uint32_t nKey, int32_t nIndex, uint16_t nTuplet,
                                   uint8_t nChord);

}  // namespace partiva::perform
