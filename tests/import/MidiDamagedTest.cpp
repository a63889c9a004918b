// Files that are not MIDI, damaged or hostile: each is refused with a
// message that says why (and the score gets nothing of it), or, where the
// file is whole but odd, imported within bounds.
#include <gtest/gtest.h>

#include <string>

#include "SmfBytes.h"
#include "import/MidiImport.h"
#include "mml/ScoreBuilder.h"

namespace {

using namespace partiva;
using smfbytes::B;
using smfbytes::Be;
using smfbytes::File;
using smfbytes::Header;
using smfbytes::Track;

struct DamagedCase {
  const char* name;
  std::string file;
  const char* message;  // part of the message
};

// googletest finds this overload by its argument's type and prints the case name; without it a
// failure would dump the raw bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class MidiDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(MidiDamaged, IsRefusedWithAMessage) {
  const DamagedCase& c = GetParam();
  auto doc = test::NewDocument();
  import::MidiImportResult result;
  EXPECT_FALSE(import::ImportMidi(c.file, {}, *doc, result));
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
  // A finger of a new score already counts one, its end position, so 1 means nothing was added.
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
    for (int f = 0; f < COrviMember::kFingerCount; ++f) EXPECT_EQ(doc->m_Members[m].m_Fingers[f].GetCount(), 1);
}

// The length is taken from the body, so the chunk itself is whole and the damage lies inside it.
std::string Chunk(const std::string& body) { return "MTrk" + Be(static_cast<uint32_t>(body.size()), 4) + body; }
// kCases below is built from this string at start-up, and globals of one file are initialised in
// order, so this must stay above it.
const std::string kNote = Track().Note(0, 0, 60, 480).Chunk();

// 0xE928 has the high byte 0xE9, which is -23 as a signed byte, hence 23 frames. In the meta event
// 0x7F announces 127 bytes where two follow; in the system exclusive message 0x40 announces 64
// where two follow. In the last case 8F FF FF 7F is a well-formed four-byte delta of 33,554,431
// ticks, so the refusal is for where the note ends, not for how the delta is written.
const DamagedCase kCases[] = {
    {"an empty file", "", "not a Standard MIDI File"},
    {"a text file", "This is not music at all, just text.", "not a Standard MIDI File"},
    {"a score file", "\x1AThis file is Partiva File.\x17PTV File Format Ver.2.0", "not a Standard MIDI File"},
    {"a header shorter than six bytes", "MThd" + Be(4, 4) + Be(0, 2) + Be(1, 2) + Be(480, 2) + kNote,
     "header chunk is damaged"},
    {"a header longer than the file", "MThd" + Be(1000, 4) + Be(0, 2) + Be(1, 2) + Be(480, 2), "header chunk is damaged"},
    {"format 3", Header(3, 1, 480) + kNote, "format 3"},
    {"no tracks", Header(1, 0, 480), "no tracks"},
    {"a division of 0 ticks", Header(0, 1, 0) + kNote, "division is 0"},
    {"SMPTE with 23 frames a second", Header(0, 1, 0xE928) + kNote, "SMPTE division"},
    {"a track chunk cut short", Header(0, 1, 480) + kNote.substr(0, kNote.size() - 3), "runs past the end"},
    {"65,535 tracks announced, one there", Header(1, 65535, 480) + kNote, "ends after 1 of its 65535 tracks"},
    {"a data byte without a status", Header(0, 1, 480) + Chunk(B({0x00, 60, 100})), "data byte without a status"},
    {"a delta time of five bytes", Header(0, 1, 480) + Chunk(B({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})),
     "longer than four bytes"},
    {"a meta event longer than its track", Header(0, 1, 480) + Chunk(B({0x00, 0xFF, 0x03, 0x7F, 'a', 'b'})),
     "runs past the end of its track"},
    {"a system exclusive message longer than its track", Header(0, 1, 480) + Chunk(B({0x00, 0xF0, 0x40, 1, 2})),
     "runs past the end of its track"},
    {"a status byte a file cannot hold", Header(0, 1, 480) + Chunk(B({0x00, 0xF4, 0x00})), "status byte 244"},
    {"an event cut short by its track's end", Header(0, 1, 480) + Chunk(B({0x00, 0x90, 60})), "cut short"},
    {"absurd delta times: a note a million measures on",
     Header(0, 1, 480) + Chunk(B({0x00, 0x90, 60, 100, 0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60, 0})), "beyond measure"},
};

