/*
 * Listens to MIDI keyboards on a thread of its own, through the ALSA sequencer and a running JACK
 * server, as far as each is built in. Run() sleeps in poll() until a note, a port change or a call
 * from outside wakes it, drains every backend, and passes the notes on singly and, gathered by
 * StepChords, as chords. Whatever may alter the connections only sets m_bRescan; Reconnect() then
 * does the work on the same thread at the top of the next pass. The mutex guards just the chosen
 * device and the two published lists, and the handlers run on the input's thread, not on that of
 * the object's owner.
 */
#include "audio/MidiInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <optional>

#include "audio/StepChords.h"

#if PARTIVA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#if PARTIVA_HAVE_JACK
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#endif

namespace partiva::audio {

namespace {
// Steady clock: setting the system's time can neither stretch nor cut a chord's window. The values
// serve only for comparison with each other.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// A source of MIDI: lists the ports it could listen to, connects our port to
// them, and hands over the channel messages that arrived.
struct MidiInput::Backend {
  struct Port {
    MidiInputDevice device;
    // A port of a physical device. Without a chosen device only such ports are connected.
    bool hardware = false;
  };
  virtual ~Backend() = default;
  // Once this is false, Run() destroys the backend and rescans.
  virtual bool Alive() const { return true; }
  // A backend without descriptors of its own, as JACK's, has to write to the wake pipe instead, or
  // its notes wait for the poll timeout.
  virtual void AddPollFds(std::vector<pollfd>&) {}
  // Hands every message that arrived to `deliver`; true when the system's
  // ports changed meanwhile.
  virtual bool Drain(const std::function<void(uint8_t, uint8_t, uint8_t)>& deliver) = 0;
  // Each id starts with its system's prefix, "alsa:" or "jack:", so a chosen id cannot match in
  // both backends.
  virtual std::vector<Port> Ports() = 0;
  virtual std::vector<std::string> ConnectedIds() = 0;
  // Reports no failure: Reconnect() asks ConnectedIds() afterwards to learn what was really
  // connected.
  virtual void Connect(const std::string& id) = 0;
  virtual void Disconnect(const std::string& id) = 0;
};

#if PARTIVA_HAVE_ALSA
namespace {
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The ALSA sequencer: our client "Partiva" with one writable port, also
// subscribed to the system's announce port, which tells of every client and
// port that comes or goes.
class AlsaBackend : public MidiInput::Backend {
 public:
  // Null when there is no sequencer or no port can be made. Run() tries this once, at its start,
  // unlike JACK.
  static std::unique_ptr<AlsaBackend> Open() {
    snd_seq_t* seq = nullptr;
    // A machine without a sequencer is no error of ours: the library's own
    // complaint is not printed (its handler is the library's one global).
    snd_lib_error_set_handler(&QuietAlsa);
    // Non-blocking, because Drain() reads until nothing is left and would otherwise hang on the
    // empty queue.
    const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (opened < 0) return nullptr;
    snd_seq_set_client_name(seq, MidiInput::kPortName);
    // Capabilities are seen from the other clients: they write to this port and may subscribe to
    // it, which makes it our input.
    const int port = snd_seq_create_simple_port(seq, MidiInput::kPortName,
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
      snd_seq_close(seq);
      return nullptr;
    }
    // Announcements come through the same queue as the notes, so one Drain() serves both.
    snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    return std::unique_ptr<AlsaBackend>(new AlsaBackend(seq, port));
  }
  ~AlsaBackend() override { snd_seq_close(m_pSeq); }

  // Appends behind the entries already there, since Run() expects the wake pipe to stay at index
  // 0. The address is taken after the resize, which may move the array.
  void AddPollFds(std::vector<pollfd>& fds) override {
    const int n = snd_seq_poll_descriptors_count(m_pSeq, POLLIN);
    const size_t at = fds.size();
    fds.resize(at + static_cast<size_t>(n));
    snd_seq_poll_descriptors(m_pSeq, fds.data() + at, static_cast<unsigned>(n), POLLIN);
  }

