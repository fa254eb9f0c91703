#!/usr/bin/env python3
"""Runs the benchmarks of bench.sh on an optimised build and reduces them to
one table and one JSON array (one object per row: name, ratio, goal, holds and
the raw figures they came from).

Every ratio compares two things measured in the same run, interleaved
(alternating or rotating order), each the median of its repetitions:

  call      ns per call of each script function from a Lua loop, raylib
            replaced by the silent double, against its floor (bench_calls)
  lookup    every function that finds a name in the cache (draw.texture,
            draw.model, draw.sprite, draw.text, draw.measure) with 100,000
            names in the cache against one name, and 64 names in turn in it
            against a cache of just those (bench_calls)
  alloc     heap allocations of a steady frame (the alloc_test unit test)
  frame     CPU time per frame of the real host under X, against the bare
            raylib program (bare_raylib); the two run
            side by side, taking turns every 50 frames, each block one
            repetition
  idle      a frame that draws nothing: the main thread's CPU time per
            frame and the spread of the frame periods raylib measured,
            host and bare raylib one run after the other
  startup   time from spawn to the end of the first presented frame, and
            peak resident memory, against the same two
  dev       CPU time per frame of the demo with development mode on
            (LUAHOST_DEV=1: the watchdog's hook, the file watcher) against
            off, the two runs taking turns every 50 frames as above
  debug     CPU time per frame of the demo with an editor attached to the
            debugger (LUAHOST_DEBUG, no breakpoint set) and with the
            debugger listening alone, each against the debugger off, the
            runs taking turns every 50 frames as above
  live      development mode's live reload of the demo (level 2): main.lua
            saved again and again, the time the host takes to run it and
            _Reload (its own "[dev] live reload" line), the median of the
            saves, against a goal of 100 ms
  media     a font, an image, a model, a QOA wave and a MOD song loaded
            with the media check the cache's loaders make first, against
            raylib's load alone (bench_media_load, interleaved); the check's
            own time, taken inside each checked load, is shown beside it

usage: bench.py --build DIR --out FILE [--smoke] [--check] [--only GROUP,...]
       bench.py --build DIR --profile    where a real frame's CPU time goes (perf)
"""

import argparse
import json
import os
import platform
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Xvfb, png, private_folders  # noqa: E402  (the end-to-end tests' helpers)
sys.path.insert(0, os.path.join(ROOT, "tests", "fuzz"))
import make_media_corpus as media  # noqa: E402  (its MOD writer)

CLK_TCK = os.sysconf("SC_CLK_TCK")

# The real frame: each program runs once for frame_marks[1] frames; from
# frame_marks[0] on, every `frame_step` frames are one repetition, so a run of
# 600 frames gives ten, and the programs take turns block by block.
FULL = dict(media_reps=41, call_procs=7, call_reps=5, call_ms=15, entries=100000, sprites=5000,
            rects=5000, lines=100, frame_marks=(100, 600), frame_step=50, start_reps=21,
            start_marks=(1, 30), idle_marks=(60, 660), idle_reps=3, live_saves=21,
            timeout=300)
SMOKE = dict(media_reps=1, call_procs=1, call_reps=1, call_ms=0.2, entries=1000, sprites=50,
             rects=50, lines=5, frame_marks=(2, 6), frame_step=2, start_reps=1, start_marks=(1, 3),
             idle_marks=(2, 8), idle_reps=1, live_saves=2, timeout=120)

CALL_GOAL, LOOKUP_CALL_GOAL, LOOKUP_GOAL, FRAME_GOAL = 1.15, 1.6, 1.10, 1.10
MEDIA_GOAL = 1.05
# Development mode (its watchdog's hook, the file watcher, the band's check)
# on against off, a frame of the demo
DEV_GOAL = 1.10
# The debugger listening, and an editor attached with no breakpoint set,
# against no debugger, a frame of the demo
DEBUG_GOAL = 1.10
# A live reload of the demo, in ms
LIVE_GOAL_MS = 100.0
START_MARGIN_MS, MEMORY_MARGIN_KIB = 10.0, 2048
# A frame that draws nothing at 60 frames a second: the main thread's CPU
# time per frame, and how far the frame periods stray (their standard
# deviation) beyond bare raylib's
IDLE_CPU_MS, IDLE_JITTER_MARGIN_MS = 0.40, 0.05
# Why each kind of row has the goal it has, printed under the table
WHY = {
    "call": "call: a function reads its arguments as its floor does, then hands them to "
            "raylib (a double that returns at once); 15% over the floor is the binding's "
            "own work",
    "call lookup": "call with a name: the binding also hashes a 20-character name and finds "
                   "it in the cache, work of the order of the call itself (60%)",
    "call load": "call load.*: the loader and its floor both ask the media check, which opens "
                 "the file; what is left is the binding's own work, 15% as for any call",
    "lookup": "lookup: a hash table finds a name as fast among 100,000 as among one, but for "
              "the cache misses of a large table (10%)",
    "alloc": "alloc: a steady frame allocates nothing (Lua's own garbage included)",
    "media": "media load: a check reads only the parts of a file its reader trusts, a small "
             "part of what the reader does with it (5%)",
    "media qoa": "media load wave (QOA): the same 5%, which the check does not hold: it runs "
                 "the decoder's predictor over every sample, checking in 64 bits each int the "
                 "decoder computes (an overflow there is the fault it guards against), several "
                 "times the decoder's own cost",
    "frame": "frame CPU: a frame's drawing is raylib's; the host adds its Lua calls (10%)",
    "start-up": "start-up: the host starts Lua and runs main.lua before the first frame "
                "(10 ms more than raylib alone)",
    "memory": "peak memory: Lua's state, the game's code and the cache (2 MiB more than "
              "raylib alone)",
    "debug": "frame CPU demo debugger/off: with no breakpoint set there is no hook; a frame "
             "reads the socket once, without blocking (10%)",
    "idle": "idle frame: a frame that draws nothing waits out the rest of its 1/60 s asleep; "
            "the main thread's CPU is the host's Lua call and raylib's swap and input poll "
            "(0.40 ms); the periods stray no more than bare raylib's, nor than those of bare "
            "raylib waiting as its default build does, sleeping then spinning (0.05 ms)",
    "live": "live reload demo: a saved main.lua goes into the running game before the "
            "next frames are missed (100 ms, six frames)",
    "dev": "frame CPU demo dev on/off: development mode's watchdog, fold and watcher cost "
           "next to nothing per frame (10%); the overlay's hook runs only while it is shown",
}


