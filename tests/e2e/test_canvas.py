"""The canvas (level 2) with the real raylib: whole or smooth steps, centred
between bars, the mouse mapped, following a resized window and fullscreen."""

import time
import unittest

from harness import HostTest
from scene import BACK, BLACK, GREEN, READY, RED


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


if __name__ == "__main__":
    unittest.main()
