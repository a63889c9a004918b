// Draws the twelve glyph images of the score picture into a folder:
//   partiva_draw_glyphs resources/glyphs
// AND-combined glyphs are black (or, for the chord marker, dark red) on white;
// the three strips are black on magenta RGB(255,0,255), seven (rests: six)
// cells of 15 x 32. Note heads fill the bottom 8 rows of a stem-up cell and
// the top 8 rows of a stem-down cell; every stem is column 7.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ClefPaths.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kDarkRed = qRgb(128, 0, 0);

// Pixel art: '#' is the ink colour, anything else the background.
QImage FromArt(const std::vector<std::string>& rows, QRgb ink, QRgb background) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows.front().size());
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(background);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w && x < static_cast<int>(rows[y].size()); ++x)
      if (rows[y][x] == '#') img.setPixel(x, y, ink);
  return img;
}

void Stamp(QImage& img, int ox, int oy, const std::vector<std::string>& art, QRgb ink) {
  for (int y = 0; y < static_cast<int>(art.size()); ++y)
    for (int x = 0; x < static_cast<int>(art[y].size()); ++x)
      if (art[y][x] == '#' && ox + x >= 0 && ox + x < img.width() && oy + y >= 0 && oy + y < img.height())
        img.setPixel(ox + x, oy + y, ink);
}

// Renders a path at 8x and keeps the pixels that are at least half covered.
QImage FromPath(int w, int h, const std::function<void(QPainter&)>& paint) {
  const int k = 8;
  QImage big(w * k, h * k, QImage::Format_Grayscale8);
  big.fill(255);
  {
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(k, k);
    paint(p);
  }
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = 0; dy < k; ++dy) {
        const uchar* line = big.constScanLine(y * k + dy);
        for (int dx = 0; dx < k; ++dx) sum += 255 - line[x * k + dx];
      }
      img.setPixel(x, y, sum * 2 >= 255 * k * k ? kBlack : kWhite);
    }
  return img;
}

// ------------------------------------------------------------------ clefs

// Treble clef, 22 x 57, and bass clef, 21 x 33 (see ClefPaths.h).
QImage TrebleClef() { return FromPath(22, 57, glyph_paths::PaintTrebleClef); }
QImage BassClef() { return FromPath(21, 33, glyph_paths::PaintBassClef); }

// ------------------------------------------------------------ accidentals

QImage Sharp() {  // 8 x 16, centred on row 6
  return FromArt({"..#.....",  //
                  "..#..#..",  //
                  "..#..#..",  //
                  "..#..###",  //
                  "..######",  //
                  "#####.#.",  //
                  "###..#..",  //
                  "..#..#..",  //
                  "..#..###",  //
                  "..######",  //
                  "#####.#.",  //
                  "###..#..",  //
                  "..#..#..",  //
                  "..#..#..",  //
                  ".....#..",  //
                  "........"},
                 kBlack, kWhite);
}

QImage Flat() {  // 6 x 14, the bowl round row 10
  return FromArt({"#.....",  //
                  "#.....",  //
                  "#.....",  //
                  "#.....",  //
                  "#.....",  //
                  "#.....",  //
                  "#.....",  //
                  "#.###.",  //
                  "##...#",  //
                  "#....#",  //
                  "#...#.",  //
                  "#..#..",  //
                  "#.#...",  //
                  "##...."},
                 kBlack, kWhite);
}

QImage Natural() {  // 8 x 16, centred on row 6
  return FromArt({".#......",  //
                  ".#......",  //
                  ".#......",  //
                  ".#...##.",  //
                  ".#####.#",  //
                  ".##....#",  //
                  ".#.....#",  //
                  ".#.....#",  //
                  ".#...###",  //
                  ".#####.#",  //
                  ".##....#",  //
                  ".......#",  //
                  ".......#",  //
                  ".......#",  //
                  "........",  //
                  "........"},
                 kBlack, kWhite);
}

QImage DoubleSharp() {  // 8 x 8
  return FromArt({"##....##",  //
                  "###..###",  //
                  ".######.",  //
                  "..####..",  //
                  "..####..",  //
                  ".######.",  //
                  "###..###",  //
                  "##....##"},
                 kBlack, kWhite);
}

QImage DoubleFlat() {  // 12 x 14, two flats
  return FromArt({"#.....#.....",  //
                  "#.....#.....",  //
                  "#.....#.....",  //
                  "#.....#.....",  //
                  "#.....#.....",  //
                  "#.....#.....",  //
                  "#.###.#.###.",  //
                  "##...###...#",  //
                  "#....##....#",  //
                  "#...#.#...#.",  //
                  "#..#..#..#..",  //
                  "#.#...#.#...",  //
                  "##....##....",  //
                  "............"},
                 kBlack, kWhite);
}

// ------------------------------------------------------------- small marks

QImage ChordMarker() {  // 14 x 14, a dark red triangle pointing right
  QImage img(14, 14, QImage::Format_RGB32);
  img.fill(kWhite);
  for (int y = 0; y < 14; ++y) {
    const int half = y < 7 ? y : 13 - y;
    for (int x = 0; x < 2 * half + 2 && x < 14; ++x) img.setPixel(x, y, kDarkRed);
  }
  return img;
}

QImage ArpeggioSegment() {  // 4 x 8, repeats every 8 rows
  return FromArt({".#..",  //
                  "..#.",  //
                  "..#.",  //
                  ".#..",  //
                  "#...",  //
                  "#...",  //
                  ".#..",  //
                  ".#.."},
                 kBlack, kWhite);
}

// ------------------------------------------------------------------ notes

const std::vector<std::string> kFilledHead = {"....###.",  //
                                              "..######",  //
                                              ".#######",  //
                                              "########",  //
                                              "########",  //
                                              "#######.",  //
                                              "######..",  //
                                              ".###...."};
