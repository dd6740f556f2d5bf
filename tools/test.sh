#!/bin/sh
# Installs what is needed, builds with every warning on, and runs all tests and the fuzz targets.
set -e
cd "$(dirname "$0")/.."
./tools/install-deps.sh
WH_CMAKE_FLAGS="-DWH_WARNINGS_AS_ERRORS=ON" ./tools/build.sh
cd build
jobs=$(nproc 2>/dev/null || echo 2)
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
# The fuzz targets of the core, about 20 seconds each, four at a time: any crash, sanitizer
# report, slow input or memory overrun fails the run.
cd ..
./tools/fuzz.sh -t 20 -j 4
