#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Norvind needs.
# Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ ccache pkg-config git
  # static checks (tools/check_tidy.sh)
  clang-tidy
  # compile check of the Windows sources
  g++-mingw-w64-x86-64
  # toolkit
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev qt6-svg-dev qt6-lottie-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base qt6-httpserver-dev qt6-websockets-dev qt6-tools-dev qt6-5compat-dev qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtqml
  qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qt-labs-lottieqt qml6-module-qtmultimedia
  qml6-module-qt5compat-graphicaleffects qml6-module-qttest qml6-module-qtcore qml6-module-qt-labs-settings
  libqt6svg6 qt6-qpa-plugins qt6-image-formats-plugins
  # asynchrony, storage, crypto
  qcoro-qt6-dev libsqlite3-dev sqlite3 libssl-dev
  # the hosted community's database: the server and client library, and the tests' private cluster
  postgresql-15 libpq-dev
  # the server's HTTP head parser (Boost.Beast, header-only)
  libboost1.81-dev
  # tests and benchmarks (dbus-daemon: the desktop-notification tests' private session bus; the audio
  # tests play into a PulseAudio null sink they start themselves)
  dbus-daemon pulseaudio pulseaudio-utils libbenchmark-dev xvfb xauth x11-utils imagemagick
  # start-up benchmark (bench/startup): the display's damage events
  libx11-dev libxdamage-dev
  # style checks (tools/check_style.sh): clang-format and qmllint
  clang-format qt6-declarative-dev-tools
  # fonts
  fonts-open-sans fonts-dejavu-core
  # xdg-open, through which sign-in opens the user's browser
  xdg-utils
  # development tools from the npm registry (fonts, the local sign-in provider) and the font merger;
  # npm itself comes with the nodejs package of some sources and is installed below only if missing
  nodejs python3-fonttools
  # fonttools' alternative to scipy, which would pull in the older Boost headers libboost1.81-dev
  # conflicts with
  python3-munkres
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Font families of the interface (npm packages, development only): their script subsets merged into
# one file per weight under tools/fonts/merged, which the build copies into the bundle.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends npm; } ||
    echo "setup: npm could not be installed; fonts and the local sign-in provider are skipped" >&2
fi
# npm ls fails while a family of package.json is not installed (also one added later).
if ! (cd "$ROOT/tools/fonts" && npm ls --silent >/dev/null 2>&1); then
  (cd "$ROOT/tools/fonts" && npm install --no-audit --no-fund --loglevel=error) ||
    echo "setup: font packages not installed; the families fall back to system fonts" >&2
fi
if [ -d "$ROOT/tools/fonts/node_modules/@fontsource" ]; then
  /usr/bin/python3 "$ROOT/tools/fonts/merge_fonts.py" "$ROOT/tools/fonts/node_modules" "$ROOT/tools/fonts/merged"
fi

# The local stand-in for Google's sign-in endpoints (tests and local runs).
if [ ! -d "$ROOT/tools/dev_idp/node_modules/oidc-provider" ]; then
  (cd "$ROOT/tools/dev_idp" && npm install --no-audit --no-fund --loglevel=error) ||
    echo "setup: the local sign-in provider is not installed; its end-to-end test is skipped" >&2
fi
