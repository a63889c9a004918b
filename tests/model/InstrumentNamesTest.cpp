// The instrument name table: Shift-JIS bytes as stored, UTF-8 for display.
#include <gtest/gtest.h>

#include <cstdio>

#include "model/InstrumentNames.h"
#include "platform/TextEncoding.h"

namespace {

// Each number goes through both functions: the UTF-8 text is compared as it is, the stored bytes
// with the same text converted to Shift-JIS.
TEST(InstrumentNames, KnownNamesAndBounds) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "001 : グランドピアノ"}, {15, "015 : Tubular ベル"}, {30, "030 : Overdriveギター"},
      {37, "037 : Slap バス１"},   {41, "041 : バイオリン"},   {97, "097 : 氷雨(SFX)"},
      {126, "126 : ヘリコプター"}, {128, "128 : 銃声"},
  };
  for (auto [n, utf8] : cases) {
    EXPECT_EQ(GetInstrumentNameUtf8(n), utf8) << n;
    EXPECT_EQ(GetInstrumentName(n), partiva::Sjis(utf8)) << n;
  }
  // Numbers run from 1 to 128, so 0 and 129 are the nearest misses on either side; both functions
  // answer them with an empty string.
  for (uint32_t n : {0u, 129u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(GetInstrumentName(n), "") << n;
    EXPECT_EQ(GetInstrumentNameUtf8(n), "") << n;
  }
}

TEST(InstrumentNames, EveryEntryIsNumberedInOrderAndHeldAsShiftJis) {
  for (uint32_t n = 1; n <= 128; ++n) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03u : ", n);
    const std::string utf8 = GetInstrumentNameUtf8(n);
    // rfind with position 0 can match only at the very start, so 0 means the text begins with its
    // own number.
    ASSERT_EQ(utf8.rfind(prefix, 0), 0u) << utf8;
    // The prefix takes 6 bytes, so a longer text has a name after it.
    ASSERT_GT(utf8.size(), 6u);
    bool ok = false;
    EXPECT_EQ(partiva::SjisToUtf8(GetInstrumentName(n), &ok), utf8);
    EXPECT_TRUE(ok) << n;
  }
}

TEST(InstrumentNames, ExactShiftJisBytesOfTheFirstEntry) {
  // "001 : " then グランドピアノ in code page 932.
  const std::string expected = "001 : \x83\x4F\x83\x89\x83\x93\x83\x68\x83\x73\x83\x41\x83\x6D";
  EXPECT_EQ(GetInstrumentName(1), expected);
}

}  // namespace
