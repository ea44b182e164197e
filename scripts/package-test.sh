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
# Debian's own package checks: any error fails the check; warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$deb"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -q "./$deb"
trap '$SUDO apt-get remove -y -q korvi-waste-management >/dev/null 2>&1 || true' EXIT

test -x /usr/bin/korvi-waste-management
desktop-file-validate /usr/share/applications/io.korvi.desktop.waste-management.desktop
test -f /usr/share/icons/hicolor/scalable/apps/io.korvi.desktop.waste-management.svg
test -f /usr/share/metainfo/io.korvi.desktop.waste-management.metainfo.xml
test -f /usr/share/locale/fa/LC_MESSAGES/korvi-waste-management.mo
test -f /usr/share/man/man1/korvi-waste-management.1.gz

KORVI_PROGRAM_UNDER_TEST=/usr/bin/korvi-waste-management \
  tests/e2e/run-under-display.sh build/package/tests/e2e/binary_e2e_tests --gtest_filter='Program.*'
echo "package check passed"