const std::vector<std::string> kHollowHead = {"...####.",  //
                                              ".##...##",  //
                                              "##.....#",  //
                                              "#......#",  //
                                              "#......#",  //
                                              "#.....##",  //
                                              "##...##.",  //
                                              ".####..."};
const std::vector<std::string> kWholeHead = {"..####..",  //
                                             ".##..##.",  //
                                             "##....##",  //
                                             "#......#",  //
                                             "#......#",  //
                                             "##....##",  //
                                             ".##..##.",  //
                                             "..####.."};
// A flag hanging from the top of a stem (column 8 onward).
const std::vector<std::string> kFlagDown = {"##....",  //
                                            "###...",  //
                                            ".###..",  //
                                            "..###.",  //
                                            "...##.",  //
                                            "....#.",  //
                                            "....#."};

std::vector<std::string> Flipped(std::vector<std::string> art) { return {art.rbegin(), art.rend()}; }

constexpr int kCellW = 15;
constexpr int kCellH = 32;

// Cell k of a note strip: 0 whole, 1 half, 2 quarter, 3 eighth ... 6 64th.
void DrawNoteCell(QImage& strip, int k, bool stemUp) {
  const int ox = k * kCellW;
  const int headTop = stemUp ? kCellH - 8 : 0;
  const auto& head = k == 0 ? kWholeHead : k == 1 ? kHollowHead : kFilledHead;
  Stamp(strip, ox, headTop, head, kBlack);
  if (k == 0) return;
  // Stem: column 7 from row 5 down to the head (stem up), or from the head
  // down to row 26 (stem down).
  const int stemTop = stemUp ? 5 : 4;
  const int stemBottom = stemUp ? kCellH - 5 : 26;
  for (int y = stemTop; y <= stemBottom; ++y) strip.setPixel(ox + 7, y, kBlack);
  const int flags = k >= 3 ? k - 2 : 0;
  for (int f = 0; f < flags; ++f) {
    if (stemUp)
      Stamp(strip, ox + 8, 5 + 4 * f, kFlagDown, kBlack);
    else
      Stamp(strip, ox + 8, 26 - 4 * f - static_cast<int>(kFlagDown.size()) + 1, Flipped(kFlagDown), kBlack);
  }
}

QImage NoteStrip(bool stemUp) {
  QImage strip(7 * kCellW, kCellH, QImage::Format_RGB32);
  strip.fill(kMagenta);
  for (int k = 0; k < 7; ++k) DrawNoteCell(strip, k, stemUp);
  return strip;
}

// ------------------------------------------------------------------ rests

// Rest cells are drawn at the top staff line: lines on rows 0, 8, 16, 24.
QImage RestStrip() {
  QImage strip(6 * kCellW, kCellH, QImage::Format_RGB32);
  strip.fill(kMagenta);
  // Whole: a block hanging from the second line.
  for (int y = 8; y < 12; ++y)
    for (int x = 3; x < 11; ++x) strip.setPixel(x, y, kBlack);
  // Half: a block sitting on the middle line.
  for (int y = 12; y < 16; ++y)
    for (int x = kCellW + 3; x < kCellW + 11; ++x) strip.setPixel(x, y, kBlack);
  Stamp(strip, 2 * kCellW + 3, 4,
        {"..##....",  //
         "...##...",  //
         "...###..",  //
         "....###.",  //
         "...####.",  //
         "..####..",  //
         ".####...",  //
         ".###....",  //
         "..###...",  //
         "...###..",  //
         "...####.",  //
         "..#####.",  //
         ".##.....",  //
         "##......",  //
         "##......",  //
         ".##.....",  //
         "..###...",  //
         "...##..."},
        kBlack);
  // Eighth, 16th, 32nd: one, two, three hooks on a slanting stem.
  const std::vector<std::string> hook = {".##.....",  //
                                         "####...#",  //
                                         "####..##",  //
                                         ".######."};
  for (int k = 3; k < 6; ++k) {
    const int ox = k * kCellW + 2;
    const int hooks = k - 2;
    for (int i = 0; i < hooks; ++i) Stamp(strip, ox - 2 * i + 2 * (hooks - 1), 8 + 5 * i, hook, kBlack);
    // The stem runs from the top hook's right end down and to the left.
    const int topX = ox + 7 + 2 * (hooks - 1), topY = 9;
    const int bottomY = std::min(kCellH - 1, 8 + 5 * hooks + 10);
    for (int y = topY; y <= bottomY; ++y) {
      const int x = topX - (y - topY) * 2 / 5;
      strip.setPixel(x, y, kBlack);
      strip.setPixel(x - 1, y, kBlack);
    }
  }
  return strip;
}

bool Save(const QImage& img, const std::string& folder, int id) {
  const std::string path = folder + "/bitmap_" + std::to_string(id) + ".png";
  if (!img.save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s %dx%d\n", path.c_str(), img.width(), img.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: partiva_draw_glyphs FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string folder = argv[1];
  bool ok = true;
  ok &= Save(TrebleClef(), folder, 130);
  ok &= Save(BassClef(), folder, 152);
  ok &= Save(ChordMarker(), folder, 236);
  ok &= Save(ArpeggioSegment(), folder, 261);
  ok &= Save(Sharp(), folder, 158);
  ok &= Save(Flat(), folder, 159);
  ok &= Save(Natural(), folder, 174);
  ok &= Save(DoubleSharp(), folder, 260);
  ok &= Save(DoubleFlat(), folder, 259);
  ok &= Save(NoteStrip(true), folder, 223);
  ok &= Save(NoteStrip(false), folder, 225);
  ok &= Save(RestStrip(), folder, 237);
  return ok ? 0 : 1;
}
