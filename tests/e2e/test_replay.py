"""Recorded play and its replays: LUAHOST_RECORD writes what the script could
see frame by frame, LUAHOST_REPLAY feeds it back with live input ignored;
fixed steps (_Step); draw.screenshot; scripts/game-test.sh on a game of the
test's own and on the demo's recordings."""

import os
import re
import shutil
import subprocess
import time
import unittest

import harness
from harness import HostTest, read_png
from test_gamepad import PadGame, pad_files

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GAME_TEST = os.path.join(ROOT, "scripts", "game-test.sh")

# Prints one line a frame of everything it sees: the frame's dt, clock and
# rate, the keys held, pressed and released, the mouse and the pad; and a
# first random number (the seed)
WATCHER = r"""
_Api = 2
local frame = 0
local codes = {}
local function keys(query)
  local t = {}
  for _, c in ipairs(codes) do if query(c) then t[#t + 1] = c end end
  return table.concat(t, ',')
end
local function buttons(query, ...)
  local t = {}
  for b = 0, 17 do if query(..., b) then t[#t + 1] = b end end
  return table.concat(t, ',')
end
function _Init()
  for _, code in pairs(key) do
    if type(code) == 'number' and code > 0 then codes[#codes + 1] = code end
  end
  table.sort(codes)
  print('random', math.random(1, 1000000))
end
function _Update(dt)
  frame = frame + 1
  local x, y = mouse.pos()
  local w, h = get.size()
  local pad = 'none'
  if gamepad.available(0) then
    pad = string.format('%s axes %d x %.4f y %.4f held %s pressed %s released %s',
      gamepad.name(0), gamepad.axes(0), gamepad.axis(0, 0), gamepad.axis(0, 1),
      buttons(function(p, b) return gamepad.down(p, b) end, 0),
      buttons(function(p, b) return gamepad.pressed(p, b) end, 0),
      buttons(function(p, b) return gamepad.released(p, b) end, 0))
  end
  local wy, wx = mouse.wheel()
  print(string.format('frame %d dt %.9g time %.9g fps %d size %dx%d | held %s pressed %s released %s repeated %s text %q | mouse %d %d held %s pressed %s wheel %g %g | pad %s',
    frame, dt, get.time(), get.fps(), w, h, keys(key.down), keys(key.pressed), keys(key.released),
    keys(key.repeated), key.text(),
    x, y, buttons(function(_, b) return mouse.down(b) end, 0),
    buttons(function(_, b) return mouse.pressed(b) end, 0), wx, wy, pad))
end
function _Draw() end
"""


def frame_lines(lines):
    return [l for l in lines if l.startswith(("frame ", "random "))]


def tape(frames, dt, changes, shots=()):
    """A recording written by hand: `frames` frames of `dt` (as the host
    writes it), `changes` {frame: [line, ...]}, a screenshot named `final`
    of the last frame and those of `shots` {frame: name}."""
    lines = ["luahost-recording 1", "seed 12345", "game 0000000000000000", "clock 0"]
    for n in range(1, frames + 1):
        lines.append("f %d %s" % (n, dt))
        lines += changes.get(n, [])
        if n in dict(shots):
            lines.append("shot %s" % dict(shots)[n])
    lines += ["shot final", "end %d" % frames]
    return "\n".join(lines) + "\n"


