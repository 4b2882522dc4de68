#!/usr/bin/env bash
# Installs what the game needs, builds it, and starts it in the folder that
# holds its three asset files (it looks them up in its working directory).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
echo "Checking build dependencies"
"$root/tools/install-deps.sh" build
echo "Building"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPLIMBO_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)"
echo "Starting PLIMBO"
cd "$root/assets"
exec "$root/build/plimbo" "$@"
