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
#include "JackTestSupport.h"

extern char** environ;

namespace audio = partiva::audio;
using jacktest::JackServer;
using jacktest::Keyboard;
using namespace std::chrono_literals;

namespace {
// Scales the table's milliseconds to the nanoseconds passed to Press and Poll.
constexpr int64_t kMs = 1'000'000;
using Keys = std::vector<uint8_t>;
}  // namespace

// The window is 40 ms from a chord's first key: a poll at 39 finds nothing due, one at 40 does.
// Later presses don't extend it, so key 60 pressed at 0 and again at 5 is still due at 40.
TEST(StepChords, KeysWithinTheWindowMakeOneChord) {
  struct Step {
    char what;  // 'p' press, 'r' release, 't' poll
    // Unused by polls, just as a release makes no use of its time.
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
      // A step yields at most one chord, and a press can yield one too: with 60 at 0 and 62 at 41,
      // the second press hands back {60} and opens a new window, which the poll at 82 closes with
      // {62}.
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
// What the input handed over.
struct Heard {
  // Guards the four fields below, which the handlers fill while the test waits or reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint8_t, uint8_t>> on;  // key, velocity
  std::vector<uint8_t> off;
  std::vector<std::pair<Keys, uint8_t>> chords;
  int deviceChanges = 0;

  // The handlers keep a pointer to this object, so it must outlive the input that calls them; the
  // tests declare it first for that reason. The channel is dropped.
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
  // The predicate runs with the mutex held, so it reads the fields directly and must not lock
  // again. On timeout the result is the predicate's last value.
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 2000ms) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, pred);
  }
};

// Polls every 10 ms for state that signals no change, such as the input's connections. The
// predicate is tried before the deadline is checked, and no lock is held around it.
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
  // Must come before the input and the keyboard: its constructor sets JACK_DEFAULT_SERVER, which
  // leads their clients to this server. Declared first, it is also stopped last.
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
  // The wait allows more than the one second required, so a slightly late connection fails the
  // time check below and the rest of the test still runs.
  ASSERT_TRUE(Eventually([&] { return input.Connected() == std::vector<std::string>{keyboard.Id()}; }, 1500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1000ms);

  // One key, then a chord of three pressed in one cycle, released.
  keyboard.Send({{0x90, 60, 90}});
  // The key is still held here, so the chord has to complete by time alone, without a release.
  ASSERT_TRUE(heard.WaitFor([&] { return heard.chords.size() == 1; }));
  keyboard.Send({{0x80, 60, 0}});
  // Gives the release time to arrive on its own before the next keys are sent.
  std::this_thread::sleep_for(100ms);
  // Sent from the highest key down on another channel, with the loudest in the middle, so neither
  // the chord's order nor its velocity can come from simply taking the first or last key.
  keyboard.Send({{0x91, 67, 70}, {0x91, 64, 100}, {0x91, 60, 80}});
  ASSERT_TRUE(heard.WaitFor([&] { return heard.chords.size() == 2; }));
  keyboard.Send({{0x81, 67, 0}, {0x91, 64, 0}, {0x81, 60, 0}});  // velocity 0 is a release too
  // One release from the single key and three from the chord.
  ASSERT_TRUE(heard.WaitFor([&] { return heard.off.size() == 4; }));
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    EXPECT_EQ(heard.chords[0].first, Keys{60});
    EXPECT_EQ(heard.chords[0].second, 90);
    EXPECT_EQ(heard.chords[1].first, (Keys{60, 64, 67}));
    EXPECT_EQ(heard.chords[1].second, 100);  // the loudest
    ASSERT_EQ(heard.on.size(), 4u);          // each key passed on at once
    // Single notes keep the order of arrival, so 67 follows the first 60, though the chord lists
    // it last.
    EXPECT_EQ(heard.on[1], (std::pair<uint8_t, uint8_t>{67, 70}));
    EXPECT_GE(heard.deviceChanges, 1);
  }

  // None chosen: disconnected, nothing heard; the device chosen again.
  input.Choose(audio::MidiInput::kNoDevice);
  // The choice takes effect a little later, so the next key must wait until the connection is gone
  // or it could still be heard.
  ASSERT_TRUE(Eventually([&] { return input.Connected().empty(); }, 1000ms));
  keyboard.Send({{0x90, 72, 90}});
  // Nothing signals a note that never comes; the pause gives a wrongly delivered one time to show
  // up in the count.
  std::this_thread::sleep_for(150ms);
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    EXPECT_EQ(heard.on.size(), 4u);
  }
  // The keyboard must still be listed while it is disconnected, or it could not be chosen again.
  const auto devices = input.Devices();
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == keyboard.Id(); }));
  input.Choose(keyboard.Id());
  EXPECT_TRUE(Eventually([&] { return input.Connected() == std::vector<std::string>{keyboard.Id()}; }, 1000ms));
}

TEST(MidiInputJack, WithoutAServerNothingFailsAndNothingStartsOne) {
  ::setenv("JACK_DEFAULT_SERVER", "partiva-no-such-server", 1);
  Heard heard;
  {
    // The inner scope ends the input before the check for the server's shared memory, so its whole
    // life, shutdown included, is covered.
    audio::MidiInput input(heard.Handlers(), audio::MidiInput::kEveryDevice);
    // Leaves time for attempts to connect, so that HasJack() is not false merely because none was
    // made yet.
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
  // Needs no keyboard: only the port has to open, which may happen shortly after construction.
  EXPECT_TRUE(Eventually([&] { return input.HasSequencer(); }, 1000ms));
}
