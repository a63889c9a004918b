/*
 * Checks conversion between UTF-8 and Shift-JIS in both directions: exact bytes where a mapping
 * exists, refusal on the way to Shift-JIS, and a replacement character on the way back.
 */
#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace {

TEST(TextEncoding, RoundTripsJapanese) {
  std::string sjis;
  ASSERT_TRUE(partiva::Utf8ToSjis("名称未設定", sjis));
  EXPECT_EQ(sjis, "\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8");
  EXPECT_EQ(partiva::SjisToUtf8(sjis), "名称未設定");
  // The box-drawing bar of the player-file header.
  EXPECT_EQ(partiva::Sjis("┃"), "\x84\xAB");
  // Half-width katakana are single bytes.
  EXPECT_EQ(partiva::Sjis("ﾊﾞｰ"), "\xCA\xDE\xB0");
}

TEST(TextEncoding, RefusesWhatShiftJisCannotHold) {
  std::string out;
  EXPECT_FALSE(partiva::Utf8ToSjis("ok 😀", out));
  EXPECT_FALSE(partiva::Utf8ToSjis("\xC3", out));  // broken UTF-8
  EXPECT_EQ(partiva::FirstUnconvertibleChar("ab😀c"), "😀");
  EXPECT_EQ(partiva::FirstUnconvertibleChar("あいう"), "");
}

TEST(TextEncoding, InvalidShiftJisIsShownWithReplacement) {
  bool ok = true;
  // 0x81 opens a two-byte character whose second byte is missing, so it alone becomes U+FFFD.
  std::string shown = partiva::SjisToUtf8(std::string("a\x81", 2), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(shown, "a\xEF\xBF\xBD");
  // The flag is still false here, so success must set it again.
  EXPECT_EQ(partiva::SjisToUtf8("plain", &ok), "plain");
  EXPECT_TRUE(ok);
}

}  // namespace
