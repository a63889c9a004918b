#pragma once
// The MIDI keyboard: an input port named "Partiva" on the ALSA sequencer
// (where Linux desktops and PipeWire put USB keyboards) and, while a JACK
// server runs, on JACK. By default it listens to every hardware MIDI input
// and follows keyboards plugged in or out while it runs; or to one chosen
// device, or to none. Keys pressed together become one chord of step entry
// (StepChords); every key is also passed on at once (to sound it).
//
// The handlers are called on the input's own thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace partiva::audio {

struct MidiInputDevice {
  std::string id;    // "alsa:CLIENT NAME:PORT NAME" or "jack:PORT NAME": stable across replugging
  std::string name;  // for a person
};

class MidiInput {
 public:
  static constexpr const char* kPortName = "Partiva";
  // The device setting: every hardware input, or none.
  static constexpr const char* kEveryDevice = "";
  static constexpr const char* kNoDevice = "none";

  struct Handlers {
    std::function<void(uint8_t channel, uint8_t key, uint8_t velocity)> noteOn;
    std::function<void(uint8_t channel, uint8_t key)> noteOff;
    // Keys of one chord, lowest first, with the loudest velocity among them.
    std::function<void(const std::vector<uint8_t>& keys, uint8_t velocity)> chord;
    // The devices or the connections changed.
    std::function<void()> devicesChanged;
  };

  // Opens the sequencer and JACK where they are; neither is an error.
  MidiInput(Handlers handlers, std::string device, int64_t chordWindowNs = 40'000'000);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  void Choose(std::string device);
  std::vector<MidiInputDevice> Devices() const;
  // Ids of the devices the port listens to now.
  std::vector<std::string> Connected() const;
  bool HasSequencer() const { return m_bAlsa.load(); }
  bool HasJack() const { return m_bJack.load(); }

  struct Backend;  // one per system (ALSA, JACK), in MidiInput.cpp

 private:
  void Run();
  void Wake();
  void Reconnect();
  void Deliver(uint8_t status, uint8_t d1, uint8_t d2);

  Handlers m_handlers;
  int64_t m_nWindow;
  mutable std::mutex m_mutex;  // the device choice and the lists below
  std::string m_strDevice;
  std::vector<MidiInputDevice> m_devices;
  std::vector<std::string> m_connected;
  std::vector<std::unique_ptr<Backend>> m_backends;
  std::atomic<bool> m_bAlsa{false}, m_bJack{false}, m_bQuit{false}, m_bRescan{true};
  int m_wakePipe[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace partiva::audio