class Replay(HostTest):
    def data(self, name):
        """The file `name` in the game's data folder under XDG_DATA_HOME=dir/data"""
        found = [os.path.join(d, name) for d in
                 (os.path.join(self.path("data"), "luahost", e)
                  for e in os.listdir(os.path.join(self.path("data"), "luahost")))
                 if os.path.exists(os.path.join(d, name))]
        self.assertEqual(len(found), 1, name)
        return found[0]

    def replay(self, recording, env=None, data="data"):
        """Runs a replay to its end; gives the finished Game."""
        game = self.start(None, env=dict(LUAHOST_REPLAY=recording, XDG_DATA_HOME=self.path(data),
                                         **(env or {})), window=False)
        self.assertEqual(game.wait(120), 0, game.err)
        return game

    @unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is needed (scripts/setup.sh)")
    def test_every_input_kind_replays_as_it_was_seen_and_records_back_the_same(self):
        # The pad: A held and the left stick half right, then A let go and
        # the stick half up; xdotool: keys, typed text (not ASCII too), the
        # mouse, its buttons and wheel
        recorded = self.path("play.rec")
        env = dict(os.environ, DISPLAY=self.x.display, LUAHOST_RECORD=recorded,
                   XDG_DATA_HOME=self.path("data"), ALSA_CONFIG_PATH=self.path("empty.conf"))
        # umockdev plays the pad's events at fixed times from its own start;
        # a host slower to start than that (a loaded machine, the sanitizer
        # build) finds the pad already let go. Then the game is closed and
        # played again with the events later, until it saw A held.
        for start in (0.8, 4.0, 15.0):
            files = pad_files([(start, 1, 0x130, 1), (start, 3, 0x0, 16384),
                               (2 * start, 1, 0x130, 0), (2 * start, 3, 0x1, -16384)])
            files["main.lua"] = WATCHER.encode()
            for name, data in files.items():
                with open(self.path(name), "wb") as f:
                    f.write(data)
            game = PadGame.__new__(PadGame)
            game.spawn(["umockdev-run", "--device", "pad.umockdev",
                        "--ioctl", "/dev/input/event0=pad.ioctl",
                        "--evemu-events", "/dev/input/event0=pad.events", "--",
                        os.path.abspath(harness.BIN)], self.dir, env)
            self.games.append(game)
            game.find_window()
            game.wait_out(r"\| pad .* y -0\.5")
            if any(re.search(r"\| pad .* held ([0-9]+,)*7[ ,]", l) for l in game.out_lines):
                break
            self.assertEqual(game.close(), 0)
        else:
            self.fail("the game never saw the pad's A held:\n" + game.out)
        game.hold("a", until=r"\| held ([0-9]+,)*65[, ]")
        game.hold("Right", 1.0)  # long enough for the X server's auto-repeat
        game.xdo("type", "--delay", "60", "h")
        # Keys of a layout that has them (xdotool's own remapping of a spare
        # key for a character races with the client's reading of the map)
        subprocess.run(["setxkbmap", "-display", self.x.display, "us", "-variant", "altgr-intl"],
                       check=True, timeout=30)
        try:
            game.xdo("key", "--delay", "100", "eacute", "EuroSign")
        finally:
            subprocess.run(["setxkbmap", "-display", self.x.display, "us"], timeout=30)
        game.xdo("mousemove", "--window", game.window, "123", "45")
        game.xdo("mousedown", "1")
        try:
            game.wait_out(r"\| mouse 123 45 held 0 ")
        finally:
            game.xdo("mouseup", "1")
        game.xdo("click", "4")
        game.xdo("mousemove", "--window", game.window, "300", "200")
        time.sleep(0.3)
        self.assertEqual(game.close(), 0)
        seen = frame_lines(game.out_lines)
        # The script saw the typed text, the repeats and the wheel
        for what in (r'text "[^"]*é', r'text "[^"]*€', r"repeated 262 ", r"wheel 0 1 "):
            self.assertTrue(any(re.search(what, l) for l in seen), what)
        with open(recorded, encoding="utf-8") as f:
            text = f.read()
        for kind in (r"^key\+ 65$", r"^key- 262$", r"^repeat 262$", r"^text .*é", r"^text .*€", r"^mb- 0$", r"^mouse 123 45$", r"^mb\+ 0$",
                     r"^wheel 0 1$", r"^pad 0 on 6 .+$",
                     r"^btn\+ 0 7$", r"^btn- 0 7$", r"^axis 0 0 0\.5", r"^axis 0 1 -0\.49",
                     r"^size 800 600$", r"^focus 1$", r"^fps \d+$", r"^shot final$"):
            self.assertRegex(text, re.compile(kind, re.M))

        # Replayed without the pad and without input, and recorded again
        again = self.path("again.rec")
        replayed = self.replay(recorded, {"LUAHOST_RECORD": again})
        self.assertEqual(frame_lines(replayed.out_lines), seen)
        self.assertNotIn("REPLAY:", replayed.out)
        with open(again, encoding="utf-8") as f:
            self.assertEqual(f.read(), text)

    def test_ten_replays_give_byte_identical_screenshots(self):
        shutil.copytree(os.path.join(ROOT, "demo"), self.dir, dirs_exist_ok=True)
        recording = os.path.join(ROOT, "demo", "tests", "score.rec")
        with open(recording) as f:
            shots = re.findall(r"^shot (\S+)$", f.read(), re.M)
        self.assertGreaterEqual(len(shots), 2)
        first = None
        for run in range(10):
            game = self.replay(recording, data="data%d" % run)
            self.assertIn("caught star 1 (+5), score 6", game.out_lines)
            images = []
            for shot in shots:
                folder = os.path.join(self.path("data%d" % run), "luahost")
                (sub,) = os.listdir(folder)
                with open(os.path.join(folder, sub, shot + ".png"), "rb") as f:
                    images.append(f.read())
            if first is None:
                first = images
            else:
                self.assertTrue(images == first, "run %d differs" % run)

    def test_fixed_steps_give_the_same_game_at_30_and_60_frames_a_second(self):
        script = r"""
_Api = 2
_Step = 1 / 60
local updates, x, presses = 0, 100, {}
function _Update(dt)
  assert(dt == _Step, dt)
  updates = updates + 1
  if key.pressed(key.RIGHT) then presses[#presses + 1] = 'pressed at ' .. updates end
  if key.released(key.RIGHT) then presses[#presses + 1] = 'released at ' .. updates end
  if key.down(key.RIGHT) then x = x + 240 * dt end
end
function _Draw()
  draw.color(255, 200, 0, 255)
  draw.rect(x, 100, 40, 40)
end
function _Shutdown()
  print(table.concat(presses, ', '))
  print(string.format('updates %d x %.6f time %.6f', updates, x, get.time()))
end
"""
        with open(self.path("main.lua"), "w") as f:
            f.write(script)
        # The same second of play: Right held from 0.5 s to 1 s
        sixty = tape(120, "0.0166666675", {31: ["key+ 262"], 61: ["key- 262"]}, {46: "mid"})
        thirty = tape(60, "0.0333333351", {16: ["key+ 262"], 31: ["key- 262"]}, {23: "mid"})
        results = []
        for name, text in (("sixty", sixty), ("thirty", thirty)):
            with open(self.path(name + ".rec"), "w") as f:
                f.write(text)
            game = self.replay(self.path(name + ".rec"), data=name)
            said = [l for l in game.out_lines if l.startswith(("pressed", "updates"))]
            shots = [read_png(os.path.join(self.path(name), "luahost", d, s + ".png")).rows
                     for d in os.listdir(os.path.join(self.path(name), "luahost"))
                     for s in ("mid", "final")]
            results.append((said, shots))
            self.assertEqual(game.err, "")
        self.assertEqual(results[0][0], ["pressed at 31, released at 61",
                                         "updates 120 x 220.000000 time 2.000000"])
        self.assertEqual(results[0], results[1])

    def test_draw_screenshot_saves_the_whole_frame_as_the_window_shows_it(self):
        game = self.start(r"""
_Api = 2
local frames = 0
function _Update() frames = frames + 1 end
function _Draw()
  -- Asked for first: the file holds the frame as it ends
  if frames == 5 then draw.screenshot('Scene') print('asked') end
  set.background(10, 20, 30)
  draw.color(250, 120, 0, 255)
  draw.rect(100, 80, 200, 120)
  draw.color(0, 200, 255, 255)
  draw.text(nil, 'saved', 120, 300, 40)
  draw.circle(600, 400, 50)
end
""", env={"XDG_DATA_HOME": self.path("data")})
        game.wait_out("^asked$")
        window = game.screenshot()
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        # A capital is written as ^ and the small letter, as store files are
        saved = read_png(self.data("^scene.png"))
        self.assertEqual((saved.width, saved.height), (800, 600))
        self.assertPixel(saved, 150, 100, (250, 120, 0, 255))
        self.assertPixel(saved, 600, 400, (0, 200, 255, 255))
        self.assertEqual(saved.rows, window.rows)

    def test_a_game_that_ends_itself_ends_the_same_way_in_its_replay(self):
        game = self.start(r"""
local updates, lefts = 0, 0
function _Init() key.set_exit(key.Q) end
function _Update()
  updates = updates + 1
  if key.pressed(key.LEFT) then lefts = lefts + 1 print('left', lefts, 'at', updates) end
end
function _Draw() end
function _Shutdown() print('ended after', updates, 'updates and', lefts, 'lefts') end
""", env={"LUAHOST_RECORD": self.path("end.rec")})
        game.hold("Left", until=r"^left\t1\t")
        game.hold("Left", until=r"^left\t2\t")
        self.assertEqual(game.close("q"), 0)
        ended = [l for l in game.out_lines if l.startswith(("left", "ended after"))]
        self.assertRegex(ended[-1], r"^ended after\t\d+\tupdates and\t2\tlefts$")
        replayed = self.replay(self.path("end.rec"))
        self.assertEqual([l for l in replayed.out_lines if l.startswith(("left", "ended after"))],
                         ended)

    def test_a_recording_that_cannot_be_read_ends_the_run_with_one_line(self):
        with open(self.path("main.lua"), "w") as f:
            f.write("function _Update() end function _Draw() end\n")
        with open(self.path("bad.rec"), "w") as f:
            f.write("f 1 0.016\n")
        for path, why in ((self.path("none.rec"), "No such file"),
                          (self.path("bad.rec"), "not a recording of this host")):
            game = self.start(None, env={"LUAHOST_REPLAY": path}, window=False)
            self.assertEqual(game.wait(), 1)
            self.assertEqual(len(game.err_lines), 1, game.err)
            self.assertIn(why, game.err)
            self.assertNotIn("USER GLOBALS", game.out)


