"""Reload soak of development mode: the real host with LUAHOST_DEV=1 on a game
that loads a texture, a font, a sound and a model and builds a Lua table in
_Init; main.lua is saved again RELOADS times (a new file renamed over the
old, as editors save), each save waited for as the game's next _Init line.
Samples the resident memory (VmRSS) after each reload and prints how it grew
after the warm-up. Started by scripts/soak.sh --reloads.

With --live (scripts/soak.sh --live), development mode's live reload at
level 2 instead: each save rewrites the picture and the sound the game loaded
and then main.lua, which go into the running game; each waited for as the
new generation's _Reload line. Then _Shutdown and the cache's teardown come
once, at the end, and the textures alive before the teardown are as many as
after the first _Init: every texture a save replaced went back.

    python3 tests/soak/reloads.py RELOADS BINARY [--live]

Exit status: 0 when every save reloaded the game, each reload ran _Shutdown
and emptied the cache with its two lines, no error was reported and the host
closed on Escape with status 0; 1 otherwise. Memory growth is reported, not
judged, unless SOAK_MAX_GROWTH_KB is set."""

import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402
from soak import rss_kb  # noqa: E402

GAME = """
local generation = @GEN@
function _Init()
  load.texture('sprite', 'sprite.png')
  load.font('font', 'font.ttf', 24)
  load.sound('beep', 'beep.wav')
  load.model('cube', 'cube.obj')
  rows = {}
  for i = 1, 2000 do rows[i] = string.rep('row ', 10) .. i end
  print('RELOAD ' .. generation .. ' lua_kb ' .. math.floor(collectgarbage('count')))
end
function _Update(dt) end
function _Draw()
  draw.texture('sprite', 10, 10)
  draw.rawtext('generation ' .. generation, 10, 40, 20)
end
function _Shutdown() print('SHUTDOWN ' .. generation) end
"""
# Live reload: the state is kept, the media loaded again in place, and the
# top level builds its garbage again on every save
LIVE_GAME = """_Api = 2
generation = @GEN@
state = state or { frames = 0 }
rows = {}
for i = 1, 2000 do rows[i] = string.rep('row ', 10) .. i end
function _Init()
  load.texture('sprite', 'sprite.png')
  load.font('font', 'font.ttf', 24)
  load.sound('beep', 'beep.wav')
  load.model('cube', 'cube.obj')
  print('RELOAD 0 lua_kb ' .. math.floor(collectgarbage('count')))
end
function _Reload()
  print('RELOAD ' .. generation .. ' lua_kb ' .. math.floor(collectgarbage('count')))
end
function _Update(dt) state.frames = state.frames + 1 end
function _Draw()
  draw.texture('sprite', 10, 10)
  draw.rawtext('generation ' .. generation .. ' frame ' .. state.frames, 10, 40, 20)
end
function _Shutdown() print('SHUTDOWN ' .. generation) end
"""
LINE = re.compile(r"^RELOAD (\d+) lua_kb (\d+)$")
TEXTURE_IN = "Texture loaded successfully"
TEXTURE_OUT = "Unloaded texture data from VRAM"


