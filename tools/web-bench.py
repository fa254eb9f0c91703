#!/usr/bin/python3
"""Figures of the web export in headless Chromium (a benchmark, not a test):
time from navigation to the game's first frame, frames a second and the
browser's CPU time a second while a small game runs.

    tools/web-bench.py [runs]              exports its game with scripts/export.sh
    tools/web-bench.py [runs] --web DIR    measures an exported web folder of that game

The game prints "frame <n>" on frames 1, 61 and 361; the page stamps each
panel line with performance.now(), which counts from the navigation's start.
Prints the median of the runs (5 by default)."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "export"))
import exported  # noqa: E402

GAME = """
local n = 0
function _Update(dt) end
function _Draw()
  n = n + 1
  draw.color(200, 30, 40, 255)
  draw.rect(100 + n % 200, 100, 200, 150)
  if n == 1 or n == 61 or n == 361 then print("frame " .. n) end
end
"""


def chromium_cpu():
    """CPU seconds of every chromium process (user + system)"""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)
            if "chrom" not in fields[0]:
                continue
            rest = fields[1].split()
            total += int(rest[11]) + int(rest[12])
        except (OSError, IndexError):
            continue
    return total / tick


def stamp(browser, text):
    for t in browser.js("return Array.from(document.querySelectorAll('#log div'))"
                        ".map(d => [d.textContent, +d.dataset.t]);"):
        if t[0] == text:
            return t[1]
    return None


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 5
    work = tempfile.mkdtemp(prefix="luahost-web-bench-")
    if args[:1] == ["--web"]:
        web = args[1]
    else:
        game = os.path.join(work, "bench")
        exported.write_game(game, {"main.lua": GAME})
        exported.export(game, os.path.join(work, "out"), "web")
        web = os.path.join(work, "out", "web")
    server = exported.Server(web)
    first, fps, cpu = [], [], []
    for _ in range(runs):
        b = exported.Browser(800, 800)
        try:
            b.open(server.url + "index.html")
            b.wait_line(lambda t: t == "frame 61", "'frame 61'", timeout=120)
            c0, t0 = chromium_cpu(), time.monotonic()
            b.wait_line(lambda t: t == "frame 361", "'frame 361'", timeout=120)
            c1, t1 = chromium_cpu(), time.monotonic()
            first.append(stamp(b, "frame 1"))
            fps.append(300000 / (stamp(b, "frame 361") - stamp(b, "frame 61")))
            cpu.append((c1 - c0) / (t1 - t0))
        finally:
            b.quit()
    server.stop()
    print("web: %d runs; first frame %.0f ms after navigation (%.0f-%.0f), %.1f frames/s, "
          "chromium CPU %.2f s/s (medians)" % (runs, statistics.median(first), min(first),
                                               max(first), statistics.median(fps),
                                               statistics.median(cpu)))


if __name__ == "__main__":
    main()