  bool Drain(const std::function<void(uint8_t, uint8_t, uint8_t)>& deliver) override {
    bool changed = false;
    snd_seq_event_t* ev = nullptr;
    while (snd_seq_event_input(m_pSeq, &ev) >= 0 && ev) {
      // Read before the type is known; for announcements the value means nothing and is not used.
      const uint8_t ch = ev->data.note.channel & 15;
      switch (ev->type) {
        case SND_SEQ_EVENT_NOTEON:
          // A note-on with velocity 0 is passed on as it is; Run() treats it as a release.
          deliver(static_cast<uint8_t>(0x90 | ch), ev->data.note.note & 127, ev->data.note.velocity & 127);
          break;
        case SND_SEQ_EVENT_NOTEOFF:
          deliver(static_cast<uint8_t>(0x80 | ch), ev->data.note.note & 127, 0);
          break;
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_SUBSCRIBED:
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
          // Our own connects and disconnects are announced too, so a Reconnect() that changed
          // something causes one more, which finds everything as wanted and changes nothing.
          changed = true;
          break;
        default:
          break;
      }
    }
    return changed;
  }

  std::vector<Port> Ports() override {
    std::vector<Port> ports;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* info;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&info);
    // The queries look for the next higher number, so -1 here, and for the ports below, starts
    // before number 0.
    snd_seq_client_info_set_client(client, -1);
    const int self = snd_seq_client_id(m_pSeq);
    while (snd_seq_query_next_client(m_pSeq, client) >= 0) {
      const int c = snd_seq_client_info_get_client(client);
      if (c == self || c == SND_SEQ_CLIENT_SYSTEM) continue;
      snd_seq_port_info_set_client(info, c);
      snd_seq_port_info_set_port(info, -1);
      while (snd_seq_query_next_port(m_pSeq, info) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(info);
        // Both bits are needed to subscribe to a port's output; a port marked NO_EXPORT asks not
        // to be routed by others.
        if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) !=
                (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ) ||
            (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
          continue;
        const unsigned type = snd_seq_port_info_get_type(info);
        Port p;
        const std::string clientName = snd_seq_client_info_get_name(client);
        const std::string portName = snd_seq_port_info_get_name(info);
        // Built from names, not numbers: the sequencer may give a replugged keyboard another
        // client number, and a chosen id must still match it.
        p.device.id = "alsa:" + clientName + ":" + portName;
        p.device.name = clientName == portName ? clientName : clientName + " — " + portName;
        p.hardware = (type & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
        m_addresses[p.device.id] = {c, snd_seq_port_info_get_port(info)};
        ports.push_back(std::move(p));
      }
    }
    return ports;
  }

  // Asks the sequencer about each address Ports() has recorded, so subscriptions made by other
  // programs are found as well. Ports() has to run first.
  std::vector<std::string> ConnectedIds() override {
    std::vector<std::string> ids;
    for (const auto& [id, addr] : m_addresses) {
      snd_seq_port_subscribe_t* sub;
      snd_seq_port_subscribe_alloca(&sub);
      snd_seq_addr_t sender{static_cast<unsigned char>(addr.first), static_cast<unsigned char>(addr.second)};
      snd_seq_addr_t dest{static_cast<unsigned char>(snd_seq_client_id(m_pSeq)), static_cast<unsigned char>(m_nPort)};
      snd_seq_port_subscribe_set_sender(sub, &sender);
      snd_seq_port_subscribe_set_dest(sub, &dest);
      if (snd_seq_get_port_subscription(m_pSeq, sub) == 0) ids.push_back(id);
    }
    return ids;
  }

  void Connect(const std::string& id) override {
    auto it = m_addresses.find(id);
    if (it != m_addresses.end()) snd_seq_connect_from(m_pSeq, m_nPort, it->second.first, it->second.second);
  }
  void Disconnect(const std::string& id) override {
    auto it = m_addresses.find(id);
    if (it != m_addresses.end()) snd_seq_disconnect_from(m_pSeq, m_nPort, it->second.first, it->second.second);
  }

