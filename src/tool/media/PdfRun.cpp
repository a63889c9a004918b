// partiva-tool pdf: pages laid out by the print layout and written through
// Qt's PDF writer. Built into partiva-tool-media (see MediaCommands.h).
#if defined(PARTIVA_HAVE_PDF)

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "render/QtPagePainter.h"
#include "tool/MediaCommands.h"
#include "tool/PageArgs.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// Fonts need a GUI application object; without a window system named in
// the environment, none is used.
std::unique_ptr<QGuiApplication> MakePdfApplication() {
  if (QGuiApplication::instance()) return nullptr;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "partiva-tool";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int RunPdf(const std::vector<std::string>& args) {
  PageArgs opts;
  if (std::string error; !ParsePageArgs(args, opts, error)) return UsageError(error, kPdfUsage);
  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  std::unique_ptr<QGuiApplication> app = MakePdfApplication();
  std::string error;
  if (!print::WriteScorePdf(*doc, opts.options, opts.output, {}, error)) {
    PrintError("cannot write " + opts.output + ": " + error);
    return kExitRefused;
  }
  return kExitOk;
}

}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_PDF
