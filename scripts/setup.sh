#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Idempotent: when every package is already there it only checks and returns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++-mingw-w64-x86-64-posix   # the posix thread model: GoogleTest needs std::thread
  binutils-mingw-w64-x86-64     # windres
  libz-mingw-w64-dev
  wine wine64
  xvfb xauth x11-utils imagemagick
  fonts-nanum fonts-dejavu-core locales
  googletest cmake ninja-build ccache
  dpkg-dev                      # apt-get source unpacks with dpkg-source
  zip unzip 7zip                # the archive fixtures of the tests; zipinfo for the servers check
  g++                           # the build's own host tool: digests of the engine update set
  python3 nginx-light curl wget time aria2  # the benchmarks' peers and yardsticks
  stress-ng                     # keeps both cores busy for the loaded-machine test runs
  clang libclang-rt-14-dev llvm # native fuzz targets: libFuzzer, the sanitizers' runtimes, the symbolizer
  gnuplot-nox                   # the benchmark report's charts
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
  # The benchmarks start nginx on a port of their own; the packaged service is not wanted.
  if [[ " ${missing[*]} " == *" nginx-light "* ]]; then service nginx stop >/dev/null 2>&1 || true; fi
fi

# Wine reports the ANSI code page 949 only under a Korean locale.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to generate ko_KR.UTF-8" >&2; exit 1; }
  sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
# minizip and the LZMA SDK's 7z decoder are compiled for the target by the build. Debian
# carries them for mingw only as source packages, fetched once into .deps/ (not tracked).
deps=$root/.deps

enable_source_packages() {
  apt-cache showsrc minizip 2>/dev/null | grep -q '^Package:' && return 0
  local deb822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb822" ]; then
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$deb822"
  elif [ -f /etc/apt/sources.list ]; then
    local line
    grep '^deb ' /etc/apt/sources.list | while read -r line; do
      grep -qxF "deb-src ${line#deb }" /etc/apt/sources.list || echo "deb-src ${line#deb }" >> /etc/apt/sources.list
    done
  fi
  apt-get update -q
}

# fetch_source PACKAGE FILE: unpacks the source package into .deps/PACKAGE unless FILE is there.
fetch_source() {
  local name=$1 marker=$2
  [ -f "$deps/$name/$marker" ] && return 0
  [ "$(id -u)" = 0 ] || { echo "setup: run as root to fetch the $name sources" >&2; exit 1; }
  enable_source_packages
  mkdir -p "$deps"
  local work
  work=$(mktemp -d "$deps/.fetch.XXXXXX")
  if ! (cd "$work" && apt-get source -q "$name" >"$work.log" 2>&1); then
    cat "$work.log" >&2
    rm -rf "$work" "$work.log"
    echo "setup: apt-get source $name failed" >&2
    exit 1
  fi
  rm -rf "${deps:?}/$name"
  mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$deps/$name"
  rm -rf "$work" "$work.log"
}

fetch_source minizip unzip.c
fetch_source 7zip C/7zDec.c
echo "setup: toolchain, Wine, fonts and third-party sources are in place"
