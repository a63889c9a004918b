// partiva-tool render: the picture of a member as PNG, its options and its
// refusals.
#if defined(PARTIVA_TOOL_TESTS_READ_PNG)

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <string>

#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"

namespace {

// Builds a score in memory, saves it to a temporary folder, runs the real program on that file and
// judges the exit code, the printed bytes and single pixels of the decoded picture. A test changes
// doc first and saves afterwards, because the program sees nothing but the file. Render() joins
// these steps for runs that must succeed; tests about refusals, standard output or exact bytes
// call RunTool themselves. Expected pixels are fixed coordinates, so a change of layout or colour
// in the renderer has to be matched here.
class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command must draw without any display.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    doc.OnNewDocument();
  }

  // Returns the inserted object, still part of doc, so a test can go on changing it before saving,
  // as the cursor test does to build a chord.
  CMusicDataObject* Note(int member, int finger, int scale, int length) {
    return doc.m_Members[member].GetFinger(finger).InsertNote(-1, static_cast<uint8_t>(scale),
                                                              static_cast<uint8_t>(length), 0);
  }

  std::string Save() {
    const std::string path = tmp.Path("score.ptv");
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
  }

  // Saves doc anew on every call, so notes added between two calls show in the second picture. The
  // fixed arguments go in front of the caller's options. A non-zero exit is recorded as a failure
  // but does not stop the test.
  QImage Render(std::vector<std::string> args) {
    const std::string out = tmp.Path("out.png");
    args.insert(args.begin(), {"render", Save(), "-o", out});
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string png = ReadFileBytes(out);
    QImage img = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
    // One fixed pixel format lets tests compare with qRgb() values and compare whole images with
    // each other.
    return img.convertToFormat(QImage::Format_RGB32);
  }

  COrviDTMDoc doc;
  TempDir tmp;
};

TEST_F(RenderCommandTest, DefaultPictureIsMemberAAsTheViewShowsIt) {
  const QImage img = Render({});
  ASSERT_EQ(img.size(), QSize(1500, 1200));
  EXPECT_EQ(img.pixel(200, 100), qRgb(128, 128, 128)) << "staff";
  EXPECT_EQ(img.pixel(32, 97), qRgb(255, 0, 96)) << "member A's label colour";
  EXPECT_EQ(img.pixel(310, 104), qRgb(204, 255, 204)) << "measure check on: the empty measure is short";
  EXPECT_EQ(img.pixel(300, 150), qRgb(128, 128, 128)) << "measure numbers on";
}

// Probes the same points as the default picture: with both switches off they turn white, and with
// both on the image equals the default one.
TEST_F(RenderCommandTest, MemberAndSwitches) {
  const QImage z = Render({"--member", "Z"});
  EXPECT_EQ(z.pixel(32, 97), qRgb(190, 96, 64));
  const QImage off = Render({"--measure-check", "off", "--measure-numbers", "off"});
  EXPECT_EQ(off.pixel(310, 104), qRgb(255, 255, 255));
  EXPECT_EQ(off.pixel(300, 150), qRgb(255, 255, 255));
  const QImage on = Render({"--measure-check", "on", "--measure-numbers", "on"});
  EXPECT_EQ(on, Render({}));
}

// --scale 1 writes the very bytes the plain command writes; --scale 2 the
// picture at twice the size, staff lines two sharp rows at twice their place.
TEST_F(RenderCommandTest, ScaleDrawsThePictureLarger) {
  Note(0, 0, 35, 3);
  const std::string path = Save();
  ASSERT_EQ(RunTool({"render", path, "-o", tmp.Path("plain.png")}).exitCode, 0);
  ASSERT_EQ(RunTool({"render", path, "--scale", "1", "-o", tmp.Path("one.png")}).exitCode, 0);
  // Compares file bytes, not pixels, so a difference in the PNG encoding would fail too.
  EXPECT_EQ(ReadFileBytes(tmp.Path("plain.png")), ReadFileBytes(tmp.Path("one.png")));
  const QImage two = Render({"--scale", "2"});
  ASSERT_EQ(two.size(), QSize(3000, 2400));
  for (int k = 0; k < 5; ++k) {
    // Staff lines lie 8 pixels apart from y = 100. For k = 1 the plain row 108 becomes rows 216
    // and 217, while 215 and 218 must be pure white, which smoothed scaling would break.
    const int y = 2 * (100 + 8 * k);
    EXPECT_EQ(two.pixel(2000, y), qRgb(128, 128, 128)) << k;
    EXPECT_EQ(two.pixel(2000, y + 1), qRgb(128, 128, 128)) << k;
    EXPECT_EQ(two.pixel(2000, y - 1), qRgb(255, 255, 255)) << k;
    EXPECT_EQ(two.pixel(2000, y + 2), qRgb(255, 255, 255)) << k;
  }
  EXPECT_EQ(two.pixel(64, 194), qRgb(255, 0, 96)) << "member A's label box at twice its place";
  EXPECT_EQ(Render({"--scale", "0.5"}).size(), QSize(750, 600));
  EXPECT_EQ(Render({"--scale", "3"}).size(), QSize(4500, 3600));
}

