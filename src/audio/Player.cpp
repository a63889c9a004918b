/*
 * Play, Stop and Configure leave their wishes under m_mutex and wake the control thread in Run,
 * which closes the old output, loads the SoundFont if needed, sets a cursor on the performance and
 * opens a sink. The sink's audio thread then calls RenderCallback for each period; that call takes
 * no lock and reports back only through the atomics m_nFrame and m_bEnded. Engine and cursor may
 * therefore be replaced only while no sink exists. A serial ties each outcome to its Play call.
 */
#include "audio/Player.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>

#include "audio/Synth.h"

namespace partiva::audio {

// An audio output: calls the player's callback for every period while it
// exists; its destructor returns only after the last call has ended.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
};

namespace {
// Frames after the last sound's end during which the release and reverb may
// still ring before playback counts as finished.
constexpr uint64_t kTailFrames = static_cast<uint64_t>(2.0 * kSampleRate);
constexpr int kClockPeriod = 256;

int Trampoline(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  return static_cast<Player*>(data)->RenderCallback(len, nfx, fx, nout, out);
}

class FluidSink : public AudioSink {
 public:
  explicit FluidSink(fluid_audio_driver_t* driver) : m_pDriver(driver) {}
  ~FluidSink() override { delete_fluid_audio_driver(m_pDriver); }

 private:
  fluid_audio_driver_t* m_pDriver;
};

// Plays in real time without a sound card: a thread asks for each period
// when its time has come, and writes the sound into a WAV file when given.
class ClockSink : public AudioSink {
 public:
  ClockSink(Player* player, const std::string& path) : m_pPlayer(player) {
    if (!path.empty()) {
      SF_INFO info{};
      info.samplerate = static_cast<int>(kSampleRate);
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      m_pFile = sf_open(path.c_str(), SFM_WRITE, &info);
    }
    // Started last, because Run reads m_pFile without a lock.
    m_thread = std::thread([this] { Run(); });
  }
  ~ClockSink() override {
    m_bQuit = true;
    // Joined before the file is closed, since Run may still be writing its last period.
    m_thread.join();
    if (m_pFile) sf_close(m_pFile);
  }
  bool Usable(const std::string& path) const { return path.empty() || m_pFile != nullptr; }

 private:
  void Run() {
    std::vector<float> left(kClockPeriod), right(kClockPeriod), both(2 * kClockPeriod);
    const auto start = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    while (!m_bQuit) {
      // Cleared for each period because RenderCallback leaves the buffers untouched once playback
      // has ended; the previous period would otherwise sound again.
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      float* out[2] = {left.data(), right.data()};
      m_pPlayer->RenderCallback(kClockPeriod, 0, nullptr, 2, out);
      if (m_pFile) {
        for (int i = 0; i < kClockPeriod; ++i) {
          both[2 * i] = left[i];
          both[2 * i + 1] = right[i];
        }
        sf_writef_float(m_pFile, both.data(), kClockPeriod);
      }
      frames += kClockPeriod;
      // The deadline is counted from the start and not from the last wake-up, so delays do not add
      // up: at 44.1 kHz, 256 frames are due after 5804 microseconds and 512 after 11609.
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(frames * 1e6 / kSampleRate)));
    }
  }

  Player* m_pPlayer;
  SNDFILE* m_pFile = nullptr;
  std::atomic<bool> m_bQuit{false};
  std::thread m_thread;
};
}  // namespace

std::vector<std::string> DefaultAudioDrivers() { return {"pulseaudio", "alsa"}; }

Player::Player(std::string soundFont, std::string audioDriver)
    : m_strSoundFont(std::move(soundFont)), m_strDriver(std::move(audioDriver)) {
  m_thread = std::thread([this] { Run(); });
}

