// partiva-tool render: draws one member of a score into the 1500 x 1200 back
// buffer with the score view's renderer and saves the picture as PNG. Needs
// no display: without a platform chosen in the environment it draws
// offscreen. Built into partiva-tool-media (see MediaCommands.h).
#if defined(PARTIVA_HAVE_RENDER)

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "platform/qt/Surface.h"
#include "render/ScoreLayout.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreViewState.h"
#include "tool/MediaCommands.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// "A".."O" -> 0..14, "Z" -> 15.
bool ParseMember(const std::string& text, int& member) {
  // Unlike ParseMemberLetter, this accepts capitals only: "C" gives 2, "c" is refused. member is
  // left alone on refusal.
  if (text.size() != 1) return false;
  const char c = text[0];
  if (c >= 'A' && c <= 'O') {
    member = c - 'A';
    return true;
  }
  if (c == 'Z') {
    member = 15;
    return true;
  }
  return false;
}

bool ParseSwitch(const std::string& text, int& value) {
  if (text == "on") {
    value = 1;
    return true;
  }
  if (text == "off") {
    value = 0;
    return true;
  }
  return false;
}

// Requires exactly two colons and does not look at the parts. For "2:14:0" the colons are at 1 and
// 4, giving "2", "14" and "0"; an empty part passes here and is refused later by ParseInt.
bool SplitCursor(const std::string& text, std::string parts[3]) {
  size_t a = text.find(':');
  if (a == std::string::npos) return false;
  size_t b = text.find(':', a + 1);
  if (b == std::string::npos || text.find(':', b + 1) != std::string::npos) return false;
  parts[0] = text.substr(0, a);
  parts[1] = text.substr(a + 1, b - a - 1);
  parts[2] = text.substr(b + 1);
  return true;
}

