#!/usr/bin/env bash
# Installs whatever the build and the tests need that is not yet installed
# (Debian packages). Runs apt-get only when something is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config
  libtsan2  # g++'s ThreadSanitizer runtime (build-tsan)
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-ipafont-gothic xvfb xdotool x11-xkb-utils qt6-translations-l10n
  fonts-ipafont-mincho poppler-utils
  libfluidsynth-dev libsndfile1-dev timgm6mb-soundfont fluidsynth
  libasound2-dev libjack-dev jackd1
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin groff-base
  zlib1g-dev  # inflating compressed MusicXML (.mxl)
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
updated=0
install_missing() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -q
    updated=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
}
install_missing "${packages[@]}"
# The fuzzer's runtime (libFuzzer) comes with the compiler-rt package of the
# installed clang's version.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
if [ -n "$clang_major" ]; then
  install_missing "libclang-rt-${clang_major}-dev"
fi
