#!/usr/bin/env python3
"""Instructions per call of each script function and of its floor, counted by
valgrind's callgrind on bench_calls: exact and free of the machine's noise,
where the ns of bench.sh are neither. Says where the difference goes: the
raylib double's functions, or the host's own code.

usage: callgrind_calls.py BUILD_DIR [table.field ...]   (default: every function)

For each function: Ir per call of the floor and of the host function (each
inclusive of what it calls), the raylib double's share of the host's, and the
ratio of the whole loop iteration (the Lua loop and call protocol, common to
both, estimated from lua_pcallk's inclusive count) as bench.sh's ratio would
be if time followed instructions.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BLOCK_FN = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+\*\s+(.*?) \[(.*)\]$")
EDGE = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+([<>])\s+(.*?) \((\d[\d,]*)x\) \[(.*)\]$")


def num(s):
    return int(s.replace(",", ""))


def blocks(text):
    """[(function, object, inclusive Ir, [(dir, other, object, Ir, calls)])]"""
    out, edges, head = [], [], None
    for line in text.splitlines() + [""]:
        if not line.strip():
            if head:
                out.append((head[0], head[1], head[2], edges))
            edges, head = [], None
            continue
        m = BLOCK_FN.match(line)
        if m:
            if head:  # a second '*' line: the callees of the same function follow
                out.append((head[0], head[1], head[2], edges))
                edges = []
            head = (m.group(2).split(":", 1)[-1], m.group(3), num(m.group(1)))
            continue
        m = EDGE.match(line)
        if m:
            edges.append((m.group(2), m.group(3).split(":", 1)[-1], m.group(5), num(m.group(1)),
                          num(m.group(4))))
    return out


def is_double(name):
    """A raylib function, as the double defines it: C linkage, TitleCase"""
    return re.match(r"^[A-Z][A-Za-z0-9]*$", name) is not None


def profile(build, name):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                        os.path.join(build, "bench", "bench_calls"), "--reps", "1", "--ms",
                        "20", "--entries", "1", "--only", name],
                       check=True, capture_output=True)
        text = ""
        for tree in ("caller", "calling"):
            text += subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=yes",
                                    "--tree=" + tree, out], check=True, capture_output=True,
                                   text=True).stdout + "\n"
    bs = blocks(text)
    called = {}  # C functions of bench_calls called from inside Lua: name -> (Ir, calls)
    callees = {}
    pcall = 0
    for fn, obj, ir, edges in bs:
        if fn == "lua_pcallk":
            pcall = max(pcall, ir)
        if not obj.endswith("bench_calls"):
            continue
        from_lua = [e for e in edges if e[0] == "<" and "liblua" in e[2]]
        if from_lua:
            called[fn] = (ir, sum(e[4] for e in from_lua))
        if any(e[0] == ">" for e in edges):
            callees[fn] = [e for e in edges if e[0] == ">"]
    floor = [f for f in called if "floor_" in f]
    # The host function: called from Lua as often as the floor's timed calls;
    # the set-up's calls (the libraries, the fill's two loads) are few
    host = sorted((f for f in called if "floor_" not in f), key=lambda f: -called[f][1])[:1]
    if len(floor) != 1 or not host or called[host[0]][1] < 100:
        raise RuntimeError("%s: cannot tell the host function from its floor: %r" % (name, called))
    f_ir, f_calls = called[floor[0]]
    h_ir, h_calls = called[host[0]]
    double = sum(e[3] for e in callees.get(host[0], []) if is_double(e[1]))
    common = (pcall - f_ir - h_ir) / (f_calls + h_calls)
    return dict(name=name, floor=f_ir / f_calls, host=h_ir / h_calls,
                double=double / h_calls, common=common,
                double_calls=sorted({e[1] for e in callees.get(host[0], []) if is_double(e[1])}))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    names = sys.argv[2:]
    if not names:
        src = open(os.path.join(HERE, "calls.cpp")).read()
        names = ["%s.%s" % m for m in re.findall(r'^\s*\{"(\w+)", "(\w+)", "', src, re.M)]
    print("%-14s %7s %7s %7s %7s %7s %6s  %s" % ("function", "common", "floor", "host",
                                                "double", "own", "ratio", "raylib calls"))
    for n in names:
        r = profile(build, n)
        own = r["host"] - r["floor"] - r["double"]
        ratio = (r["common"] + r["host"]) / (r["common"] + r["floor"])
        print("%-14s %7.0f %7.0f %7.0f %7.0f %7.0f %6.2f  %s" % (
            n, r["common"], r["floor"], r["host"], r["double"], own, ratio,
            " ".join(r["double_calls"])), flush=True)


if __name__ == "__main__":
    main()