class GameTest(HostTest):
    """scripts/game-test.sh, with the binary under test"""

    def game_test(self, *args):
        env = dict(os.environ, LUAHOST_BIN=os.path.abspath(harness.BIN))
        env.pop("DISPLAY", None)
        p = subprocess.run([GAME_TEST, *args], env=env, capture_output=True, text=True,
                           timeout=600)
        return p.returncode, p.stdout

    def test_the_demos_recordings_pass(self):
        demo = os.path.join(self.dir, "demo")
        shutil.copytree(os.path.join(ROOT, "demo"), demo)
        status, out = self.game_test(demo)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^PASS +game-over \(")
        self.assertRegex(out, r"(?m)^PASS +score \(")
        self.assertRegex(out, r"(?m)^2 tests, 2 passed, 0 failed$")
        self.assertNotIn("changed", out)

    def test_an_edited_game_is_reported_and_its_changed_screenshot_fails_with_a_diff(self):
        script = r"""
_Api = 2
local x = 100
function _Update(dt)
  if key.down(key.RIGHT) then x = x + 5 end
  if key.pressed(key.SPACE) then print('x', x) end
end
function _Draw()
  draw.color(COLOUR)
  draw.rect(x, 200, 60, 60)
end
"""
        with open(self.path("main.lua"), "w") as f:
            f.write(script.replace("COLOUR", "40, 220, 90, 255"))
        os.makedirs(self.path("tests"))
        game = self.start(None, env={"LUAHOST_RECORD": self.path("tests/walk.rec")})
        game.hold("Right", 0.3)
        game.hold("space", until=r"^x\t\d+$")
        game.hold("F12", until=r"Screenshot taken")
        self.assertEqual(game.close(), 0)

        status, out = self.game_test("--accept", self.dir)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^ACCEPT +walk \(\d+ frames, 2 screenshots, output\)")
        with open(self.path("tests/walk.out")) as f:
            self.assertRegex(f.read(), r"(?m)^x\t\d+$")
        status, out = self.game_test(self.dir)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"(?m)^PASS +walk ")

        with open(self.path("main.lua"), "w") as f:
            f.write(script.replace("COLOUR", "220, 40, 90, 255"))
        status, out = self.game_test(self.dir, "walk")
        self.assertEqual(status, 1, out)
        lines = out.splitlines()
        self.assertEqual(len(lines), 2, out)
        self.assertRegex(lines[0], r"^FAIL +walk: frame\d+: \d+ pixels differ .*final: \d+ pixels "
                                   r"differ .*; the game changed since it was recorded$")
        self.assertEqual(lines[1], "1 tests, 0 passed, 1 failed")
        shot = re.search(r"(frame\d+)", lines[0]).group(1)
        stored = read_png(self.path("tests/walk-%s.png" % shot))
        actual = read_png(self.path("tests/walk-%s.actual.png" % shot))
        diff = read_png(self.path("tests/walk-%s.diff.png" % shot))
        # The square is where it was, in the new colour, and red in the diff
        x, y = next((x, y) for y in range(200, 260, 5) for x in range(0, 800, 5)
                    if stored.pixel(x, y) == (40, 220, 90, 255))
        self.assertEqual(actual.pixel(x, y), (220, 40, 90, 255))
        self.assertEqual(diff.pixel(x, y), (255, 0, 0, 255))
        self.assertNotEqual(diff.pixel(10, 10), (255, 0, 0, 255))


if __name__ == "__main__":
    unittest.main()
