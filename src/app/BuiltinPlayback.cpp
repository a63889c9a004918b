/*
 * Plays a score through audio::Player and moves the play marks of the view along with the sound.
 * Play and PlayRange build the performance, cut it to what should sound and pass both forms to
 * Start: the cut one goes to the player, the whole one stays for finding positions. From then on a
 * timer polls the player's status, and OnTimer turns sound frames back into score ticks for
 * ShowPosition. Playback ends through Finish, whether the user stops it, the music runs out or the
 * output fails.
 */
#include "app/BuiltinPlayback.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "StringTable.h"
#include "app/UnplayableNotice.h"
#include "app/AppTexts.h"
#include "audio/EventSchedule.h"
#include "audio/Player.h"
#include "audio/SoundFontPaths.h"
#include "audio/Synth.h"
#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "platform/Message.h"
#include "platform/TextEncoding.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace perform = partiva::perform;
namespace audio = partiva::audio;

namespace {
// How often the shown position follows the sound.
constexpr int kPositionMs = 30;

// The performance up to `end`: what starts later goes, and what still
// sounds then ends there.
perform::Performance EndingAt(perform::Performance p, uint64_t end) {
  for (perform::Track& t : p.tracks) {
    std::array<bool, 128 * 16> on{};
    std::vector<perform::MidiEvent> kept;
    kept.reserve(t.events.size());
    for (const perform::MidiEvent& e : t.events) {
      // A note-on with velocity 0 is a note-off in MIDI.
      const bool off = e.Type() == 0x80 || (e.Type() == 0x90 && e.Data2() == 0);
      // With `end` at 960, a note-off at 960 is kept but a note starting there is dropped, as it
      // would sound past the cut.
      if (e.Tick() > end || (e.Tick() == end && !off)) continue;
      // One slot per channel and key: channel 2, key 60 is slot 2 * 128 + 60 = 316, and the loop
      // below gets both back by dividing by 128.
      if (e.Type() == 0x90 || e.Type() == 0x80) on[size_t{e.Channel()} * 128 + (e.Data1() & 0x7F)] = !off;
      kept.push_back(e);
    }
    // Notes still on get their note-off at `end`. Nothing kept lies later, so appending leaves the
    // events in time order.
    for (size_t i = 0; i < on.size(); ++i)
      if (on[i])
        kept.emplace_back(end, perform::EventOrder::kNoteOff, static_cast<uint8_t>(0x80 | (i / 128)),
                          static_cast<uint8_t>(i % 128), 0);
    t.events = std::move(kept);
    t.endTick = std::min(t.endTick, end);
  }
  p.endTick = std::min(p.endTick, end);
  return p;
}

}  // namespace

