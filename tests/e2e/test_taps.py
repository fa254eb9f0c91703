"""Input that is never lost at level 2, with the real raylib: taps, clicks and
wheel notches inside slow frames, counted live and in the replay of their
recording; a stopped endless loop under fixed steps that Escape and a saved
fix still reach; recordings and recording files the host cannot use."""

import os
import re
import sys
import time

from harness import HostTest

# Slow frames (_Draw counts to twenty million: about 0.2 s here, more on a busy
# machine): several taps land inside one. Prints the running totals whenever
# they change, and on _Shutdown the most presses one update saw and the
# longest frame.
SLOW_COUNTER = r"""
_Api = 2
local keys, clicks, wheel, most, said, longest = 0, 0, 0, 0, '', 0
function _Update(dt)
  longest = math.max(longest, dt)
  local k, c = key.presses(key.SPACE), mouse.presses(mouse.BUTTON_LEFT)
  keys, clicks, wheel = keys + k, clicks + c, wheel + select(1, mouse.wheel())
  most = math.max(most, k, c)
  local line = string.format('counts %d %d %g', keys, clicks, wheel)
  if line ~= said then print(line); said = line end
end
function _Draw()
  for i = 1, 20000000 do end
end
function _Shutdown() print(string.format('most %d longest %.2f', most, longest)) end
"""

DEV = {"LUAHOST_DEV": "1"}


def note(*words):
    """A measurement for the record (not a verdict)"""
    print("[measured]", *words, file=sys.stderr, flush=True)


class Taps(HostTest):
    def test_taps_clicks_and_notches_inside_slow_frames_are_all_counted_live_and_replayed(self):
        rec = self.path("taps.rec")
        game = self.start(SLOW_COUNTER, env={"LUAHOST_RECORD": rec})
        game.wait_out(r"^counts 0 0 0$")
        game.focus()
        game.xdo("mousemove", "--window", game.window, "100", "100")
        # Each command sends its events within a few tenths of a second:
        # several land in one frame. (Taps of a key 50 ms apart: GLFW takes
        # a release followed by a press within 20 ms for the system's key
        # repeat, as X sends it.)
        game.xdo("key", "--delay", "50", *["space"] * 10)
        game.xdo("click", "--repeat", "10", "--delay", "30", "1")
        game.xdo("click", "--repeat", "6", "--delay", "10", "4")
        game.wait_out(r"^counts 10 10 6$", timeout=60)
        self.assertEqual(game.close(timeout=60), 0, game.err)
        live = [l for l in game.out_lines if l.startswith(("counts ", "most "))]
        note("most presses in one update, live:", live[-1])
        with open(rec) as f:
            text = f.read()
        self.assertTrue(text.startswith("luahost-recording 2\n"), text[:40])
        # Taps inside a frame are in the recording as counts
        self.assertRegex(text, r"(?m)^(keytaps 32|mbtaps 0) \d+ \d+$")
        replay = self.start(None, env={"LUAHOST_REPLAY": rec}, window=False)
        self.assertEqual(replay.wait(120), 0, replay.err)
        replayed = [l for l in replay.out_lines if l.startswith(("counts ", "most "))]
        self.assertEqual(replayed, live)

    def test_level_one_keeps_raylibs_answers(self):
        # The same burst at level 1: raylib's own edges (a tap inside a
        # frame is no press for IsKeyPressed); the replay shows the same
        rec = self.path("one.rec")
        game = self.start(SLOW_COUNTER.replace("_Api = 2", "").replace(
            "key.presses(key.SPACE), mouse.presses(mouse.BUTTON_LEFT)",
            "key.pressed(key.SPACE) and 1 or 0, mouse.pressed(mouse.BUTTON_LEFT) and 1 or 0")
            .replace("select(1, mouse.wheel())", "0"), env={"LUAHOST_RECORD": rec})
        game.wait_out(r"^counts 0 0 0$")
        game.focus()
        game.xdo("key", "--delay", "50", *["space"] * 10)
        # One held press after the burst, seen whatever the frame rate
        game.hold("space", until=r"^counts [1-9]\d* 0 0$")
        self.assertEqual(game.close(timeout=60), 0, game.err)
        with open(rec) as f:
            self.assertNotIn("keytaps", f.read())
        live = [l for l in game.out_lines if l.startswith("counts ")]
        replay = self.start(None, env={"LUAHOST_REPLAY": rec}, window=False)
        self.assertEqual(replay.wait(120), 0, replay.err)
        self.assertEqual([l for l in replay.out_lines if l.startswith("counts ")], live)


