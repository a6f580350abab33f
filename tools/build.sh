#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh <folder> [extra cmake args...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="${NORVIND_JOBS:-$(nproc)}"
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
