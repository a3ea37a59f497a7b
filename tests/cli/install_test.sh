#!/usr/bin/env bash
# Installs the build into a staging folder and checks that everything the desktop needs is
# there: both programs, the desktop entry, the MIME definition and the icons.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"

status=0
expect() {
  if [ ! -s "$stage/$1" ]; then
    echo "missing: $1"
    status=1
  fi
}
expect bin/pelmora
expect bin/pelmora-convert
expect share/applications/pelmora.desktop
expect share/mime/packages/pelmora-pict.xml
for size in 16 22 24 32 48 64 128 256; do
  expect "share/icons/hicolor/${size}x${size}/apps/pelmora.png"
  expect "share/icons/hicolor/${size}x${size}/mimetypes/pelmora-pict.png"
done
[ -x "$stage/bin/pelmora-convert" ] || { echo "not executable: bin/pelmora-convert"; status=1; }
# The installed converter runs on its own, without a display, and loads no Qt library.
if command -v ldd > /dev/null && ldd "$stage/bin/pelmora-convert" | grep -q 'libQt6'; then
  echo "pelmora-convert links Qt"
  status=1
fi
env -u DISPLAY -u WAYLAND_DISPLAY "$stage/bin/pelmora-convert" --version | grep -q '^pelmora-convert ' ||
  { echo "the installed converter does not run"; status=1; }
exit $status
