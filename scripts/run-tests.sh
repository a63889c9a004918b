#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (GUI tests run
# offscreen), then the window-free libraries again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the score-reader fuzzer runs for a short while
# in between).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# What the editor does with a file it opened, driven by libFuzzer (clang).
JOBS="$jobs" bash scripts/fuzz.sh 45

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARTIVA_SANITIZE=ON \
  -DPARTIVA_GUI=OFF -DPARTIVA_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