def say(*words):
    print("[bench]", *words, file=sys.stderr, flush=True)


def median(xs):
    return statistics.median(xs)


def cpu_ratio(a, b):
    """a / b of two CPU times read in clock ticks: the blocks of a smoke run
    can take no tick at all, and two zeros are alike"""
    if b == 0:
        return 1.0 if a == 0 else float("inf")
    return a / b


# ---------------------------------------------------------------------------
# Benchmarks 1 and 2: call costs and name lookup (bench_calls)
# ---------------------------------------------------------------------------

def call_rows(build, p):
    """bench_calls runs several times: each run's code and data sit at other
    addresses (ASLR), which moves a function's figure by several per cent
    on both sides alike. In each run, each side of a comparison is the median
    of its repetitions and the run's ratio is theirs; a row gives the run
    whose ratio is the median of all runs' ratios."""
    say("call costs: every script function against its floor, %d runs of %d repetitions, "
        "and the name lookup with 1 and %d names" % (p["call_procs"], p["call_reps"],
                                                      p["entries"]))
    runs = []
    for run in range(p["call_procs"]):
        out = subprocess.run([os.path.join(build, "bench", "bench_calls"), "--reps",
                              str(p["call_reps"]), "--ms", str(p["call_ms"]), "--entries",
                              str(p["entries"])], check=True, capture_output=True, text=True)
        runs.append(json.loads(out.stdout))
        say("  run %d/%d done" % (run + 1, p["call_procs"]))

    def reduce(kind, i, a_key, b_key):
        """the medians of side a and side b in each run; the figures of the
        run whose ratio is the median one (the lower middle one of an even
        count), its ratio, and every run's medians"""
        a = [median(r[kind][i][a_key]) for r in runs]
        b = [median(r[kind][i][b_key]) for r in runs]
        order = sorted(range(len(runs)), key=lambda k: a[k] / b[k])
        mid = order[(len(order) - 1) // 2]
        return a[mid], b[mid], a[mid] / b[mid], a, b

    first = runs[0]
    rows = []
    for i, c in enumerate(first["calls"]):
        host, floor, ratio, hosts, floors = reduce("calls", i, "host_ns", "floor_ns")
        goal = LOOKUP_CALL_GOAL if c["lookup"] else CALL_GOAL
        why = ("call load" if c["name"].startswith("load.") else
               "call lookup" if c["lookup"] else "call")
        rows.append(dict(
            name="call " + c["name"], why=why, ratio=ratio, goal=goal, holds=ratio <= goal,
            measured="%.1f ns" % host, against="%.1f ns floor" % floor,
            host_ns=host, floor_ns=floor, args=c["args"],
            name_length=first["name_length"] if c["lookup"] else None,
            calls_per_rep=c["calls"], reps_per_run=first["reps"], host_ns_runs=hosts,
            floor_ns_runs=floors))
    for i, c in enumerate(first["lookups"]):
        many, few, ratio, manys, fews = reduce("lookups", i, "many_ns", "one_ns")
        if c["names"] == 1:
            what, against = "1 name", "%.1f ns, 1 entry" % few
        else:
            what = "%d names in turn" % c["names"]
            against = "%.1f ns, %d entries" % (few, c["names"] + 1)
        rows.append(dict(
            name="lookup %s, %s" % (c["name"], what), why="lookup", ratio=ratio,
            goal=LOOKUP_GOAL, holds=ratio <= LOOKUP_GOAL,
            measured="%.1f ns, %d entries" % (many, first["entries"]),
            against=against, names_in_turn=c["names"], entries=first["entries"],
            many_ns=many, few_ns=few, name_length=first["name_length"],
            calls_per_rep=c["calls"], reps_per_run=first["reps"], many_ns_runs=manys,
            few_ns_runs=fews))
    return rows


# ---------------------------------------------------------------------------
# Benchmark 3: heap allocations per frame (the alloc_test unit test)
# ---------------------------------------------------------------------------

def alloc_rows(build):
    say("allocations of a steady frame (alloc_test)")
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        report = os.path.join(tmp, "alloc.json")
        run = subprocess.run([os.path.join(build, "tests", "alloc_test"),
                              "--gtest_filter=SteadyFrame.AllocatesNothing",
                              "--gtest_output=json:" + report], capture_output=True, text=True)
        with open(report) as f:
            data = json.load(f)
    case = data["testsuites"][0]["testsuite"][0]
    allocations, frames = int(case["allocations"]), int(case["frames"])
    if run.returncode != 0:
        say("alloc_test failed:\n" + run.stdout[-3000:])
    return [dict(name="alloc steady frame", why="alloc", ratio=allocations / frames, goal=0,
                 holds=allocations == 0 and run.returncode == 0,
                 measured="%d in %d frames" % (allocations, frames), against="allocations",
                 unit="allocations per frame", allocations=allocations, frames=frames,
                 test_passed=run.returncode == 0)]


def iqm_grid(n):
    """An IQM model of an n x n grid of quads (2 n^2 triangles), positions
    only, as raylib's IQM reader takes it."""
    import struct
    text = b"\0grid\0" + b"\0" * 32
    verts = [(x, y, 0.0) for y in range(n + 1) for x in range(n + 1)]
    tris = []
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            tris += [(a, a + 1, a + n + 1), (a + 1, a + n + 2, a + n + 1)]
    ofs_text = 124
    ofs_meshes = ofs_text + len(text)
    ofs_arrays = ofs_meshes + 24
    ofs_tris = ofs_arrays + 20
    ofs_pos = ofs_tris + 12 * len(tris)
    header = b"INTERQUAKEMODEL\0" + struct.pack(
        "<27I", 2, ofs_pos + 12 * len(verts), 0, len(text), ofs_text, 1, ofs_meshes, 1,
        len(verts), ofs_arrays, len(tris), ofs_tris, *([0] * 15))
    return (header + text + struct.pack("<6I", 1, 0, 0, len(verts), 0, len(tris))
            + struct.pack("<5I", 0, 0, 7, 3, ofs_pos)
            + b"".join(struct.pack("<3I", *t) for t in tris)
            + b"".join(struct.pack("<3f", *v) for v in verts))


def qoa_silence(seconds, rate=44100):
    """A mono QOA file of `seconds`: full frames of 256 slices, each slice
    the smallest residuals of scale factor 0."""
    samples = seconds * rate
    out = [b"qoaf" + struct.pack(">I", samples)]
    for first in range(0, samples, 5120):
        n = min(5120, samples - first)
        slices = (n + 19) // 20
        out.append(bytes([1]) + rate.to_bytes(3, "big") + struct.pack(">HH", n, 8 + 16 + 8 * slices))
        out.append(b"\0" * 16 + b"\0" * 8 * slices)
    return b"".join(out)


def media_rows(build, env, p):
    """Each file loaded and unloaded p["media_reps"] times with the check and
    as often without, taking turns; a row per kind compares the medians."""
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    # A font with CFF outlines, when one is installed (Debian's
    # fonts-freefont-otf, fonts-cantarell or LUAHOST_BENCH_CFF_FONT)
    cff = [f for f in (os.environ.get("LUAHOST_BENCH_CFF_FONT"),
                       "/usr/share/fonts/opentype/freefont/FreeSans.otf",
                       "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf")
           if f and os.path.exists(f)][:1]
    say("media loads with and without the check: %s, a 512x512 PNG, a 32,768-triangle "
        "IQM model, 5 s of QOA, a 16-pattern MOD song, %d repetitions each"
        % (os.path.basename(font), p["media_reps"]))
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        files = {"image.png": png(512, 512, (200, 100, 50, 255)), "grid.iqm": iqm_grid(128),
                 "tone.qoa": qoa_silence(5), "song.mod": media.mod(table=tuple(range(16)))}
        for name, data in files.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
        out = subprocess.run([os.path.join(build, "bench", "bench_media_load"),
                              str(p["media_reps"]), font] +
                             [os.path.join(tmp, name) for name in files] + cff,
                             env=env, check=True, capture_output=True, text=True,
                             timeout=p["timeout"])
    data = json.loads(out.stdout)
    rows = []
    if not cff:
        say("no OpenType font with CFF outlines installed (fonts-freefont-otf): no row for one")
    for kind in ("font", "font_cff", "image", "model", "wave", "music"):
        if kind not in data:
            continue
        with_ns, without_ns = median(data[kind]["with_ns"]), median(data[kind]["without_ns"])
        check_ns = median(data[kind]["check_ns"])
        ratio = with_ns / without_ns
        name = "font (CFF, %s)" % os.path.basename(cff[0]) if kind == "font_cff" else kind
        rows.append(dict(name="media load %s, checked" % name,
                         why="media qoa" if kind == "wave" else "media", ratio=ratio,
                         goal=MEDIA_GOAL,
                         holds=ratio <= MEDIA_GOAL,
                         measured="%.3f ms (the check alone %.3f ms, %.1f%%)" % (
                             with_ns / 1e6, check_ns / 1e6, 100 * check_ns / without_ns),
                         against="%.3f ms unchecked" % (without_ns / 1e6),
                         with_ns=data[kind]["with_ns"], without_ns=data[kind]["without_ns"],
                         check_ns=data[kind]["check_ns"]))
    return rows


# ---------------------------------------------------------------------------
# Benchmarks 4 and 5: the real programs under X
# ---------------------------------------------------------------------------

def read_stat_ticks(pid):
    """utime + stime of the whole process (every thread, living or ended)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def read_sched_ns(pid):
    """CPU time of the process's living threads, in ns (schedstat)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def read_main_ns(pid):
    """CPU time of the process's main thread, in ns (schedstat)."""
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        return int(f.read().split()[0])


def read_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Run:
    """One run of a program: its standard output is watched for "FRAME k"
    lines; at each, the process's clock, CPU time and peak memory are read
    there and then. The last marker's run is ended with Escape.

    With `pause`, the program is stopped (SIGSTOP, every thread) at each
    marker before its figures are read, and goes on only when resumed."""

    def __init__(self, argv, cwd, env, last_mark, timeout, pause=False):
        self.env, self.last_mark, self.timeout, self.pause = env, last_mark, timeout, pause
        self.marks, self.lines = {}, []
        self.cond = threading.Condition()
        self.err = tempfile.TemporaryFile()
        self.t0 = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.err)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pid = self.proc.pid
        for raw in self.proc.stdout:
            if raw.startswith(b"FRAME "):
                t = time.perf_counter() - self.t0
                if self.pause:
                    os.kill(pid, signal.SIGSTOP)
                try:
                    mark = dict(t=t, ticks=read_stat_ticks(pid), sched_ns=read_sched_ns(pid),
                                main_ns=read_main_ns(pid), hwm_kib=read_hwm_kib(pid))
                except OSError:
                    mark = None
                with self.cond:
                    if mark:
                        self.marks[int(raw.split()[1])] = mark
                    self.cond.notify_all()
            self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
        with self.cond:
            self.cond.notify_all()

    def wait_mark(self, mark):
        """Waits for a marker; false when the program ended or the time ran out."""
        deadline = time.monotonic() + self.timeout
        with self.cond:
            while mark not in self.marks and self.proc.poll() is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(min(left, 0.5))
            return mark in self.marks

    def resume(self):
        """Lets a paused program go on; gives the time, as the markers' t."""
        t = time.perf_counter() - self.t0
        os.kill(self.proc.pid, signal.SIGCONT)
        return t

    def finish(self):
        """Waits for the last marker, then ends the run; gives the markers."""
        ok = self.wait_mark(self.last_mark)
        if self.pause and self.proc.poll() is None:
            # A paused run ends at once: the figures are read by now
            self.proc.kill()
            self.proc.wait()
        if self.proc.poll() is None:
            self._escape()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(10)
        if not ok:
            self.err.seek(0)
            raise RuntimeError("%s: no marker FRAME %d (exit %s)\nstdout:\n%s\nstderr:\n%s" % (
                self.proc.args[0], self.last_mark, self.proc.returncode,
                "\n".join(self.lines[-30:]), self.err.read().decode()[-3000:]))
        self.err.close()
        return self.marks

    def _escape(self):
        def xdo(*args):
            return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                  text=True, timeout=30).stdout.split()
        ids = xdo("search", "--onlyvisible", "--name", "^TEST$")
        if ids:
            xdo("windowfocus", "--sync", ids[0])
            xdo("key", "Escape")
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.terminate()


