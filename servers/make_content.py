#!/usr/bin/env python3
"""Generates what the local CDN stand-in serves: the game files, the file list, the skin
package and the installer stand-in, under ROOT in the CDN's paths.

Game files hold a counting pattern of little-endian 64-bit words, (file tag << 40) + word
index, so that bytes written at a wrong offset, or into the wrong file, never compare
equal to the CDN's. Their sizes cover every unit of the launcher's size texts (Bytes, KB
just below and at their limits, MB), a few large files (one of them --big-size bytes) and
--small-count small ones. Files that already hold the right bytes are kept, so a second
run is quick.

Beside ROOT it writes content.tsv: one line per file of the list, in list order,
"<local name>\t<size>\t<path under ROOT>", for tests and the demo to check the download.
The list's last ".exe" is the installer stand-in; QuentheraSetup.lst, just before it,
lists "<name>\t<size>" of the other files for the installer to check beside itself.
"""

import argparse
import array
import os
import shutil
import sys

CLIENT_PATH = "QNOnline/kr/Live/FullClient"
FILE_LIST = "filelist.txt"
SKIN = "skin_img.quenthera.kr.zip"
INSTALLER = "QuentheraSetup.exe"
CHECK_LIST = "QuentheraSetup.lst"
WORDS_PER_BLOCK = 131072  # 1 MiB of pattern at a time


def game_files(big_size, small_count):
    """(name, size, mirrored) in list order, before the check list and the installer."""
    files = [
        ("patch.ver", 7, False),
        ("boot.cfg", 1023, False),           # the last size shown in Bytes
        ("client.ini", 1024, False),         # 1.00 KB
        ("locale_ko.dat", 1536, False),      # 1.50 KB
    ]
    for i in range(small_count):
        files.append(("script_%03d.dat" % i, 1 + (i * 7919 * 7919 + 4099) % 204800, i % 2 == 1))
    files += [
        ("fonts.pak", 1048575, False),       # just below 1 MiB: shown as 1024.00 KB
        ("ui.pak", 1048576, False),          # 1.00 MB
        ("Quenthera.exe", 2 * 1048576 + 123, False),
        ("Quenthera_Movie.pak", 7 * 1048576, True),
        ("Quenthera_Sound.pak", 25 * 1048576 + 1, False),
        ("Quenthera_Data.pak", big_size, False),
    ]
    return files


def pattern_block(tag, first_word, words):
    start = (tag << 40) + first_word
    return array.array("Q", range(start, start + words)).tobytes()


def holds_pattern(path, tag, size):
    """True when the file has the size and its first and last words are the pattern's."""
    try:
        if os.path.getsize(path) != size:
            return False
        with open(path, "rb") as f:
            head = f.read(8)
            last_word = (size - 1) // 8
            f.seek(last_word * 8)
            tail = f.read(8)
    except OSError:
        return False
    return (head == pattern_block(tag, 0, 1)[:len(head)]
            and tail == pattern_block(tag, last_word, 1)[:len(tail)])


def write_pattern(path, tag, size):
    if holds_pattern(path, tag, size):
        return
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        written = 0
        while written < size:
            words = min(WORDS_PER_BLOCK, (size - written + 7) // 8)
            block = pattern_block(tag, written // 8, words)
            f.write(block[:size - written])
            written += len(block[:size - written])
    os.replace(tmp, path)


def copy_if_changed(src, dst):
    if os.path.exists(dst) and os.path.getsize(dst) == os.path.getsize(src):
        with open(src, "rb") as a, open(dst, "rb") as b:
            if a.read() == b.read():
                return
    shutil.copyfile(src, dst + ".part")
    os.replace(dst + ".part", dst)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--root", required=True, help="folder the CDN serves")
    p.add_argument("--cdn-base", required=True, help="e.g. http://127.0.0.1:8080")
    p.add_argument("--mirror-base", required=True, help="the first URL of mirrored lines")
    p.add_argument("--big-size", type=int, default=300 * 1048576)
    p.add_argument("--small-count", type=int, default=24)
    p.add_argument("--skin", required=True, help="the skin package to serve")
    p.add_argument("--installer", help="the installer stand-in (a placeholder when absent)")
    a = p.parse_args()
    if a.big_size < 1 or a.small_count < 0:
        p.error("--big-size must be at least 1 and --small-count at least 0")

    client = os.path.join(a.root, CLIENT_PATH)
    data = os.path.join(client, "Client")
    os.makedirs(data, exist_ok=True)
    copy_if_changed(a.skin, os.path.join(client, SKIN))

    files = game_files(a.big_size, a.small_count)
    expected = set(name for name, _, _ in files) | {CHECK_LIST, INSTALLER}
    for stale in set(os.listdir(data)) - expected:  # left by a run with more small files
        os.remove(os.path.join(data, stale))
    for tag, (name, size, _) in enumerate(files, 1):
        write_pattern(os.path.join(data, name), tag, size)

    installer = os.path.join(data, INSTALLER)
    if a.installer:
        copy_if_changed(a.installer, installer)
    else:
        print("make_content: no installer given, serving a placeholder", file=sys.stderr)
        with open(installer, "wb") as f:
            f.write(b"MZ placeholder of the installer stand-in\n")
    installer_size = os.path.getsize(installer)

    with open(os.path.join(data, CHECK_LIST), "w", newline="\r\n") as f:
        for name, size, _ in files:
            f.write("%s\t%d\n" % (name, size))
        f.write("%s\t%d\n" % (INSTALLER, installer_size))

    listed = [(name, size, mirrored) for name, size, mirrored in files]
    listed += [(CHECK_LIST, os.path.getsize(os.path.join(data, CHECK_LIST)), False),
               (INSTALLER, installer_size, False)]
    lines, table = [], []
    for name, size, mirrored in listed:
        path = "/%s/Client/%s" % (CLIENT_PATH, name)
        url = a.cdn_base + path
        lines.append(a.mirror_base + path + "|" + url if mirrored else url)
        table.append("%s\t%d\t%s\n" % (name, size, path.lstrip("/")))
    with open(os.path.join(client, FILE_LIST), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    with open(os.path.join(os.path.dirname(os.path.abspath(a.root)), "content.tsv"), "w") as f:
        f.write("".join(table))
    return 0


if __name__ == "__main__":
    sys.exit(main())
