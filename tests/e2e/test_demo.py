"""The demo game and the examples, played for real: the host runs a copy of
demo/ (or of an example) under Xvfb, xdotool clicks and holds keys, and the
score shows up in the log, in the window title and on screen."""

import os
import subprocess
import shutil
import sys
import tempfile
import time
import unittest

from harness import HostTest, patient, read_png

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEMO = os.path.join(ROOT, "demo")
EXAMPLES = os.path.join(ROOT, "examples")
TITLE = "Orb Hunter - Score: %d"


class Demo(HostTest):
    def play(self, folder):
        """Runs the host on a copy of `folder`, with a data folder (for the
        store table) of the test's own."""
        shutil.copytree(folder, self.dir, dirs_exist_ok=True)
        data = os.path.join(self.dir, "data")
        return self.start(None, env={"XDG_DATA_HOME": data})

    def click(self, game, x, y):
        """Moves the cursor to (x, y) in the window and clicks, holding the
        button for a few frames so raylib sees the press."""
        game.xdo("mousemove", "--window", game.window, str(x), str(y))
        time.sleep(0.1)
        game.xdo("mousedown", "1")
        time.sleep(0.15)
        game.xdo("mouseup", "1")

    def click_until(self, game, x, y, pattern):
        """Clicks until a line matching `pattern` appears: a click made while
        the first frame is still being drawn can go unseen."""
        for _ in range(20):
            self.click(game, x, y)
            try:
                return game.wait_out(pattern, timeout=2)
            except AssertionError:
                pass
        self.fail("no line matching %r after 20 clicks\n%s" % (pattern, game.out))

    def wait_title(self, game, title, timeout=20):
        deadline = time.monotonic() + patient(timeout)
        while game.title() != title:
            if time.monotonic() > deadline:
                self.fail("title is %r, expected %r" % (game.title(), title))
            time.sleep(0.05)

    def test_shooting_the_orb_and_catching_the_star_score(self):
        game = self.play(DEMO)
        orb = game.wait_out(r"^orb 1 at (\d+) (\d+)$")
        ox, oy = int(orb.group(1)), int(orb.group(2))
        self.wait_title(game, TITLE % 0)
        before = game.screenshot()
        # The first orb waits at the place the log gave, the ship at the
        # bottom centre, both drawn from the generated sprites
        ship = read_png(os.path.join(DEMO, "assets", "ship.png"))
        self.assertPixel(before, 400, 520, ship.pixel(24, 24), tolerance=2)
        r, g, b, _ = before.pixel(ox - 5, oy - 5)
        self.assertTrue(r > 150 and b > 100 and g < r, (r, g, b))

        hit = self.click_until(game, ox, oy, r"^hit orb 1 \(\+1\), score (\d+)$")
        self.assertEqual(hit.group(1), "1")
        self.wait_title(game, TITLE % 1)

        # The first star hovers to the right of the ship: hold Right until
        # the ship flies into it
        star = game.wait_out(r"^star 1 at (\d+) (\d+)$")
        self.assertGreater(int(star.group(1)), 400)
        game.focus()
        game.xdo("keydown", "Right")
        try:
            caught = game.wait_out(r"^caught star 1 \(\+5\), score (\d+)$", timeout=60)
        finally:
            game.xdo("keyup", "Right")
        score = int(caught.group(1))
        self.assertEqual(score, 6)
        self.wait_title(game, TITLE % score)

        after = game.screenshot()
        # "SCORE 0" became "SCORE 6" in the top-left corner
        changed = sum(1 for x in range(16, 200) for y in range(12, 42)
                      if before.pixel(x, y) != after.pixel(x, y))
        self.assertGreater(changed, 20)

        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertIn("best score so far: 0", game.out_lines)
        self.assertIn("bye: best score 6", game.out_lines)
        problems = [l for l in game.out_lines if "FAIL:" in l or "not found" in l]
        self.assertEqual(problems, [])

        # The next run starts with that best score, kept by the store table
        again = self.start(None, env={"XDG_DATA_HOME": os.path.join(self.dir, "data")})
        again.wait_out("^best score so far: 6$")
        self.assertEqual(again.close(), 0)
        self.assertEqual(again.err, "")

    def test_the_demo_keeps_its_800x600_frame_in_a_larger_window(self):
        game = self.play(DEMO)
        game.wait_out(r"^orb 1 at (\d+) (\d+)$")
        game.xdo("windowsize", game.window, "1200", "900")
        deadline = time.monotonic() + patient(20)
        while True:
            shot = game.screenshot()
            if (shot.width, shot.height) == (1200, 900) or time.monotonic() > deadline:
                break
        self.assertEqual((shot.width, shot.height), (1200, 900))
        # A few frames more: the first at the new size can still be drawn
        # for the old one
        time.sleep(0.5)
        shot = game.screenshot()
        # Whole steps: 1x, centred at (200, 150), black around it; the ship
        # at the bottom centre of the frame
        self.assertPixel(shot, 100, 450, (0, 0, 0, 255))
        self.assertPixel(shot, 600, 100, (0, 0, 0, 255))
        ship = read_png(os.path.join(DEMO, "assets", "ship.png"))
        self.assertPixel(shot, 200 + 400, 150 + 520, ship.pixel(24, 24), tolerance=2)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_committed_assets_are_what_the_generator_makes(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        try:
            import make_demo_assets
        finally:
            sys.path.pop(0)
        made = make_demo_assets.assets()
        self.assertGreater(len(made), 5)
        with tempfile.TemporaryDirectory() as out:
            for rel, data in made.items():
                with self.subTest(file=rel):
                    committed = os.path.join(ROOT, rel)
                    self.assertTrue(os.path.exists(committed), "run tools/make_demo_assets.py")
                    if rel.endswith(".png"):
                        # Pixels, not bytes: another zlib may compress differently
                        fresh = os.path.join(out, os.path.basename(rel))
                        with open(fresh, "wb") as f:
                            f.write(data)
                        a, b = read_png(fresh), read_png(committed)
                        self.assertEqual((a.width, a.height, a.rows), (b.width, b.height, b.rows),
                                         "stale: run tools/make_demo_assets.py")
                    else:
                        with open(committed, "rb") as f:
                            self.assertEqual(f.read(), data, "stale: run tools/make_demo_assets.py")

    def test_drawing_example(self):
        game = self.play(os.path.join(EXAMPLES, "drawing"))
        game.wait_out("^--------------------$")
        shot = game.screenshot()
        self.assertPixel(shot, 100, 100, (230, 60, 60, 255))   # draw.rect
        self.assertPixel(shot, 520, 100, (60, 200, 120, 255))  # draw.circle
        self.assertPixel(shot, 690, 100, (80, 160, 240, 255))  # draw.ellipse
        self.assertPixel(shot, 100, 300, (200, 120, 240, 255))  # draw.triangle
        self.assertPixel(shot, 400, 430, (150, 150, 160, 255))  # draw.cube
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_loading_example(self):
        game = self.play(os.path.join(EXAMPLES, "loading"))
        game.wait_out("^WARNING: TEXTURE FAIL: no-such-file.png$")
        shot = game.screenshot()
        self.assertPixel(shot, 132, 132, (60, 170, 90, 255))   # the tile, scale 2
        self.assertPixel(shot, 101, 101, (255, 255, 255, 255))  # its border
        self.assertPixel(shot, 364, 164, (60, 170, 90, 255))   # scale 4
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertFalse([l for l in game.out_lines if "not found" in l])

    def test_input_example(self):
        game = self.play(os.path.join(EXAMPLES, "input"))
        game.wait_out("^--------------------$")
        game.hold("space", until="^pressed SPACE$")
        game.wait_out("^released SPACE$")
        self.click(game, 300, 200)
        game.wait_out("^pressed LEFT at 300 200$")
        game.hold("Escape")  # Q is the exit key now
        # A click after it: the frames that saw Escape have passed
        self.click_until(game, 310, 210, "^pressed LEFT at 310 210$")
        self.assertIsNone(game.proc.poll(), "Escape closed the window")
        self.assertEqual(game.close("q"), 0)
        self.assertEqual(game.err, "")

    def test_level2_example(self):
        # The example finds the demo's font at ../../demo/assets, as in the checkout
        shutil.copytree(os.path.join(EXAMPLES, "level2"), os.path.join(self.dir, "examples", "level2"))
        shutil.copytree(os.path.join(DEMO, "assets"), os.path.join(self.dir, "demo", "assets"))
        folder = os.path.join(self.dir, "examples", "level2")
        env = {"XDG_DATA_HOME": os.path.join(self.dir, "data")}

        def run():
            from harness import Game
            game = Game(self.x.display, folder, env)
            self.games.append(game)
            game.find_window()
            return game

        game = run()
        game.wait_out("^steps so far: 0$")
        shot = game.screenshot()
        self.assertPixel(shot, 5, 5, (30, 34, 52, 255))          # set.background
        self.assertPixel(shot, 400, 330, (90, 200, 120, 255))     # the walker's body
        self.assertPixel(shot, 420, 312, (20, 20, 30, 255))       # its pupil, facing right
        # Walk until the game has counted a step: its "steps N (saved 0)"
        # line changes (a second held can be too few frames on a busy machine)
        def steps_line(image):
            return [image.rows[y][4 * 20:4 * 260] for y in range(600 - 94, 600 - 64)]
        before = steps_line(shot)
        game.focus()
        game.xdo("keydown", "Right")
        try:
            deadline = time.monotonic() + patient(120)
            while steps_line(game.screenshot()) == before:
                self.assertLess(time.monotonic(), deadline, "no step counted")
        finally:
            game.xdo("keyup", "Right")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertIn("saved: true", game.out_lines)
        self.assertFalse([l for l in game.out_lines if "not found" in l or "FAIL" in l])

        again = run()
        steps = int(again.wait_out(r"^steps so far: (\d+)$").group(1))
        self.assertGreater(steps, 0)
        self.assertEqual(again.close(), 0)

    def test_sound_example(self):
        game = self.play(os.path.join(EXAMPLES, "sound"))
        game.wait_out(r"^drone: 2\.0 s, gamepad: none$")
        # Right pans the blip; a busy machine can take the whole hold for one
        # frame (raylib then never sees it down), so it is held again until a
        # blip says it moved
        for _ in range(10):
            game.hold("Right", 0.4)
            seen = len(game.out_lines)
            game.hold("space", until=r"^blip at pan ", since=seen)
            m = game.wait_out(r"^blip at pan (\S+), pitch 1\.00$", since=seen)
            if float(m.group(1)) > 0.1:
                break
        self.assertGreater(float(m.group(1)), 0.1)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertFalse([l for l in game.out_lines if "not found" in l or "FAIL" in l])

    def test_view_example(self):
        game = self.play(os.path.join(EXAMPLES, "view"))
        game.wait_out("^canvas 320x180$")
        time.sleep(0.5)
        shot = game.screenshot()
        # The 320x180 canvas twice its size at (80, 120), black bars around
        self.assertPixel(shot, 40, 300, (0, 0, 0, 255))
        self.assertPixel(shot, 400, 60, (0, 0, 0, 255))
        self.assertPixel(shot, 600, 140, (24, 28, 44, 255))
        # The hexagon at the world's origin, under the player in the centre
        self.assertPixel(shot, 400 + 2 * 10, 300, (240, 200, 80, 255))
        # A click at the canvas's centre marks the player's spot, (0, 0)
        self.click_until(game, 400, 300, r"^mark at 0 0$")
        game.hold("Right", 0.5)
        self.click_until(game, 400, 300, r"^mark at [1-9]\d* 0$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_typing_example(self):
        # The example finds the demo's font and the sound example's blip
        shutil.copytree(os.path.join(EXAMPLES, "typing"), os.path.join(self.dir, "examples", "typing"))
        shutil.copytree(os.path.join(EXAMPLES, "sound"), os.path.join(self.dir, "examples", "sound"))
        shutil.copytree(os.path.join(DEMO, "assets"), os.path.join(self.dir, "demo", "assets"))
        data = os.path.join(self.dir, "data")

        def run():
            from harness import Game
            game = Game(self.x.display, os.path.join(self.dir, "examples", "typing"),
                        {"XDG_DATA_HOME": data})
            self.games.append(game)
            game.find_window()
            return game

        game = run()
        game.wait_out("^saved name: $")
        game.focus()
        game.xdo("type", "--delay", "80", "Zo")
        # é from a layout that has it (two bytes of UTF-8 that one Backspace
        # takes away), and X's auto-repeat off while Backspace is held, so
        # that it is one press however slowly the game's frames come
        display = self.x.display
        subprocess.run(["setxkbmap", "-display", display, "us", "-variant", "altgr-intl"],
                       check=True, timeout=30)
        subprocess.run(["xset", "-display", display, "-r"], check=True, timeout=30)
        try:
            game.xdo("key", "--delay", "100", "eacute")
            game.hold("BackSpace", 1.0)
        finally:
            subprocess.run(["xset", "-display", display, "r", "on"], timeout=30)
            subprocess.run(["setxkbmap", "-display", display, "us"], timeout=30)
        game.hold("Return", until="^saved: true ")
        game.wait_out("^saved: true Zo$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertFalse([l for l in game.out_lines if "FAIL" in l or "no sound" in l])
        # Saved under the game's name, _Id
        self.assertTrue(os.path.exists(os.path.join(data, "luahost", "luahost-typing-example",
                                                    "name.txt")))
        again = run()
        again.wait_out("^saved name: Zo$")
        self.assertEqual(again.close(), 0)


if __name__ == "__main__":
    unittest.main()
