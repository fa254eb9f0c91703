"""Level 2's camera, canvas, outlines, sizes, typed text and wheel, answering
loads, game names and overlapping sound voices with the real raylib: pixels
of screenshots, lines of output, files in a data folder and a recording of
what the host played."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from audio import bursts
from harness import AUDIO_RATE, FONT, HostTest, PacedDevice, png
from test_level2 import png_rows

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
YELLOW = (255, 255, 0, 255)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
BACK = (0, 0, 80, 255)

# _Draw calls tick(); 'ready' once a steady picture has been presented
READY = """
_Api = 2
local frames = 0
function tick()
  frames = frames + 1
  if frames == 10 then print('ready') end
end
"""

# A 2x2 sheet: red, green on top; blue, yellow below
SHEET = png_rows(2, 2, [[RED, GREEN], [BLUE, YELLOW]])


class Drawn(HostTest):
    def shot(self, game, pattern="^ready$"):
        game.wait_out(pattern)
        return game.screenshot(timeout=8)

    def assertPixels(self, shot, expected):
        wrong = ["%s at (%d, %d) is %r, expected %r" % (what, x, y, shot.pixel(x, y), rgba)
                 for what, x, y, rgba in expected if shot.pixel(x, y) != tuple(rgba)]
        self.assertEqual(wrong, [])

    def test_camera_moves_zooms_and_turns_a_known_sprite(self):
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 80)
  load.texture('sheet', 'sheet.png')
end
local function sprite() draw.sprite('sheet', 0, 0, 2, 2, 0, 0, 40, 40) end
local said = false
function _Update() end
function _Draw()
  draw.color(255, 255, 255)
  draw.rect(0, 0, 10, 10)           -- before any camera: window pixels
  camera.begin(0, 0, 2, 0, 400, 300) sprite()
  if not said then print('zoomed', camera.to_screen(40, 40)) print('back', camera.to_world(420, 320)) end
  camera.begin(20, 0, 1, 0, 100, 100) sprite()
  if not said then print('moved', camera.to_world(110, 110)) end
  camera.finish()
  draw.rect(200, 0, 10, 10)         -- after finish: window pixels
  camera.begin(0, 0, 1, 90, 600, 300) sprite()
  if not said then print('turned', camera.to_screen(10, 10)) end
  said = true
  tick()                            -- the last camera is left on
end
""", files={"sheet.png": SHEET})
        shot = self.shot(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertIn("zoomed\t480.0\t380.0", game.out_lines)
        self.assertIn("back\t10.0\t10.0", game.out_lines)
        self.assertIn("moved\t30.0\t10.0", game.out_lines)
        turned = game.wait_out(r"^turned\t(\S+)\t(\S+)$")
        tx, ty = (float(v) for v in turned.groups())
        self.assertAlmostEqual(tx, 590.0, places=3)
        self.assertAlmostEqual(ty, 310.0, places=3)
        self.assertPixels(shot, [
            ("no camera", 5, 5, WHITE),
            ("after finish", 205, 5, WHITE),
            # Zoomed 2x, the world's (0, 0) at (400, 300): 40x40 cells
            ("zoomed red", 420, 320, RED), ("zoomed green", 460, 320, GREEN),
            ("zoomed blue", 420, 360, BLUE), ("zoomed yellow", 460, 360, YELLOW),
            ("zoomed ends", 481, 320, BACK), ("zoomed starts", 398, 320, BACK),
            # Moved: the world's (20, 0) at (100, 100)
            ("moved green", 110, 110, GREEN), ("moved red", 90, 110, RED),
            ("moved yellow", 110, 130, YELLOW), ("moved ends", 121, 110, BACK),
            # Turned 90 degrees clockwise about (600, 300): the top row runs down
            ("turned red", 590, 310, RED), ("turned green", 590, 330, GREEN),
            ("turned blue", 570, 310, BLUE), ("turned yellow", 570, 330, YELLOW),
            ("turned, nothing right of it", 610, 310, BACK),
        ])

    def test_outlines_lie_on_their_edges(self):
        game = self.start(READY + """
function _Init() set.background(0, 0, 80) end
function _Update() end
function _Draw()
  draw.color(255, 255, 0)
  draw.rect_line(100, 100, 60, 40, 4)
  draw.circle_line(300, 120, 30, 4)
  draw.ellipse_line(500, 120, 40, 20)
  draw.triangle_line(700, 120, 30)
  draw.round_rect(100, 300, 80, 60, 1)
  draw.round_rect_line(300, 300, 80, 60, 0.5, 3)
  draw.polygon(500, 330, 4, 30)
  draw.polygon_line(700, 330, 6, 30, 0, 3)
  tick()
end
""")
        shot = self.shot(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertPixels(shot, [
            ("rect edge", 101, 120, YELLOW), ("rect edge inside", 103, 120, YELLOW),
            ("rect inside", 105, 120, BACK), ("rect outside", 98, 120, BACK),
            ("rect bottom", 130, 138, YELLOW),
            ("circle ring", 328, 120, YELLOW), ("circle ring left", 272, 120, YELLOW),
            ("circle inside", 300, 120, BACK), ("circle outside", 332, 120, BACK),
            ("ellipse centre", 500, 120, BACK), ("ellipse inside", 520, 120, BACK),
            ("triangle inside", 700, 125, BACK),
            ("rounded corner", 101, 301, BACK), ("rounded middle", 140, 330, YELLOW),
            # raylib draws the rounded outline just outside the edge
            ("rounded outline corner", 301, 301, BACK), ("rounded outline top", 340, 298, YELLOW),
            ("rounded outline top", 340, 300, YELLOW), ("rounded outline inside", 340, 301, BACK),
            ("rounded outline left", 298, 330, YELLOW), ("rounded outline above", 340, 296, BACK),
            ("diamond centre", 500, 330, YELLOW), ("diamond corner", 475, 305, BACK),
            ("hexagon centre", 700, 330, BACK), ("hexagon right corner", 728, 330, YELLOW),
        ])
        # The one-pixel outlines: ink on the ellipse's and the triangle's edges
        near = lambda x0, y0: any(shot.pixel(x, y) == YELLOW
                                  for x in range(x0 - 1, x0 + 2) for y in range(y0 - 1, y0 + 2))
        for what, x, y in [("ellipse right", 540, 120), ("ellipse top", 500, 100),
                           ("triangle base", 700, 150), ("triangle apex", 700, 90),
                           ("triangle left corner", 671, 149)]:
            self.assertTrue(near(x, y), what)


class Canvas(HostTest):
    def test_a_canvas_in_whole_steps_centred_with_bars_and_the_mouse_mapped(self):
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 80)
  set.canvas(320, 180)
end
local last
function _Update()
  local x, y = mouse.pos()
  local text = x .. ' ' .. y
  if text ~= last then print('mouse', x, y) last = text end
end
function _Draw()
  draw.color(255, 0, 0)
  draw.pixel(10, 20)
  draw.color(0, 255, 0)
  draw.rect(0, 0, 1, 1)
  draw.rect(319, 179, 1, 1)
  tick()
end
""")
        game.wait_out("^ready$")
        shot = game.screenshot(timeout=8)
        self.assertEqual((shot.width, shot.height), (800, 600))
        expected = [
            # 2x: at (80, 120), 640x360; bars black
            ("left bar", 79, 300, BLACK), ("right bar", 720, 300, BLACK),
            ("top bar", 400, 119, BLACK), ("bottom bar", 400, 480, BLACK),
            ("first pixel", 80, 120, GREEN), ("first pixel's block", 81, 121, GREEN),
            ("after it", 82, 122, BACK),
            ("last pixel", 718, 478, GREEN), ("last pixel's block", 719, 479, GREEN),
            # The canvas's (10, 20) as a 2x2 block at (100, 160)
            ("pixel", 100, 160, RED), ("pixel", 101, 160, RED),
            ("pixel", 100, 161, RED), ("pixel", 101, 161, RED),
            ("beside", 102, 160, BACK), ("beside", 99, 160, BACK), ("below", 100, 162, BACK),
        ]
        wrong = [(w, x, y, shot.pixel(x, y)) for w, x, y, c in expected if shot.pixel(x, y) != c]
        self.assertEqual(wrong, [])
        # The mouse in canvas pixels
        game.xdo("mousemove", "--window", game.window, "101", "161")
        game.wait_out(r"^mouse\t10\t20$")
        game.xdo("mousemove", "--window", game.window, "80", "120")
        game.wait_out(r"^mouse\t0\t0$")
        game.xdo("mousemove", "--window", game.window, "40", "100")
        game.wait_out(r"^mouse\t-20\t-10$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_a_smooth_canvas_fills_the_width(self):
        game = self.start(READY + """
function _Init() set.background(0, 0, 80) set.canvas(320, 180, true) end
function _Update() end
function _Draw() tick() end
""")
        game.wait_out("^ready$")
        shot = game.screenshot(timeout=8)
        self.assertEqual(game.close(), 0)
        # 2.5x: 800x450 at (0, 75)
        for what, x, y, c in [("top bar", 400, 74, BLACK), ("top", 400, 75, BACK),
                              ("left", 0, 300, BACK), ("right", 799, 300, BACK),
                              ("bottom", 400, 524, BACK), ("bottom bar", 400, 525, BLACK)]:
            self.assertEqual(shot.pixel(x, y), c, what)

    def test_the_canvas_follows_a_resized_window_and_fullscreen(self):
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 80)
  set.canvas(320, 180)
  set.resizable(true)
end
local last
function _Update()
  local w, h = get.size()
  if w .. 'x' .. h ~= last then last = w .. 'x' .. h print('size', w, h) end
  if key.pressed(key.F) then set.fullscreen(true) end
  if key.pressed(key.W) then set.fullscreen(false) end
end
function _Draw() tick() end
""")
        game.wait_out("^ready$")
        game.xdo("windowsize", game.window, "1000", "700")
        game.wait_out(r"^size\t1000\t700$")
        time.sleep(0.3)
        shot = game.screenshot(timeout=8)
        self.assertEqual((shot.width, shot.height), (1000, 700))
        # 3x: 960x540 at (20, 80)
        for what, x, y, c in [("left bar", 19, 300, BLACK), ("left", 20, 300, BACK),
                              ("right", 979, 300, BACK), ("right bar", 980, 300, BLACK),
                              ("top bar", 500, 79, BLACK), ("top", 500, 80, BACK)]:
            self.assertEqual(shot.pixel(x, y), c, what)
        game.hold("f", until=r"^size\t1280\t1024$")
        time.sleep(0.3)
        shot = game.screenshot(timeout=8)
        self.assertEqual((shot.width, shot.height), (1280, 1024))
        # 4x: 1280x720 at (0, 152)
        for what, x, y, c in [("top bar", 640, 151, BLACK), ("top", 640, 152, BACK),
                              ("bottom", 640, 871, BACK), ("bottom bar", 640, 872, BLACK)]:
            self.assertEqual(shot.pixel(x, y), c, what)
        game.hold("w", until=r"^size\t1000\t700$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")