class StoppedSteps(HostTest):
    def test_a_stopped_update_ends_its_frames_steps_and_escape_or_a_fix_reach_the_game(self):
        looping = ("_Api = 2\n_Step = 1/60\nn, d = 0, 0\n"
                   "function _Update() n = n + 1 print('update ' .. n) while true do end end\n"
                   "function _Draw() d = d + 1 print('draw ' .. d) end\n")
        for ended_by in ("escape", "fix"):
            with self.subTest(ended_by):
                self.tearDown()
                self.setUp()
                game = self.start(looping, env=DEV)
                started = time.monotonic()
                # (Each stop takes a second of the game's own running time: many
                # seconds on a crowded machine)
                game.wait_out(r"^draw 4$", timeout=300)
                # At most one stopped update a frame: not a frame's worth
                # of steps (15 at 1/60)
                lines = [l.split()[0] for l in game.out_lines if re.match(r"^(update|draw) ", l)]
                seq = lines[:lines.index("draw") + 6]
                self.assertNotIn(["update", "update"],
                                 [seq[i:i + 2] for i in range(len(seq) - 1)], seq)
                self.assertIn("update", seq)
                if ended_by == "fix":
                    with open(self.path("main.lua.part"), "w") as f:
                        f.write("function _Init() print('fixed') end\n"
                                "function _Update() end function _Draw() end\n")
                    saved = time.monotonic()
                    os.replace(self.path("main.lua.part"), self.path("main.lua"))
                    game.wait_out("^fixed$", timeout=120)
                    note("a saved fix reloaded %.1f s after it was saved (loop started %.1f s "
                         "before)" % (time.monotonic() - saved, saved - started))
                pressed = time.monotonic()
                self.assertEqual(game.close(timeout=120), 0)
                note("%s: Escape ended the game %.1f s after it was pressed"
                     % (ended_by, time.monotonic() - pressed))


def tape(*lines):
    return "\n".join(["luahost-recording 2", "seed 1", "game 0", "clock 0", *lines]) + "\n"


class BadRecordings(HostTest):
    GAME = ("_Api = 2\n_Step = 1/10\nlocal n = 0\n"
            "function _Update() n = n + 1 end\n"
            "function _Draw() local x, y = mouse.pos() print('frame', n, x, y) end\n")

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def test_numbers_out_of_range_are_refused_with_their_line_and_the_replay_goes_on(self):
        # In real time: a frame of 1e30 or 100000 seconds would sleep for ever
        # or a day; a NaN or negative duration would stop the fixed steps; a
        # cursor far outside an int would be cast in undefined ways
        cases = [("f 2 1e30", "mouse 5 6"), ("f 2 100000", "mouse 5 6"),
                 ("f 2 nan", "mouse 5 6"), ("f 2 -1", "mouse 5 6"),
                 ("f 2 0.1", "mouse nan nan"), ("f 2 0.1", "mouse 1e30 -1e30")]
        with open(self.path("main.lua"), "w") as f:
            f.write(self.GAME)
        for frame, mouse in cases:
            with self.subTest(frame=frame, mouse=mouse):
                rec = self.write("bad.rec", tape("f 1 0.1", "mouse 5 6", frame, mouse,
                                                 *["f %d 0.1" % n for n in range(3, 8)],
                                                 "end 7"))
                game = self.start(None, env={"LUAHOST_REPLAY": rec,
                                             "LUAHOST_REPLAY_REALTIME": "1"}, window=False)
                self.assertEqual(game.wait(60), 0, game.err)
                self.assertRegex(game.out, r"WARNING: REPLAY: line [78] of the recording not "
                                 r"understood, passed over: (%s|%s)" % (frame, mouse))
                # The updates go on to the end, the cursor stays where it was
                frames = [l for l in game.out_lines if l.startswith("frame")]
                self.assertEqual(len(frames), 7, game.out)
                self.assertRegex(frames[-1], r"^frame\t[67]\t5\t6$")

    def test_files_that_are_no_recording_or_cannot_take_one_end_the_run_with_a_line(self):
        with open(self.path("main.lua"), "w") as f:
            f.write(self.GAME)
        good = self.write("good.rec", tape("f 1 0.1", "end 1"))
        fifo = self.path("pipe.rec")
        os.mkfifo(fifo)
        binary = self.path("zeros.rec")
        with open(binary, "wb") as f:
            f.write(b"luahost-recording 2\nf 1 0.1\n" + b"\0" * 4096)
        cases = [({"LUAHOST_REPLAY": "/dev/zero"}, "cannot replay /dev/zero: not a regular file"),
                 ({"LUAHOST_REPLAY": fifo}, "not a regular file"),
                 ({"LUAHOST_REPLAY": binary}, "line 3 is not text (a zero byte)"),
                 ({"LUAHOST_REPLAY": good, "LUAHOST_RECORD": good},
                  "LUAHOST_RECORD names the same file"),
                 ({"LUAHOST_REPLAY": good, "LUAHOST_RECORD": "/dev/full"},
                  "the recording /dev/full could not be written (No space left on device)")]
        for env, why in cases:
            with self.subTest(why):
                game = self.start(None, env=env, window=False)
                self.assertEqual(game.wait(60), 1, game.err)
                self.assertIn(why, game.err)
        with open(good) as f:
            self.assertEqual(f.read(), tape("f 1 0.1", "end 1"))
        # A live recording into a full device: the same line when it ends
        game = self.start(None, env={"LUAHOST_RECORD": "/dev/full"})
        self.assertEqual(game.close(timeout=60), 1)
        self.assertIn("the recording /dev/full could not be written", game.err)