def main():
    live = "--live" in sys.argv
    argv = [a for a in sys.argv if a != "--live"]
    reloads = int(argv[1]) if len(argv) > 1 else 100
    harness.BIN = argv[2] if len(argv) > 2 else harness.BIN
    game_text = LIVE_GAME if live else GAME
    warmup = min(10, reloads // 2)

    workdir = tempfile.mkdtemp(prefix="luahost-reload-soak-")

    def write(name, data):
        path = os.path.join(workdir, name)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)

    def save(generation):
        if live and generation > 0:
            shade = generation % 200
            write("sprite.png", harness.png(16, 16, (200, 40 + shade // 4, shade, 255)))
            write("beep.wav", harness.wav(0.2 + 0.01 * (generation % 3)))
        write("main.lua", game_text.replace("@GEN@", str(generation)).encode())

    files = {"sprite.png": harness.png(16, 16, (200, 40, 40, 255)),
             "cube.obj": harness.OBJ_CUBE, "beep.wav": harness.wav(0.2)}
    for name, data in files.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    shutil.copy(harness.FONT, os.path.join(workdir, "font.ttf"))
    save(0)

    xvfb = None
    display = os.environ.get("DISPLAY")
    if not display:
        xvfb = harness.Xvfb()
        display = xvfb.display
    user_before = harness.user_folders_listing()
    game = harness.Game(display, workdir, {"LUAHOST_DEV": "1"})
    problems = []
    samples = []  # (reload, rss_kb, lua_kb, seconds from the save to _Init)
    started = time.monotonic()
    try:
        game.find_window(timeout=60)
        game.wait_out(r"^RELOAD 0 ", timeout=60)
        for generation in range(1, reloads + 1):
            saved = time.monotonic()
            save(generation)
            try:
                m = game.wait_out(r"^RELOAD %d lua_kb (\d+)$" % generation, timeout=60)
            except AssertionError:
                problems.append("save %d reloaded nothing" % generation)
                break
            took = time.monotonic() - saved
            rss = rss_kb(game.proc.pid)
            if rss is not None:
                samples.append((generation, rss, int(m.group(1)), took))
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
    if err:
        problems.append("standard error is not empty: %r" % err[:3])
    shutdowns = sum(1 for l in out if l.startswith("SHUTDOWN "))
    first = sum(1 for l in out if l == harness.TEARDOWN_FIRST)
    last = sum(1 for l in out if l == harness.TEARDOWN_LAST)
    if live:
        # The end only: _Shutdown and the cache emptied once; every texture a
        # save replaced went back before it
        if not shutdowns == first == last == 1:
            problems.append("%d _Shutdown calls, cache emptied %d/%d times in a live run"
                            % (shutdowns, first, last))
        def alive(lines):
            return (sum(1 for l in lines if TEXTURE_IN in l)
                    - sum(1 for l in lines if TEXTURE_OUT in l))
        init = next((k for k, l in enumerate(out) if l.startswith("RELOAD 0 ")), 0)
        end = out.index(harness.TEARDOWN_FIRST) if harness.TEARDOWN_FIRST in out else len(out)
        if alive(out[:init]) != alive(out[:end]):
            problems.append("textures alive: %d after _Init, %d before the teardown"
                            % (alive(out[:init]), alive(out[:end])))
        print("textures alive after _Init %d, before the teardown %d"
              % (alive(out[:init]), alive(out[:end])))
        # Each save's picture and sound went in (with main.lua or a check before)
        for media in ("sprite.png", "beep.wav"):
            went = sum(1 for l in out if l.startswith("[dev] live reload:") and " %s" % media in l)
            if went != len(samples):
                problems.append("%s went in %d times in %d saves" % (media, went, len(samples)))
        took = [float(m.group(1)) for m in
                (re.search(r"^\[dev\] live reload:.* \(([\d.]+) ms\)$", l) for l in out) if m]
        if took:
            took.sort()
            print("live reloads in the host: median %.1f ms, slowest %.1f ms"
                  % (took[len(took) // 2], took[-1]))
    # Each reload and the end: _Shutdown, and the cache emptied
    elif not shutdowns == first == last == len(samples) + 1:
        problems.append("%d reloads, %d _Shutdown calls, cache emptied %d/%d times"
                        % (len(samples), shutdowns, first, last))

    print("%s soak: %d reloads in %.0f s, exit status %s"
          % ("live reload" if live else "reload", len(samples), ran, status))
    growth = None
    if samples:
        print("  %8s %10s %9s %12s" % ("reload", "VmRSS MB", "Lua KB", "save->line"))
        step = max(1, len(samples) // 10)
        shown = samples[step - 1::step]
        if shown[-1] is not samples[-1]:
            shown.append(samples[-1])
        for s in shown:
            print("  %8d %10.2f %9d %10.0f ms" % (s[0], s[1] / 1024, s[2], s[3] * 1000))
        takes = sorted(s[3] for s in samples)
        print("save to the new game's _Init or _Reload: median %.0f ms, slowest %.0f ms"
              % (takes[len(takes) // 2] * 1000, takes[-1] * 1000))
        after = [s for s in samples if s[0] >= warmup]
        if len(after) >= 2:
            base, end = after[0], after[-1]
            growth = end[1] - base[1]
            n = len(after)
            mx = sum(s[0] for s in after) / n
            my = sum(s[1] for s in after) / n
            var = sum((s[0] - mx) ** 2 for s in after)
            slope = sum((s[0] - mx) * (s[1] - my) for s in after) / var if var else 0
            print("after the warm-up (reloads %d to %d): VmRSS %+.2f MB (%.2f -> %.2f MB, "
                  "peak %.2f MB), slope %+.1f KB per reload, Lua heap %+d KB"
                  % (base[0], end[0], growth / 1024, base[1] / 1024, end[1] / 1024,
                     max(s[1] for s in after) / 1024, slope, end[2] - base[2]))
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
