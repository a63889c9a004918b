#include "audio/AudioExport.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/Synth.h"

namespace partiva::audio {
namespace {
constexpr int kBlockFrames = 4096;
// A block whose every sample stays below this counts as silence (-80 dB).
constexpr float kSilence = 1e-4f;

class SoundFile {
 public:
  ~SoundFile() {
    if (m_pFile) sf_close(m_pFile);
  }
  bool Open(const std::string& path, bool bFlac) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(kSampleRate);
    info.channels = 2;
    info.format = (bFlac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    m_pFile = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!m_pFile) return false;
    sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
  }
  bool Write(const float* interleaved, int frames) {
    return sf_writef_float(m_pFile, interleaved, frames) == frames;
  }
  bool Close() {
    int rc = sf_close(m_pFile);
    m_pFile = nullptr;
    return rc == 0;
  }
  std::string Error() const { return sf_strerror(m_pFile); }

 private:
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
  const std::string temp = path + ".part";
  SoundFile file;
  if (!file.Open(temp, IsFlacPath(path))) {
    error = path + ": " + sf_strerror(nullptr);
    return ExportResult::kFailed;
  }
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
