#pragma once
// A JACK server of a test's own (the dummy backend needs no sound hardware)
// and a keyboard on it: a client with a physical MIDI output, as a USB
// keyboard's bridge shows one.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace jacktest {
using namespace std::chrono_literals;
// A JACK server of the test's own, under a name of its own.
class JackServer {
 public:
  JackServer() {
    m_name = "partiva-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    std::vector<std::string> args = {"jackd", "-n", m_name, "-d", "dummy", "-r", "44100", "-p", "256"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, "jackd", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; m_pid > 0 && i < 100 && !m_bUp; ++i) {
      jack_status_t st;
      if (jack_client_t* c = jack_client_open("probe", JackNoStartServer, &st)) {
        jack_client_close(c);
        m_bUp = true;
      } else {
        std::this_thread::sleep_for(50ms);
      }
    }
  }
  ~JackServer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status;
      ::waitpid(m_pid, &status, 0);
    }
  }
  bool Up() const { return m_bUp; }

 private:
  std::string m_name;
  pid_t m_pid = -1;
  bool m_bUp = false;
};

// A keyboard: a JACK client with a physical MIDI output, as a USB
// keyboard's bridge shows one; Send() plays messages in its next cycle.
class Keyboard {
 public:
  explicit Keyboard(const char* name) {
    jack_status_t st;
    m_pClient = jack_client_open(name, JackNoStartServer, &st);
    if (!m_pClient) return;
    m_pPort = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput | JackPortIsPhysical, 0);
    jack_set_process_callback(m_pClient, &Keyboard::Process, this);
    jack_activate(m_pClient);
  }
  ~Keyboard() {
    if (m_pClient) jack_client_close(m_pClient);
  }
  bool Ok() const { return m_pPort != nullptr; }
  std::string Id() const { return std::string("jack:") + jack_port_name(m_pPort); }
  void Send(std::vector<std::array<uint8_t, 3>> messages) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& m : messages) m_pending.push_back(m);
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Keyboard*>(arg);
    void* buf = jack_port_get_buffer(self->m_pPort, frames);
    jack_midi_clear_buffer(buf);
    std::unique_lock<std::mutex> lock(self->m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    for (auto& m : self->m_pending) jack_midi_event_write(buf, 0, m.data(), 3);
    self->m_pending.clear();
    return 0;
  }
  jack_client_t* m_pClient = nullptr;
  jack_port_t* m_pPort = nullptr;
  std::mutex m_mutex;
  std::vector<std::array<uint8_t, 3>> m_pending;
};

}  // namespace jacktest
