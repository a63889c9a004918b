#!/usr/bin/env bash
# Builds the editor and starts it; arguments are passed on (a score to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/src/app/partiva ]; then
  exec build/src/app/partiva "$@"
fi
echo "The editor is not built yet; partiva-tool is:" >&2
exec build/src/tool/partiva-tool --help
