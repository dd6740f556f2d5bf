#!/bin/sh
# Installs everything the build, the program and the tests need, from Debian's packages only.
# Safe to run again: apt-get skips what is already there.
set -e
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config ninja-build git \
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-webengine-dev qt6-l10n-tools qt6-translations-l10n \
  libcurl4-openssl-dev libpcre2-dev libicu-dev libopencc-dev libopencc-data opencc \
  libgif-dev libopenjp2-7-dev zlib1g-dev libssl-dev \
  libcpp-httplib-dev libbenchmark-dev \
  mdbtools-dev sqlite3 libsqlite3-dev python3 python3-pyftpdlib python3-openssl openssh-server openssh-client microsocks openssl \
  xvfb xauth x11-apps imagemagick fonts-noto-cjk fonts-wqy-zenhei \
  clang libclang-rt-14-dev \
  ca-certificates