CBuiltinPlayback::CBuiltinPlayback(const std::string& soundFont, const std::string& audioDriver)
    : m_pPlayer(std::make_unique<audio::Player>(audio::ResolveSoundFont(soundFont), audioDriver)),
      m_strDriver(audioDriver) {
  m_timer.setInterval(kPositionMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CBuiltinPlayback::~CBuiltinPlayback() {
  m_timer.stop();
  m_pPlayer.reset();  // stops the sound and joins the player's threads
}

void CBuiltinPlayback::SetAudition(bool on) {
  m_bAudition = on;
  m_pPlayer->KeepOutputOpen(on);
}

std::string CBuiltinPlayback::PositionText(uint64_t measure, double seconds, bool countingIn) {
  if (countingIn) return partiva::LoadResourceString(app_text::kCountingIn);
  // Tenths are cut off, not rounded: 75.28 s gives 752, shown as 1:15.2.
  const int tenths = static_cast<int>(seconds * 10.0);
  char time[32];
  std::snprintf(time, sizeof time, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return partiva::FormatMessage2(partiva::LoadResourceString(app_text::kPlayingPosition), std::to_string(measure),
                                 time);
}

void CBuiltinPlayback::Configure(const std::string& soundFont, const std::string& audioDriver) {
  m_pPlayer->Configure(audio::ResolveSoundFont(soundFont), audioDriver);
  m_strDriver = audioDriver;
}

// Searches back from just before the cursor for a bar and returns the index after it, or 1 when
// there is none. A cursor on a bar still belongs to the measure which that bar closes: with bars
// at 5 and 9, cursor 9 gives 6 and cursor 10 gives 10. A cursor beyond the end is first brought
// back to the object count.
int CBuiltinPlayback::MeasureStartIndex(const COrviDTMDoc& doc, int nMember, int nFinger, int nIndex) {
  const COrviFinger* finger = const_cast<COrviDTMDoc&>(doc).GetMusicData(nMember, nFinger);
  if (!finger) return 1;
  for (int i = std::min(nIndex, static_cast<int>(finger->GetCount())) - 1; i >= 1; --i) {
    const CMusicDataObject* o = finger->GetObjectAt(i);
    if (o && o->m_nKind == kind::kBar) return i + 1;
  }
  return 1;
}

// The modes narrow the selection step by step: 0 plays the whole score, 1 the view's member, 2
// only its current finger. Asking for another mode while playing does not stop first; Start
// replaces what is running.
void CBuiltinPlayback::Play(COrviDTMDoc& doc, COrviDTMView* view, int nMode, bool bFromMeasure) {
  if (m_bActive && m_pDoc == &doc && m_nMode == nMode && m_bFromMeasure == bFromMeasure) {
    Stop();  // the same key again
    return;
  }
  const int nMember = view ? view->m_nMember : 0;
  const int nFinger = view ? view->m_nFinger : 0;
  perform::Selection selection;
  if (nMode >= 1) selection.member = nMember;
  if (nMode >= 2) selection.finger = nFinger;

  auto whole = std::make_shared<perform::Performance>(perform::BuildPerformance(doc, selection));
  uint64_t startTick = 0;
  std::shared_ptr<const perform::Performance> playing = whole;
  // Without a view there is no cursor to start from, so the piece plays from its beginning.
  if (bFromMeasure && view) {
    const int start = MeasureStartIndex(doc, nMember, nFinger, view->m_nCursorIndex);
    startTick = perform::TickOfObject(doc, nMember, nFinger, static_cast<uint32_t>(start));
    playing = std::make_shared<perform::Performance>(perform::StartingAt(*whole, startTick));
  }
  Start(doc, view, nMode, bFromMeasure, startTick, whole, playing);
}

void CBuiltinPlayback::PlayRange(COrviDTMDoc& doc, COrviDTMView* view, int nFrom, int nTo) {
  // The bounds are not compared: while a range of this score plays, a request for another range
  // only stops it.
  if (m_bActive && m_pDoc == &doc && m_nMode == kModeRange) {
    Stop();
    return;
  }
  if (!view || nTo <= nFrom) return;
  const int nMember = view->m_nMember;
  const int nFinger = view->m_nFinger;
  auto whole = std::make_shared<perform::Performance>(perform::BuildPerformance(doc, perform::Selection{}));
  const uint64_t startTick = perform::TickOfObject(doc, nMember, nFinger, static_cast<uint32_t>(nFrom));
  // The object at nTo is not heard; the range ends where it starts.
  const uint64_t endTick = perform::TickOfObject(doc, nMember, nFinger, static_cast<uint32_t>(nTo));
  if (endTick <= startTick) return;  // bars only: nothing to hear
  // StartingAt moves the start to tick 0, so the cut is given as a length: a range from 1920 to
  // 2880 is cut at 960.
  auto playing = std::make_shared<perform::Performance>(EndingAt(perform::StartingAt(*whole, startTick), endTick - startTick));
  // EndingAt only shortens, so a finger that ends early would keep its smaller end and a loop
  // could come round too soon.
  for (perform::Track& t : playing->tracks) t.endTick = endTick - startTick;  // a round is the range
  Start(doc, view, kModeRange, false, startTick, whole, playing);
}

void CBuiltinPlayback::Start(COrviDTMDoc& doc, COrviDTMView* view, int nMode, bool bFromMeasure, uint64_t startTick,
                             std::shared_ptr<const perform::Performance> whole,
                             std::shared_ptr<const perform::Performance> playing) {

  // Must come before m_pView is replaced, or the marks would stay in the old view.
  if (m_pView && m_pView != view) m_pView->ClearPlayMarks();
  m_pDoc = &doc;
  m_pView = view;
  m_nMode = nMode;
  m_bFromMeasure = bFromMeasure;
  m_nStartTick = startTick;
  m_nShownTick = startTick;
  m_pWhole = whole;
  // Made from the shifted performance, so its ticks count from the start of playback; OnTimer adds
  // m_nStartTick to get score ticks.
  m_pSchedule = std::make_unique<audio::EventSchedule>(*playing, audio::kSampleRate);
  // In 3/4 this is kTicksPerQuarter * 4 / 4 * 3, three quarters. The lower limits of 1 keep this
  // division and the one in OnTimer from dividing by zero.
  m_nMeasureTicks = std::max<uint64_t>(1, uint64_t{perform::kTicksPerQuarter} * 4 / std::max<uint32_t>(1, whole->beatUnit) *
                                              std::max<uint32_t>(1, whole->beatsPerMeasure));
  audio::PlayOptions options;
  options.metronome = m_practice.metronome;
  options.countIn = m_practice.countIn;
  options.loop = m_practice.loop;
  // A round ends where the longest finger ends, its closing rests included.
  for (const perform::Track& t : playing->tracks) options.loopEndTick = std::max(options.loopEndTick, t.endTick);
  if (options.loopEndTick == 0) options.loopEndTick = playing->endTick;
  // The serial tells this run from earlier ones; OnTimer ignores a status that carries another.
  m_nSerial = m_pPlayer->Play(playing, options);
  // Makes the wait for the audio output count afresh for this run.
  m_openClock.invalidate();
  m_bActive = true;
  m_timer.start();
  ShowPosition(startTick);

  // The notices come from the whole performance, so they also cover what lies outside the part
  // being played.
  if (!whole->skippedMml.empty()) {
    std::string list;
    for (const std::string& s : whole->skippedMml) list += (list.empty() ? "" : " ") + partiva::SjisToUtf8(s);
    if (m_notice) m_notice(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kSkippedMml), list));
  }
  if (whole->unplayable.count && m_notice) m_notice(UnplayableNotice(whole->unplayable));
  emit StateChanged();
}

void CBuiltinPlayback::Stop() {
  if (!m_bActive) return;
  m_pPlayer->Stop();
  Finish();
}

void CBuiltinPlayback::OnDocumentClosing(const COrviDTMDoc* doc) {
  if (m_bActive && m_pDoc == doc) Stop();
  // Finish leaves m_pDoc set, so it is cleared here even when playback ended earlier; otherwise it
  // would point to a closed score.
  if (m_pDoc == doc) m_pDoc = nullptr;
}

// The state is reset before StateChanged goes out, so its receivers already find playback
// inactive.
void CBuiltinPlayback::Finish() {
  m_timer.stop();
  m_bActive = false;
  if (m_position) m_position("");
  if (m_pView) m_pView->ClearPlayMarks();
  m_pView = nullptr;
  m_nMode = -1;
  emit StateChanged();
}

void CBuiltinPlayback::OnTimer() {
  const audio::Player::Status s = m_pPlayer->GetStatus();
  if (s.serial != m_nSerial) return;
  switch (s.state) {
    case audio::Player::State::kStarting:
      // Loading the SoundFont does not count as waiting for the output; the clock starts at the
      // first poll that finds it ready.
      if (!s.soundFontReady) return;
      if (!m_openClock.isValid()) m_openClock.start();
      if (m_openClock.elapsed() < m_nOpenTimeoutMs) return;
      m_pPlayer->Stop();
      // An output that hangs is not kept open for auditions either (until
      // the settings change).
      m_pPlayer->KeepOutputOpen(false);
      Finish();
      {
        std::string tried = m_strDriver;
        // No driver set means the default ones were tried, so the message names those.
        if (tried.empty())
          for (const std::string& d : audio::DefaultAudioDrivers()) tried += (tried.empty() ? "" : ", ") + d;
        partiva::ShowMessage(
            partiva::FormatMessage1(partiva::LoadResourceString(app_text::kNoAudioDevice), tried));
      }
      return;
    case audio::Player::State::kPlaying: {
      const uint64_t tick = m_nStartTick + m_pSchedule->TickOfFrame(s.frame);
      ShowPosition(tick);
      // Measures count from the start of the score, while the time counts the frames of this run.
      // With 2880 ticks to a measure, tick 2879 is in measure 1 and tick 2880 in measure 2.
      if (m_position)
        m_position(PositionText(tick / m_nMeasureTicks + 1, double(s.frame) / audio::kSampleRate, s.countingIn));
      return;
    }
    case audio::Player::State::kIdle:
      Finish();
      return;
    case audio::Player::State::kFailed:
      // Finish comes first: it stops the timer, so no further poll arrives while a message is up.
      Finish();
      if (s.failure == audio::Player::Failure::kNoAudioDevice)
        partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kNoAudioDevice), s.detail));
      else if (s.failure == audio::Player::Failure::kNoSoundFont)
        partiva::ShowMessage(partiva::LoadResourceString(app_text::kNoSoundFont));
      else
        partiva::ShowMessage(partiva::FormatMessage1(partiva::LoadResourceString(app_text::kBadSoundFont), s.detail));
      return;
  }
}

