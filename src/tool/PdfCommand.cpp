// partiva-tool pdf: the printed score as a PDF file. Its work is in
// media/PdfRun.cpp, in partiva-tool-media (see MediaCommands.h).
#if defined(PARTIVA_HAVE_PDF)

#include "tool/MediaCommands.h"
#include "tool/PageArgs.h"
#include "tool/ToolCommand.h"

namespace partiva::tool {
namespace {

const std::string kPdfHelp = std::string(
    "Writes the score as it is printed, as a PDF file of vector pages: the fingers with content as staves "
    "(a member's staves braced), wrapped into systems and pages, with the title, the creators and page "
    "numbers. A stopped or failed run leaves no file. Needs no display.\n"
    "\n"
    "  -o OUT.pdf  the file to write\n") + kPageOptionsHelp;

const ToolCommandRegistrar kRegistrar({"pdf", kPdfUsage, &RunPdf, kPdfHelp.c_str()});

}  // namespace
}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_PDF
