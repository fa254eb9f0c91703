#!/usr/bin/env python3
"""The corpus run of scripts/corpus.sh: each media file of the corpus through
the host (its check, then its loaders), and each file the host refuses
straight through raylib, both built with ASan and UBSan.

A file is tried through tests/corpus/corpus_load, one process answering one
file after another; a file that makes it fault (a sanitizer report, a signal)
or take longer than the time limit is noted as such and the next file goes to
a new process. Prints a table per format, writes it with the lists behind it
into the markdown file --doc and every file's verdict into --results (TSV).
Exit status 1 when an admitted file made the host fault or hang.
"""
import argparse
import collections
import os
import re
import select
import subprocess
import sys
import tempfile
import time

# The extensions raylib loads, in the order of the table
FORMATS = [".png", ".bmp", ".gif", ".qoi", ".dds", ".ttf", ".otf", ".obj", ".iqm",
           ".gltf", ".glb", ".vox", ".m3d", ".wav", ".ogg", ".mp3", ".qoa", ".xm", ".mod"]
# At most this many files of one extension from one package, spread evenly
# over its files in name order, so that no package's thousands of images
# outweigh the rest
PER_PACKAGE = 60
# The loader's own start (a window, an audio device) under the sanitizers
STARTUP_SECONDS = 120
START_ATTEMPTS = 5
# A file the host takes longer than the time limit on is tried again with
# this many times the limit before it counts as a hang (raylib's own run of
# a refused file gets the limit once: either way the refusal stands)
HOST_PATIENCE = 4
# What Loader._line gives instead of a line
EOF, TIMEOUT = object(), object()


