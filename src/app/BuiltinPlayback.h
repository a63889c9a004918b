#pragma once
// The built-in player's side in the editor: F7, F8, F9 (and Shift+F7, F8,
// F9 from the start of the cursor's measure) build the performance of the
// score and hand it to the one player of the program, which plays it on its
// own threads. A timer here follows the playing position in the view and
// reports failures (no SoundFont, no sound device) in a message box.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class COrviDTMDoc;
class COrviDTMView;

namespace partiva::audio {
class Player;
class EventSchedule;
}  // namespace partiva::audio
namespace partiva::perform {
struct Performance;
}

class CBuiltinPlayback : public QObject {
  Q_OBJECT

 public:
  CBuiltinPlayback(const std::string& soundFont, const std::string& audioDriver);
  ~CBuiltinPlayback() override;

  // After the settings changed (the SoundFont setting "" = the standard folders).
  void Configure(const std::string& soundFont, const std::string& audioDriver);

  // Plays `doc` in test-playback mode 0 (all), 1 (member) or 2 (finger) of
  // the view's member and finger, from the start or from the start of the
  // cursor's measure. The same request while it plays stops it; any other
  // request replaces whatever plays, in whichever score.
  void Play(COrviDTMDoc& doc, COrviDTMView* view, int nMode, bool bFromMeasure);
  // Plays the whole score over the time of the view's selected range (the
  // objects from `nFrom` to before `nTo` in its finger), and with the Loop
  // aid again and again until stopped. The same request while it plays
  // stops it.
  void PlayRange(COrviDTMDoc& doc, COrviDTMView* view, int nFrom, int nTo);
  static constexpr int kModeRange = 3;
  void Stop();
  // Where a notice for the status bar goes (the free MML not played), and
  // where the playing position goes ("小節 3  0:05.2", "" when playback ends).
  void SetNoticeHandler(std::function<void(const std::string&)> notice) { m_notice = std::move(notice); }
  void SetPositionHandler(std::function<void(const std::string&)> position) { m_position = std::move(position); }

  // Practice aids for the next playback: play again until stopped, clicks
  // on the beats, one measure of clicks first.
  struct Practice {
    bool loop = false;
    bool metronome = false;
    bool countIn = false;
  };
  void SetPractice(const Practice& practice) { m_practice = practice; }
  // Audition on: the output stays open so that a note sounds at once.
  void SetAudition(bool on);
  bool AuditionOn() const { return m_bAudition; }
  // The text of the position: measure (from 1) and time since the start.
  static std::string PositionText(uint64_t measure, double seconds, bool countingIn);
  // True from a play request until it ends, fails or is stopped.
  bool IsActive() const { return m_bActive; }
  bool IsPlaying(const COrviDTMDoc* doc) const { return m_bActive && m_pDoc == doc; }
  // A score goes away: its playback ends with it.
  void OnDocumentClosing(const COrviDTMDoc* doc);

  // A sound output that has not opened this long after the SoundFont was
  // ready counts as none (a sound server that does not answer).
  void SetOpenTimeout(int ms) { m_nOpenTimeoutMs = ms; }
  // The tick shown as playing (whole-score ticks), for tests.
  uint64_t GetShownTick() const { return m_nShownTick; }
  partiva::audio::Player& GetPlayer() { return *m_pPlayer; }

  // The start of the measure that holds cursor position `nIndex` of the
  // finger: the position after the nearest measure bar before it, or 1.
  static int MeasureStartIndex(const COrviDTMDoc& doc, int nMember, int nFinger, int nIndex);

 signals:
  void StateChanged();

 private:
  void OnTimer();
  void Finish();
  // Hands `playing` (starting at whole-score tick `startTick`) to the player.
  void Start(COrviDTMDoc& doc, COrviDTMView* view, int nMode, bool bFromMeasure, uint64_t startTick,
             std::shared_ptr<const partiva::perform::Performance> whole,
             std::shared_ptr<const partiva::perform::Performance> playing);
  void ShowPosition(uint64_t tick);

  std::unique_ptr<partiva::audio::Player> m_pPlayer;
  std::function<void(const std::string&)> m_notice;
  std::function<void(const std::string&)> m_position;
  Practice m_practice;
  bool m_bAudition = false;
  uint64_t m_nMeasureTicks = 1920;
  std::string m_strDriver;
  QElapsedTimer m_openClock;  // how long the output has been opening
  int m_nOpenTimeoutMs = 8000;
  QTimer m_timer;
  bool m_bActive = false;
  uint64_t m_nSerial = 0;
  const COrviDTMDoc* m_pDoc = nullptr;
  QPointer<COrviDTMView> m_pView;
  int m_nMode = -1;
  bool m_bFromMeasure = false;
  uint64_t m_nStartTick = 0;
  uint64_t m_nShownTick = 0;
  // The whole performance, for the positions of the objects.
  std::shared_ptr<const partiva::perform::Performance> m_pWhole;
  std::unique_ptr<partiva::audio::EventSchedule> m_pSchedule;  // of what plays
};