 private:
  AlsaBackend(snd_seq_t* seq, int port) : m_pSeq(seq), m_nPort(port) {}
  snd_seq_t* m_pSeq;
  int m_nPort;
  // Client and port number for each id. An id not in here is ignored by Connect() and
  // Disconnect().
  std::map<std::string, std::pair<int, int>> m_addresses;  // of the last Ports()
};
}  // namespace
#endif

#if PARTIVA_HAVE_JACK
namespace {
// JACK: a client "Partiva" with one MIDI input port, opened only when a
// server already runs (never starting one). The process callback copies
// the messages into a ring; the input's thread reads them.
class JackBackend : public MidiInput::Backend {
 public:
  // Null when no server runs or a step fails; the destructor then cleans up what exists. `wakeFd`
  // is the write end of the input's wake pipe and stays the input's property.
  static std::unique_ptr<JackBackend> Open(int wakeFd) {
    // Without a server every try would print the library's complaint; the
    // library reports through these process-wide C callbacks only.
    static const bool quiet = [] {
      jack_set_error_function([](const char*) {});
      jack_set_info_function([](const char*) {});
      return true;
    }();
    (void)quiet;
    jack_status_t status;
    jack_client_t* client = jack_client_open(MidiInput::kPortName, JackNoStartServer, &status);
    if (!client) return nullptr;
    auto b = std::unique_ptr<JackBackend>(new JackBackend(client, wakeFd));
    b->m_pPort = jack_port_register(client, MidiInput::kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!b->m_pPort) return nullptr;
    // Callbacks are set before activation. They keep the bare pointer, which stays valid when the
    // unique_ptr is moved into the list of backends.
    jack_set_process_callback(client, &JackBackend::Process, b.get());
    jack_set_port_registration_callback(client, &JackBackend::PortRegistered, b.get());
    jack_on_shutdown(client, &JackBackend::Shutdown, b.get());
    if (jack_activate(client) != 0) return nullptr;
    b->m_bActive = true;
    return b;
  }
  // The ring goes last, since Process() may write to it until the client is stopped.
  ~JackBackend() override {
    if (m_bActive && !m_bGone) jack_deactivate(m_pClient);
    if (!m_bGone) jack_client_close(m_pClient);
    jack_ringbuffer_free(m_pRing);
  }
  bool Alive() const override { return !m_bGone.load(); }

  bool Drain(const std::function<void(uint8_t, uint8_t, uint8_t)>& deliver) override {
    uint8_t msg[3];
    // Process() writes whole messages of three bytes, so reading in threes stays aligned. One
    // writer and one reader let the ring work without a lock.
    while (jack_ringbuffer_read_space(m_pRing) >= 3) {
      jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(msg), 3);
      deliver(msg[0], msg[1], msg[2]);
    }
    // Read and cleared in one step, so a change reported at this moment is kept for the next call.
    return m_bPortsChanged.exchange(false);
  }

  std::vector<Port> Ports() override {
    std::vector<Port> ports;
    if (m_bGone) return ports;
    // Keyboards are outputs from JACK's point of view. The result is null when there are none.
    const char** names = jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** n = names; n && *n; ++n) {
      jack_port_t* p = jack_port_by_name(m_pClient, *n);
      if (!p || jack_port_is_mine(m_pClient, p)) continue;
      Port port;
      port.device.id = std::string("jack:") + *n;
      port.device.name = *n;
      port.hardware = (jack_port_flags(p) & JackPortIsPhysical) != 0;
      ports.push_back(std::move(port));
    }
    if (names) jack_free(names);
    return ports;
  }

  std::vector<std::string> ConnectedIds() override {
    std::vector<std::string> ids;
    if (m_bGone) return ids;
    const char** names = jack_port_get_connections(m_pPort);
    for (const char** n = names; n && *n; ++n) ids.push_back(std::string("jack:") + *n);
    if (names) jack_free(names);
    return ids;
  }
  void Connect(const std::string& id) override {
    // Skips the five characters of "jack:": "jack:system:midi_capture_1" becomes
    // "system:midi_capture_1". Only ids of this backend may come here.
    if (!m_bGone) jack_connect(m_pClient, id.c_str() + 5, jack_port_name(m_pPort));
  }
  void Disconnect(const std::string& id) override {
    if (!m_bGone) jack_disconnect(m_pClient, id.c_str() + 5, jack_port_name(m_pPort));
  }

 private:
  JackBackend(jack_client_t* client, int wakeFd)
      : m_pClient(client), m_nWakeFd(wakeFd), m_pRing(jack_ringbuffer_create(3 * 4096)) {}

