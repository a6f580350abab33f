#!/usr/bin/env bash
# Installs what is missing, builds and starts Norvind on the embedded backends. Without a display
# the program runs on a virtual one (Xvfb) and a screenshot of its window is saved.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash tools/setup.sh
# set_claims beside it: the README makes an administrator with it.
NORVIND_TARGETS="Norvind set_claims" bash tools/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
program="$here/build/out/Norvind"

# --- Local sign-in provider (tools/dev_idp/README.md) -------------------------------------------
# Google's sign-in endpoints are replaced by the local provider unless NORVIND_REAL_GOOGLE=1; it stops
# when this script (or the program that replaces it) ends.
if [ "${NORVIND_REAL_GOOGLE:-0}" != 1 ] && [ -d "$here/tools/dev_idp/node_modules/oidc-provider" ]; then
  idp_port="${NORVIND_DEV_IDP_PORT:-47800}"
  idp_log="$here/build/dev_idp.log"
  node "$here/tools/dev_idp/server.mjs" --port "$idp_port" >"$idp_log" 2>&1 &
  idp_pid=$!
  (while kill -0 $$ 2>/dev/null; do sleep 1; done; kill "$idp_pid" 2>/dev/null || true) &
  for _ in $(seq 100); do grep -q NORVIND_DEV_IDP_READY "$idp_log" 2>/dev/null && break; sleep 0.1; done
  export NORVIND_GOOGLE_AUTH_ORIGIN="http://127.0.0.1:$idp_port"
  export NORVIND_GOOGLE_TOKEN_ORIGIN="http://127.0.0.1:$idp_port"
fi
# -------------------------------------------------------------------------------------------------

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running Norvind on a virtual display (Xvfb)."
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  export QT_QUICK_BACKEND="${QT_QUICK_BACKEND:-software}"
  "$program" "$@" &
  app_pid=$!
  shot="$here/build/norvind-window.png"
  # The window appears after the first frame; wait for it, then photograph it.
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Норвинд"' | awk '{print $1}') || true
    [ -n "${id:-}" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -n "${id:-}" ]; then
    sleep 1
    import -window "$id" "$shot" && echo "Screenshot of the window saved to $shot"
  else
    echo "The window did not appear." >&2
  fi
  if [ -n "${NORVIND_RUN_SECONDS:-}" ]; then
    # A bounded run (checks, demos): stop the program after that many seconds.
    sleep "$NORVIND_RUN_SECONDS"; kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    exit 0
  fi
  wait "$app_pid"
else
  exec "$program" "$@"
fi
