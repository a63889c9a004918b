#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (GUI tests run
# offscreen), then the window-free libraries again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the score-reader fuzzer runs for a short while
# in between), and once more under ThreadSanitizer with the score renderer.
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

# The threads (worker pool, banded redraw, encode-ahead, the player's control
# and clock threads, autosave, closed scores released in the background)
# under ThreadSanitizer. The renderer draws with Qt Gui, offscreen.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARTIVA_TSAN=ON \
  -DPARTIVA_GUI=OFF -DPARTIVA_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
# The sanitizer's runtime keeps its shadow memory at fixed addresses and stops
# with "unexpected memory mapping" when the kernel places mappings at random
# with more than 28 bits (vm.mmap_rnd_bits; some kernels use 32). Its tests
# then run without address randomisation (setarch -R), or, where that is
# refused (some containers), as root with the randomisation lowered to 28
# bits until the next boot.
tsan_run=()
rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
if [ "$rnd_bits" -gt 28 ]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    tsan_run=(setarch "$(uname -m)" -R)
  elif [ "$(id -u)" -eq 0 ]; then
    echo 28 > /proc/sys/vm/mmap_rnd_bits
  else
    echo "vm.mmap_rnd_bits is $rnd_bits and setarch -R is refused: the ThreadSanitizer tests may fail to start" >&2
  fi
fi
TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
  "${tsan_run[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs"