TEST_F(RenderCommandTest, ScrollMovesThePictureLeft) {
  for (int k = 0; k < 40; ++k) Note(0, 0, 33, 3);
  const QImage h0 = Render({"--measure-check", "off"});
  const QImage h3 = Render({"--measure-check", "off", "--scroll", "3"});
  // One scroll unit is 10 pixels, so column x at scroll 3 shows what column x + 30 shows
  // unscrolled. The last column tested is 1448, which reads 1478 and stays inside the 1500 pixel
  // width.
  for (int x = 330; x < 1450; x += 13)
    for (int y = 95; y < 160; y += 5) ASSERT_EQ(h3.pixel(x, y), h0.pixel(x + 30, y)) << x << "," << y;
}

TEST_F(RenderCommandTest, CursorMarksTheChordNote) {
  CMusicDataObject* first = Note(0, 2, 36, 3);
  auto* second = new CMusicDataObject;
  second->m_nKind = kind::kNote;
  second->m_nScale = 34;
  second->m_nLength = 3;
  // Links the lower note behind the higher one, 36 then 34, the top-down order in which chord
  // index 0 is the top note.
  first->m_pChord = second;
  // Counts the pure dark red pixels around the first object of finger 2, the colour expected of
  // the marked note.
  auto darkRed = [](const QImage& img) {
    int n = 0;
    for (int y = 280; y < 340; ++y)
      for (int x = 280; x < 320; ++x) n += img.pixel(x, y) == qRgb(128, 0, 0);
    return n;
  };
  EXPECT_EQ(darkRed(Render({})), 0) << "the default cursor is in finger 0";
  const QImage top = Render({"--cursor", "2:1:0"});
  const QImage next = Render({"--cursor", "2:1:1"});
  EXPECT_GT(darkRed(top), 20);
  EXPECT_GT(darkRed(next), 20);
  // Both pictures contain the mark, so the counts alone could not tell whether the chord index
  // moved it.
  EXPECT_NE(top, next);
}

TEST_F(RenderCommandTest, WritesToStandardOutputWithoutO) {
  const std::string path = Save();
  ToolResult r = RunTool({"render", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GT(r.out.size(), 8u);
  // The explicit length compares exactly the eight signature bytes. They include CR LF and a lone
  // LF, so newline translation on standard output would show up here.
  EXPECT_EQ(r.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const QImage img = QImage::fromData(QByteArray(r.out.data(), static_cast<qsizetype>(r.out.size())), "PNG");
  EXPECT_EQ(img.size(), QSize(1500, 1200));
}

TEST_F(RenderCommandTest, UsageErrors) {
  // The limits tested below depend on this single note: scroll 63 is one too far, and cursor index
  // 2 is the end position while 3 is past it.
  Note(0, 0, 33, 1);  // scroll range 0..62, finger 0 count 2
  const std::string path = Save();
  const std::vector<std::vector<std::string>> bad = {
      {"render"},
      {"render", path, "--member", "P"},
      {"render", path, "--member", "a"},
      {"render", path, "--member"},
      {"render", path, "--scroll", "-1"},
      {"render", path, "--scroll", "63"},
      {"render", path, "--scroll", "x"},
      {"render", path, "--cursor", "10:1:0"},
      {"render", path, "--cursor", "0:0:0"},
      {"render", path, "--cursor", "0:3:0"},
      {"render", path, "--cursor", "0:1"},
      {"render", path, "--cursor", "0:1:256"},
      {"render", path, "--measure-check", "yes"},
      {"render", path, "--measure-numbers"},
      {"render", path, "--colour", "red"},
      {"render", path, "--scale", "0.2"},
      {"render", path, "--scale", "8.5"},
      {"render", path, "--scale", "2x"},
      {"render", path, "--scale"},
      {"render", path, path},
      {"render", path, "-o"},
  };
  for (const auto& args : bad) {
    ToolResult r = RunTool(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined << r.err;
    EXPECT_NE(r.err.find("usage"), std::string::npos) << joined;
    // Without -o standard output carries the picture, so a refused call must leave it empty.
    EXPECT_TRUE(r.out.empty()) << joined;
  }
  // The limits themselves are accepted.
  EXPECT_EQ(RunTool({"render", path, "--scroll", "62", "-o", tmp.Path("a.png")}).exitCode, 0);
  EXPECT_EQ(RunTool({"render", path, "--cursor", "0:2:0", "-o", tmp.Path("b.png")}).exitCode, 0);
}

// A bad score file gives exit code 1, as opposed to 2 for a malformed command line.
TEST_F(RenderCommandTest, RefusesWhatIsNotAScore) {
  ToolResult missing = RunTool({"render", tmp.Path("none.ptv"), "-o", tmp.Path("x.png")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_FALSE(missing.err.empty());
  WriteFileBytes(tmp.Path("junk.ptv"), "not a score at all");
  ToolResult junk = RunTool({"render", tmp.Path("junk.ptv"), "-o", tmp.Path("y.png")});
  EXPECT_EQ(junk.exitCode, 1);
  EXPECT_TRUE(ReadFileBytes(tmp.Path("y.png")).empty()) << "no picture for a refused score";
}

}  // namespace

#endif  // PARTIVA_TOOL_TESTS_READ_PNG
