"""Soak run of the real host: runs tests/soak/main.lua for a number of frames,
samples the process's resident memory (VmRSS) and prints how it grew after
the warm-up. Started by scripts/soak.sh, which builds the host and sets up audio.

    python3 tests/soak/soak.py FRAMES BINARY

Exit status: 0 when the host ran all frames, closed on Escape with status 0,
reported exactly the errors the script raises on purpose and handed back
everything in its cache; 1 otherwise. Memory growth is reported, not judged,
unless SOAK_MAX_GROWTH_KB is set."""

import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402

MARK = re.compile(r"^SOAK frame (\d+) lua_kb (\d+) new_names (\d+) reloads (\d+)$")
DONE = re.compile(r"^SOAK done new_names (\d+) reloads (\d+)$")
MAX_NEW = 40


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    harness.BIN = sys.argv[2] if len(sys.argv) > 2 else harness.BIN
    frames = max(frames, 300)
    warmup = max(300, frames // 5)
    new_every = max(2, warmup // (MAX_NEW + 1))

    workdir = tempfile.mkdtemp(prefix="luahost-soak-")
    with open(os.path.join(HERE, "main.lua")) as f:
        script = (f.read().replace("@FRAMES@", str(frames)).replace("@NEW_EVERY@", str(new_every))
                  .replace("@WARMUP@", str(warmup))
                  .replace("@MAX_NEW@", str(MAX_NEW)))
    files = {"main.lua": script.encode(), "sprite.png": harness.png(16, 16, (200, 40, 40, 255)),
             "cube.obj": harness.OBJ_CUBE, "beep.wav": harness.wav(0.2)}
    for name, data in files.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    shutil.copy(harness.FONT, os.path.join(workdir, "font.ttf"))

    xvfb = None
    display = os.environ.get("DISPLAY")
    if not display:
        xvfb = harness.Xvfb()
        display = xvfb.display
    user_before = harness.user_folders_listing()
    game = harness.Game(display, workdir)
    problems = []
    samples = []  # (frame, rss_kb, lua_kb, new_names, reloads)
    started = time.monotonic()
    try:
        game.find_window(timeout=60)
        seen = 0
        deadline = time.monotonic() + frames / 60 * 4 + 120
        finished = False
        while not finished:
            lines = game.out_lines[seen:]
            seen += len(lines)
            rss = rss_kb(game.proc.pid)
            for line in lines:
                m = MARK.match(line)
                if m and rss is not None:
                    samples.append((int(m.group(1)), rss, int(m.group(2)), int(m.group(3)),
                                    int(m.group(4))))
                finished = finished or bool(DONE.match(line))
            if finished:
                break
            if game.proc.poll() is not None:
                problems.append("the host ended early with status %s" % game.proc.returncode)
                break
            if time.monotonic() > deadline:
                problems.append("no 'SOAK done' in time")
                break
            time.sleep(0.1)
        ran = time.monotonic() - started
        status = game.close(timeout=60) if game.proc.poll() is None else game.proc.returncode
    finally:
        game.kill()
        if xvfb:
            xvfb.stop()
    written = harness.listing_changes(user_before, harness.user_folders_listing())
    if written:
        problems.append("the run wrote into the user's folders: %s" % ", ".join(written[:10]))

    out, err = game.out_lines, game.err_lines
    if status != 0:
        problems.append("exit status %s" % status)
    expected_errors = frames // 500
    lua_errors = [l for l in err if l.startswith("[Lua Error]")]
    unexpected = [l for l in lua_errors
                  if not re.match(r"^\[Lua Error\] main\.lua:\d+: soak error at frame \d+$", l)]
    if unexpected or len(lua_errors) != expected_errors:
        problems.append("error lines: %d (expected %d), unexpected: %r"
                        % (len(lua_errors), expected_errors, unexpected[:3]))
    if harness.TEARDOWN_FIRST not in out or harness.TEARDOWN_LAST not in out:
        problems.append("no teardown lines")
        teardown = []
    else:
        teardown = out[out.index(harness.TEARDOWN_FIRST):out.index(harness.TEARDOWN_LAST)]
    done = next((DONE.match(l) for l in out if DONE.match(l)), None)
    new_names, reloads = (int(done.group(1)), int(done.group(2))) if done else (0, 0)

    print("soak: %d frames in %.0f s (%.1f frames/s), exit status %s"
          % (frames, ran, frames / ran if ran else 0, status))
    print("kept by the script (loaded during the warm-up): %d textures, %d models, %d waves, "
          "%d sounds, 1 image, 1 font, 1 music stream; %d textures replaced under an old name "
          "(not unloaded, by design)" % (1 + new_names, 1 + new_names // 8, 1 + new_names // 8,
                                         1 + new_names // 8, reloads))
    growth = None
    if samples:
        print("  %8s %10s %9s" % ("frame", "VmRSS MB", "Lua KB"))
        step = max(1, len(samples) // 10)
        shown = samples[::step]
        if shown[-1] is not samples[-1]:
            shown.append(samples[-1])
        for s in shown:
            print("  %8d %10.2f %9d%s" % (s[0], s[1] / 1024, s[2],
                                          "  <- warm-up ends" if s[0] == warmup else ""))
        after = [s for s in samples if s[0] >= warmup]
        if len(after) >= 2:
            base, last = after[0], after[-1]
            growth = last[1] - base[1]
            peak = max(s[1] for s in after)
            # Least-squares slope over the samples after the warm-up
            n = len(after)
            mx = sum(s[0] for s in after) / n
            my = sum(s[1] for s in after) / n
            var = sum((s[0] - mx) ** 2 for s in after)
            slope = sum((s[0] - mx) * (s[1] - my) for s in after) / var * 1000 if var else 0
            print("after the warm-up (frames %d to %d): VmRSS %+.2f MB (%.2f -> %.2f MB, peak "
                  "%.2f MB), slope %+.1f KB per 1000 frames, Lua heap %+d KB (goal: flat "
                  "within 1 MB)" % (base[0], last[0], growth / 1024, base[1] / 1024,
                                    last[1] / 1024, peak / 1024, slope, last[2] - base[2]))
    # Every texture name, the sprite, and the font's atlas
    textures = 1 + new_names + 1
    unloaded = sum("Unloaded texture data from VRAM" in l for l in teardown)
    models = sum(l.startswith("INFO: MODEL: Unloaded model") for l in teardown)
    print("teardown: %d textures (%d expected: every name and the font's atlas) and %d models "
          "handed back" % (unloaded, textures, models))
    if unloaded != textures or models != 1 + new_names // 8:
        problems.append("teardown handed back %d textures and %d models, the cache held %d and %d"
                        % (unloaded, models, textures, 1 + new_names // 8))
    limit = os.environ.get("SOAK_MAX_GROWTH_KB")
    if limit and growth is not None and growth > int(limit):
        problems.append("VmRSS grew %d KB after the warm-up (limit %s KB)" % (growth, limit))
    for p in problems:
        print("PROBLEM: " + p)
    if problems:
        print("host's last lines:\n" + "\n".join(out[-15:]) + "\n" + "\n".join(err[-5:]))
    shutil.rmtree(workdir, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
