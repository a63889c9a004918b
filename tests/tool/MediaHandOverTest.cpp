// partiva-tool hands the render and audio commands to partiva-tool-media:
// it lists and explains them itself, finds the program beside itself or in
// the installed layout, says so plainly when it is missing, and loads
// neither Qt nor the synthesizer's libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// The media commands this build has, as the overview lists them.
std::vector<std::string> MediaCommands() {
  const ToolResult help = RunTool({"--help"});
  std::vector<std::string> names;
  for (const char* name : {"render", "audio"})
    if (help.out.find(std::string("\n  ") + name + " ") != std::string::npos) names.push_back(name);
  return names;
}

// A copy of partiva-tool at `dir`/`relative`.
std::string CopyTool(const TempDir& dir, const std::string& relative) {
  const fs::path to = fs::path(dir.path()) / relative;
  fs::create_directories(to.parent_path());
  fs::copy_file(PARTIVA_TOOL_PATH, to);
  return to.string();
}

TEST(MediaHandOver, PartivaToolLoadsNoQtAndNoSynthesizer) {
  const std::string command = std::string("ldd '") + PARTIVA_TOOL_PATH + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string libraries;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) libraries.append(buffer, n);
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  for (const char* library : {"libQt", "fluidsynth", "sndfile"})
    EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}

TEST(MediaHandOver, WithoutTheMediaProgramHelpStillWorksAndRunsFailClearly) {
  TempDir dir;
  const std::string alone = CopyTool(dir, "partiva-tool");
  EXPECT_EQ(RunProgram(alone, {"--help"}).out, RunTool({"--help"}).out);
  for (const std::string& name : MediaCommands()) {
    const ToolResult help = RunProgram(alone, {name, "--help"});
    EXPECT_EQ(help.exitCode, 0) << name;
    EXPECT_EQ(help.out, RunTool({name, "--help"}).out) << name;

    const ToolResult run = RunProgram(alone, {name, dir.Path("score.ptv"), "-o", dir.Path("out")});
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("partiva-tool: the " + name + " command needs partiva-tool-media, which is not installed",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(fs::path(alone).parent_path().string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("out")));
  }
}

#if defined(PARTIVA_TOOL_MEDIA_PATH)
TEST(MediaHandOver, FindsTheMediaProgramInTheInstalledLayout) {
  TempDir dir;
  const std::string tool = CopyTool(dir, "bin/partiva-tool");
  const fs::path media =
      (fs::path(dir.path()) / "bin" / PARTIVA_MEDIA_RELATIVE_DIR / "partiva-tool-media").lexically_normal();
  fs::create_directories(media.parent_path());
  fs::copy_file(PARTIVA_TOOL_MEDIA_PATH, media);
  for (const std::string& name : MediaCommands()) {
    // The media program's own usage error proves it ran, with the arguments
    // as given (an empty one included) and its exit code passed back.
    const ToolResult r = RunProgram(tool, {name, dir.Path("score.ptv"), "-o", ""});
    EXPECT_EQ(r.exitCode, 2) << name << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, RunTool({name, dir.Path("score.ptv"), "-o", ""}).err);
    EXPECT_NE(r.err.find("usage: partiva-tool " + name), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
