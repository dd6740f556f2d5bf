#!/bin/sh
# Configures and builds everything into ./build (the program folder is ./build/bin).
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${WH_CMAKE_FLAGS:-}
cmake --build build -j "$jobs"