INSTANTIATE_TEST_SUITE_P(Files, MidiDamaged, testing::ValuesIn(kCases));

// A note-on never ended ends with its track; the summary says so.
TEST(MidiOdd, NoteNeverEndedEndsWithItsTrack) {
  // Key 60 gets no note-off. 87 40 is a delta of 7 * 128 + 64 = 960 ticks, two quarters, after
  // which key 62 ends and the track with it.
  const std::string file = Header(0, 1, 480) + Chunk(B({0x00, 0x90, 60, 100, 0x00, 0x90, 62, 100, 0x87, 0x40, 0x80, 62,
                                                        0, 0x00, 0xFF, 0x2F, 0x00}));
  auto doc = test::NewDocument();
  import::MidiImportResult result;
  ASSERT_TRUE(import::ImportMidi(file, {}, *doc, result)) << result.error;
  EXPECT_EQ(result.report.notes, 2u);
  EXPECT_NE(import::MidiImportSummary(result).find("notes never ended (ended with their track) (1)"), std::string::npos);
}

// Many notes of one key at once, never ended: ten fingers, chords of at most
// 255 notes, the rest counted as dropped; nothing beyond the bounds.
TEST(MidiOdd, ThousandsOfNotesAtOnceStayWithinBounds) {
  std::string body;
  // A delta of 0 puts the notes on one tick, and i % 12 spreads them over keys 60 to 71, at least
  // 1,666 on each.
  for (int i = 0; i < 20000; ++i) body += B({0x00, 0x90, 60 + i % 12, 100});
  // 83 60 is 3 * 128 + 96 = 480 ticks, so the track ends a quarter later and the notes have a
  // length.
  body += B({0x83, 0x60, 0xFF, 0x2F, 0x00});
  const std::string file = Header(0, 1, 480) + Chunk(body);
  auto doc = test::NewDocument();
  import::MidiImportResult result;
  ASSERT_TRUE(import::ImportMidi(file, {}, *doc, result)) << result.error;
  // How many are kept is left open; the sum shows that each note is either written or counted as
  // dropped.
  EXPECT_EQ(result.report.notes + result.report.droppedNotes, 20000u);
  EXPECT_LE(result.report.fingers.size(), 10u);
}

// Events that cannot be played are dropped, each kind named once with its
// count.
TEST(MidiOdd, DroppedEventsAreListedOnceEach) {
  Track t;
  // The third pitch bend comes after other events, so the single count of 3 needs them gathered by
  // kind, not by run.
  t.Ev(0, {0xE0, 0, 64}).Ev(0, {0xE0, 0, 65}).Ev(0, {0xD0, 30}).Meta(0, 0x05, "la").Ev(0, {0xF0, 1, 0xF7});
  t.Ev(0, {0xB0, 64, 127}).Note(0, 0, 60, 480).Ev(0, {0xB0, 64, 0}).Ev(0, {0xE0, 0, 64});
  auto doc = test::NewDocument();
  import::MidiImportResult result;
  ASSERT_TRUE(import::ImportMidi(File(0, 480, {t}), {}, *doc, result)) << result.error;
  const std::string s = import::MidiImportSummary(result);
  EXPECT_NE(s.find("dropped: pitch bend (3)"), std::string::npos) << s;
  EXPECT_NE(s.find("dropped: aftertouch (1)"), std::string::npos) << s;
  EXPECT_NE(s.find("dropped: lyrics (1)"), std::string::npos) << s;
  EXPECT_NE(s.find("dropped: system exclusive messages (1)"), std::string::npos) << s;
  EXPECT_NE(s.find("dropped: controller 64 (2)"), std::string::npos) << s;
}

}  // namespace
