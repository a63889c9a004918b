#pragma once
// Music read from another format, before it becomes a score: parts with
// their settings and timed notes, the meter, key and tempo, and the header
// texts. Every reader (MIDI, MusicXML) fills this one structure and the score
// builder (ScoreBuilder.h) turns it into members, fingers and objects.
//
// Time is in integer ticks at `ticksPerQuarter` (any value from 1 on): a
// reader with exact rational durations chooses a division that holds them
// all (MusicXML's divisions), a MIDI reader passes its file's division.
#include <cstdint>
#include <string>
#include <vector>

namespace partiva::import {

struct ImportedNote {
  uint64_t onset = 0;     // ticks from the start
  uint64_t duration = 0;  // ticks; a note of 0 ticks is left out
  uint8_t pitch = 60;     // MIDI note number, sounding
  uint8_t velocity = 100;  // 1-127
  // Written spelling, when the format gives one: letter 0 C .. 6 B and
  // alteration -2..+2 (the octave follows from the pitch). Without it the
  // builder spells the pitch in the member's key.
  int8_t spellLetter = -1;
  int8_t spellAlter = 0;
  // The format ties this note to the next note of the same pitch in its
  // voice (the builder joins tied notes before it writes them again).
  bool tieToNext = false;
  // The format puts the note in a tuplet of `tupletActual` notes in the time
  // of `tupletNormal` (3:2, 5:4, 6:4, 7:4); 0 = none given. A hint: the
  // builder writes a tuplet group where the timing allows one either way.
  uint8_t tupletActual = 0;
  uint8_t tupletNormal = 0;
  // Written marks the format gives: a staccato grade 1-9 (object attribute
  // 30) and an arpeggio's shift as a delay code 1-14 (attribute 31); 0 none.
  uint8_t staccato = 0;
  uint8_t arpeggio = 0;
  // The format writes an accidental sign on this note (with a spelling):
  // kept where the key or the measure would give the alteration anyway.
  bool writtenAccidental = false;
};

// A change of a setting at a tick, played on the part's channel.
struct ImportedChange {
  enum class Kind : uint8_t { kProgram, kVolume, kPan, kReverb, kChorus, kModulation };
  uint64_t tick = 0;
  Kind kind = Kind::kProgram;
  int32_t value = 0;      // program 1-128; controllers 0-127; pan -64..64
  int32_t variation = 0;  // program: bank 0-127
};

// One voice the format names (a MusicXML voice): its notes go to one finger
// (chords where they start and end together).
struct ImportedVoice {
  std::vector<ImportedNote> notes;
};

struct ImportedPart {
  std::string name;      // for summaries; Shift-JIS or ASCII
  int member = -1;       // member index 0-15 to fill; -1: by channel (0-15 -> A-O, Z)
  uint8_t channel = 0;   // 0-15 (MIDI channel 1-16)
  bool drums = false;    // percussion: written plainly, member J by channel
  int32_t program = 1;   // 1-128
  int32_t bank = 0;      // 0-127, the variation of the first program
  int32_t volume = 127;  // 0-127
  int32_t pan = 0;       // -64..64
  int32_t key = -1;      // member key 0 none, 1-7 sharps, 8-14 flats; -1: the score's key
  // Voices the format gives; the builder keeps each together.
  std::vector<ImportedVoice> voices;
  // Notes without a voice (MIDI): the builder separates them into fingers.
  std::vector<ImportedNote> notes;
  // Changes after the start, by tick.
  std::vector<ImportedChange> changes;
};

struct ImportedMeter {
  uint64_t tick = 0;     // where the meter starts (a bar falls there)
  uint32_t beats = 4;    // 1-255
  uint32_t unit = 4;     // 1, 2, 4 .. 64
};

struct ImportedTempo {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

// What a reader left out, as it tells the user: each kind once with a count.
struct DroppedItem {
  std::string what;  // UTF-8, e.g. "pitch bend"
  uint64_t count = 0;
};

struct ImportedScore {
  uint32_t ticksPerQuarter = 480;
  std::vector<ImportedPart> parts;
  std::vector<ImportedMeter> meters;  // by tick; none: 4/4
  std::vector<ImportedTempo> tempos;  // by tick; none: 120
  // Key of the whole score: 0 none, 1-7 sharps, 8-14 flats; -1 not given
  // (the builder then chooses each member's key from its notes).
  int32_t key = -1;
  std::string title;                                    // Shift-JIS
  std::vector<std::pair<uint8_t, std::string>> texts;   // header text id 130-145, Shift-JIS
  std::vector<DroppedItem> dropped;
  std::vector<std::string> notes;  // remarks for the summary (UTF-8)

  // Adds `n` to the count of dropped `what`.
  void Drop(const std::string& what, uint64_t n = 1) {
    for (DroppedItem& d : dropped)
      if (d.what == what) {
        d.count += n;
        return;
      }
    dropped.push_back({what, n});
  }
};

}  // namespace partiva::import