class Input(HostTest):
    def test_typed_text_in_utf8_and_the_wheel(self):
        game = self.start("""
_Api = 2
typed = ''
function _Update()
  local t = key.text()
  if t ~= '' then typed = typed .. t print('typed', typed) end
  local dy, dx = mouse.wheel()
  if dy ~= 0 or dx ~= 0 then print('wheel', dy, dx) end
  if key.pressed(key.ENTER) then print('entered', typed) end
end
function _Draw() end
""")
        game.focus()
        game.xdo("type", "--delay", "60", "Hi 5")
        game.wait_out(r"^typed\tHi 5$")
        # Keys of a layout that has é and € (xdotool's own remapping of a
        # spare key for a character races with the client's reading of the map)
        subprocess.run(["setxkbmap", "-display", self.x.display, "us", "-variant", "altgr-intl"],
                       check=True, timeout=30)
        try:
            game.xdo("key", "--delay", "100", "eacute")
            game.wait_out("^typed\tHi 5é$")
            game.xdo("key", "--delay", "100", "EuroSign")
            game.wait_out("^typed\tHi 5é€$")
        finally:
            subprocess.run(["setxkbmap", "-display", self.x.display, "us"], timeout=30)
        game.hold("Return", until="^entered\t")
        game.wait_out("^entered\tHi 5é€$")
        game.xdo("mousemove", "--window", game.window, "400", "300")
        game.xdo("click", "4")
        game.wait_out(r"^wheel\t1\.0\t0\.0$")
        game.xdo("click", "5")
        game.wait_out(r"^wheel\t-1\.0\t0\.0$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")


