#!/usr/bin/env python3
"""Writes BENCHMARKS.md and its PNG charts from the rows the benchmark scripts gave
(bench-lib.sh's bench_result: tab-separated, the table's name first).

Usage: bench-report.py RESULTS.tsv MACHINE.txt NOTES.txt OUT.md CHART_DIR
MACHINE.txt holds the machine's description, NOTES.txt lines for the report's notes."""
import os
import re
import subprocess
import sys
import time
from collections import OrderedDict

THROUGHPUT = ["tool", "MB/s", "CPU s/GiB", "peak MiB", "note"]
LAYOUTS = {
    "direct path: normal mode": ["", "bytes/s after the first second (limit 393216)", "bytes per second"],
    "resume": ["", "seconds to finish", "bytes fetched again", "share of the file"],
    "start-up": ["file list", "seconds to Ready", "peak MiB", "size requests"],
    "resume: the server's answers for the file": ["status", "body bytes sent", "Range"],
}


def read_rows(path):
    tables = OrderedDict()
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) > 1:
                tables.setdefault(fields[0], []).append(fields[1:])
    return tables


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def markdown_table(header, rows):
    width = max(len(header), max(len(r) for r in rows))
    header = (header + [""] * width)[:width]
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * width]
    out += ["| " + " | ".join((r + [""] * width)[:width]) + " |" for r in rows]
    return out


def best_of(rows, prefix):
    """The fastest row whose tool starts with prefix (several rounds of one tool)."""
    rates = [number(r[1]) for r in rows if r[0].startswith(prefix) and number(r[1])]
    return max(rates) if rates else None


def ratios(rows):
    """Ours against every peer of the same table, by MB/s (best round of each)."""
    ours = best_of(rows, "ours")
    if not ours:
        return []
    peers = OrderedDict()
    for r in rows:
        if not r[0].startswith("ours"):
            peers.setdefault(r[0], best_of(rows, r[0]))
    return [f"ours / {name}: **{ours / rate:.2f}**" for name, rate in peers.items() if rate]


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def chart(name, rows, column, label, chart_dir):
    """A bar chart of one numeric column, one bar per row; answers the PNG's file name."""
    points = [(r[0], number(r[column])) for r in rows if number(r[column]) is not None]
    if not points:
        return None
    base = "bench-" + slug(name)
    data = os.path.join(chart_dir, base + ".dat")
    png = os.path.join(chart_dir, base + ".png")
    with open(data, "w") as f:
        for tool, value in points:
            f.write('"%s" %s\n' % (tool.replace('"', "'"), value))
    script = f"""
set terminal png size 1000,{300 + 20 * len(points)} font ',10'
set bmargin 10
set rmargin 24
set output '{png}'
set title "{name}: {label}" noenhanced
set style fill solid 0.6
set boxwidth 0.6
set yrange [0:*]
set xtics rotate by -20 noenhanced
set grid ytics
unset key
plot '{data}' using 0:2:xtic(1) with boxes lc rgb '#3a6ea5', '' using 0:2:(sprintf('%.1f', $2)) with labels offset 0,0.7
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)
    return os.path.basename(png)


def main():
    results, machine, notes, out, chart_dir = sys.argv[1:6]
    tables = read_rows(results)
    os.makedirs(chart_dir, exist_ok=True)
    lines = ["# Benchmarks", ""]
    lines.append(f"Measured by `bash scripts/bench.sh` on {time.strftime('%Y-%m-%d %H:%M %Z')}, in one run.")
    lines.append("")
    lines.append("Absolute figures vary between runs and machines (this machine has two cores shared with "
                 "other work, and every Wine process talks to its wineserver); the headline is the ratio "
                 "of ours to the peers measured in the same run, against the same nginx on 127.0.0.1 and "
                 "the same disk. CPU seconds are user + system of the process, and for ours under Wine "
                 "also the wineserver's meanwhile.")
    lines.append("")
    lines += ["## Machine", "", "```"] + open(machine).read().rstrip("\n").split("\n") + ["```", ""]
    for name, rows in tables.items():
        lines += [f"## {name}", ""]
        layout = LAYOUTS.get(name, THROUGHPUT)
        lines += markdown_table(layout, rows)
        lines.append("")
        if layout is THROUGHPUT:
            found = ratios(rows)
            if found:
                lines += ["Ratios (best round of each): " + "; ".join(found) + ".", ""]
            png = chart(name, rows, 1, "MB/s", chart_dir)
        elif name == "start-up":
            png = chart(name, rows, 1, "seconds from process start to the Ready window", chart_dir)
        else:
            png = None
        if png:
            rel = os.path.relpath(os.path.join(chart_dir, png), os.path.dirname(os.path.abspath(out)))
            lines += [f"![{name}]({rel})", ""]
    notes_text = open(notes).read().strip()
    if notes_text:
        lines += ["## Notes", ""] + notes_text.split("\n") + [""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
