#pragma once
// Offline rendering of a performance into a sound file: 44.1 kHz stereo,
// 16-bit WAV, or FLAC when the file name ends in ".flac". The file is
// written with the safe writer of every export (WriteFileAtomically's
// guarantees: an older file stays whole until the new one is complete, a
// read-only one is refused, links are kept), so a failed or stopped export
// leaves no partial file. The sound lasts as long as the score, its trailing
// rests included, and goes on after its last note for the release.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "perform/Performance.h"

namespace partiva::audio {

class SynthEngine;

// How much sound follows the last note at most, for its release and reverb.
constexpr double kMaxTailSeconds = 3.0;

enum class ExportResult { kDone, kStopped, kFailed };

// `progress(done, total)` in frames is called after every block; returning
// false stops the export. `error` receives the reason of a failure (UTF-8,
// without the file's name, as the other exports give it).
ExportResult RenderToFile(SynthEngine& engine, std::shared_ptr<const perform::Performance> performance,
                          const std::string& path, const std::function<bool(uint64_t, uint64_t)>& progress,
                          std::string& error);

// True when `path` names a FLAC file (".flac", any case).
bool IsFlacPath(const std::string& path);

}  // namespace partiva::audio
