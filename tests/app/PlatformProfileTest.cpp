/*
 * Pins how ini text is read, changed and written back through Profile. Parse or Load fills the
 * object, the Get calls look values up and fall back to a default, and the Write calls change the
 * held text, which ToText or Save then gives out. Round trips read the result into a second
 * Profile, so a value that only the first object remembers cannot pass. The later tests cover
 * binary records, damaged input and files in UTF-8 or Shift-JIS.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "TestSupport.h"
#include "platform/Profile.h"

using partiva::Profile;

TEST(ProfileTest, ReadsSectionsKeysAndNumbersIgnoringCase) {
  Profile p;
  // The text mixes CRLF and LF line ends and has blanks around one key and its value. Neither the
  // blanks nor a carriage return may end up in what is read.
  p.Parse("; settings\r\n[ALL]\r\nNotShowLogo=1\r\n  EditorPath = /usr/bin/gedit  \r\n[music editor]\nWheelSpeed=-4\n");
  EXPECT_EQ(p.GetInt("all", "notshowlogo", 0), 1);
  EXPECT_EQ(p.GetString("ALL", "EditorPath"), "/usr/bin/gedit");
  EXPECT_EQ(p.GetInt("Music Editor", "WheelSpeed", 3), -4);
  EXPECT_EQ(p.GetInt("Music Editor", "Missing", 3), 3);
  EXPECT_EQ(p.GetString("Nowhere", "Key", "def"), "def");
}

TEST(ProfileTest, ValuesThatAreNotWholeNumbersGiveTheDefault) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"12", 12}, {"+7", 7}, {"-1", -1}, {"", 9},         {"abc", 9},
               {"3x", 9},  {"1.5", 9}, {"99999999999", 9}, {"0x10", 9}};
  for (const Case& c : cases) {
    Profile p;
    p.Parse(std::string("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(p.GetInt("S", "K", 9), c.expected) << c.value;
  }
}

TEST(ProfileTest, WritesKeepCommentsUnknownLinesAndOrder) {
  Profile p;
  p.Parse("; top comment\n[A]\nX=1\n; inner\ngarbage line\n[B]\nY=2\n");
  p.WriteInt("A", "X", 5);
  p.WriteInt("A", "New", 6);
  p.WriteString("C", "Z", "text");
  // X is replaced where it stands, New goes at the end of its own section and not at the end of
  // the file, and the unknown section C is added last.
  EXPECT_EQ(p.ToText(), "; top comment\n[A]\nX=5\n; inner\ngarbage line\nNew=6\n[B]\nY=2\n[C]\nZ=text\n");
}

TEST(ProfileTest, StringsKeepBlanksAndQuotesThroughARoundTrip) {
  // Plain blanks around a value are dropped on reading, so writing has to protect them. Quotes
  // that belong to the value must survive as well, and in a=b only the first equals sign of the
  // line separates key from value.
  const std::string values[] = {" lead", "trail ", "\"quoted\"", "plain", "", "a=b"};
  Profile p;
  for (size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(p.WriteString("S", "K" + std::to_string(i), values[i]));
  Profile q;
  q.Parse(p.ToText());
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(q.GetString("S", "K" + std::to_string(i)), values[i]);
}

TEST(ProfileTest, RefusesLineBreaksInValues) {
  Profile p;
  p.WriteString("S", "K", "old");
  // Written as it is, this value would become two lines and be read back as a second key,
  // Injected. A refused write leaves the old value in place.
  EXPECT_FALSE(p.WriteString("S", "K", "a\nInjected=1"));
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_FALSE(p.WriteString("S", "K", std::string("a\0b", 3)));
  EXPECT_EQ(p.GetString("S", "K"), "old");
  EXPECT_FALSE(p.HasKey("S", "Injected"));
}

TEST(ProfileTest, StructureValueIsUpperCaseHexWithChecksum) {
  const uint8_t bytes[] = {0x2C, 0x00, 0xFF, 0x10};
  // 0x2C + 0xFF + 0x10 = 0x13B -> checksum 0x3B
  EXPECT_EQ(Profile::EncodeStruct(bytes, sizeof bytes), "2C00FF103B");
  uint8_t out[4] = {};
  EXPECT_TRUE(Profile::DecodeStruct("2C00FF103B", out, 4));
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
  // Lower-case digits are accepted on reading, although writing gives upper case.
  EXPECT_TRUE(Profile::DecodeStruct("2c00ff103b", out, 4));
}

TEST(ProfileTest, StructureValueWithWrongLengthDigitsOrChecksumIsIgnored) {
  uint8_t out[4] = {1, 2, 3, 4};
  // In turn: a checksum one too high, no checksum, one byte too many, digits that are not
  // hexadecimal, and nothing at all.
  for (const char* bad : {"2C00FF103C", "2C00FF10", "2C00FF103B00", "2C00GG103B", ""}) {
    EXPECT_FALSE(Profile::DecodeStruct(bad, out, 4)) << bad;
  }
  // The output is filled only once the whole text has been accepted, so a caller can put defaults
  // there first and keep them on failure.
  EXPECT_EQ(out[0], 1);  // untouched
  Profile p;
  p.Parse("[Window Position]\nPosData=2C00FF103C\n");
  EXPECT_FALSE(p.GetStruct("Window Position", "PosData", out, 4));
}

TEST(ProfileTest, SaveAndLoadAFileCreatingItsFolder) {
  TempFolder dir;
  // Neither sub nor deeper exists yet, so Save has to create both levels.
  std::string path = dir / "sub/deeper/OrviDTM.ini";
  Profile p(path);
  p.WriteInt("ALL", "NotShowLogo", 1);
  const int32_t rec[11] = {44, 0, 1, -1, -1, -1, -1, 10, 20, 810, 620};
  p.WriteStruct("Window Position", "PosData", rec, sizeof rec);
  std::string error;
  ASSERT_TRUE(p.Save(&error)) << error;
  Profile q(path);
  ASSERT_TRUE(q.Load());
  EXPECT_EQ(q.GetInt("ALL", "NotShowLogo", 0), 1);
  int32_t back[11] = {};
  ASSERT_TRUE(q.GetStruct("Window Position", "PosData", back, sizeof back));
  EXPECT_EQ(std::memcmp(back, rec, sizeof rec), 0);
  // Eleven 4-byte numbers are 44 bytes, which makes 88 digits, and the checksum adds 2.
  EXPECT_EQ(q.GetString("Window Position", "PosData").size(), 90u);
}

TEST(ProfileTest, MissingFileIsEmptyAndAFailedSaveSaysWhy) {
  TempFolder dir;
  Profile p(dir / "none.ini");
  // A missing file loads as an empty profile and is not an error, so callers get their defaults.
  EXPECT_TRUE(p.Load());
  EXPECT_TRUE(p.GetKeys("ALL").empty());
  WriteText(dir / "plainfile", "x");
  Profile q(dir / "plainfile/OrviDTM.ini");  // its folder is a file
  std::string error;
  EXPECT_FALSE(q.Save(&error));
  EXPECT_FALSE(error.empty());
}

TEST(ProfileTest, TruncatedOrBinaryFilesDoNotBreakReading) {
  Profile p;
  // The text breaks off inside a section header. The lines before it must still be read.
  p.Parse("[Orvi]\nOption_X=0\n[Music Edi");
  EXPECT_EQ(p.GetInt("Orvi", "Option_X", 1), 0);
  std::string junk;
  // The step of 131 is odd, so each run of 256 steps goes through every byte value, including zero
  // bytes, line breaks and brackets.
  for (int i = 0; i < 2000; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  // The explicit length of 21 keeps the zero bytes in. With them around the header the line does
  // not count as a setting in ALL, so the read below gives the default of 0.
  junk += std::string("\0[ALL]\0NotShowLogo=1\n", 21);
  Profile q;
  q.Parse(junk);
  EXPECT_EQ(q.GetInt("ALL", "NotShowLogo", 0), 0);
  // Even after such input, a new value must be written so that it can be found again among the
  // junk.
  q.WriteInt("ALL", "NotShowLogo", 1);
  Profile r;
  r.Parse(q.ToText());
  EXPECT_EQ(r.GetInt("ALL", "NotShowLogo", 0), 1);
}

// ------------------------------------------------------- file encodings

TEST(ProfileTest, ReadsUtf8AndShiftJisFilesAlike) {
  // "/home/太郎/オルヴィ" in each encoding the file may come in.
  const std::string utf8 = "/home/\xE5\xA4\xAA\xE9\x83\x8E/\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA3";
  const std::string sjis = "/home/\x91\xBE\x98\x59/\x83\x49\x83\x8B\x83\x94\x83\x42";
  struct Case {
    const char* what;
    std::string file;
    std::string orviPath;
  };
  const Case cases[] = {
      {"UTF-8", "[Orvi]\r\nOrviPath=" + utf8 + "\r\n", utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[Orvi]\nOrviPath=" + utf8 + "\n", utf8},
      {"Shift-JIS", "[Orvi]\r\nOrviPath=" + sjis + "\r\n", utf8},
      // "ソ" ends in 0x5C, a backslash when the bytes were read one by one.
      {"Shift-JIS with a trail byte 0x5C", "[Orvi]\r\nOrviPath=C:\\\x83\x5C\r\n", "C:\\\xE3\x82\xBD"},
      {"ASCII", "[Orvi]\nOrviPath=/opt/orvi\n", "/opt/orvi"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string path = dir / "OrviDTM.ini";
    WriteText(path, c.file);
    Profile p(path);
    ASSERT_TRUE(p.Load()) << c.what;
    EXPECT_EQ(p.GetString("Orvi", "OrviPath"), c.orviPath) << c.what;
    // Written back, the file is UTF-8.
    ASSERT_TRUE(p.Save()) << c.what;
    // Line ends come out as a bare LF and the byte-order mark is gone, whatever the file had
    // before.
    EXPECT_EQ(ReadText(path), "[Orvi]\nOrviPath=" + c.orviPath + "\n") << c.what;
  }
}

TEST(ProfileTest, AShiftJisLineInAUtf8FileLeavesTheUtf8LinesAlone) {
  // Our UTF-8 file with one line another program wrote in Shift-JIS.
  const std::string utf8 = "/home/\xE5\xA4\xAA\xE9\x83\x8E/\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA3";
  const std::string sjis = "/home/\x91\xBE\x98\x59/\x83\x49\x83\x8B\x83\x94\x83\x42";
  TempFolder dir;
  const std::string path = dir / "OrviDTM.ini";
  // The encoding has to be decided line by line. Judged as a whole this file is not valid UTF-8,
  // and reading all of it as Shift-JIS would spoil the first path.
  WriteText(path, "[Orvi]\nOrviPath=" + utf8 + "\n[Other]\nPath=" + sjis + "\n");
  Profile p(path);
  ASSERT_TRUE(p.Load());
  EXPECT_EQ(p.GetString("Orvi", "OrviPath"), utf8);
  EXPECT_EQ(p.GetString("Other", "Path"), utf8);
}

TEST(ProfileTest, TellsValidUtf8FromShiftJis) {
  struct Case {
    std::string text;
    bool utf8;
  };
  // Empty and plain ASCII text count as UTF-8. The check has to be strict about cut, overlong and
  // out-of-range sequences, and not just look for high bytes.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xE3\x81\x82", true},                  // あ
      {"\xF0\x9F\x8E\xB5", true},              // a four-byte character
      {"\x82\xA0", false},                     // あ in Shift-JIS
      {"\xE3\x81", false},                     // cut short
      {"\xC0\xAF", false},                     // overlong
      {"\xED\xA0\x80", false},                 // surrogate
      {"\xF4\x90\x80\x80", false},             // beyond U+10FFFF
      {"\x83\x49\x83\x8B", false},             // オル
  };
  for (const Case& c : cases) EXPECT_EQ(Profile::IsValidUtf8(c.text), c.utf8) << c.text;
}
