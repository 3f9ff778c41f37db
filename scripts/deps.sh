#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
# As root it runs apt-get itself; otherwise it prints the command to run.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # libraries the program links
  qt6-base-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmp3lame0
  portaudio19-dev libasound2-dev libasound2-plugins
  # Qt's own Russian texts for its file dialogs, standard buttons and text menus (app/entry.cpp)
  qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  # fonts: Cyrillic text and the live button's microphone glyph
  fonts-dejavu-core fonts-noto-color-emoji
  # fonts standing in for Segoe UI, Tahoma and Consolas at nearly their widths (skins/fonts.cpp)
  fonts-clear-sans fonts-dejavu-extra fonts-anonymous-pro
  # tests: frameworks and real peers (all on loopback)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg sox espeak-ng alsa-utils icecast2 apache2 curl xvfb xauth python3 ca-certificates openssl
  # bench/slow_link.sh: a link delayed per packet between two namespaces (vde_switch, wirefilter)
  vde2
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "deps: missing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "deps: run as root:  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
