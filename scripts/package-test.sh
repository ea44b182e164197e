#!/bin/sh
# Builds the Debian package, installs it with apt as a user would, and checks that the
# installed program starts under a display and shows its window, and that its desktop
# integration files are where desktops look for them.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test

cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_TESTS=ON
cmake --build build/package -j"$(nproc)" --target korvi-waste-management binary_e2e_tests
(cd build/package && cpack -G DEB)
deb=build/package/korvi-waste-management_1.0.0_amd64.deb
test -f "$deb"
dpkg-deb --info "$deb"
# Debian's own package checks: any error or warning fails (a missing manual page among them;
# overrides, each with its reason, are installed with the package); informational tags are shown.
lintian --fail-on error,warning --display-info "$deb"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# As a user's apt does by default, with the recommended packages (the Persian font).
$SUDO apt-get install -y -q --install-recommends "./$deb"
trap '$SUDO apt-get remove -y -q korvi-waste-management >/dev/null 2>&1 || true' EXIT

test -x /usr/bin/korvi-waste-management
desktop-file-validate /usr/share/applications/io.korvi.desktop.waste-management.desktop
test -f /usr/share/icons/hicolor/scalable/apps/io.korvi.desktop.waste-management.svg
test -f /usr/share/metainfo/io.korvi.desktop.waste-management.metainfo.xml
# The pages' first font choice, from the recommended fonts-noto-core.
fc-list ':family=Noto Sans Arabic' family | grep -q 'Noto Sans Arabic'
test -f /usr/share/locale/fa/LC_MESSAGES/korvi-waste-management.mo

KORVI_PROGRAM_UNDER_TEST=/usr/bin/korvi-waste-management \
  tests/e2e/run-under-display.sh build/package/tests/e2e/binary_e2e_tests --gtest_filter='Program.*'
echo "package check passed"
