#!/usr/bin/env bash
# Builds the Debian package of the editor and partiva-tool in build-package/
# (a release build installed under /usr) and checks it with lintian.
#   bash scripts/build-package.sh    ->  build-package/partiva_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-deps.sh
# What packaging needs beyond the build: dpkg-shlibdeps and lintian.
need=()
for p in dpkg-dev lintian; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${need[@]}"
fi
# Debian's hardening flags, as its own packages are built.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPARTIVA_TESTS=OFF -DPARTIVA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-package -j "${JOBS:-$(nproc)}"
rm -f build-package/partiva_*.deb
(cd build-package && cpack -G DEB)
deb=$(ls build-package/partiva_*.deb)
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"
echo "built $deb"