// Fonts and image encoding need a GUI application object; when nothing says
// which window system to use, draw without one.
std::unique_ptr<QGuiApplication> MakeApplication() {
  // Qt allows one application object per process. Null means that one exists already, and the
  // caller only holds the result, so it needs no test.
  if (QGuiApplication::instance()) return nullptr;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Has to happen before the constructor below, which is where Qt picks its platform plugin.
  if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps references to argc and argv, so they must outlive it; locals of this
  // function would be gone once it returns.
  static int argc = 1;
  static char name[] = "partiva-tool";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
  std::string input, output;
  bool haveOutput = false;
  // Without --member the first member, A, is drawn.
  int member = 0;
  std::string scrollText, cursorText, scaleText;
  CRenderOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // On success this moves i onto the value, so the loop's increment then steps past it. Options
    // may be repeated here, and the last value counts.
    auto value = [&](std::string& out) { return TakeOptionValue(args, i, out); };
    std::string v;
    if (a == "-o") {
      if (!value(output)) return UsageError("-o needs a file name", kRenderUsage);
      haveOutput = true;
    } else if (a == "--member") {
      if (!value(v) || !ParseMember(v, member)) return UsageError("--member takes a letter A to O or Z", kRenderUsage);
    } else if (a == "--scroll") {
      // Kept as text for now: the permitted range depends on the member, which is known only after
      // all arguments are read and the score is loaded.
      if (!value(scrollText)) return UsageError("--scroll needs a position", kRenderUsage);
    } else if (a == "--scale") {
      if (!value(scaleText)) return UsageError("--scale needs a factor", kRenderUsage);
    } else if (a == "--cursor") {
      if (!value(cursorText)) return UsageError("--cursor needs FINGER:INDEX:CHORD", kRenderUsage);
    } else if (a == "--measure-check") {
      if (!value(v) || !ParseSwitch(v, options.nAutoMeasureCheck)) return UsageError("--measure-check takes on or off", kRenderUsage);
    } else if (a == "--measure-numbers") {
      if (!value(v) || !ParseSwitch(v, options.nMeasureNumber)) return UsageError("--measure-numbers takes on or off", kRenderUsage);
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option " + a, kRenderUsage);
    } else if (input.empty()) {
      input = a;
    } else {
      return UsageError("only one score can be rendered at a time", kRenderUsage);
    }
  }
  if (input.empty()) return UsageError("no score given", kRenderUsage);
  // WriteOutput takes an empty path as stdout, so an explicit but empty -o value must be caught
  // here; leaving -o out does send the PNG to stdout.
  if (haveOutput && output.empty()) return UsageError("-o needs a file name", kRenderUsage);

  ProcessOwned<COrviDTMDoc> owned = MakeProcessOwned<COrviDTMDoc>();
  COrviDTMDoc& doc = *owned;
  if (!LoadScore(input, doc)) return kExitRefused;
  COrviMember* pMember = doc.GetMember(member);

  // The scroll position is limited to the member's horizontal range, as the
  // view's scroll bar limits it.
  long scroll = 0;
  const int range = GetHorizontalScrollRange(*pMember);
  // Without --scroll the position stays 0, the start of the score.
  if (!scrollText.empty() && !ParseInt(scrollText, 0, range, scroll))
    return UsageError("--scroll must be a whole number from 0 to " + std::to_string(range) + " for this member", kRenderUsage);

  double scale = 1;
  if (!scaleText.empty()) {
    char* end = nullptr;
    scale = std::strtod(scaleText.c_str(), &end);
    // The range test is negated so that NaN, which strtod accepts and which fails every
    // comparison, is refused too. The pointer tests catch text without a number and text with a
    // tail, such as "2x".
    if (end == scaleText.c_str() || *end != '\0' || !(scale >= 0.25 && scale <= 8))
      return UsageError("--scale must be a number from 0.25 to 8", kRenderUsage);
  }

  CScoreCursorState cursor;
  if (!cursorText.empty()) {
    std::string parts[3];
    long finger = 0, index = 0, chord = 0;
    // The finger must be checked before it is used to fetch the finger's object count below.
    if (!SplitCursor(cursorText, parts) || !ParseInt(parts[0], 0, 9, finger))
      return UsageError("--cursor needs FINGER:INDEX:CHORD with a finger from 0 to 9", kRenderUsage);
    const int count = pMember->GetFinger(static_cast<int>(finger)).GetCount();
    // Index 1 is the lowest accepted. In an empty finger count is 0, so the range 1 to 0 refuses
    // every index.
    if (!ParseInt(parts[1], 1, count, index))
      return UsageError("--cursor index must be from 1 to " + std::to_string(count) + " in finger " + parts[0], kRenderUsage);
    // 255 is the largest value that fits the uint8_t field, so the cast below loses nothing.
    if (!ParseInt(parts[2], 0, 255, chord)) return UsageError("--cursor chord note must be from 0 to 255", kRenderUsage);
    cursor.m_nFinger = static_cast<uint8_t>(finger);
    cursor.m_nCursorIndex = static_cast<int32_t>(index);
    cursor.m_nChordIndex = static_cast<uint8_t>(chord);
  }

  // Must exist before anything is drawn. Declared ahead of the surface and the renderer, it is
  // also destroyed after them, as locals go in reverse order.
  std::unique_ptr<QGuiApplication> app = MakeApplication();
  Surface backBuffer(layout::kSurfaceWidth, layout::kSurfaceHeight, scale, colors::kWhite);
  CScoreRenderer renderer;
  // The renderer is given the addresses of these locals, all declared before it and so still alive
  // when it is destroyed.
  renderer.Create(&backBuffer, &doc, &cursor);
  renderer.SetOptions(&options);
  renderer.SetMember(pMember, member);
  renderer.m_nHorzPos = static_cast<int>(scroll);
  // Draws with the options, member and scroll position set above, so it has to follow them and
  // come before the image is saved.
  renderer.Redraw();

  // Encoding into memory first means that a failed encoding leaves the output untouched, and the
  // same bytes can go to a file or stdout.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!backBuffer.Image().save(&buffer, "PNG")) {
    PrintError("cannot encode the picture as PNG");
    return kExitRefused;
  }
  // The size is passed explicitly because PNG data contains zero bytes, at which a string built
  // from the pointer alone would end.
  if (!WriteOutput(output, std::string(png.constData(), static_cast<size_t>(png.size())))) return kExitRefused;
  return kExitOk;
}

}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_RENDER
