#!/usr/bin/env bash
# A small drive for the tests that need a disk running out of room: a tmpfs of a few MiB
# mounted on the Linux side and mapped as a drive letter of the Wine prefix, so
# GetDiskFreeSpaceEx and WriteFile meet a real, nearly full file system.
# Usage: small-drive.sh up DIR SIZE_KIB LETTER   (WINEPREFIX set; idempotent)
#        small-drive.sh down DIR LETTER
# Mounting needs root (or CAP_SYS_ADMIN). Without it `up` leaves the letter unmapped and
# says why; the tests that need the drive look for it and skip with that reason.
set -uo pipefail

action=${1:?up or down}
dir=${2:?directory}
: "${WINEPREFIX:?WINEPREFIX must be set}"

drive_link() { echo "$WINEPREFIX/dosdevices/$(echo "$1" | tr 'A-Z' 'a-z'):"; }

case $action in
  up)
    size_kib=${3:?size in KiB}
    link=$(drive_link "${4:?drive letter}")
    mkdir -p "$dir"
    if ! mountpoint -q "$dir"; then
      if ! mount -t tmpfs -o "size=${size_kib}k,mode=0777" tmpfs "$dir" 2>/dev/null; then
        echo "small drive: cannot mount a tmpfs on $dir (needs root); drive ${4} left unmapped"
        rm -f "$link"
        exit 0
      fi
    fi
    find "$dir" -mindepth 1 -delete
    mkdir -p "$WINEPREFIX/dosdevices"
    ln -sfn "$dir" "$link"
    echo "small drive: ${4} -> $dir, $(df -k --output=avail "$dir" | tail -1) KiB free"
    ;;
  down)
    rm -f "$(drive_link "${3:?drive letter}")"
    if mountpoint -q "$dir"; then umount "$dir" || umount -l "$dir"; fi
    ;;
  *)
    echo "usage: small-drive.sh up DIR SIZE_KIB LETTER | down DIR LETTER" >&2
    exit 2
    ;;
esac