class Answers(HostTest):
    def test_loads_answer_and_sizes_are_those_of_the_files(self):
        game = self.start("""
_Api = 2
function _Init()
  print('texture', load.texture('t', 'pic.png'), load.texture('gone', 'missing.png'))
  print('image', load.image('i', 'pic.png'), load.image('i', 'missing.png'))
  print('font', load.font('f', '%s', 40), load.font('g', 'missing.ttf'))
  print('sizes', get.texture_size('t'))
  print('image size', get.image_size('i'))
  print('line', get.line_height('f', 40), get.line_height(nil, 20))
  local _, one = draw.measure('f', 'A', 40)
  local _, two = draw.measure('f', 'A\\nA', 40)
  print('measured', one, two)
  print('level 1 stays', pcall(draw.color, 1, 2, 3))
end
function _Update() end
function _Draw() end
""" % FONT, files={"pic.png": png(7, 5, (1, 2, 3, 255))})
        game.wait_out("^level 1 stays")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        out = game.out_lines
        self.assertIn("texture\ttrue\tfalse", out)
        self.assertIn("WARNING: TEXTURE FAIL: missing.png", out)
        self.assertIn("image\ttrue\tfalse", out)
        self.assertIn("font\ttrue\tfalse", out)
        self.assertIn("sizes\t7\t5", out)
        # The failed load kept the image loaded before under the name
        self.assertIn("image size\t7\t5", out)
        self.assertIn("line\t42.0\t22.0", out)
        # raylib's own measure of two lines: a line height below the first
        self.assertIn("measured\t40.0\t82.0", out)
        self.assertIn("level 1 stays\ttrue", out)


