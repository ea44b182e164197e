#!/bin/sh
# Installs every Debian 12 package needed to build, run and test the program.
# Usage: scripts/install-deps.sh [--test]   (--test adds what the test suite needs)
set -eu

BUILD_PACKAGES="
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libglib2.0-dev-bin nlohmann-json3-dev libsodium-dev gettext
"
TEST_PACKAGES="
  libgtest-dev minisign
  xvfb xauth openbox x11-utils libxtst-dev xdotool
  speech-dispatcher espeak-ng
  clang libclang-rt-14-dev clang-tidy cppcheck
  desktop-file-utils appstream dpkg-dev file python3 lintian
  dbus-daemon myspell-fa hunspell-en-us clang-format valgrind
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 mutter
"

packages="$BUILD_PACKAGES"
if [ "${1:-}" = "--test" ]; then
  packages="$packages $TEST_PACKAGES"
  # The panel kit's tests need node and npm; a node installed otherwise (with its own npm) is kept.
  command -v node >/dev/null 2>&1 || packages="$packages nodejs"
  command -v npm >/dev/null 2>&1 || packages="$packages npm"
fi

# Skip apt entirely when everything is already present.
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