Player::~Player() {
  {
    // Set under the mutex so that the control thread cannot miss it between testing its wait
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bQuit = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void Player::Configure(std::string soundFont, std::string audioDriver) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only a different path causes a reload. A new driver needs no flag, as OpenOutput reads
  // m_strDriver each time.
  if (soundFont != m_strSoundFont) m_bReload = true;
  m_strSoundFont = std::move(soundFont);
  m_strDriver = std::move(audioDriver);
  m_wake.notify_all();
}

uint64_t Player::Play(std::shared_ptr<const perform::Performance> performance) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // There is one command slot, so a Play that the control thread has not yet taken is replaced by
  // the newer one.
  m_command.kind = Command::kPlay;
  m_command.performance = std::move(performance);
  m_command.serial = ++m_nSerial;
  m_status.state = State::kStarting;
  m_status.failure = Failure::kNone;
  m_status.detail.clear();
  m_status.serial = m_nSerial;
  m_nFrame = 0;
  m_wake.notify_all();
  return m_nSerial;
}

void Player::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_command = Command{};
  m_command.kind = Command::kStop;
  if (m_status.state == State::kStarting || m_status.state == State::kPlaying) m_status.state = State::kIdle;
  m_wake.notify_all();
}

Player::Status Player::GetStatus() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Status s = m_status;
  s.frame = m_nFrame.load();
  return s;
}

void Player::WaitUntilLoaded() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_loaded.wait(lock, [this] { return m_bTried && !m_bReload; });
}

void Player::SetStatus(State state, Failure failure, const std::string& detail, uint64_t serial) {
  // Only the newest request's outcome is reported.
  if (serial != m_nSerial) return;
  m_status.state = state;
  m_status.failure = failure;
  m_status.detail = detail;
  m_status.serial = serial;
}

// Called and left with the lock held, but lets go of it while the file loads, so callers are not
// held up and may change the shared state meanwhile. No sink may exist, since the old engine is
// destroyed here. A font that failed is not tried again until Configure names another.
bool Player::EnsureLoaded(std::unique_lock<std::mutex>& lock) {
  if (!m_bReload && m_pEngine) return m_pEngine->IsLoaded();
  const std::string path = m_strSoundFont;
  // Cleared before unlocking, so a Configure that arrives during the load sets it again and is not
  // lost.
  m_bReload = false;
  lock.unlock();
  auto engine = std::make_unique<SynthEngine>();
  std::string error;
  bool bOk = !path.empty() && engine->Load(path, error);
  lock.lock();
  m_pEngine = std::move(engine);
  m_strLoadedFont = path;
  m_bTried = true;
  m_status.soundFontReady = bOk;
  m_loaded.notify_all();
  return bOk;
}

// Call without m_mutex, which is locked here. `tried` collects the names for the failure text,
// such as "pulseaudio, alsa".
bool Player::OpenOutput(std::string& tried) {
  std::string driver;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    driver = m_strDriver;
  }
  if (driver == "null" || driver.rfind("file:", 0) == 0) {
    // "file:/tmp/a.wav" gives "/tmp/a.wav"; "null" gives an empty path, with which ClockSink
    // writes no file.
    const std::string path = driver == "null" ? std::string() : driver.substr(5);
    auto sink = std::make_unique<ClockSink>(this, path);
    tried = driver;
    if (!sink->Usable(path)) return false;
    m_pSink = std::move(sink);
    return true;
  }
  std::vector<std::string> drivers = driver.empty() ? DefaultAudioDrivers() : std::vector<std::string>{driver};
  for (const std::string& name : drivers) {
    if (!tried.empty()) tried += ", ";
    tried += name;
    fluid_settings_setstr(m_pEngine->Settings(), "audio.driver", name.c_str());
    if (fluid_audio_driver_t* d = new_fluid_audio_driver2(m_pEngine->Settings(), Trampoline, this)) {
      m_pSink = std::make_unique<FluidSink>(d);
      return true;
    }
  }
  return false;
}

