#include "audio/AudioExport.h"

#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/Synth.h"
#include "platform/FileIO.h"

namespace partiva::audio {
namespace {
constexpr int kBlockFrames = 4096;
// A block whose every sample stays below this counts as silence (-80 dB).
constexpr float kSilence = 1e-4f;

// Earlier versions wrote the sound into ".partiva-audio-XXXXXX" beside the
// target, and a killed export left it there. Such a file that nobody has
// written to for a while is one of those and goes.
void ClearOldTemporaryFiles(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  static constexpr char kPrefix[] = ".partiva-audio-";
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0 || std::strlen(e->d_name) != sizeof kPrefix - 1 + 6)
      continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && now - st.st_mtime > 600)
      unlink(path.c_str());
  }
  closedir(d);
}

// The sound goes into a new file through the safe writer (the old file stays
// whole until the new one is complete, links are kept as every export keeps
// them) and takes the target's place only when it is complete.
class SoundFile {
 public:
  ~SoundFile() {
    if (m_pFile) sf_close(m_pFile);
  }
  bool Open(const std::string& target, bool bFlac, std::string& error) {
    if (!m_writer.Open(target, error)) return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(kSampleRate);
    info.channels = 2;
    // WAV beyond 4 GB (hours of sound) becomes RF64; shorter ones stay WAV.
    info.format = (bFlac ? SF_FORMAT_FLAC : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
    m_pFile = sf_open_fd(m_writer.GetDescriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!m_pFile) {
      error = sf_strerror(nullptr);
      m_writer.Discard();
      return false;
    }
    if (!bFlac) sf_command(m_pFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  bool Write(const float* interleaved, int frames) {
    return sf_writef_float(m_pFile, interleaved, frames) == frames;
  }
  // Finishes the file and puts it in place.
  bool Commit(std::string& error) {
    const int rc = sf_close(m_pFile);
    m_pFile = nullptr;
    if (rc != 0) {
      error = sf_error_number(rc);
      m_writer.Discard();
      return false;
    }
    return m_writer.Commit(error);
  }
  void Discard() {
    if (m_pFile) sf_close(m_pFile);
    m_pFile = nullptr;
    m_writer.Discard();
  }
  std::string Error() const {
    // A failed write is the system's (a full disk): its reason, else the encoder's.
    return errno != 0 ? SystemErrorText(errno) : std::string(sf_strerror(m_pFile));
  }

 private:
  AtomicFileWriter m_writer;
  SNDFILE* m_pFile = nullptr;
};
}  // namespace

bool IsFlacPath(const std::string& path) {
  if (path.size() < 5) return false;
  std::string ext = path.substr(path.size() - 5);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".flac";
}

ExportResult RenderToFile(SynthEngine& engine, std::shared_ptr<const perform::Performance> performance,
                          const std::string& path, const std::function<bool(uint64_t, uint64_t)>& progress,
                          std::string& error) {
  ClearOldTemporaryFiles(path);
  SoundFile file;
  if (!file.Open(path, IsFlacPath(path), error)) return ExportResult::kFailed;
  engine.Reset();
  // The score's length, its trailing rests included.
  uint64_t scoreEndTick = performance->endTick;
  for (const perform::Track& t : performance->tracks) scoreEndTick = std::max(scoreEndTick, t.endTick);
  PerformanceCursor cursor(std::move(performance), kSampleRate);
  const uint64_t soundEndFrame = cursor.Schedule().EndFrame();
  const uint64_t endFrame = std::max(soundEndFrame, cursor.Schedule().FrameOfTick(scoreEndTick));
  const uint64_t maxFrames = std::max(endFrame, soundEndFrame + static_cast<uint64_t>(kMaxTailSeconds * kSampleRate));

  std::vector<float> left(kBlockFrames), right(kBlockFrames), interleaved(2 * kBlockFrames);
  ExportResult result = ExportResult::kDone;
  while (true) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const uint64_t blockStart = cursor.Frame();
    cursor.Advance(engine, kBlockFrames,
                   [&](int offset, int count) { engine.Render(count, left.data() + offset, right.data() + offset); });
    float peak = 0.0f;
    for (int i = 0; i < kBlockFrames; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // After the score's end the tail goes on until the sound has died away
    // or for its longest time; silence up to the score's end is written.
    const bool bEnd = cursor.PastEnd() && cursor.Frame() >= endFrame && (peak < kSilence || cursor.Frame() >= maxFrames);
    int frames = kBlockFrames;
    if (bEnd && peak < kSilence) frames = static_cast<int>(std::min<uint64_t>(endFrame > blockStart ? endFrame - blockStart : 0, kBlockFrames));
    errno = 0;
    if (frames && !file.Write(interleaved.data(), frames)) {
      error = file.Error();
      result = ExportResult::kFailed;
      break;
    }
    if (progress && !progress(std::min(cursor.Frame(), endFrame), endFrame)) {
      result = ExportResult::kStopped;
      break;
    }
    if (bEnd) break;
  }
  engine.Reset();
  if (result != ExportResult::kDone) {
    file.Discard();
    return result;
  }
  return file.Commit(error) ? ExportResult::kDone : ExportResult::kFailed;
}

}  // namespace partiva::audio
