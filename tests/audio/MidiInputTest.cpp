// The MIDI keyboard: chords gathered from keys pressed together, and the
// input port on a real JACK server (its dummy backend needs no sound
// hardware) with a keyboard that appears while the input runs.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fcntl.h>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "audio/MidiInput.h"
#include "audio/StepChords.h"

extern char** environ;

namespace audio = partiva::audio;
using namespace std::chrono_literals;

namespace {
constexpr int64_t kMs = 1'000'000;
using Keys = std::vector<uint8_t>;
}  // namespace

TEST(StepChords, KeysWithinTheWindowMakeOneChord) {
  struct Step {
    char what;  // 'p' press, 'r' release, 't' poll
    uint8_t key;
    int64_t ms;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Keys> chords;
  };
  const std::vector<Case> cases = {
      {"one key", {{'p', 60, 0}, {'t', 0, 40}}, {{60}}},
      {"three keys together, sorted", {{'p', 67, 0}, {'p', 60, 10}, {'p', 64, 39}, {'t', 0, 41}}, {{60, 64, 67}}},
      {"not yet due", {{'p', 60, 0}, {'t', 0, 39}}, {}},
      {"a key after the window starts a new chord", {{'p', 60, 0}, {'p', 62, 41}, {'t', 0, 82}}, {{60}, {62}}},
      {"a release completes the chord early", {{'p', 60, 0}, {'p', 64, 5}, {'r', 60, 10}}, {{60, 64}}},
      {"a release of another key does nothing", {{'p', 60, 0}, {'r', 61, 10}, {'t', 0, 20}}, {}},
      {"the same key twice counts once", {{'p', 60, 0}, {'p', 60, 5}, {'t', 0, 40}}, {{60}}},
  };
  for (const Case& c : cases) {
    audio::StepChords chords;
    std::vector<Keys> got;
    for (const Step& s : c.steps) {
      std::optional<Keys> k;
      if (s.what == 'p') k = chords.Press(s.key, s.ms * kMs);
      if (s.what == 'r') k = chords.Release(s.key);
      if (s.what == 't') k = chords.Poll(s.ms * kMs);
      if (k) got.push_back(*k);
    }
    EXPECT_EQ(got, c.chords) << c.name;
  }
}

namespace {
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

// What the input handed over.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint8_t, uint8_t>> on;  // key, velocity
  std::vector<uint8_t> off;
  std::vector<std::pair<Keys, uint8_t>> chords;
  int deviceChanges = 0;

  audio::MidiInput::Handlers Handlers() {
    audio::MidiInput::Handlers h;
    h.noteOn = [this](uint8_t, uint8_t key, uint8_t vel) { Add([&] { on.push_back({key, vel}); }); };
    h.noteOff = [this](uint8_t, uint8_t key) { Add([&] { off.push_back(key); }); };
    h.chord = [this](const Keys& keys, uint8_t vel) { Add([&] { chords.push_back({keys, vel}); }); };
    h.devicesChanged = [this] { Add([&] { ++deviceChanges; }); };
    return h;
  }
  template <typename F>
  void Add(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    f();
    changed.notify_all();
  }
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 2000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, pred);
  }
};

template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}
}  // namespace

TEST(MidiInputJack, AKeyboardPluggedInWhileRunningIsHeardAsNotesAndChords) {
  if (::system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "jackd is not installed";
  JackServer server;
  ASSERT_TRUE(server.Up()) << "the JACK dummy server did not start";

  Heard heard;
  audio::MidiInput input(heard.Handlers(), audio::MidiInput::kEveryDevice);
  ASSERT_TRUE(Eventually([&] { return input.HasJack(); }, 3000ms));
  EXPECT_TRUE(input.Connected().empty());

  // Plugged in now: noticed and connected within a second.
  Keyboard keyboard("usb-keyboard");
  ASSERT_TRUE(keyboard.Ok());
  const auto plugged = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return input.Connected() == std::vector<std::string>{keyboard.Id()}; }, 1500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1000ms);

  // One key, then a chord of three pressed in one cycle, released.
  keyboard.Send({{0x90, 60, 90}});
  ASSERT_TRUE(heard.WaitFor([&] { return heard.chords.size() == 1; }));
  keyboard.Send({{0x80, 60, 0}});
  std::this_thread::sleep_for(100ms);
  keyboard.Send({{0x91, 67, 70}, {0x91, 64, 100}, {0x91, 60, 80}});
  ASSERT_TRUE(heard.WaitFor([&] { return heard.chords.size() == 2; }));
  keyboard.Send({{0x81, 67, 0}, {0x91, 64, 0}, {0x81, 60, 0}});  // velocity 0 is a release too
  ASSERT_TRUE(heard.WaitFor([&] { return heard.off.size() == 4; }));
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    EXPECT_EQ(heard.chords[0].first, Keys{60});
    EXPECT_EQ(heard.chords[0].second, 90);
    EXPECT_EQ(heard.chords[1].first, (Keys{60, 64, 67}));
    EXPECT_EQ(heard.chords[1].second, 100);  // the loudest
    ASSERT_EQ(heard.on.size(), 4u);          // each key passed on at once
    EXPECT_EQ(heard.on[1], (std::pair<uint8_t, uint8_t>{67, 70}));
    EXPECT_GE(heard.deviceChanges, 1);
  }

  // None chosen: disconnected, nothing heard; the device chosen again.
  input.Choose(audio::MidiInput::kNoDevice);
  ASSERT_TRUE(Eventually([&] { return input.Connected().empty(); }, 1000ms));
  keyboard.Send({{0x90, 72, 90}});
  std::this_thread::sleep_for(150ms);
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    EXPECT_EQ(heard.on.size(), 4u);
  }
  const auto devices = input.Devices();
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == keyboard.Id(); }));
  input.Choose(keyboard.Id());
  EXPECT_TRUE(Eventually([&] { return input.Connected() == std::vector<std::string>{keyboard.Id()}; }, 1000ms));
}

TEST(MidiInputJack, WithoutAServerNothingFailsAndNothingStartsOne) {
  ::setenv("JACK_DEFAULT_SERVER", "partiva-no-such-server", 1);
  Heard heard;
  {
    audio::MidiInput input(heard.Handlers(), audio::MidiInput::kEveryDevice);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(input.HasJack());
    EXPECT_TRUE(input.Connected().empty());
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/jack-partiva-no-such-server"));
}

TEST(MidiInputSequencer, OpensThePortWhereTheSequencerExists) {
  if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer device on this machine";
  Heard heard;
  audio::MidiInput input(heard.Handlers(), audio::MidiInput::kEveryDevice);
  EXPECT_TRUE(Eventually([&] { return input.HasSequencer(); }, 1000ms));
}
