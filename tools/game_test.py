"""Game tests: recordings of play kept in a game's tests/ folder, replayed in a
hidden window and compared with what they gave when they were accepted.
Started by scripts/game-test.sh (which finds or builds the host); see
docs/testing.md.

    python3 tools/game_test.py BINARY GAME [NAME...]            replay and compare
    python3 tools/game_test.py BINARY --accept GAME [NAME...]   store what they give now
    python3 tools/game_test.py BINARY --record GAME NAME        play, record, accept

A test NAME is tests/NAME.rec. Its screenshots (the frames the recording
asks for: F12 pressed while recording, and the last frame) are compared with
tests/NAME-SHOT.png, exactly unless the recording has a line
`# tolerance CHANNEL PIXELS` (a pixel differs when one of its channels is
more than CHANNEL apart; up to PIXELS such pixels pass). What the script
printed is compared with tests/NAME.out when that file is there. A
difference writes tests/NAME-SHOT.actual.png and tests/NAME-SHOT.diff.png
(differing pixels red over the stored image, faded), or tests/NAME.actual.out.

Exit status: 0 when every test passed, 1 when one failed, 2 on a usage error."""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# raylib's log lines on standard output: not the script's
LOG_LINE = re.compile(r"^(TRACE|DEBUG|INFO|WARNING|ERROR|FATAL): ")
CHANGED = re.compile(r"^WARNING: REPLAY: the game's files changed")
TOLERANCE = re.compile(r"^# tolerance (\d+) (\d+)\s*$", re.M)
SHOT = re.compile(r"^shot (\S+)$", re.M)
TIMEOUT = 300
LISTING_START = "--- USER GLOBALS ---"
LISTING_END = "--------------------"


def say(text):
    print(text, flush=True)


class Xvfb:
    """A private X server: the window is hidden and takes no one's focus."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("game-test: Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def read_rgba(path):
    """(width, height, bytes) of a PNG, through ImageMagick."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % path)
    width, height = struct.unpack(">II", head[16:24])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                         check=True, timeout=60).stdout
    return width, height, raw


def write_png(path, width, height, rgba):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    stride = 4 * width
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def compare(expected, actual, diff_path, channel, allowed):
    """None when the images match within the tolerance, else what differs
    (and the diff image written)."""
    ew, eh, e = read_rgba(expected)
    aw, ah, a = read_rgba(actual)
    if (ew, eh) != (aw, ah):
        return "size %dx%d, stored %dx%d" % (aw, ah, ew, eh)
    if e == a:
        return None
    diff = bytearray(len(e))
    count = 0
    for i in range(0, len(e), 4):
        if max(abs(e[i] - a[i]), abs(e[i + 1] - a[i + 1]), abs(e[i + 2] - a[i + 2]),
               abs(e[i + 3] - a[i + 3])) > channel:
            count += 1
            diff[i:i + 4] = b"\xff\x00\x00\xff"
        else:
            g = (e[i] + e[i + 1] + e[i + 2]) // 12
            diff[i:i + 4] = bytes((g, g, g, 255))
    if count <= allowed:
        return None
    write_png(diff_path, ew, eh, bytes(diff))
    return "%d pixels differ" % count


def transcript(out, err):
    """What the script printed: standard output without raylib's log lines,
    then the error lines of standard error. The lines of the globals listing
    are sorted: the listing follows Lua's table order, which changes from
    run to run."""
    lines = [l for l in out.splitlines() if not LOG_LINE.match(l)]
    if LISTING_START in lines and LISTING_END in lines:
        a = lines.index(LISTING_START) + 1
        b = lines.index(LISTING_END, a)
        lines[a:b] = sorted(lines[a:b])
    lines += [l for l in err.splitlines() if l.startswith("[Lua Error] ")]
    return "".join(l + "\n" for l in lines)