  void WakeReader() {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(m_nWakeFd, &b, 1);  // non-blocking: a full pipe wakes anyway
  }
  // Runs on JACK's real-time thread: it must not lock, allocate or call the handlers, so it only
  // copies to the ring and wakes the reader once per period.
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackBackend*>(arg);
    void* buffer = jack_port_get_buffer(self->m_pPort, frames);
    const jack_nframes_t n = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t i = 0; i < n; ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) != 0 || ev.size < 3) continue;
      // Drops the channel for the test: 0x93, a note-on on channel index 3, gives 0x90.
      const uint8_t type = ev.buffer[0] & 0xF0;
      if (type != 0x80 && type != 0x90) continue;
      if (jack_ringbuffer_write_space(self->m_pRing) < 3) break;  // a reader far behind loses notes, not time
      jack_ringbuffer_write(self->m_pRing, reinterpret_cast<const char*>(ev.buffer), 3);
      any = true;
    }
    if (any) self->WakeReader();
    return 0;
  }
  static void PortRegistered(jack_port_id_t, int, void* arg) {
    auto* self = static_cast<JackBackend*>(arg);
    // The flag is set before the wake-up, or the reader could look too early and sleep again.
    self->m_bPortsChanged = true;
    self->WakeReader();
  }
  static void Shutdown(void* arg) {
    auto* self = static_cast<JackBackend*>(arg);
    self->m_bGone = true;
    self->WakeReader();
  }

  jack_client_t* m_pClient;
  jack_port_t* m_pPort = nullptr;
  int m_nWakeFd;
  jack_ringbuffer_t* m_pRing;
  bool m_bActive = false;
  // Atomic because JACK's threads set these two while the input's thread reads them.
  std::atomic<bool> m_bPortsChanged{false};
  std::atomic<bool> m_bGone{false};
};
}  // namespace
#endif

MidiInput::MidiInput(Handlers handlers, std::string device, int64_t chordWindowNs)
    : m_handlers(std::move(handlers)), m_nWindow(chordWindowNs), m_strDevice(std::move(device)) {
  // If the pipe fails, poll() skips the negative descriptor and the loop lives on its timeout of
  // at most one second.
  if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) m_wakePipe[0] = m_wakePipe[1] = -1;
  m_thread = std::thread([this] { Run(); });
}

// The pipe is closed only after the join, because JACK's callbacks write to it until Run() has
// destroyed the backends. Must not run inside a handler: the thread would join itself.
MidiInput::~MidiInput() {
  m_bQuit = true;
  Wake();
  m_thread.join();
  if (m_wakePipe[0] >= 0) ::close(m_wakePipe[0]);
  if (m_wakePipe[1] >= 0) ::close(m_wakePipe[1]);
}

void MidiInput::Wake() {
  const char b = 1;
  if (m_wakePipe[1] >= 0) [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &b, 1);
}

void MidiInput::Choose(std::string device) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDevice = std::move(device);
  }
  // Set after the name is stored, so the rescan it triggers cannot pick up the old choice.
  m_bRescan = true;
  Wake();
}

std::vector<MidiInputDevice> MidiInput::Devices() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_devices;
}

std::vector<std::string> MidiInput::Connected() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connected;
}

// Runs on the input's thread. The library calls work on local copies without the lock, so
// Devices() and Connected() need not wait for them.
void MidiInput::Reconnect() {
  std::string chosen;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    chosen = m_strDevice;
  }
  std::vector<MidiInputDevice> devices;
  std::vector<std::string> connected;
  // A keyboard seen by the sequencer is often seen by JACK as well (through
  // its bridge): by default JACK's hardware ports are taken only when the
  // sequencer has none, so no key arrives twice.
  bool sequencerHasHardware = false;
  std::vector<std::vector<Backend::Port>> ports;
  for (auto& b : m_backends) {
    ports.push_back(b->Ports());
    // The first backend is the sequencer only if m_bAlsa is set; otherwise it may be JACK.
    if (b.get() == m_backends.front().get() && m_bAlsa)
      for (const auto& p : ports.back()) sequencerHasHardware |= p.hardware;
  }
  for (size_t i = 0; i < m_backends.size(); ++i) {
    Backend& b = *m_backends[i];
    const bool isSequencer = m_bAlsa && i == 0;
    std::vector<std::string> want;
    for (const auto& p : ports[i]) {
      devices.push_back(p.device);
      if (chosen == kNoDevice) continue;
      // With nothing chosen, a keyboard listed as hardware by both systems is taken from the
      // sequencer alone. A chosen id is taken whether it is hardware or not.
      if (chosen.empty() ? p.hardware && (isSequencer || !sequencerHasHardware) : p.device.id == chosen)
        want.push_back(p.device.id);
    }
    // Also undoes connections that were made from outside and are not wanted.
    for (const std::string& id : b.ConnectedIds())
      if (std::find(want.begin(), want.end(), id) == want.end()) b.Disconnect(id);
    const std::vector<std::string> now = b.ConnectedIds();
    for (const std::string& id : want)
      if (std::find(now.begin(), now.end(), id) == now.end()) b.Connect(id);
    for (const std::string& id : b.ConnectedIds()) connected.push_back(id);
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    changed = connected != m_connected || devices.size() != m_devices.size();
    for (size_t i = 0; !changed && i < devices.size(); ++i) changed = devices[i].id != m_devices[i].id;
    m_devices = std::move(devices);
    m_connected = std::move(connected);
  }
  // Called after the lock is released, so the handler may call Devices() or Connected() without a
  // deadlock.
  if (changed && m_handlers.devicesChanged) m_handlers.devicesChanged();
}

