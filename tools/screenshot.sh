#!/usr/bin/env bash
# Renders a route to a PNG: tools/screenshot.sh <route> <out.png> [--theme n] [--size WxH] [--wait ms] [--locale code] [--tap name[@f]]... [--right-tap name] [--press name[@f]] [--caller address[,admin]] [--seed file.json]
# Builds what is needed first (in build/, as the run command does).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${NORVIND_BUILD_DIR:-$here/build}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target screenshot app norvind_assets >/dev/null
exec "$build/out/screenshot" "$@"
