// partiva-tool audio: a score file in, a sound file out, measured here:
// sound where the notes are, silence at the rests, only the chosen member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"

namespace {

const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The samples of a 16-bit PCM WAV file, both channels interleaved, scaled to -1..1.
struct Wav {
  int rate = 0, channels = 0;
  std::vector<float> samples;
  // Times become frame numbers and then indexes of interleaved samples, so a range starts on the
  // first channel: in 44100 Hz stereo, 0.5 s is frame 22050 and index 44100. The end is clamped to
  // the data, and an empty range gives 0, the same as silence.
  double Rms(double from, double to) const {
    size_t a = static_cast<size_t>(from * rate) * channels;
    size_t b = std::min(samples.size(), static_cast<size_t>(to * rate) * channels);
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
  }
};

// Little-endian number of n bytes, built from the highest byte down: the bytes 44 AC (hex) give
// AC44, which is 44100. The unsigned cast keeps bytes of 80 and above from being sign-extended
// over the higher bits.
uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

Wav ReadWav(const std::string& bytes) {
  Wav w;
  // Input without the RIFF and WAVE marks returns with rate 0, which the callers' check for 44100
  // turns into a failure.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return w;
  // Walks the chunks by their own sizes, so extra chunks between the format and the data are
  // passed over.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = Le(bytes, at + 4, 4);
    if (id == "fmt ") {
      // The chunk's body starts at `at + 8`; its first two bytes are the format tag, so the
      // channel count is at 10 and the rate at 12.
      w.channels = static_cast<int>(Le(bytes, at + 10, 2));
      w.rate = static_cast<int>(Le(bytes, at + 12, 4));
    } else if (id == "data") {
      // Bounded by the chunk and by the file, so a declared size larger than the file does not
      // read past its end.
      for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(Le(bytes, i, 2)) / 32768.0f);
    }
    // RIFF pads a chunk of odd size with one byte: size 5 advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return w;
}

class AudioCommand : public ToolScoreTest {
 protected:
  void SetUp() override {
    // A fatal failure here returns from SetUp, and gtest then skips the test body.
    if (!std::filesystem::exists(kSoundFont)) GTEST_FAIL() << "timgm6mb-soundfont is not installed";
    doc.OnNewDocument();
    // The tempo is added only when there is none to set. The value is the third argument of
    // SetDword but the second of AddDword.
    if (!doc.m_AttrList.SetDword(attr::doc::kTempo, 1, 120)) doc.m_AttrList.AddDword(attr::doc::kTempo, 120, 0, 0);
    // A0: a quarter note, four quarter rests, a quarter note (120 BPM:
    // sound 0-0.5 s, silence 0.5-2.5 s, sound 2.5-3 s).
    COrviFinger& a0 = doc.m_Members[0].GetFinger(0);
    a0.InsertNote(-1, 36, length::kQuarter, 0);
    for (int i = 0; i < 4; ++i) a0.InsertRest(-1, length::kQuarter, 0);
    a0.InsertNote(-1, 36, length::kQuarter, 0);
    // B0 starts after a half rest (1 s).
    COrviFinger& b0 = doc.m_Members[1].GetFinger(0);
    // B0's note sounds from 1 to 1.5 s, inside A0's rests, so a time window can tell the two
    // members apart.
    b0.InsertRest(-1, length::kHalf, 0);
    b0.InsertNote(-1, 33, length::kQuarter, 0);
  }
};

}  // namespace

