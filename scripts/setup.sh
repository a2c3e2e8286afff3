#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Idempotent: when every package is already there it only checks and returns.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix   # the posix thread model: GoogleTest needs std::thread
  binutils-mingw-w64-x86-64     # windres
  libz-mingw-w64-dev
  wine wine64
  xvfb xauth x11-utils imagemagick
  fonts-nanum locales
  googletest cmake ninja-build ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to install: ${missing[*]}" >&2; exit 1; }
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine reports the ANSI code page 949 only under a Korean locale.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to generate ko_KR.UTF-8" >&2; exit 1; }
  sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
echo "setup: toolchain, Wine and fonts are in place"