class GameName(HostTest):
    def setUp(self):
        super().setUp()
        self.data = tempfile.mkdtemp(prefix="luahost-data-")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.data, ignore_errors=True)

    def run_in(self, folder, body):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "main.lua"), "w") as f:
            f.write("_Api = 2\n" + body + "\nfunction _Update() end\nfunction _Draw() end\n")
        from harness import Game
        game = Game(self.x.display, folder, {"XDG_DATA_HOME": self.data})
        self.games.append(game)
        game.find_window()
        game.wait_out("^done$")
        self.assertEqual(game.close(), 0)
        return game

    def test_a_named_game_finds_its_saves_in_another_folder(self):
        body = """_Id = "snow-hopper"
function _Init() print('found', store.load('best')) store.save('best', '%s') print('done') end"""
        first = self.run_in(os.path.join(self.dir, "a", "game"), body % "120")
        self.assertIn("found\tnil", first.out_lines)
        self.assertEqual(first.err, "")
        second = self.run_in(os.path.join(self.dir, "b", "update-2"), body % "150")
        self.assertIn("found\t120", second.out_lines)
        with open(os.path.join(self.data, "luahost", "snow-hopper", "best.txt")) as f:
            self.assertEqual(f.read(), "150")
        # Without the name each folder keeps its own
        plain = "function _Init() print('found', store.load('best')) print('done') end"
        third = self.run_in(os.path.join(self.dir, "c", "game"), plain)
        self.assertIn("found\tnil", third.out_lines)

    def test_a_refused_name_gives_one_line_and_the_default_folder(self):
        # (the value, how the line shows it); a __tostring that raises still
        # leaves the game its store
        cases = [('"../escape"', '"../escape"'),
                 ("setmetatable({}, {__tostring = function() error('no') end})",
                  "(a table whose __tostring failed)")]
        for n, (value, shown) in enumerate(cases):
            with self.subTest(value):
                shutil.rmtree(self.data, ignore_errors=True)
                game = self.run_in(os.path.join(self.dir, "g%d" % n), """_Id = %s
function _Init() print('saved', store.save('best', '1')) print('done') end""" % value)
                self.assertEqual(game.err_lines, [
                    "[Lua Error] _Id = %s is not a game name (1 to 64 letters, digits, "
                    "'-', '_' or '.'); saving in the game folder's own data folder" % shown])
                self.assertIn("saved\ttrue", game.out_lines)
                folders = os.listdir(os.path.join(self.data, "luahost"))
                self.assertEqual(len(folders), 1)
                self.assertTrue(folders[0].startswith("g%d-" % n), folders)
                self.assertFalse(os.path.exists(os.path.join(self.data, "escape")))