class Programs:
    """The two programs of benchmarks 4 and 5, each in a folder of its own
    with its workload."""

    def __init__(self, build, tmp, env):
        # The programs' user folders (HOME, XDG_*_HOME) in the temporary folder
        self.build, self.tmp = build, tmp
        self.env = dict(env, **private_folders(os.path.join(tmp, "home")))
        self.sprite = png(8, 8, (240, 200, 40, 255))

    def _folder(self, name, files):
        path = os.path.join(self.tmp, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        for fname, data in files.items():
            with open(os.path.join(path, fname), "wb") as f:
                f.write(data)
        return path

    @staticmethod
    def _script(path, first_line):
        """A workload script with its parameter line replaced."""
        with open(path) as f:
            lines = f.read().split("\n")
        for i, line in enumerate(lines):
            if line.startswith("local SPRITES,") or line.startswith("local MARK_A,"):
                lines[i] = first_line
                return "\n".join(lines).encode()
        raise RuntimeError("no parameter line in " + path)

    def frame(self, who, sprites, rects, lines, marks, step):
        """argv and folder of a run of the drawing workload"""
        a, b = marks
        params = "local SPRITES, RECTS, LINES, MARK_A, MARK_B, STEP = %d, %d, %d, %d, %d, %d" % (
            sprites, rects, lines, a, b, step)
        if who == "host":
            cwd = self._folder("host", {"sprite.png": self.sprite, "main.lua": self._script(
                os.path.join(BENCH, "workload", "host", "main.lua"), params)})
            return [os.path.join(self.build, "luahost")], cwd
        cwd = self._folder("bare", {"sprite.png": self.sprite})
        return [os.path.join(self.build, "bench", "bare_raylib"), str(sprites), str(rects),
                str(lines), str(a), str(b), str(step)], cwd

    def empty(self, who, marks):
        """argv and folder of a run of the empty-frame start-up workload"""
        a, b = marks
        params = "local MARK_A, MARK_B = %d, %d" % (a, b)
        if who == "host":
            cwd = self._folder("host", {"main.lua": self._script(
                os.path.join(BENCH, "workload", "host", "empty.lua"), params)})
            return [os.path.join(self.build, "luahost")], cwd
        cwd = self._folder("bare", {})
        return [os.path.join(self.build, "bench", "bare_raylib"), "0", "0", "0", str(a),
                str(b)], cwd

    def idle(self, who, marks):
        """argv and folder of a run of the idle workload"""
        a, b = marks
        if who == "host":
            cwd = self._folder("host", {"main.lua": self._script(
                os.path.join(BENCH, "workload", "host", "idle.lua"),
                "local MARK_A, MARK_B = %d, %d" % (a, b))})
            return [os.path.join(self.build, "luahost")], cwd
        cwd = self._folder("bare", {})
        # "spin": bare raylib waiting as raylib's default build does
        spin = ["--spin"] if who == "spin" else []
        return [os.path.join(self.build, "bench", "bare_raylib")] + spin + [
            "0", "0", "0", str(a), str(b)], cwd

    def demo(self, name, marks, step):
        """argv and folder of a run of the demo, its main.lua run by a
        wrapper that writes the frame markers"""
        a, b = marks
        path = os.path.join(self.tmp, name)
        shutil.rmtree(path, ignore_errors=True)
        shutil.copytree(os.path.join(ROOT, "demo"), path)
        os.replace(os.path.join(path, "main.lua"), os.path.join(path, "game.lua"))
        with open(os.path.join(path, "main.lua"), "w") as f:
            f.write(DEMO_MARKERS % (a, b, step))
        return [os.path.join(self.build, "luahost")], path

    def run(self, argv, cwd, last_mark, timeout):
        return Run(argv, cwd, self.env, last_mark, timeout).finish()


# The demo's main.lua, renamed game.lua, run with "FRAME k" markers
DEMO_MARKERS = """local MARK_A, MARK_B, STEP = %d, %d, %d
dofile("game.lua")
local update, frames = _Update, -1
function _Update(dt)
    frames = frames + 1
    if frames >= MARK_A and frames <= MARK_B and (frames - MARK_A) %% STEP == 0 then
        print("FRAME " .. frames)
    end
    return update(dt)
end
"""


def interleaved_cpu(runs, marks):
    """CPU ms per frame of each paused Run, block by block between the
    marks, the runs taking turns in rotating order; gives {name: [ms]}."""
    cpu = {w: [] for w in runs}
    for w, run in runs.items():
        if not run.wait_mark(marks[0]):
            run.finish()  # raises, with the program's output
    for block, order in rotations(list(runs), len(marks) - 1):
        lo, hi = marks[block], marks[block + 1]
        for w in order:
            runs[w].resume()
            if not runs[w].wait_mark(hi):
                runs[w].finish()
            m = runs[w].marks
            cpu[w].append((m[hi]["ticks"] - m[lo]["ticks"]) * 1000.0 / CLK_TCK / (hi - lo))
        say("  frames %d-%d: %s" % (lo, hi, ", ".join(
            "%s %.3f ms CPU" % (w, cpu[w][-1]) for w in runs)))
    for run in runs.values():
        run.finish()
    return cpu


def dev_rows(progs, p):
    """A frame of the demo with development mode on against off."""
    a, b = p["frame_marks"]
    step = p["frame_step"]
    marks = list(range(a, b + 1, step))
    say("development mode: CPU time of the demo's frames %d to %d with LUAHOST_DEV=1 and "
        "without, in blocks of %d taking turns" % (a, b, step))
    runs = {}
    try:
        for w, dev in (("off", "0"), ("on", "1")):
            argv, cwd = progs.demo("demo-" + w, (a, b), step)
            env = dict(progs.env, LUAHOST_DEV=dev)
            runs[w] = Run(argv, cwd, env, b, p["timeout"], pause=True)
        cpu = interleaved_cpu(runs, marks)
    finally:
        for run in runs.values():
            if run.proc.poll() is None:
                run.proc.kill()
                run.proc.wait()
    on, off = median(cpu["on"]), median(cpu["off"])
    ratio = cpu_ratio(on, off)
    return [dict(name="frame CPU demo dev on/off", why="dev", ratio=ratio, goal=DEV_GOAL,
                 holds=ratio <= DEV_GOAL, measured="%.3f ms" % on, against="%.3f ms off" % off,
                 unit="ms CPU (user+system) per frame", host_ms=on, other_ms=off,
                 frames=b - a, frames_per_rep=step, host_ms_reps=cpu["on"],
                 other_ms_reps=cpu["off"])]


class Editor:
    """An editor attached to a host's debugger on `port`: it initializes,
    sets nothing, ends the configuration, and reads and drops every message
    (the game's printed lines come as output events)."""

    def __init__(self, port, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        for seq, command in enumerate(("initialize", "attach", "configurationDone"), 1):
            body = json.dumps({"seq": seq, "type": "request", "command": command,
                               "arguments": {}}).encode()
            self.sock.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.sock.settimeout(None)
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass

    def close(self):
        self.sock.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def debug_rows(progs, p):
    """A frame of the demo with the debugger listening, and with an editor
    attached (no breakpoint), against the debugger off."""
    a, b = p["frame_marks"]
    step = p["frame_step"]
    marks = list(range(a, b + 1, step))
    say("debugger: CPU time of the demo's frames %d to %d without LUAHOST_DEBUG, listening, "
        "and with an editor attached, in blocks of %d taking turns" % (a, b, step))
    runs, editors = {}, []
    try:
        for w in ("off", "listening", "attached"):
            argv, cwd = progs.demo("demo-debug-" + w, (a, b), step)
            env = dict(progs.env)
            env.pop("LUAHOST_DEBUG", None)
            if w != "off":
                port = free_port()
                env["LUAHOST_DEBUG"] = str(port)
            if w == "attached":
                # The game waits for the editor before its first frame
                env["LUAHOST_DEBUG_WAIT"] = "1"
            runs[w] = Run(argv, cwd, env, b, p["timeout"], pause=True)
            if w == "attached":
                editors.append(Editor(port, p["timeout"]))
        cpu = interleaved_cpu(runs, marks)
    finally:
        for run in runs.values():
            if run.proc.poll() is None:
                run.proc.kill()
                run.proc.wait()
        for e in editors:
            e.close()
    off = median(cpu["off"])
    rows = []
    for w in ("listening", "attached"):
        ms = median(cpu[w])
        ratio = cpu_ratio(ms, off)
        rows.append(dict(name="frame CPU demo debugger %s/off" % w, why="debug", ratio=ratio,
                         goal=DEBUG_GOAL, holds=ratio <= DEBUG_GOAL, measured="%.3f ms" % ms,
                         against="%.3f ms off" % off, unit="ms CPU (user+system) per frame",
                         host_ms=ms, other_ms=off, frames=b - a, frames_per_rep=step,
                         host_ms_reps=cpu[w], other_ms_reps=cpu["off"]))
    return rows


def live_rows(progs, p):
    """The demo in development mode, its main.lua saved again `live_saves`
    times; each save's time as the host reports it."""
    import harness
    saves = p["live_saves"]
    say("live reload: the demo's main.lua saved %d times in development mode" % saves)
    path = os.path.join(progs.tmp, "demo-live")
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "demo"), path)
    main = os.path.join(path, "main.lua")
    with open(main, "rb") as f:
        text = f.read()
    harness.BIN = os.path.join(progs.build, "luahost")
    env = dict(progs.env, LUAHOST_DEV="1")
    game = harness.Game(env["DISPLAY"], path, env)
    pattern = re.compile(r"^\[dev\] live reload: main\.lua \(([\d.]+) ms\)$")

    def times():
        return [float(m.group(1)) for m in map(pattern.search, list(game.out_lines)) if m]

    try:
        game.wait_out("^--------------------$", timeout=p["timeout"])
        for k in range(saves):
            with open(main + ".part", "wb") as f:
                f.write(text + b"\n-- save %d\n" % k)
            os.replace(main + ".part", main)
            # Each save waited for as its line
            deadline = time.monotonic() + p["timeout"]
            while len(times()) < k + 1:
                if time.monotonic() > deadline or game.proc.poll() is not None:
                    raise RuntimeError("save %d of the demo never went in:\n%s\n%s"
                                       % (k, game.out, game.err))
                with game._cond:
                    game._cond.wait(0.1)
        took = times()
        errors = list(game.err_lines)
    finally:
        game.kill()
    if errors:
        raise RuntimeError("the demo reported errors while it reloaded: %r" % errors[:3])
    ms = median(took)
    return [dict(name="live reload demo", why="live", ratio=ms / LIVE_GOAL_MS, goal=1.0,
                 holds=ms <= LIVE_GOAL_MS, goal_text="<= %.0f ms" % LIVE_GOAL_MS,
                 measured="%.1f ms" % ms, against="slowest %.1f ms" % max(took),
                 unit="ms from the check that saw the save to _Reload's end", host_ms=ms,
                 host_ms_reps=took)]