TEST_F(AudioCommand, SoundWhereNotesAreSilenceAtRests) {
  const std::string out = dir.Path("score.wav");
  const ToolResult r = RunTool({"audio", Save(), "-o", out, "--soundfont", kSoundFont, "--member", "A"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Wav w = ReadWav(ReadFileBytes(out));
  ASSERT_EQ(w.rate, 44100);
  ASSERT_EQ(w.channels, 2);
  EXPECT_GT(w.Rms(0.02, 0.45), 0.003);
  // The window opens 1.1 s after the first note ends, leaving its release time to fade, and closes
  // before the note at 2.5 s.
  EXPECT_LT(w.Rms(1.6, 2.45), 0.0005);
  EXPECT_GT(w.Rms(2.55, 2.95), 0.003);
}

TEST_F(AudioCommand, OnlyTheChosenMemberAndFingerSound) {
  const std::string out = dir.Path("b.wav");
  ASSERT_EQ(RunTool({"audio", Save(), "-o", out, "--soundfont", kSoundFont, "--member", "B", "--finger", "0"}).exitCode,
            0);
  const Wav b = ReadWav(ReadFileBytes(out));
  EXPECT_LT(b.Rms(0.0, 0.95), 0.0005);  // A0's first note is not there
  EXPECT_GT(b.Rms(1.02, 1.45), 0.003);

  // The whole score has both.
  ASSERT_EQ(RunTool({"audio", Save(), "-o", out, "--soundfont", kSoundFont}).exitCode, 0);
  const Wav all = ReadWav(ReadFileBytes(out));
  EXPECT_GT(all.Rms(0.02, 0.45), 0.003);
  EXPECT_GT(all.Rms(1.02, 1.45), 0.003);
}

TEST_F(AudioCommand, FlacWhenTheNameSaysSo) {
  // The upper-case ending also checks that the format is chosen without regard to case.
  const std::string out = dir.Path("score.FLAC");
  ASSERT_EQ(RunTool({"audio", Save(), "-o", out, "--soundfont", kSoundFont}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(out).substr(0, 4), "fLaC");
}

TEST_F(AudioCommand, RefusalsAndUsageErrors) {
  const std::string score = Save();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Exit code 2 goes with missing or bad options, 1 with files that cannot be read or written.
  const std::vector<Case> cases = {
      {{"audio", score}, 2, "-o OUT.wav or OUT.flac is required"},
      {{"audio", score, "-o", dir.Path("x.mp3")}, 2, "must end in .wav or .flac"},
      {{"audio", score, "-o", dir.Path("x.wav"), "--member", "P"}, 2, "--member"},
      {{"audio", score, "-o", dir.Path("x.wav"), "--finger", "10"}, 2, "--finger"},
      {{"audio", score, "-o", dir.Path("x.wav"), "--soundfont", dir.Path("none.sf2")}, 1, "none.sf2"},
      {{"audio", dir.Path("missing.ptv"), "-o", dir.Path("x.wav"), "--soundfont", kSoundFont}, 1, ""},
      {{"audio", score, "-o", dir.Path("no/such/folder/x.wav"), "--soundfont", kSoundFont}, 1, "x.wav"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked after the whole loop: none of the refused runs may leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("x.wav")));
}

// The sound lasts the score: a quarter note and two whole rests at 125 BPM
// are 0.48 + 3.84 seconds, then at most the release tail.
TEST_F(AudioCommand, TrailingRestsAreRendered) {
  // A score of its own, since the fixture's has a note after its rests and could not show that
  // trailing ones are kept.
  COrviDTMDoc rests;
  rests.OnNewDocument();
  if (!rests.m_AttrList.SetDword(attr::doc::kTempo, 1, 125)) rests.m_AttrList.AddDword(attr::doc::kTempo, 125, 0, 0);
  COrviFinger& a0 = rests.m_Members[0].GetFinger(0);
  a0.InsertNote(-1, 36, length::kQuarter, 0);
  a0.InsertRest(-1, length::kWhole, 0);
  a0.InsertRest(-1, length::kWhole, 0);
  const std::string score = dir.Path("rests.ptv"), out = dir.Path("rests.wav");
  ASSERT_TRUE(rests.OnSaveDocument(score));
  const ToolResult r = RunTool({"audio", score, "-o", out, "--soundfont", kSoundFont});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Wav w = ReadWav(ReadFileBytes(out));
  ASSERT_EQ(w.rate, 44100);
  // The samples of both channels are counted, hence the division by 2: 4.32 s is 190512 frames or
  // 381024 samples.
  const double seconds = double(w.samples.size()) / 2 / w.rate;
  EXPECT_GE(seconds, 4.32);
  EXPECT_LE(seconds, 4.32 + 3.0);
}

// A file the export cannot replace keeps its contents, with the reason the
// MIDI export gives for it.
TEST_F(AudioCommand, ARefusedTargetIsSaidAsTheMidiExportSaysIt) {
  const std::string score = Save();
  const std::string target = dir.Path("readonly.wav");
  WriteFileBytes(target, "old");
  // Comes after the write, which needs the permission removed here; reading stays allowed for the
  // comparison at the end.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);
  const ToolResult audio = RunTool({"audio", score, "-o", target, "--soundfont", kSoundFont});
  // Both exports get the same target, so their messages can be compared whole, even where they
  // name the path.
  const ToolResult midi = RunTool({"midi", score, "-o", target});
  EXPECT_EQ(audio.exitCode, 1);
  EXPECT_EQ(midi.exitCode, 1);
  EXPECT_EQ(audio.err, midi.err);
  EXPECT_EQ(ReadFileBytes(target), "old");
}
