#pragma once
// Runs the real partiva-tool program and captures what it printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"

struct ToolResult {
  int exitCode = -1;
  std::string out;  // stdout bytes
  std::string err;  // stderr bytes
};

// Runs partiva-tool with `args` (no shell involved).
ToolResult RunTool(const std::vector<std::string>& args);
// Runs the program at `path` with `args` (no shell involved).
ToolResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// A fresh temporary folder for one test, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs partiva-tool with `args` and expects a usage error of the command
// args[0]: exit code 2, nothing on stdout, the command's usage on stderr.
void ExpectUsageError(const std::vector<std::string>& args);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A test that builds a score in memory and hands it to partiva-tool as a file.
class ToolScoreTest : public ::testing::Test {
 protected:
  // Writes `doc` to score.ptv in `dir` and returns that path.
  std::string Save();

  COrviDTMDoc doc;
  TempDir dir;
};