def dc_wav(seconds, level=0.25, rate=AUDIO_RATE):
    """A mono 16-bit WAV holding one value: two overlapping plays of it add up
    to twice the value, whatever their offset"""
    import io
    import struct
    import wave
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<h", int(level * 32767)) * int(seconds * rate))
    return buf.getvalue()


class Voices(HostTest):
    def test_two_overlapping_plays_sum(self):
        # The second play starts once the mixer has consumed the quarter
        # second of silence played beside the first, whatever the frames'
        # pace: the offset is counted in the device's time. The device plays
        # at half the real-time rate, so that a frame up to 3.5 s late still
        # starts the second voice before the first has ended.
        device = PacedDevice(keep=True, speed=0.5)
        game = self.start("""
_Api = 2
local step = 0
function _Init()
  load.sound('hum', 'hum.wav') load.sound('mark', 'mark.wav') load.sound('gap', 'gap.wav')
end
function _Update()
  if step == 0 then sound.play('hum') sound.play('mark') step = 1
  elseif step == 1 and not sound.playing('mark') then sound.play('hum') step = 2
  -- Silence after the voices, so that all of them reach the recording
  elseif step == 2 and not sound.playing('hum') then sound.play('gap') step = 3
  elseif step == 3 and not sound.playing('gap') then print('done') step = 4 end
end
function _Draw() end
""", files={"hum.wav": dc_wav(2.0), "mark.wav": dc_wav(0.25, 0), "gap.wav": dc_wav(0.3, 0)},
            device=device)
        game.wait_out("^done$", timeout=120)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        samples = device.samples()
        found = bursts(samples)
        self.assertEqual(len(found), 1, found)
        first, end = found[0]
        # One voice: 0.25 of full scale at raylib's centre pan (0.6875); two: twice that
        one_voice = 0.25 * 0.6875
        levels = [round(samples[2 * i] / one_voice) for i in range(first, end)]
        runs = []
        for level in levels:
            if runs and runs[-1][0] == level:
                runs[-1][1] += 1
            else:
                runs.append([level, 1])
        long_runs = [(level, n) for level, n in runs if n > AUDIO_RATE // 50]
        self.assertEqual([level for level, _ in long_runs], [1, 2, 1], runs[:10])
        # Each voice played whole: two seconds alone then overlapped, two
        # seconds overlapped then alone (within a frame or two: a voice's
        # first frame can fall between levels); the first alone at least for
        # the quarter second of the mark
        alone, both, after = (n for _, n in long_runs)
        self.assertLessEqual(abs(alone + both - 2 * AUDIO_RATE), 2)
        self.assertLessEqual(abs(both + after - 2 * AUDIO_RATE), 2)
        self.assertGreaterEqual(alone, AUDIO_RATE // 4 - 2)


if __name__ == "__main__":
    unittest.main()
