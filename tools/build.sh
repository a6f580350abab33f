#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh <folder> [extra cmake args...]
# NORVIND_TARGETS limits the build to some targets (default: everything).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="${NORVIND_JOBS:-$(nproc)}"
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
targets=()
for t in ${NORVIND_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