def corpus_files(root):
    """(package, path relative to root) of the files tried, in a fixed order."""
    chosen = []
    for package in sorted(os.listdir(root)):
        top = os.path.join(root, package)
        if not os.path.isdir(top):
            continue
        by_ext = collections.defaultdict(list)
        for folder, dirs, names in os.walk(top):
            dirs.sort()
            for name in names:
                ext = os.path.splitext(name)[1].lower()
                if ext in FORMATS:
                    by_ext[ext].append(os.path.relpath(os.path.join(folder, name), root))
        for ext in sorted(by_ext):
            paths = sorted(by_ext[ext])
            if len(paths) > PER_PACKAGE:
                paths = [paths[i * len(paths) // PER_PACKAGE] for i in range(PER_PACKAGE)]
            chosen += [(package, p) for p in paths]
    return chosen


def fault_line(text):
    """The line of a sanitizer's report that names the fault, or the last line."""
    for pattern in (r"^SUMMARY: .*$", r"^.*runtime error: .*$", r"^.*ERROR: .*$"):
        found = re.search(pattern, text, re.M)
        if found:
            return found.group(0).strip()
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "no output"


class Loader:
    """One corpus_load process at a time, started again after a fault."""

    def __init__(self, loader, mode, timeout, workdir):
        self.command = [loader, mode]
        self.timeout = timeout
        self.workdir = workdir
        self.proc = None
        self.errors = None

    def _start(self):
        """Starts the loader and waits for its "ready" (its window and audio
        device open), which has a time limit of its own; a start that fails
        is tried again a few times, as a busy X server or sound server can
        refuse one now and then."""
        for attempt in range(1, START_ATTEMPTS + 1):
            self.errors = tempfile.TemporaryFile(dir=self.workdir)
            self.proc = subprocess.Popen(self.command, cwd=self.workdir,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=self.errors, start_new_session=True)
            if self._line(STARTUP_SECONDS) == "ready":
                return
            errors = self._stop()
            print(f"[corpus] {' '.join(self.command)} did not start ({attempt} of "
                  f"{START_ATTEMPTS}): {errors.strip()}", file=sys.stderr, flush=True)
            time.sleep(attempt)
        raise RuntimeError(f"{' '.join(self.command)} did not start")

    def _line(self, seconds):
        """The loader's next line; EOF when it ended, TIMEOUT when it took
        longer than `seconds`."""
        line = b""
        deadline = time.monotonic() + seconds
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                return TIMEOUT
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                continue
            byte = os.read(self.proc.stdout.fileno(), 1)
            if not byte:
                return EOF
            line += byte
        return line.decode(errors="replace").strip()

    def _stop(self):
        """Ends the process (killed when still running); its standard error."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.errors.seek(0)
        text = self.errors.read().decode(errors="replace")
        self.errors.close()
        self.proc = None
        return text

    def close(self):
        if self.proc is not None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=STARTUP_SECONDS)
            except subprocess.TimeoutExpired:
                pass
            self._stop()

    def load(self, path, patience=1):
        """("answer", words) | ("crash", fault line) | ("hang", seconds).
        With patience N, a file that takes longer than the time limit is
        tried again in a new process with N times the limit: a long song
        decoded under the sanitizers on a busy machine is slow, not stuck."""
        kind, value = self._load(path, self.timeout)
        if kind == "hang" and patience > 1:
            kind, value = self._load(path, self.timeout * patience)
        return kind, value

    def _load(self, path, timeout):
        if self.proc is None:
            self._start()
        try:
            self.proc.stdin.write(path.encode() + b"\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            return "crash", fault_line(self._stop())
        text = self._line(timeout)
        if text is TIMEOUT:
            self._stop()
            return "hang", f"no answer in {timeout:g} s"
        if text is EOF:
            return "crash", fault_line(self._stop())
        if not text.startswith("= "):
            return "crash", f"unexpected answer: {text}"
        return "answer", text[2:].split(" ", 1)


def run(args):
    files = corpus_files(args.files)
    if not files:
        sys.exit(f"corpus: no media files under {args.files}")
    results = []
    t0 = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="luahost-corpus-") as work:
        host = Loader(args.loader, "host", args.timeout, work)
        for i, (package, rel) in enumerate(files, 1):
            ext = os.path.splitext(rel)[1].lower()
            kind, value = host.load(os.path.join(args.files, rel), HOST_PATIENCE)
            row = {"package": package, "file": rel, "format": ext, "host": kind, "check": "",
                   "raylib": "", "detail": ""}
            if kind == "answer" and value[0] == "refused":
                row["host"], row["check"] = "refused", value[1]
            elif kind == "answer":
                row["host"] = value[1] if len(value) > 1 else value[0]
            else:
                row["detail"] = value
            results.append(row)
            if i % 100 == 0:
                print(f"[corpus] host: {i}/{len(files)} files ({time.monotonic() - t0:.0f} s)",
                      file=sys.stderr, flush=True)
        host.close()
        refused = [r for r in results if r["host"] == "refused"]
        raw = Loader(args.loader, "raylib", args.timeout, work)
        for i, row in enumerate(refused, 1):
            if i % 50 == 0:
                print(f"[corpus] raylib: {i}/{len(refused)} refused files "
                      f"({time.monotonic() - t0:.0f} s)", file=sys.stderr, flush=True)
            kind, value = raw.load(os.path.join(args.files, row["file"]))
            if kind == "answer":
                row["raylib"] = value[0]
            else:
                row["raylib"], row["detail"] = kind, value
        raw.close()
    print(f"[corpus] {len(files)} files, {len(refused)} refused, tried through raylib too, "
          f"in {time.monotonic() - t0:.0f} s", file=sys.stderr)
    return results


COLUMNS = ["Format", "Tried", "Loaded", "Failed", "Refused", "False refusals",
           "Refused, raylib faults", "Refused, raylib fails too", "Crashes", "Hangs"]


def counts(rows):
    c = collections.Counter()
    for r in rows:
        c["tried"] += 1
        c[r["host"]] += 1
        if r["host"] == "refused":
            c["refused " + {"loaded": "false", "failed": "fails"}.get(r["raylib"], "faults")] += 1
    return [c["tried"], c["loaded"], c["failed"], c["refused"], c["refused false"],
            c["refused faults"], c["refused fails"], c["crash"], c["hang"]]


def table(results):
    by_format = collections.defaultdict(list)
    for r in results:
        by_format[r["format"]].append(r)
    lines = ["| " + " | ".join(COLUMNS) + " |", "|" + "---|" * len(COLUMNS)]
    for ext in FORMATS:
        if by_format[ext]:
            lines.append("| " + " | ".join([ext[1:]] + [str(n) for n in counts(by_format[ext])])
                         + " |")
    lines.append("| **all** | " + " | ".join(f"**{n}**" for n in counts(results)) + " |")
    return lines


def summary(results):
    total = counts(results)
    clean = total[1] + total[4]
    share = 100.0 * total[4] / clean if clean else 0.0
    return (f"{total[0]} files tried; raylib reads {clean} of them cleanly (loaded by the host, "
            f"or refused by it and loaded by raylib without a report); {total[4]} of those are "
            f"refused ({share:.1f}%). Faults of the host: crashes {total[7]}, hangs {total[8]}.")


def listing(title, rows, column):
    if not rows:
        return [f"### {title}", "", "None.", ""]
    out = [f"### {title} ({len(rows)})", "", "| File | " + column + " |", "|---|---|"]
    out += [f"| `{r['file']}` | {(r['check'] or r['detail']).replace('|', '/')} |"
            for r in rows]
    return out + [""]


def write_doc(path, results, packages, revision):
    by = lambda pred: [r for r in results if pred(r)]
    wanted = [line.split() for line in open(packages)
              if line.strip() and not line.startswith("#")]
    doc = [
        "# Real media files through the media checks",
        "",
        "Generated by `scripts/corpus.sh` (at " + revision + "). Each media file of the "
        "packages below goes through the host's check and, when admitted, its loaders "
        "(images as textures, fonts at 32 pixels, sounds as sounds and music, songs as "
        "music, music played for a few updates); each refused file then goes straight "
        "through raylib. raylib and the host are built with AddressSanitizer and "
        "UndefinedBehaviorSanitizer.",
        "",
        "- **Loaded** / **Failed**: admitted by the check; raylib loaded it, or gave nothing "
        "back (it cannot read the file either).",
        "- **False refusals**: refused, and raylib loads the file without a report.",
        "- **Refused, raylib faults**: raylib reads outside its memory, faults or hangs on "
        "the file: the refusal keeps the host safe.",
        "- **Refused, raylib fails too**: raylib gives nothing back without a report.",
        "- **Crashes** / **Hangs**: an admitted file made the host fault (a sanitizer report, "
        "a signal) or take longer than the time limit.",
        "",
        *table(results),
        "",
        summary(results),
        "",
        *listing("False refusals, with the check that refused",
                 by(lambda r: r["host"] == "refused" and r["raylib"] == "loaded"), "Check"),
        *listing("Host crashes and hangs",
                 by(lambda r: r["host"] in ("crash", "hang")), "Fault"),
        *listing("Refused files raylib faults on",
                 by(lambda r: r["host"] == "refused" and r["raylib"] in ("crash", "hang")),
                 "raylib's fault"),
        "## The corpus",
        "",
        "Debian bookworm, at most " + str(PER_PACKAGE) + " files of one extension from one "
        "package (spread over its files in name order): binary packages "
        + ", ".join(f"`{n}`" for k, n in wanted if k == "deb") + "; source packages "
        + ", ".join(f"`{n}`" for k, n in wanted if k == "src") + ".",
        "",
    ]
    with open(path, "w") as out:
        out.write("\n".join(doc))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--results", required=True)
    parser.add_argument("--doc", required=True)
    parser.add_argument("--packages", required=True)
    args = parser.parse_args()
    results = run(args)
    with open(args.results, "w") as out:
        keys = ["package", "file", "format", "host", "check", "raylib", "detail"]
        out.write("\t".join(keys) + "\n")
        for r in results:
            out.write("\t".join(r[k].replace("\t", " ") for k in keys) + "\n")
    try:
        revision = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)),
                                   "rev-parse", "--short", "HEAD"], capture_output=True,
                                  text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        revision = "an unknown revision"
    write_doc(args.doc, results, args.packages, revision)
    print("\n".join(table(results)))
    print(summary(results))
    faults = [r for r in results if r["host"] in ("crash", "hang")]
    for r in faults:
        print(f"[corpus] host {r['host']}: {r['file']}: {r['detail']}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
