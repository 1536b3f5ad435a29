#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential g++ cmake make pkg-config ca-certificates \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libx11-dev libxext-dev libxtst-dev xvfb xauth x11-utils \
  libstb-dev fonts-dejavu-core fonts-dejavu-extra \
  clang libclang-rt-14-dev
