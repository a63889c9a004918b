#pragma once
// The render and audio commands need Qt (render) and FluidSynth/libsndfile
// (audio), whose libraries take longer to load than a whole mml or dump run
// of a small score. So they are split in two:
//   RenderCommand.cpp, AudioCommand.cpp  their names, usage and help texts,
//       compiled into partiva-tool (its --help, COMMAND --help and manual
//       page list them without loading anything);
//   media/RenderRun.cpp, media/AudioRun.cpp  what they do, compiled into a
//       second program, partiva-tool-media, with the same texts and the
//       same main();
//   MediaHandOver.cpp  in partiva-tool, RunRender and RunAudio start
//       partiva-tool-media with the same arguments.
// partiva-tool-media is installed in LIBEXECDIR/partiva, the build puts it
// beside partiva-tool. A separate program rather than a module opened with
// dlopen: both programs link the model library statically, so a module
// would either carry a second copy of it (two sets of globals in one
// process) or need partiva-tool to export its symbols; a program has
// neither problem, keeps partiva-tool's exit codes and output exactly as
// the command makes them, and is as easy to start on Windows.
#include <string>
#include <vector>

namespace partiva::tool {

inline constexpr const char* kRenderUsage =
    "render FILE.ptv -o OUT.png [--member A..O|Z] [--scroll H] [--scale S] [--cursor FINGER:INDEX:CHORD] "
    "[--measure-check on|off] [--measure-numbers on|off]";
inline constexpr const char* kAudioUsage =
    "audio FILE.ptv -o OUT.wav|OUT.flac [--soundfont SF2] [--member A..O|Z] [--finger 0..9]";

// The commands' work in partiva-tool-media; in partiva-tool, the hand-over.
int RunRender(const std::vector<std::string>& args);
int RunAudio(const std::vector<std::string>& args);
int RunPdf(const std::vector<std::string>& args);

// The file name of the program that runs the render and audio commands.
inline constexpr const char* kMediaProgramName = "partiva-tool-media";

}  // namespace partiva::tool