def rotations(names, reps):
    """The order of each repetition: every program first in turn."""
    for rep in range(reps):
        k = rep % len(names)
        yield rep, names[k:] + names[:k]


def frame_rows(progs, who, p):
    """The programs run side by side but never at once: each is started and
    paused at its first marker in turn; then, block after block, each runs
    its next `frame_step` frames while the others stay paused, in rotating
    order. Whatever the machine does meanwhile falls on all of them alike."""
    a, b = p["frame_marks"]
    step = p["frame_step"]
    marks = list(range(a, b + 1, step))
    say("real frame: %d sprites, %d rectangles, %d text lines; CPU time of frames %d to %d in "
        "blocks of %d, each a repetition, the programs taking turns block by block: %s" % (
            p["sprites"], p["rects"], p["lines"], a, b, step, ", ".join(who)))
    cpu = {w: [] for w in who}
    wall = {w: [] for w in who}
    runs = {}
    try:
        for w in who:
            argv, cwd = progs.frame(w, p["sprites"], p["rects"], p["lines"], (a, b), step)
            runs[w] = Run(argv, cwd, progs.env, b, p["timeout"], pause=True)
            if not runs[w].wait_mark(a):
                runs[w].finish()  # raises, with the program's output
        for block, order in rotations(who, len(marks) - 1):
            lo, hi = marks[block], marks[block + 1]
            for w in order:
                t = runs[w].resume()
                if not runs[w].wait_mark(hi):
                    runs[w].finish()
                m = runs[w].marks
                cpu[w].append((m[hi]["ticks"] - m[lo]["ticks"]) * 1000.0 / CLK_TCK / (hi - lo))
                wall[w].append((m[hi]["t"] - t) * 1000.0 / (hi - lo))
            say("  frames %d-%d: %s" % (lo, hi, ", ".join(
                "%s %.2f ms CPU" % (w, cpu[w][-1]) for w in who)))
        for run in runs.values():
            run.finish()
    finally:
        for run in runs.values():
            if run.proc.poll() is None:
                run.proc.kill()
                run.proc.wait()
    rows = []
    host = median(cpu["host"])
    for peer, goal in (("bare", FRAME_GOAL),):
        if peer not in who:
            continue
        other = median(cpu[peer])
        rows.append(dict(
            name="frame CPU host/%s" % peer, why="frame", ratio=cpu_ratio(host, other),
            goal=goal,
            holds=cpu_ratio(host, other) <= goal, measured="%.2f ms" % host,
            against="%.2f ms %s" % (other, peer), unit="ms CPU (user+system) per frame",
            host_ms=host, other_ms=other, host_wall_ms=median(wall["host"]),
            other_wall_ms=median(wall[peer]),
            median_block_ratio=median([cpu_ratio(h, o) for h, o in zip(cpu["host"], cpu[peer])]),
            frames=b - a, frames_per_rep=step,
            sprites=p["sprites"],
            rects=p["rects"], lines=p["lines"], host_ms_reps=cpu["host"],
            other_ms_reps=cpu[peer]))
    return rows


