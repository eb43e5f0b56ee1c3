#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing) and
# builds build/ in Release mode. Sourced by run.sh and test.sh.
set -euo pipefail

VELORIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELORIN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libcrypto++-dev librist-dev
  libebur128-dev python3 python3-numpy
  espeak-ng ffmpeg python3-matplotlib
  rist-tools
  esbuild fonts-dseg fonts-font-awesome
  chromium chromium-driver python3-selenium
)

install_missing_packages() {
  local missing=()
  for p in "${VELORIN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build_velorin() {
  local build_dir="$VELORIN_ROOT/build"
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$VELORIN_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
  fi
  # VELORIN_WERROR=ON|OFF in the environment (CI sets ON) is passed on to the
  # build; without it the build keeps what it was configured with.
  if [ -n "${VELORIN_WERROR:-}" ]; then
    cmake -S "$VELORIN_ROOT" -B "$build_dir" "-DVELORIN_WERROR=$VELORIN_WERROR" >/dev/null
  fi
  cmake --build "$build_dir" --parallel "$(nproc)" "$@" >&2
}
