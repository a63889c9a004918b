// partiva-tool render: draws one member of a score into the 1500 x 1200 back
// buffer with the score view's renderer and saves the picture as PNG. Its
// work is in media/RenderRun.cpp (see MediaCommands.h).
#if defined(PARTIVA_HAVE_RENDER)

#include "tool/MediaCommands.h"
#include "tool/ToolCommand.h"

namespace partiva::tool {
namespace {

const ToolCommandRegistrar kRegistrar(
    {"render", kRenderUsage, &RunRender,
     "Draws one member of the score into the 1500 x 1200 picture that the score view shows, exactly as the "
     "editor draws it, and saves it as PNG. Needs no display.\n"
     "\n"
     "  -o OUT.png  the picture to write; standard output without it\n"
     "  --member A..O|Z  the member to draw (default A)\n"
     "  --scroll H  the horizontal scroll position in pixels (default 0)\n"
     "  --scale S  draws the picture S times as large, from 0.25 to 8 (default 1: 1500 x 1200)\n"
     "  --cursor FINGER:INDEX:CHORD  where the cursor is drawn (default 0:1:0)\n"
     "  --measure-check on|off  colour the measures by the beat-count check (default on)\n"
     "  --measure-numbers on|off  draw the measure numbers (default on)\n"});

}  // namespace
}  // namespace partiva::tool

#endif  // PARTIVA_HAVE_RENDER