def periods(lines):
    """The PERIODS line of a run: (n, mean, sd, max) in ms."""
    for line in lines:
        if line.startswith("PERIODS "):
            n, mean, sd, far = line.split()[1:]
            return int(n), float(mean), float(sd), float(far)
    raise RuntimeError("no PERIODS line in the run's output")


def idle_rows(progs, who, p):
    """A frame that draws nothing, host and bare raylib, one run after the
    other in rotating order: the main thread's CPU time per frame between the
    marks, and the frame periods raylib measured meanwhile. Beside bare
    raylib, "spin": bare raylib waiting out its frames as raylib's default
    build does (sleep, then spin on the clock), the wait the host had before:
    its periods are the spread the host's must not exceed."""
    a, b = p["idle_marks"]
    who = who + ["spin"] if "bare" in who else who
    say("idle frame: main thread CPU of frames %d to %d and their periods; %s; %d repetitions" % (
        a, b, ", ".join(who), p["idle_reps"]))
    cpu, sd, mean, far = ({w: [] for w in who} for _ in range(4))
    for rep, order in rotations(who, p["idle_reps"]):
        for w in order:
            argv, cwd = progs.idle(w, (a, b))
            run = Run(argv, cwd, progs.env, b, p["timeout"])
            m = run.finish()
            n, mean_ms, sd_ms, far_ms = periods(run.lines)
            cpu[w].append((m[b]["main_ns"] - m[a]["main_ns"]) / 1e6 / (b - a))
            mean[w].append(mean_ms)
            sd[w].append(sd_ms)
            far[w].append(far_ms)
            say("  %d/%d %-4s %.3f ms CPU a frame; period %.3f ms, sd %.3f, farthest %.3f" % (
                rep + 1, p["idle_reps"], w, cpu[w][-1], mean_ms, sd_ms, far_ms))
    rows = []
    h_cpu, h_sd = median(cpu["host"]), median(sd["host"])
    for peer in ("bare", "spin"):
        if peer not in who:
            continue
        o_cpu, o_sd = median(cpu[peer]), median(sd[peer])
        # One CPU row: against bare raylib, with what the spinning wait cost
        spun = "; spin %.3f ms" % median(cpu["spin"]) if "spin" in who else ""
        rows += [] if peer != "bare" else [dict(
            name="idle frame CPU host", why="idle", ratio=h_cpu / IDLE_CPU_MS, goal=1.0,
            holds=h_cpu <= IDLE_CPU_MS, goal_text="<= %.2f ms" % IDLE_CPU_MS,
            measured="%.3f ms" % h_cpu, against="%.3f ms %s%s" % (o_cpu, peer, spun),
            unit="ms CPU of the main thread per frame (schedstat)", host_ms=h_cpu,
            other_ms=o_cpu, frames=b - a, host_ms_reps=cpu["host"], other_ms_reps=cpu[peer],
            spin_ms_reps=cpu.get("spin", []))]
        goal = (o_sd + IDLE_JITTER_MARGIN_MS) / o_sd if o_sd > 0 else float("inf")
        rows.append(dict(
            name="idle frame period sd host/%s" % peer, why="idle",
            ratio=h_sd / o_sd if o_sd > 0 else float("inf"), goal=goal,
            holds=h_sd <= o_sd + IDLE_JITTER_MARGIN_MS,
            goal_text="<= %s + %.2f ms" % (peer, IDLE_JITTER_MARGIN_MS),
            measured="sd %.3f ms (mean %.3f, farthest %.3f)" % (
                h_sd, median(mean["host"]), median(far["host"])),
            against="sd %.3f ms (mean %.3f, farthest %.3f) %s" % (
                o_sd, median(mean[peer]), median(far[peer]), peer),
            unit="ms, frame periods as raylib measured them", host_sd_ms=h_sd, other_sd_ms=o_sd,
            host_sd_reps=sd["host"], other_sd_reps=sd[peer], host_mean_reps=mean["host"],
            other_mean_reps=mean[peer], host_far_reps=far["host"], other_far_reps=far[peer]))
    return rows


