/*
 * TempFolder and ScopedEnv undo in the destructor what the constructor did, so a test holds them
 * as locals. The log and script classes give a lambda that captures this to a scope member, and
 * collect what it is called with in public vectors that the test reads afterwards.
 * WriteRecordingProgram and WaitForLines work as a pair: one leaves a program that records its
 * arguments, the other waits for that record. The Qt part needs PARTIVA_APP_TEST_GUI, so tests
 * without Qt can include the rest.
 */
#pragma once
// Helpers for the shell's tests: temporary folders, environment variables,
// recorded messages, scripted dialogs and file choosers, fake programs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Message.h"

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = "/tmp/partiva-app-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    buf.push_back('\0');
    m_path = mkdtemp(buf.data());
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + m_path + "'";
    (void)std::system(cmd.c_str());
  }
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A shell script that writes its arguments, one per line, to `record`.
inline void WriteRecordingProgram(const std::string& path, const std::string& record) {
  // The list is written under another name and then renamed, so WaitForLines never finds a
  // half-written record; the arguments "a b" and "c" give two lines.
  WriteText(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".part'\nmv '" +
                      record + ".part' '" + record + "'\n");
  chmod(path.c_str(), 0755);
}

// Waits up to `ms` for `path` to appear; returns its lines.
inline std::vector<std::string> WaitForLines(const std::string& path, int ms = 5000) {
  // Counts 20 ms sleeps, so 5000 allows 250 of them. A timeout and a program run without arguments
  // both give an empty list.
  for (int waited = 0; waited < ms && !FileExists(path); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> lines;
  std::stringstream ss(ReadText(path));
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    // Copied before the variable changes, because setenv and unsetenv may invalidate the pointer
    // that getenv returned.
    if (old) m_old = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, &value) {}
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

class MessageLog {
 public:
  MessageLog() : m_scope([this](const std::string& t) { messages.push_back(t); }) {}
  std::vector<std::string> messages;

 private:
  // Declared after messages, so it is destroyed first and the vector outlives it.
  partiva::ScopedMessageHandler m_scope;
};

#ifdef PARTIVA_APP_TEST_GUI
#include <QAbstractButton>
#include <QDialog>

#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"
#include "platform/qt/ShellOpen.h"

// Answers modal dialogs by their object name (or class name when they have
// none) and records which ones ran, in order.
class DialogScript {
 public:
  using Step = std::function<int(QDialog&)>;
  DialogScript() : m_scope([this](QDialog& d) { return Run(d); }) {}
  void On(const std::string& name, Step step) { m_steps[name] = std::move(step); }
  std::vector<std::string> shown;

  static std::string NameOf(const QDialog& d) {
    std::string n = d.objectName().toStdString();
    return n.empty() ? d.metaObject()->className() : n;
  }

 private:
  int Run(QDialog& d) {
    std::string name = NameOf(d);
    // Recorded before the step runs, so a dialog that the step opens is listed after this one.
    shown.push_back(name);
    auto it = m_steps.find(name);
    // A dialog without a step is rejected at once, so an unexpected one does not block the test.
    if (it == m_steps.end()) return QDialog::Rejected;
    return it->second(d);
  }
  std::map<std::string, Step> m_steps;
  partiva::ScopedDialogRunner m_scope;
};

// Answers file and folder choosers with queued paths ("" = cancel) and
// records the requests.
class ChooserScript {
 public:
  ChooserScript()
      : m_scope([this](const partiva::FileRequest& r) {
          requests.push_back(r);
          if (answers.empty()) return std::string();
          std::string a = answers.front();
          // Each request uses up one answer; with none left the reply is an empty path.
          answers.erase(answers.begin());
          return a;
        }) {}
  std::vector<std::string> answers;
  std::vector<partiva::FileRequest> requests;

 private:
  partiva::ScopedFileChooser m_scope;
};

class UrlLog {
 public:
  UrlLog() : m_scope([this](const std::string& u) {
      urls.push_back(u);
      return result;
    }) {}
  std::vector<std::string> urls;
  bool result = true;

 private:
  partiva::ScopedUrlOpener m_scope;
};

// Searches all descendants; null when none has both this type and this object name.
template <typename T>
T* Child(QObject& parent, const char* id) {
  return parent.findChild<T*>(QString::fromLatin1(id));
}

inline void Click(QObject& parent, const char* id) {
  if (auto* b = Child<QAbstractButton>(parent, id)) b->click();
}
#endif
