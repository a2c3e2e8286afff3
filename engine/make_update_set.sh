#!/usr/bin/env bash
# Makes the update set the update server serves for the engine, into OUT_DIR laid out
# as the server's paths: the manifest at
#   velmor/qztdownload/update/v3_32/qztdownload_updater_test.xml
# and beside it the engine packed as QZTDownloadV32.zip and QZTDownloadV32.7z with their
# chunked-MD4 digest files (.md4), computed by DIGEST_TOOL. The manifest's URLs start
# with BASE_URL (the update server's "http://host[:port]").
# Usage: make_update_set.sh OUT_DIR ENGINE_EXE DIGEST_TOOL VERSION BASE_URL
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
engine=$2
digest=$3
version=$4
base=${5%/}
path=velmor/qztdownload/update/v3_32
dir=$out/$path
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$dir"
mkdir -p "$dir"

# Stripped of its debugging information (the version resource stays), with a fixed
# time, so that the same build packs the same bytes.
x86_64-w64-mingw32-strip -o "$work/QZTDownloadV32.exe" "$engine"
touch -d '2026-01-01 00:00:00 UTC' "$work/QZTDownloadV32.exe"
(cd "$work" && zip -q -X "$dir/QZTDownloadV32.zip" QZTDownloadV32.exe)
(cd "$work" && 7zz a -bso0 -bsp0 "$dir/QZTDownloadV32.7z" QZTDownloadV32.exe)
for archive in QZTDownloadV32.zip QZTDownloadV32.7z; do
  "$digest" "$dir/$archive" "$dir/$archive.md4"
done

url=$base/$path
cat > "$dir/qztdownload_updater_test.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<update>
  <file>
    <QZTDownloadV32.exe ver="$version" url="$url/QZTDownloadV32.zip" hash="$url/QZTDownloadV32.zip.md4"/>
  </file>
  <all>
    <all url="$url/QZTDownloadV32.7z" hash="$url/QZTDownloadV32.7z.md4"/>
  </all>
</update>
XML