def startup_rows(progs, who, p):
    a, b = p["start_marks"]
    say("start-up: spawn to the end of the first presented frame, and peak resident memory "
        "at frame %d; %s; %d repetitions" % (b, ", ".join(who), p["start_reps"]))
    start, cpu, hwm = ({w: [] for w in who} for _ in range(3))
    for rep, order in rotations(who, p["start_reps"]):
        for w in order:
            argv, cwd = progs.empty(w, (a, b))
            m = progs.run(argv, cwd, b, p["timeout"])
            start[w].append(m[a]["t"] * 1000.0)
            cpu[w].append(m[a]["sched_ns"] / 1e6)
            hwm[w].append(m[b]["hwm_kib"])
            say("  %d/%d %-4s %.1f ms to the first frame (%.1f ms CPU), %d KiB peak" % (
                rep + 1, p["start_reps"], w, start[w][-1], cpu[w][-1], hwm[w][-1]))
    rows = []
    h_start, h_cpu, h_hwm = median(start["host"]), median(cpu["host"]), median(hwm["host"])
    for peer in ("bare",):
        if peer not in who:
            continue
        o_start, o_cpu, o_hwm = median(start[peer]), median(cpu[peer]), median(hwm[peer])
        s_goal = (o_start + START_MARGIN_MS) / o_start
        m_goal = (o_hwm + MEMORY_MARGIN_KIB) / o_hwm
        s_text, m_text = "host <= bare + 10 ms", "host <= bare + 2 MiB"
        rows.append(dict(
            name="start-up host/%s" % peer, why="start-up", ratio=h_start / o_start,
            goal=s_goal,
            holds=h_start / o_start <= s_goal,
            goal_text=s_text, measured="%.1f ms (CPU %.1f)" % (h_start, h_cpu),
            against="%.1f ms (CPU %.1f) %s" % (o_start, o_cpu, peer),
            unit="ms from spawn to first frame (CPU: of the living threads then)",
            host_ms=h_start, other_ms=o_start, difference_ms=h_start - o_start,
            host_cpu_ms=h_cpu, other_cpu_ms=o_cpu, host_ms_reps=start["host"],
            other_ms_reps=start[peer], host_cpu_ms_reps=cpu["host"],
            other_cpu_ms_reps=cpu[peer]))
        rows.append(dict(
            name="peak memory host/%s" % peer, why="memory", ratio=h_hwm / o_hwm, goal=m_goal,
            holds=h_hwm / o_hwm <= m_goal,
            goal_text=m_text, measured="%.1f MiB" % (h_hwm / 1024),
            against="%.1f MiB %s" % (o_hwm / 1024, peer), unit="KiB VmHWM",
            host_kib=h_hwm, other_kib=o_hwm, difference_kib=h_hwm - o_hwm,
            host_kib_reps=hwm["host"], other_kib_reps=hwm[peer]))
    return rows


