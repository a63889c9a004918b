#pragma once
// Turns one finger into its measures of MML text: octave shifts, note letters
// and accidentals, lengths, chords, tuplets, rests, staccato, arpeggio and the
// "@" command group of each object's attributes. All output is ASCII except
// free MML text attributes, which are copied as they are (Shift-JIS).
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "mml/MeasureList.h"

class CMusicAttribute;
class CMusicDataObject;
class COrviFinger;

namespace partiva::mml {

// One accidental code (0-5) per staff step; cleared at every measure bar.
using AccidentalMemory = std::array<uint8_t, 256>;

// Staff step of the reference note a finger's first octave shift is measured
// from (octave index 4).
constexpr uint8_t kReferenceScale = 30;

// Builds the finger's measure list into `list`. `pStopFlag`, when given, is
// read after every object; once it holds kStateStopRequested the walk ends
// at once and `list` is left incomplete.
void EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag, MeasureList& list);
MeasureList EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag = nullptr);

// A note or tuplet note with its chord chain, length (when `bWithLength`),
// staccato and arpeggio. The previous note is carried as its staff step and
// becomes the last chord member written. Other kinds give an empty text and
// leave the previous note alone.
std::string EncodeNote(const CMusicDataObject& note, uint8_t& nPreviousScale, AccidentalMemory& memory,
                       bool bWithLength);
// Octave shift from the previous note, letter and accidental of one note;
// records the accidental in `memory`.
std::string EncodePitch(const CMusicDataObject& note, uint8_t nPreviousScale, AccidentalMemory& memory);
// Length code and dot.
std::string EncodeLength(const CMusicDataObject& obj);
// The "@" command group of the object's attributes; empty without any.
std::string EncodeAttributes(const CMusicDataObject& obj);
// "<letter><slot 1><delay suffix of slot 2> ", e.g. "V100 ", "R40:16 ".
std::string EncodeAttributeCommand(char cLetter, const CMusicAttribute& attr);
// Length text of a delay or length code 0-7; empty for any other code.
std::string_view GetDelayText(uint32_t nCode);
// ":" and the delay text for codes 1-14 (8-14 dotted), nothing for 0.
std::string GetDelaySuffix(uint32_t nCode);

// A 32-bit value written as a signed decimal number.
void AppendSigned(std::string& out, uint32_t dwValue);

}  // namespace partiva::mml
