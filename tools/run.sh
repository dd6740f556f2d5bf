#!/bin/sh
# Installs what is needed, builds, and starts the program (under xvfb-run without a display).
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh
./tools/build.sh
# QtWebEngine refuses to run as root with its sandbox.
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" ./build/bin/wordharvest "$@"
fi
exec ./build/bin/wordharvest "$@"
