#include "audio/AudioExport.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/Synth.h"

namespace partiva::audio {
namespace {
constexpr int kBlockFrames = 4096;
// A block whose every sample stays below this counts as silence (-80 dB).
constexpr float kSilence = 1e-4f;

// The sound is written to a temporary file of its own beside the target
// (a unique name, so no other file is overwritten and two exports never
// meet), flushed to the disk and only then renamed over the target.
class SoundFile {
 public:
  ~SoundFile() {
    if (m_pFile) sf_close(m_pFile);
    if (m_nFd >= 0) ::close(m_nFd);
  }
  bool Open(const std::string& target, bool bFlac) {
    const size_t slash = target.find_last_of('/');
    std::string pattern = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                          ".partiva-audio-XXXXXX";
    m_nFd = ::mkstemp(pattern.data());
    if (m_nFd < 0) return false;
    m_strTemp = pattern;
    // The export replaces the target with the target's mode, or is readable
    // by others as a newly created file usually is.
    struct stat old {};
    ::fchmod(m_nFd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644);
    SF_INFO info{};
    info.samplerate = static_cast<int>(kSampleRate);
    info.channels = 2;
    // WAV beyond 4 GB (hours of sound) becomes RF64; shorter ones stay WAV.
    info.format = (bFlac ? SF_FORMAT_FLAC : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
    m_pFile = sf_open_fd(m_nFd, SFM_WRITE, &info, SF_FALSE);
    if (!m_pFile) return false;
    if (!bFlac) sf_command(m_pFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  const std::string& TempPath() const { return m_strTemp; }
  bool Write(const float* interleaved, int frames) {
    return sf_writef_float(m_pFile, interleaved, frames) == frames;
  }
  bool Close() {
    int rc = sf_close(m_pFile);
    m_pFile = nullptr;
    const bool bSynced = ::fsync(m_nFd) == 0;
    const bool bClosed = ::close(m_nFd) == 0;
    m_nFd = -1;
    return rc == 0 && bSynced && bClosed;
  }
  std::string Error() const { return sf_strerror(m_pFile); }

 private:
  SNDFILE* m_pFile = nullptr;
  int m_nFd = -1;
  std::string m_strTemp;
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
  SoundFile file;
  if (!file.Open(path, IsFlacPath(path))) {
    error = path + ": " + sf_strerror(nullptr);
    if (!file.TempPath().empty()) ::unlink(file.TempPath().c_str());
    return ExportResult::kFailed;
  }
  const std::string temp = file.TempPath();
  engine.Reset();
  PerformanceCursor cursor(std::move(performance), kSampleRate);
  const uint64_t endFrame = cursor.Schedule().EndFrame();
  const uint64_t maxFrames = endFrame + static_cast<uint64_t>(kMaxTailSeconds * kSampleRate);

  std::vector<float> left(kBlockFrames), right(kBlockFrames), interleaved(2 * kBlockFrames);
  ExportResult result = ExportResult::kDone;
  while (true) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    cursor.Advance(engine, kBlockFrames,
                   [&](int offset, int count) { engine.Render(count, left.data() + offset, right.data() + offset); });
    float peak = 0.0f;
    for (int i = 0; i < kBlockFrames; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // The tail ends when the sound has died away or after its longest time.
    const bool bEnd = cursor.PastEnd() && (peak < kSilence || cursor.Frame() >= maxFrames);
    int frames = kBlockFrames;
    if (bEnd && peak < kSilence) frames = 0;
    if (frames && !file.Write(interleaved.data(), frames)) {
      error = path + ": " + file.Error();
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
  const bool bClosed = file.Close();
  if (result == ExportResult::kDone && !bClosed) {
    error = path + ": the file could not be written";
    result = ExportResult::kFailed;
  }
  if (result == ExportResult::kDone && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": the file could not be written";
    result = ExportResult::kFailed;
  }
  if (result != ExportResult::kDone) ::unlink(temp.c_str());
  return result;
}

}  // namespace partiva::audio
