#pragma once
// A score as MusicXML 4.0 partwise text (UTF-8), for notation programs and
// printing. Pitch, key, accidental memory, ties and timing come from the
// note reading the MIDI performance uses (NoteReading.h), so both exports
// always agree on what the score sounds like.
//
// Parts: one per finger with content, named "A0" .. "Z9", with the member's
// instrument name, program and channel (members A-O, Z = channels 1-16);
// the fingers of a member with two or more exported fingers are grouped
// with a brace. A score with nothing in the selection still gives a valid
// file: one part of one empty measure.
//
// Header: the score title is the work title (none for an untitled score); composer, lyricist and arranger
// are creators (the artist too, as creator type "artist"), the data author
// is the encoder; every other non-empty header text is a miscellaneous field
// named after it ("genre", "year", ...). The tempo is a metronome mark
// (quarter = tempo) with its sound tempo, in the first part; a tempo
// command in an object's free MML text (FreeMml.h) is another such mark at
// the object, offset by its delay.
//
// Measures: when the measure bars of all exported fingers fall at the same
// times, they are the measures (repeated bars at one time count once);
// otherwise every part is barred anew on the score's time signature and the
// notes that cross a bar line are split into tied notes of plain note
// values. A tuplet group is never split: a new bar that would fall inside a
// group of any part moves to the nearer of the groups' start and end (the
// end when both are as near), so that measure and the next one are shorter
// or longer than the time signature. Either way every part has
// the same number of measures: shorter parts are padded with rests.
//
// Notes are written as the staff shows them (step, octave, the mark where
// the score has one) with their sounding alteration; the finger's octave
// attribute other than 4 is a transposition by octaves. Notes MIDI cannot
// play (Playable in NoteReading.h) are left out as the performance leaves
// them out; an object with no other notes is a rest. Tuplet groups of n
// notes are written as n notes in the time of m (the largest power of two
// not above n) with a bracket. Notes of length code 0 take no time and are
// left out, as the performance leaves them out.
//
// Staccato grades (object attribute 30) become articulations:
//   1 weak non-legato    tenuto
//   2 strong non-legato  tenuto
//   3 marcato            strong-accent
//   4 mezzo-staccato     detached-legato
//   5 long staccato      staccato
//   6 staccato           staccato
//   7 long staccatissimo spiccato
//   8 staccatissimo      staccatissimo
//   9 staccatississimo   staccatissimo
// An arpeggio (attribute 31) is arpeggiate on every note of the chord; a tie
// that finds no note of its pitch in the next object is a slur (it plays
// legato). Object-level instrument, volume, stereo and finger dynamics
// changes are sound elements at their object, offset by their delay; free
// MML text is a words direction. Reverb, fluctuation and chorus have no
// place in MusicXML and are not written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "perform/MusicXmlWriter.h"
#include "perform/Performance.h"

class COrviDTMDoc;

namespace partiva::perform {

// What an export produced, for callers that report it and for tests.
struct MusicXmlSummary {
  int parts = 0;
  int measures = 0;           // in every part
  uint64_t divisions = 1;     // per quarter note
  bool rebarred = false;      // barred anew on the time signature
  UnplayableNotes unplayable;  // notes left out (as the MIDI performance leaves them out)
};

// The staccato grade's articulation element names, "" for none.
const char* StaccatoArticulation(uint32_t nGrade);

// The exported text in a few large pieces, in order: a big score is
// hundreds of megabytes of XML, written in parts on several threads, and its
// pieces can go to a file without being joined first.
class MusicXmlText {
 public:
  std::vector<std::string_view> Pieces() const;
  size_t Size() const;
  std::string Join() const;

 private:
  friend MusicXmlText BuildMusicXml(const COrviDTMDoc&, const Selection&, MusicXmlSummary*);
  std::vector<XmlBuffer> m_pieces;
};

MusicXmlText BuildMusicXml(const COrviDTMDoc& doc, const Selection& selection,
                           MusicXmlSummary* pSummary = nullptr);

// The same text in one string.
std::string ExportMusicXml(const COrviDTMDoc& doc, const Selection& selection,
                           MusicXmlSummary* pSummary = nullptr);

}  // namespace partiva::perform
