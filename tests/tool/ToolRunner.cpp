/*
 * Runs a program as a child process and hands its exit code and both output streams back to the
 * tests. The child writes into files in a fresh TempDir, which the parent reads after the child
 * has ended and before the folder is removed on return. RunTool, and through it ExpectUsageError,
 * builds on that path, while the byte helpers move scores and results to and from disk unchanged.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>


ToolResult RunTool(const std::vector<std::string>& args) { return RunProgram(PARTIVA_TOOL_PATH, args); }

ToolResult RunProgram(const std::string& path, const std::vector<std::string>& args) {
  TempDir tmp;
  // Files rather than pipes let the child print any amount without blocking while the parent sits
  // in waitpid.
  const std::string outPath = tmp.Path("stdout"), errPath = tmp.Path("stderr");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With /dev/null as input, a program that reads stdin gets end of file at once instead of
    // waiting.
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string tool = path;
    argv.push_back(tool.data());
    // execv needs writable char pointers, and argv points into these strings, so they must live
    // until the call.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    // Reached only when execv fails. Leaving by return or exception would run the child's copy of
    // the TempDir destructor and delete the folder under the parent.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolResult r;
  // Death by a signal maps above the tool's own codes: signal 11 gives 139.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFileBytes(outPath);
  r.err = ReadFileBytes(errPath);
  return r;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "partiva-test-XXXXXX").string();
  // mkdtemp replaces the six X characters inside templ, so templ holds the real path afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  m_path = templ;
}

TempDir::~TempDir() {
  // Taking an error_code keeps remove_all from throwing filesystem errors out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void ExpectUsageError(const std::vector<std::string>& args) {
  const ToolResult r = RunTool(args);
  std::string joined;
  for (const auto& a : args) joined += a + " ";
  EXPECT_EQ(r.exitCode, 2) << joined;
  EXPECT_EQ(r.out, "") << joined;
  EXPECT_NE(r.err.find("usage: partiva-tool " + args.at(0)), std::string::npos) << joined << r.err;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ToolScoreTest::Save() {
  const std::string path = dir.Path("score.ptv");
  WriteFileBytes(path, doc.SaveToBytes());
  return path;
}