void Player::CloseOutput() {
  // The sink has to go first: its callback uses both the cursor and the engine.
  m_pSink.reset();  // the callback is not running any more after this
  m_pCursor.reset();
  if (m_pEngine) m_pEngine->Reset();
}

int Player::RenderCallback(int len, int nfx, float* fx[], int nout, float* out[]) {
  PerformanceCursor* cursor = m_pCursor.get();
  if (!cursor || m_bEnded) return 0;
  cursor->Advance(*m_pEngine, len, [&](int offset, int count) {
    float* o[8];
    float* f[8];
    // The pointer arrays hold 8 entries; buffers beyond that are left alone. Each pointer is moved
    // on by `offset`, as one period may be rendered in several pieces.
    const int no = std::min(nout, 8), nf = std::min(nfx, 8);
    for (int i = 0; i < no; ++i) o[i] = out[i] + offset;
    for (int i = 0; i < nf; ++i) f[i] = fx[i] + offset;
    m_pEngine->Process(count, nf, fx ? f : nullptr, no, o);
  });
  m_nFrame = cursor->Frame();
  // Finished once the performance is over and no voice sounds, or at the latest 2 seconds (88200
  // frames at 44.1 kHz) after its end.
  if (cursor->PastEnd() &&
      (m_pEngine->ActiveVoices() == 0 || cursor->Frame() >= cursor->Schedule().EndFrame() + kTailFrames))
    m_bEnded = true;
  return 0;
}

void Player::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  EnsureLoaded(lock);  // the SoundFont loads at once, before anyone plays
  while (true) {
    // The audio callback sets m_bEnded without notifying m_wake, so while a sink exists the wait
    // looks again every 20 ms.
    m_wake.wait_for(lock, std::chrono::milliseconds(m_pSink ? 20 : 1000),
                    [this] {
                      // A new SoundFont waits until nothing plays.
                      return m_bQuit || m_command.kind != Command::kNone || (m_bReload && !m_pSink) || m_bEnded;
                    });
    if (m_bQuit) break;
    if (m_bEnded && m_pSink) {
      const uint64_t serial = m_status.serial;
      lock.unlock();
      CloseOutput();
      m_bEnded = false;
      lock.lock();
      // A Play that came in while the output was closing has already set kStarting, which must
      // stay; its command is taken just below.
      if (m_status.state == State::kPlaying) SetStatus(State::kIdle, Failure::kNone, "", serial);
    }
    Command command = std::move(m_command);
    m_command = Command{};
    if (command.kind == Command::kNone) {
      if (m_bReload && !m_pSink) EnsureLoaded(lock);
      continue;
    }
    // Stop or play: whatever plays ends first.
    lock.unlock();
    CloseOutput();
    lock.lock();
    if (command.kind == Command::kStop) continue;

    if (!EnsureLoaded(lock)) {
      // An empty path means that no SoundFont is set; otherwise the named one failed to load.
      SetStatus(State::kFailed, m_strLoadedFont.empty() ? Failure::kNoSoundFont : Failure::kBadSoundFont,
                m_strLoadedFont, command.serial);
      continue;
    }
    if (command.serial != m_nSerial) continue;  // a newer request is waiting
    lock.unlock();
    // The cursor must exist before the output opens, because a sink may call RenderCallback at
    // once, even before OpenOutput returns.
    m_pCursor = std::make_unique<PerformanceCursor>(command.performance, kSampleRate);
    m_nFrame = 0;
    m_bEnded = false;
    std::string tried;
    const bool bOpen = OpenOutput(tried);
    if (!bOpen) m_pCursor.reset();
    lock.lock();
    if (bOpen)
      SetStatus(State::kPlaying, Failure::kNone, "", command.serial);
    else
      SetStatus(State::kFailed, Failure::kNoAudioDevice, tried, command.serial);
  }
  lock.unlock();
  CloseOutput();
}

}  // namespace partiva::audio