def replay(binary, game, rec, display, data):
    """Replays the recording as fast as the machine goes; gives (status,
    stdout, stderr)."""
    quiet = os.path.join(data, "no-sound.conf")
    open(quiet, "w").close()
    env = dict(os.environ, DISPLAY=display, LUAHOST_REPLAY=os.path.abspath(rec),
               XDG_DATA_HOME=data, ALSA_CONFIG_PATH=quiet)
    for name in ("WAYLAND_DISPLAY", "LUAHOST_RECORD", "LUAHOST_REPLAY_REALTIME", "LUAHOST_DEV"):
        env.pop(name, None)
    try:
        p = subprocess.run([binary], cwd=game, env=env, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "", "the replay did not end in %d s" % TIMEOUT
    return (p.returncode, p.stdout.decode("utf-8", "replace"),
            p.stderr.decode("utf-8", "replace"))


def shot_file(data, name):
    found = glob.glob(os.path.join(data, "luahost", "*", name + ".png"))
    return found[0] if found else None


def run_test(binary, game, name, display, accept):
    """One line for the test; True when it passed (or was accepted)."""
    tests = os.path.join(game, "tests")
    rec = os.path.join(tests, name + ".rec")
    with open(rec, encoding="utf-8", errors="replace") as f:
        text = f.read()
    shots = SHOT.findall(text)
    tol = TOLERANCE.search(text)
    channel, allowed = (int(tol.group(1)), int(tol.group(2))) if tol else (0, 0)
    for stale in glob.glob(os.path.join(tests, glob.escape(name) + "-*.actual.png")) + \
            glob.glob(os.path.join(tests, glob.escape(name) + "-*.diff.png")) + \
            [os.path.join(tests, name + ".actual.out")]:
        if os.path.exists(stale):
            os.remove(stale)
    data = tempfile.mkdtemp(prefix="luahost-game-test-")
    started = time.monotonic()
    try:
        status, out, err = replay(binary, game, rec, display, data)
        seconds = time.monotonic() - started
        problems = []
        if status != 0:
            problems.append("the host ended with status %s: %s" % (
                status, (err.strip().splitlines() or ["?"])[-1]))
        said = transcript(out, err)
        stored_out = os.path.join(tests, name + ".out")
        if accept and status == 0:
            with open(stored_out, "w", encoding="utf-8") as f:
                f.write(said)
        elif os.path.exists(stored_out):
            with open(stored_out, encoding="utf-8") as f:
                if f.read() != said:
                    with open(os.path.join(tests, name + ".actual.out"), "w",
                              encoding="utf-8") as g:
                        g.write(said)
                    problems.append("printed output differs (%s.actual.out)" % name)
        for shot in shots:
            got = shot_file(data, shot)
            stored = os.path.join(tests, "%s-%s.png" % (name, shot))
            if got is None:
                problems.append("no screenshot %s was taken" % shot)
            elif accept:
                shutil.copyfile(got, stored)
            elif not os.path.exists(stored):
                shutil.copyfile(got, os.path.join(tests, "%s-%s.actual.png" % (name, shot)))
                problems.append("%s: no stored screenshot (accept with --accept)" % shot)
            else:
                diff = os.path.join(tests, "%s-%s.diff.png" % (name, shot))
                why = compare(stored, got, diff, channel, allowed)
                if why is not None:
                    shutil.copyfile(got, os.path.join(tests, "%s-%s.actual.png" % (name, shot)))
                    problems.append("%s: %s (%s-%s.actual.png, .diff.png)" % (
                        shot, why, name, shot))
        changed = any(CHANGED.match(l) for l in out.splitlines())
        note = "; the game changed since it was recorded" if changed else ""
        frames = re.search(r"^end (\d+)$", text, re.M)
        what = "%s frames, %d screenshots%s" % (frames.group(1) if frames else "?", len(shots),
                                               ", output" if os.path.exists(stored_out) else "")
        if problems:
            say("FAIL    %s: %s%s" % (name, "; ".join(problems), note))
            return False
        say("%s %s (%s) in %.1f s%s" % ("ACCEPT " if accept else "PASS   ", name, what, seconds,
                                        note))
        return True
    finally:
        shutil.rmtree(data, ignore_errors=True)


def record(binary, game, name):
    """Runs the game in a window of the user's display, recording into
    tests/NAME.rec until the window closes."""
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        raise SystemExit("game-test: recording needs a display to play on (DISPLAY is not set)")
    tests = os.path.join(game, "tests")
    os.makedirs(tests, exist_ok=True)
    rec = os.path.join(tests, name + ".rec")
    say("game-test: recording %s: play, press F12 for each screenshot to check, close the "
        "window (Escape) to end" % rec)
    env = dict(os.environ, LUAHOST_RECORD=os.path.abspath(rec))
    env.pop("LUAHOST_REPLAY", None)
    status = subprocess.run([binary], cwd=game, env=env).returncode
    if status != 0 or not os.path.exists(rec):
        raise SystemExit("game-test: the game ended with status %d; nothing recorded" % status)


def main(argv):
    if len(argv) < 3:
        say(__doc__)
        return 2
    binary, args = os.path.abspath(argv[1]), argv[2:]
    mode = None
    if args[0] in ("--accept", "--record"):
        mode, args = args[0], args[1:]
    if not args:
        say(__doc__)
        return 2
    game, names = os.path.abspath(args[0]), args[1:]
    if not os.path.isfile(os.path.join(game, "main.lua")):
        say("game-test: %s has no main.lua" % game)
        return 2
    if mode == "--record":
        if len(names) != 1 or not re.match(r"^[A-Za-z0-9_-]+$", names[0]):
            say("game-test: --record GAME NAME (NAME: letters, digits, '-' and '_')")
            return 2
        record(binary, game, names[0])
    if not names:
        names = sorted(os.path.basename(p)[:-4]
                       for p in glob.glob(os.path.join(game, "tests", "*.rec")))
    if not names:
        say("game-test: no recordings in %s (record one: scripts/game-test.sh --record %s NAME)"
            % (os.path.join(game, "tests"), args[0]))
        return 1
    for n in names:
        if not os.path.isfile(os.path.join(game, "tests", n + ".rec")):
            say("game-test: no recording tests/%s.rec in %s" % (n, game))
            return 2
    x = Xvfb()
    try:
        passed = sum(run_test(binary, game, n, x.display, mode is not None) for n in names)
    finally:
        x.stop()
    failed = len(names) - passed
    say("%d tests, %d %s, %d failed" % (len(names), passed,
                                       "accepted" if mode else "passed", failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