void CBuiltinPlayback::ShowPosition(uint64_t tick) {
  m_nShownTick = tick;
  COrviDTMView* view = m_pView;
  // The view may show another score by now; marks are set only for the one being played.
  if (!view || view->GetDocument() != m_pDoc || !m_pWhole) return;
  COrviDTMDoc* doc = view->GetDocument();
  const int member = view->m_nMember;
  std::array<int64_t, 10> marks;
  marks.fill(-1);
  for (size_t t = 0; t < m_pWhole->tracks.size() && t < m_pWhole->positions.size(); ++t) {
    const perform::Track& track = m_pWhole->tracks[t];
    // Only the fingers of the member on view get marks, and there are ten rows for them.
    if (track.member != member || track.finger >= 10) continue;
    const std::vector<uint64_t>& ticks = m_pWhole->positions[t].objectTicks;
    if (ticks.empty()) continue;
    // The object playing now and the next one that starts later.
    auto next = std::upper_bound(ticks.begin(), ticks.end(), tick);
    if (next == ticks.begin()) continue;
    // Of several objects on one tick the last counts: with ticks 0, 480, 480, 960 at tick 600, i
    // is 2 and the next object is the one at 960. Score indexes start at 1, hence the + 1 below.
    const size_t i = static_cast<size_t>(next - ticks.begin()) - 1;
    ScorePosition pos;
    pos.finger = doc->GetMusicData(member, track.finger);
    pos.row = track.finger;
    pos.index = static_cast<int>(i) + 1;
    if (!pos.finger) continue;
    GetObjectPosition(pos);
    int64_t x = pos.x;
    const uint64_t from = ticks[i];
    // The last object has no successor, so it lasts until the track's end.
    const uint64_t to = next != ticks.end() ? *next : std::max(track.endTick, from);
    if (tick >= to && next == ticks.end()) {
      if (tick > to) continue;  // this finger has ended
    }
    if (to > from) {
      // The mark glides towards the next object, or to the place after the last one: a quarter of
      // the way at tick 600 between 480 and 960.
      pos.index = static_cast<int>(next - ticks.begin()) + 1;
      GetObjectPosition(pos);
      x += static_cast<int64_t>(double(pos.x - x) * double(tick - from) / double(to - from));
    }
    marks[track.finger] = x;
  }
  // The view follows the current finger, or the first one that still plays.
  int follow = view->m_nFinger;
  // The loop ends as soon as `follow` names a row with a mark; with no marks at all it keeps the
  // view's finger.
  for (int row = 0; row < 10 && (follow < 0 || follow > 9 || marks[static_cast<size_t>(follow)] < 0); ++row)
    if (marks[static_cast<size_t>(row)] >= 0) follow = row;
  view->SetPlayMarks(marks, follow);
}
