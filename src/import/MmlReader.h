#pragma once
// Reads the player's MML, as the generator writes it, back into a score:
// player files (with header block A, B or none), test-playback texts and
// bare MML bodies, Shift-JIS with CR LF or LF line ends.
//
// What the text gives, and where it goes:
//   header block A or B         -> header texts 130-145
//   "*HEAD" line                -> the title (test-playback prefixes removed)
//   "%N" tempo line             -> the tempo
//   "#A0 ..." set-up line       -> the member's key, instrument, volume and
//                                  stereo, the finger's octave, clef, dynamics
//   "#A0 ..." measure lines     -> the finger's objects; every measure but
//                                  the finger's last is closed by a bar
//   "@" groups                  -> object attributes, delays included
//   staccato and arpeggio marks -> attributes 30 and 31
//   other text in a finger line -> free MML text on the next object, byte
//                                  for byte (in a group or between objects)
// Accidentals are kept as the encoder's accidental memory writes them: a
// note carries its own mark only where the text changes what the measure
// remembers for that staff step.
//
// The clef and octave attribute of each finger are chosen from the notes'
// sounding pitches (see ChooseStaff); the notes are moved onto that staff
// without changing what they sound.
//
// Reading stops at the first error; everything read before it stays in the
// score, and the result says where the error is and what was expected.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class COrviDTMDoc;

namespace partiva::import {

// The longest line read (a longer one is an error).
constexpr size_t kMaxMmlLineBytes = size_t{8} << 20;
// The most objects (list objects, chord and tuplet notes) one text may give.
constexpr size_t kMaxMmlObjects = size_t{8} << 20;

enum class MmlForm { kBare, kPlayerFile, kTestPlay };

enum class MmlError {
  kNone,
  kLineTooLong,
  kTooManyObjects,
  kMemberLetter,      // "#" not followed by A-O or Z and a finger digit
  kTempo,             // "%" not followed by 1-999
  kSetupValue,        // a set-up command's number out of range
  kKeyRun,            // more than seven "+" or "-"
  kLength,            // length expected / out of range
  kNoteLetter,        // letter expected after an octave shift or accidental
  kOctaveShift,       // more than five octave shifts at once
  kNoteRange,         // the note leaves staff steps 1-255
  kStaccato,          // a staccato mark other than the nine
  kDelay,             // an arpeggio shift: 1, 2, 4, 8, 16, 32 or 64 (dotted), or "."
  kSpace,             // a space expected after an object
  kChordEnd,          // "]" expected
  kChordSize,         // more than 255 notes in a chord
  kTupletEnd,         // ")" expected
  kTupletSize,        // more than 255 notes in a tuplet
  kTupletNested,      // "(" inside a tuplet
  kTupletChord,       // "[" inside a tuplet
  kTie,               // "&" not after a note
  kUnexpected,        // a stray "]", ")" or mark where an object was expected
  kHeaderB,           // a header text of block B without its closing quotation mark
  kTupletFreeText,    // a free text before a tuplet that would read as its notes there
};

// What each error expected, in English (partiva-tool) and Japanese (the
// editor).
const char* MmlErrorText(MmlError error);
const char* MmlErrorTextJa(MmlError error);

// The clef and octave attribute the reader gives a finger.
struct StaffChoice {
  uint32_t clef = 0;    // 0 treble, 6 bass
  uint32_t octave = 4;  // octave attribute 0-8
};

// The staff for notes whose sounding pitches are given as the staff steps
// they take in treble clef at octave attribute 4 (29 middle C; values may
// fall outside 1-255): treble unless more than half of them lie below the
// treble staff (step 31, E4), and octave attribute 4 unless the middle note
// (the upper one of two) would then lie more than two ledger lines off the
// staff; else the octave attribute that puts it on the middle three lines'
// span (steps 32-38). Empty: treble, octave 4.
StaffChoice ChooseStaff(std::vector<int> soundingSteps);

struct MmlFingerInfo {
  int member = 0;
  int finger = 0;
  uint32_t textClef = 0;    // as the set-up line gave them
  uint32_t textOctave = 4;
  StaffChoice chosen;       // what the finger got
  bool kept = false;        // the text's own clef and octave were kept (no notes, or the notes did not fit)
  size_t objects = 0;       // list objects
  size_t notes = 0;         // notes, chord and tuplet notes included
  size_t measures = 0;
};

struct MmlFreeText {
  int member = 0;
  int finger = 0;
  size_t measure = 0;  // 1-based measure of the object it went to
  std::string text;    // Shift-JIS, as it stood in the line
};

struct MmlImportResult {
  MmlForm form = MmlForm::kBare;
  int headerFormat = -1;  // 0 A, 1 B, -1 none
  int testPlayMode = -1;  // 0 all, 1 member, 2 finger, -1 not a test-playback text
  bool hasTitle = false;
  bool hasTempo = false;
  std::vector<MmlFingerInfo> fingers;  // the fingers the text holds, in member and finger order
  std::vector<MmlFreeText> freeTexts;
  std::vector<size_t> skippedLines;    // 1-based lines that are neither header, MML nor comment
  size_t notes = 0, rests = 0, bars = 0, chords = 0, tuplets = 0;

  MmlError error = MmlError::kNone;
  size_t errorLine = 0;    // 1-based
  size_t errorColumn = 0;  // 1-based, in characters (a two-byte Shift-JIS character is one)
  bool ok() const { return error == MmlError::kNone; }
};

// Reads `text` into `doc`, which must be a new document (OnNewDocument).
MmlImportResult ReadMml(std::string_view text, COrviDTMDoc& doc);

// The summary partiva-tool prints (English, UTF-8), one item a line.
std::string FormatMmlSummary(const MmlImportResult& result, const std::string& name);
// "12 行 5 文字目: ..." (UTF-8) for the editor, empty without an error.
std::string FormatMmlErrorJa(const MmlImportResult& result);

}  // namespace partiva::import