void MidiInput::Run() {
#if PARTIVA_HAVE_ALSA
  // Opened first, so that the sequencer, if there is one, sits at index 0, as Reconnect() assumes.
  if (auto alsa = AlsaBackend::Open()) {
    m_backends.push_back(std::move(alsa));
    m_bAlsa = true;
  }
#endif
  StepChords chords(m_nWindow);
  uint8_t chordVelocity = 0;
  // No value means no chord has ended and its velocity goes on growing; a value ends the chord and
  // resets the velocity for the next.
  auto finish = [&](std::optional<std::vector<uint8_t>> keys) {
    if (keys && !keys->empty() && m_handlers.chord) m_handlers.chord(*keys, chordVelocity);
    if (keys) chordVelocity = 0;
  };
  auto deliver = [&](uint8_t status, uint8_t key, uint8_t velocity) {
    const uint8_t ch = status & 15;
    if ((status & 0xF0) == 0x90 && velocity > 0) {
      // Finishing comes before counting the new velocity: if this press ends a chord of velocity
      // 90 and has 40 itself, the handler gets 90 and the next chord starts at 40.
      finish(chords.Press(key, NowNs()));
      chordVelocity = std::max(chordVelocity, velocity);
      if (m_handlers.noteOn) m_handlers.noteOn(ch, key, velocity);
    } else {
      finish(chords.Release(key));
      if (m_handlers.noteOff) m_handlers.noteOff(ch, key);
    }
  };
  int64_t nextJackTry = 0;
  std::vector<pollfd> fds;
  while (!m_bQuit) {
#if PARTIVA_HAVE_JACK
    // A JACK server may start or stop at any time: look for one every two
    // seconds while there is none.
    bool jackOpen = false;
    for (auto it = m_backends.begin(); it != m_backends.end();) {
      if (!(*it)->Alive()) {
        it = m_backends.erase(it);
        m_bRescan = true;
      } else {
        ++it;
      }
    }
    // With the sequencer a second backend must be JACK; without it, any backend is.
    jackOpen = m_backends.size() > (m_bAlsa ? 1u : 0u);
    if (!jackOpen && NowNs() >= nextJackTry) {
      if (auto jack = JackBackend::Open(m_wakePipe[1])) {
        m_backends.push_back(std::move(jack));
        jackOpen = true;
        m_bRescan = true;
      }
      // Counted from the end of the attempt, so a slow one is also followed by the full pause.
      nextJackTry = NowNs() + 2'000'000'000;
    }
    m_bJack = jackOpen;
#endif
    // Cleared before the work, so a request made during Reconnect() leads to another pass.
    if (m_bRescan.exchange(false)) Reconnect();

    fds.clear();
    fds.push_back({m_wakePipe[0], POLLIN, 0});
    for (auto& b : m_backends) b->AddPollFds(fds);
    int timeoutMs = 1000;
    // The added millisecond rounds up: 1.5 ms left gives 2, not 1, so poll() does not wake just
    // short of the deadline and spin. A deadline long past is clamped to 0.
    if (auto due = chords.Due()) timeoutMs = static_cast<int>(std::clamp<int64_t>((*due - NowNs()) / 1'000'000 + 1, 0, 1000));
    ::poll(fds.data(), fds.size(), timeoutMs);
    // Emptied before draining: a message that arrives afterwards leaves a new byte and wakes the
    // next poll(). The other order could swallow its wake-up.
    if (fds[0].revents & POLLIN) {
      char buf[64];
      while (::read(m_wakePipe[0], buf, sizeof buf) > 0) {
      }
    }
    for (auto& b : m_backends)
      if (b->Drain(deliver)) m_bRescan = true;
    finish(chords.Poll(NowNs()));
  }
  // The greatest time lies past any deadline, so a chord still waiting is handed over on quitting.
  // The chord handler must therefore stay usable until the destructor returns.
  finish(chords.Poll(INT64_MAX));
  m_backends.clear();
}

}  // namespace partiva::audio
