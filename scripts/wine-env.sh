#!/usr/bin/env bash
# Wine environment of the build: a private 64-bit prefix, quiet, Korean code page.
# Source it and call wine_env PREFIX; run it as `wine-env.sh init PREFIX` to create
# the prefix once (idempotent), or `wine-env.sh start|stop PREFIX` around a test run.

wine_env() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # The ANSI code page follows the locale (949 for Korean); the registry value is ignored.
  export LC_ALL=ko_KR.UTF-8
}

# Bumped whenever the prefix needs a new setting; an older prefix is set up again.
QZT_PREFIX_VERSION=3

wine_prefix_init() {
  local prefix=$1
  [ "$(cat "$prefix/.qzt-ready" 2>/dev/null)" = "$QZT_PREFIX_VERSION" ] && return 0
  mkdir -p "$prefix"
  wine_env "$prefix"
  wineboot -i </dev/null >/dev/null 2>&1
  # Message boxes ask for Gulim; without a replacement Korean text shows as empty boxes.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Gulim /d NanumGothic /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v GulimChe /d NanumGothicCoding /f </dev/null >/dev/null 2>&1
  # The launcher's labels ask for Dotum, by its Korean name.
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 돋움 /d NanumGothic /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Dotum /d NanumGothic /f </dev/null >/dev/null 2>&1
  # No window manager runs on the test display: Wine would wait 2 s for one whenever it
  # hides a captioned or activated window.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  wineserver -w
  echo "$QZT_PREFIX_VERSION" > "$prefix/.qzt-ready"
}

# Keeps one wineserver and Wine's background services up for a whole test run. All three
# standard streams go to /dev/null: otherwise those services hold CTest's pipes open.
wine_start() {
  wine_prefix_init "$1"
  wine_env "$1"
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}

wine_stop() {
  wine_env "$1"
  wineserver -k </dev/null >/dev/null 2>&1 || true
}

# A private X display for Wine's windows (the hidden socket window needs one too), of
# the given size (default 1280x1024). Sets DISPLAY and XVFB_PID; display_stop ends it.
display_start() {
  local displayfile size=${1:-1280x1024}
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
  if [ ! -s "$displayfile" ]; then
    rm -f "$displayfile"
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$(head -n1 "$displayfile")
  rm -f "$displayfile"
}

display_stop() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    init) wine_prefix_init "$2" ;;
    start) wine_start "$2" ;;
    stop) wine_stop "$2" ;;
    *) echo "usage: wine-env.sh init|start|stop PREFIX" >&2; exit 2 ;;
  esac
fi
