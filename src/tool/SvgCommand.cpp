// partiva-tool svg: the printed score as SVG files, one per page, for the
// web. Written by our own SVG writer: no Qt needed.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"
#include "platform/FileIO.h"
#include "render/PageLayout.h"
#include "render/SvgPagePainter.h"
#include "tool/PageArgs.h"
#include "tool/ToolCommand.h"
#include "tool/ToolSupport.h"

namespace partiva::tool {
namespace {

// Lays the score out into pages, draws them through an SvgPagePainter and saves each page as its
// own file when the painter hands it over. The callback returns false when a page cannot be
// written, and RunSvg then removes the pages this run has already saved and refuses.
const std::string kSvgHelp = std::string(
    "Writes the score as it is printed (see pdf), one SVG file per page: OUT-1.svg, OUT-2.svg ... for -o "
    "OUT.svg. Texts are SVG text in the Japanese book and sans faces.\n"
    "\n"
    "  -o OUT.svg  the name the page files are made from\n") + kPageOptionsHelp;

// "dir/name.svg" -> "dir/name-N.svg".
std::string PageFileName(const std::string& output, int page) {
  std::string base = output;
  // Only a lower-case ending is cut: "a.svg" with page 2 gives "a-2.svg", but "a.SVG" gives
  // "a.SVG-2.svg".
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".svg") == 0) base.resize(base.size() - 4);
  return base + "-" + std::to_string(page) + ".svg";
}

int RunSvg(const std::vector<std::string>& args) {
  PageArgs opts;
  if (std::string error; !ParsePageArgs(args, opts, error)) return UsageError(error, kSvgUsage);
  ProcessOwned<COrviDTMDoc> doc = OpenScore(opts.input);
  if (!doc) return kExitRefused;
  print::PageLayout layout(*doc, opts.options);
  layout.Paginate();
  std::vector<std::string> written;
  print::SvgPagePainter painter([&](int index, const std::string& svg) {
    const std::string path = PageFileName(opts.output, index + 1);
    std::string error;
    if (!WriteFileAtomically(path, svg, error)) {
      PrintError("cannot write " + path + ": " + error);
      return false;
    }
    // Listed only after a successful write, so the clean-up below names no page that this run
    // failed to write.
    written.push_back(path);
    return true;
  });
  if (!layout.DrawAll(painter) || painter.Failed()) {
    for (const std::string& path : written) std::remove(path.c_str());
    return kExitRefused;
  }
  return kExitOk;
}

// kSvgHelp must stay defined above this line: it is built at run time, in order of definition
// within the file, and the registrar is given a pointer into it.
const ToolCommandRegistrar kRegistrar({"svg", kSvgUsage, &RunSvg, kSvgHelp.c_str()});

}  // namespace
}  // namespace partiva::tool
