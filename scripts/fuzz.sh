#!/usr/bin/env bash
# Builds the score-reader fuzzer with clang and runs it for SECONDS (default 60),
# then the MIDI-import fuzzer for MIDI_SECONDS (default 30).
# JOBS limits the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/ensure-deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja >/dev/null && cmake --build build --target partiva-tool -j "$jobs" >/dev/null
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARTIVA_FUZZ=ON -DPARTIVA_GUI=OFF -DPARTIVA_TESTS=OFF -DPARTIVA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz --target fuzz_document_reader fuzz_midi_import -j "$jobs"
mkdir -p fuzz-out/corpus
bash fuzz/make-seeds.sh fuzz-out/corpus build/src/tool/partiva-tool
build-fuzz/fuzz/fuzz_document_reader -max_total_time="$seconds" -max_len=16384 \
  -rss_limit_mb=4096 -artifact_prefix=fuzz-out/ fuzz-out/corpus
mkdir -p fuzz-out/midi-corpus
# (the first byte of an input chooses the grid: 0 from the file, 3 a sixteenth)
build/src/tool/partiva-tool midi fuzz-out/corpus/seed.ptv -o fuzz-out/midi-corpus/seed.mid
{ printf '\000'; cat fuzz-out/midi-corpus/seed.mid; } >fuzz-out/midi-corpus/seed-exact
{ printf '\003'; cat fuzz-out/midi-corpus/seed.mid; } >fuzz-out/midi-corpus/seed-grid16
rm fuzz-out/midi-corpus/seed.mid
build-fuzz/fuzz/fuzz_midi_import -max_total_time="${MIDI_SECONDS:-30}" -max_len=16384 \
  -rss_limit_mb=2048 -artifact_prefix=fuzz-out/midi- fuzz-out/midi-corpus