# ---------------------------------------------------------------------------
# Profile of the real frame (--profile): where its CPU time goes
# ---------------------------------------------------------------------------

HOST_SYMBOL = ("s_send_", "Cache::", "Script::", "Engine::", "App::", "call_global", "args::",
               "main")


def classify(comm, dso, sym, program):
    """The part of the program a perf sample belongs to."""
    if comm.startswith("llvmpipe"):
        return "Mesa llvmpipe raster threads"
    if "[JIT]" in dso or "swrast_dri" in dso or "libGLX" in dso or "libgallium" in dso:
        return "Mesa (main thread)"
    if dso.startswith("[kernel") or dso == "[unknown]":
        return "kernel"
    if "liblua" in dso:
        return "Lua VM and library"
    if os.path.basename(program) in dso:
        if any(sym.startswith(h) or (" " + h) in sym for h in HOST_SYMBOL):
            return "host's own code"
        return "raylib and GLFW"
    if "libc.so" in dso or "libm.so" in dso or "ld-linux" in dso:
        return "libc, libm, loader"
    return "other libraries (X11, libstdc++, ...)"


def profile(progs, p):
    if not shutil.which("perf"):
        raise SystemExit("perf is not installed (Debian package linux-perf)")
    a, b = 100, 300
    say("profile: %d sprites, %d rectangles, %d text lines, frames 0-%d under perf record" % (
        p["sprites"], p["rects"], p["lines"], b))
    with tempfile.TemporaryDirectory(prefix="luahost-perf-") as tmp:
        for who in ("host", "bare"):
            argv, cwd = progs.frame(who, p["sprites"], p["rects"], p["lines"], (a, b), b - a)
            data = os.path.join(tmp, who + ".data")
            progs.run(["perf", "record", "-F", "999", "-o", data, "--"] + argv, cwd, b,
                      p["timeout"])
            rep = subprocess.run(["perf", "report", "-i", data, "--no-children", "--stdio",
                                  "-g", "none", "--sort", "comm,dso,sym", "-F",
                                  "overhead,comm,dso,sym", "--field-separator=|"],
                                 capture_output=True, text=True).stdout
            parts, syms = {}, {}
            for line in rep.splitlines():
                cells = line.split("|")
                if line.startswith("#") or len(cells) < 4:
                    continue
                share = float(cells[0].strip().rstrip("%"))
                comm, dso, sym = cells[1].strip(), cells[2].strip(), cells[3].strip()
                sym = sym[4:] if sym[:4] in ("[.] ", "[k] ") else sym
                part = classify(comm, dso, sym, argv[0])
                parts[part] = parts.get(part, 0.0) + share
                if part in ("host's own code", "raylib and GLFW", "Lua VM and library"):
                    syms[(part, sym)] = syms.get((part, sym), 0.0) + share
            print("%s (%s): share of CPU samples, frames 0-%d" % (who, os.path.basename(argv[0]), b))
            for part, share in sorted(parts.items(), key=lambda kv: -kv[1]):
                print("  %6.2f%%  %s" % (share, part))
            for (part, sym), share in sorted(syms.items(), key=lambda kv: -kv[1])[:12]:
                print("      %6.2f%%  %-22s %s" % (share, part, sym[:70]))


