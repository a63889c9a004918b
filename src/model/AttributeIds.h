#pragma once
// Every attribute id the score uses, by level. Ids 0x00-0x7F are numeric
// (three 32-bit slots), 0x80-0xFF are strings.
#include <cstdint>

namespace attr {

constexpr uint8_t kFirstStringId = 0x80;
constexpr bool IsStringId(unsigned id) { return id >= kFirstStringId; }

namespace doc {
constexpr uint8_t kTimeSignature = 1;  // slot 1 beats, slot 2 beat unit (length code)
constexpr uint8_t kTempo = 2;          // slot 1
constexpr uint8_t kFormatVersion = 3;  // slot 1 generation (0), slot 2 revision, slot 3 0
constexpr uint8_t kTitle = 128;
// MML header texts, written in id order when not empty.
constexpr uint8_t kHeaderTitle = 130;
constexpr uint8_t kHeaderGenre = 131;
constexpr uint8_t kHeaderComposer = 132;
constexpr uint8_t kHeaderLyricist = 133;
constexpr uint8_t kHeaderArranger = 134;
constexpr uint8_t kHeaderArtist = 135;
constexpr uint8_t kHeaderYear = 136;
constexpr uint8_t kHeaderDataAuthor = 137;
constexpr uint8_t kHeaderDateFinished = 138;
constexpr uint8_t kHeaderMail = 139;
constexpr uint8_t kHeaderHomePage = 140;
constexpr uint8_t kHeaderDataVersion = 141;
constexpr uint8_t kHeaderPlayerVersion = 142;
constexpr uint8_t kHeaderSoundModule = 143;
constexpr uint8_t kHeaderImpression = 144;
constexpr uint8_t kHeaderComment = 145;
constexpr uint8_t kFirstHeader = kHeaderTitle;
constexpr uint8_t kLastHeader = kHeaderComment;
}  // namespace doc

namespace member {
constexpr uint8_t kKey = 1;         // 0 none, 1-7 sharps, 8-14 flats
constexpr uint8_t kInstrument = 2;  // GM program 1-128
constexpr uint8_t kUnused3 = 3;     // stored and read back, never interpreted
constexpr uint8_t kVolume = 4;      // 0-127
constexpr uint8_t kStereo = 5;      // -64..64 as two's complement
}  // namespace member

namespace finger {
constexpr uint8_t kClef = 1;      // 0 treble, 6 bass
constexpr uint8_t kOctave = 2;    // 0-8
constexpr uint8_t kDynamics = 3;  // 0-127
constexpr uint32_t kClefTreble = 0;
constexpr uint32_t kClefBass = 6;
}  // namespace finger

namespace object {
constexpr uint8_t kInstrument = 1;  // "P": slot 1 program, slot 2 variation
constexpr uint8_t kVolume = 2;      // "V": slot 1 value, slot 2 delay
constexpr uint8_t kStereo = 3;      // "S"
constexpr uint8_t kReverb = 4;      // "R"
constexpr uint8_t kFluctuation = 5; // "W"
constexpr uint8_t kChorus = 6;      // "Q"
constexpr uint8_t kDynamics = 20;   // "v"
constexpr uint8_t kStaccato = 30;   // slot 1 grade 1-9
constexpr uint8_t kArpeggio = 31;   // slot 2 shift as delay code 1-14
constexpr uint8_t kFreeMml = 128;   // free MML text; an object may hold several
}  // namespace object

}  // namespace attr