# ---------------------------------------------------------------------------
# Report
# ---------------------------------------------------------------------------

def machine():
    model, cores = platform.processor() or "?", os.cpu_count()
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "%s, %d cores" % (model, cores)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def table(rows):
    head = ("benchmark", "measured", "against", "ratio", "goal", "holds")
    body = []
    for r in rows:
        goal = r.get("goal_text") or ("%g" % r["goal"] if r["goal"] == 0 else
                                      "<= %.2f" % r["goal"])
        ratio = "%.2f" % r["ratio"] if r["name"] != "alloc steady frame" else "%g" % r["ratio"]
        body.append((r["name"], r["measured"], r["against"], ratio, goal,
                     "yes" if r["holds"] else "NO"))
    widths = [max(len(str(x[i])) for x in [head] + body) for i in range(len(head))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    out = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(b) for b in body]
    out += ["", "Why each goal is what it is:"]
    kinds = []
    for r in rows:
        if r["why"] not in kinds:
            kinds.append(r["why"])
    out += ["- " + WHY[k] for k in kinds]
    return "\n".join(out)


GROUPS = ("calls", "alloc", "media", "frame", "idle", "dev", "debug", "live", "startup")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--out")
    ap.add_argument("--profile", action="store_true", help="where a real frame's time goes")
    ap.add_argument("--smoke", action="store_true", help="everything once, with tiny counts")
    ap.add_argument("--check", action="store_true", help="exit 1 when a goal does not hold")
    ap.add_argument("--only", help="these groups only, comma-separated: " + ", ".join(GROUPS))
    args = ap.parse_args()
    p = SMOKE if args.smoke else FULL
    if args.profile:
        env = dict(os.environ)
        x = Xvfb() if not env.get("DISPLAY") else None
        if x:
            env["DISPLAY"] = x.display
        try:
            with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
                profile(Programs(args.build, tmp, env), p)
        finally:
            if x:
                x.stop()
        return
    if not args.out:
        ap.error("--out is needed")
    load_before = load()
    say("machine: %s; load average %s" % (machine(), load_before))

    only = set(args.only.split(",")) if args.only else set(GROUPS)
    if only - set(GROUPS):
        ap.error("--only takes " + ", ".join(GROUPS))
    rows = call_rows(args.build, p) if "calls" in only else []
    rows += alloc_rows(args.build) if "alloc" in only else []

    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    x = None
    if not env.get("DISPLAY"):
        x = Xvfb()
        env["DISPLAY"] = x.display
        say("no display: X server %s of our own (Xvfb)" % x.display)
    who = ["host", "bare"]
    try:
        with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
            progs = Programs(args.build, tmp, env)
            rows += media_rows(args.build, env, p) if "media" in only else []
            rows += frame_rows(progs, who, p) if "frame" in only else []
            rows += idle_rows(progs, who, p) if "idle" in only else []
            rows += dev_rows(progs, p) if "dev" in only else []
            rows += debug_rows(progs, p) if "debug" in only else []
            rows += live_rows(progs, p) if "live" in only else []
            rows += startup_rows(progs, who, p) if "startup" in only else []
    finally:
        if x:
            x.stop()

    load_after = load()
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    for r in rows:
        r["smoke"] = args.smoke
    with open(args.out, "w") as f:
        json.dump(rows, f, indent=1)
    print("luahost benchmarks%s on %s; load average %s before, %s after" % (
        " (smoke: tiny counts, the figures mean nothing)" if args.smoke else "", machine(),
        load_before, load_after))
    print(table(rows))
    held = sum(1 for r in rows if r["holds"])
    print("%d of %d goals hold; figures in %s" % (held, len(rows), args.out))
    if args.check and held < len(rows):
        sys.exit(1)


if __name__ == "__main__":
    main()
