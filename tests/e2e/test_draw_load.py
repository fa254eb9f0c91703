"""The `draw` and `load` tables with the real raylib: shapes, textures and
tints read back from raylib's F12 screenshots, the warnings of a missing file
or name, and the cache's teardown of one resource of every kind as raylib
logs it. All media are made here (harness.png, harness.wav, OBJ_CUBE, FONT)."""

import re
import unittest

from harness import FONT, GREY, OBJ_CUBE, TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, png, wav

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)

# _Draw counts its frames and says 'ready' once a steady picture has been
# presented several times; the screenshot is taken after that.
FRAMES = """
frames = 0
function _Update() end
local function tick()
  frames = frames + 1
  if frames == 10 then print('ready') end
end
"""


def line_no(script, text):
    """The 1-based line of main.lua on which `text` first appears."""
    for number, line in enumerate(script.split("\n"), 1):
        if text in line:
            return number
    raise AssertionError("%r is not in the script" % text)


def count(image, box, rgba):
    """How many pixels of the box (x0, y0, x1, y1; x1 and y1 excluded) are rgba."""
    x0, y0, x1, y1 = box
    return sum(image.pixel(x, y) == tuple(rgba) for y in range(y0, y1) for x in range(x0, x1))


class DrawLoad(HostTest):
    def shot_when_ready(self, game):
        game.wait_out("^ready$")
        # On a busy machine raylib can take F12's press and release from one
        # poll of events and never see it pressed: press it again
        for attempt in range(3):
            try:
                return game.screenshot(timeout=8)
            except AssertionError:
                if attempt == 2:
                    raise

    def assertPixels(self, shot, cases):
        """cases: (what, x, y, rgba); reports every wrong pixel at once."""
        wrong = ["%s at (%d, %d) is %r, expected %r" % (what, x, y, shot.pixel(x, y), rgba)
                 for what, x, y, rgba in cases if shot.pixel(x, y) != tuple(rgba)]
        self.assertEqual(wrong, [])

    def test_shapes_land_where_drawn_in_the_colour_set_in_init(self):
        # The colour is set once, in _Init; _Draw never sets it, so every
        # shape of every later frame is red
        game = self.start(FRAMES + """
function _Init() draw.color(255, 0, 0, 255) end
function _Draw()
  tick()
  draw.rect(50, 50, 100, 60)
  draw.circle(650, 150, 30)
  draw.pixel(300, 60)
  draw.line(400, 300, 600, 300, 6)
  draw.triangle(200, 400, 40)
  draw.ellipse(400, 150, 60, 20)
  draw.rawtext('HELLO', 50, 520, 40)
end
""")
        shot = self.shot_when_ready(game)
        self.assertPixels(shot, [
            # rect: top-left (50, 50), 100 by 60
            ("rect centre", 100, 80, RED),
            ("rect near top-left", 53, 53, RED),
            ("rect near bottom-right", 146, 106, RED),
            ("left of rect", 45, 80, GREY),
            ("right of rect", 155, 80, GREY),
            ("above rect", 100, 45, GREY),
            ("below rect", 100, 115, GREY),
            # circle: centre (650, 150), radius 30
            ("circle centre", 650, 150, RED),
            ("circle, 25 right", 675, 150, RED),
            ("circle, 25 up", 650, 125, RED),
            ("circle's box corner", 675, 175, GREY),
            ("beyond circle", 650, 185, GREY),
            # pixel: exactly (300, 60)
            ("pixel", 300, 60, RED),
            ("right of pixel", 302, 60, GREY),
            ("below pixel", 300, 62, GREY),
            # line: (400, 300) to (600, 300), 6 thick
            ("line middle", 500, 300, RED),
            ("line near start", 405, 300, RED),
            ("above line", 500, 293, GREY),
            ("below line", 500, 307, GREY),
            ("past line end", 610, 300, GREY),
            # triangle: apex (200, 360), base y = 440 from x = 160 to 240
            ("triangle, bottom centre", 200, 435, RED),
            ("triangle, middle", 200, 400, RED),
            ("triangle, near the lower-left corner", 170, 430, RED),
            ("above apex", 200, 355, GREY),
            ("left of the slope", 170, 380, GREY),
            ("right of the slope", 230, 380, GREY),
            ("below base", 200, 445, GREY),
            # ellipse: centre (400, 150), radii 60 across and 20 down
            ("ellipse centre", 400, 150, RED),
            ("ellipse, 50 right", 450, 150, RED),
            ("ellipse, 15 down", 400, 165, RED),
            ("ellipse, 30 down", 400, 180, GREY),
            ("ellipse, 65 left", 335, 150, GREY),
            # background far from everything
            ("background", 750, 550, GREY),
            ("background", 10, 10, GREY),
        ])
        # text: HELLO at (50, 520), 40 pixels high, in raylib's default font
        text_box = (50, 520, 300, 560)
        self.assertGreater(count(shot, text_box, RED), 200)
        self.assertEqual(count(shot, text_box, RED) + count(shot, text_box, GREY),
                         250 * 40, "text pixels are red or background")
        self.assertEqual(count(shot, (30, 510, 48, 570), GREY), 18 * 60, "left of the text")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_before_any_draw_color_shapes_are_opaque_white_and_textures_untinted(self):
        # A fresh process: the colour is a file-static that starts white
        game = self.start(FRAMES + """
function _Init() load.texture('blue', 'blue.png') end
function _Draw()
  tick()
  draw.rect(50, 50, 100, 60)
  draw.circle(400, 300, 30)
  draw.pixel(300, 60)
  draw.rawtext('HELLO', 50, 520, 40)
  draw.texture('blue', 600, 400)
end
""", files={"blue.png": png(32, 32, BLUE)})
        shot = self.shot_when_ready(game)
        self.assertPixels(shot, [
            ("rect", 100, 80, WHITE),
            ("circle", 400, 300, WHITE),
            ("pixel", 300, 60, WHITE),
            ("texture", 616, 416, BLUE),
            ("background", 750, 550, GREY),
        ])
        self.assertGreater(count(shot, (50, 520, 300, 560), WHITE), 200)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_textures_are_placed_scaled_rotated_tinted_and_replaced_by_a_later_load(self):
        game = self.start(FRAMES + """
function _Init()
  load.texture('blue', 'blue.png')
  load.texture('white', 'white.png')
  load.texture('a', 'red.png')
  load.texture('a', 'green.png')    -- replaces the red one
  load.texture('b', 'red.png')
  load.texture('b', 'missing.png')  -- fails: b stays red
end
function _Draw()
  tick()
  draw.color(255, 255, 255, 255)
  draw.texture('blue', 100, 100, nil, 2)
  draw.texture('white', 300, 100)
  draw.texture('blue', 600, 300, 90)
  draw.texture('a', 100, 300)
  draw.texture('b', 300, 300)
  draw.texture('nothere', 0, 0)
  draw.color(255, 0, 0, 255)
  draw.texture('white', 400, 100, 0, 3)
end
function _Shutdown() print('frames', frames) end
""", files={"blue.png": png(32, 32, BLUE), "white.png": png(32, 32, WHITE),
            "red.png": png(32, 32, RED), "green.png": png(32, 32, GREEN)})
        shot = self.shot_when_ready(game)
        self.assertPixels(shot, [
            # blue, scale 2: 64 by 64 from (100, 100)
            ("blue x2, centre", 132, 132, BLUE),
            ("blue x2, near top-left", 102, 102, BLUE),
            ("blue x2, near bottom-right", 161, 161, BLUE),
            ("blue x2, beyond the unscaled size", 150, 150, BLUE),
            ("left of blue x2", 97, 132, GREY),
            ("right of blue x2", 167, 132, GREY),
            ("above blue x2", 132, 97, GREY),
            ("below blue x2", 132, 167, GREY),
            # white, scale 1 and white tint: 32 by 32 from (300, 100)
            ("white x1", 316, 116, WHITE),
            ("right of white x1", 335, 116, GREY),
            ("below white x1", 316, 135, GREY),
            # white, scale 3, tinted red: 96 by 96 from (400, 100)
            ("red x3, centre", 448, 148, RED),
            ("red x3, near bottom-right", 493, 193, RED),
            ("right of red x3", 499, 148, GREY),
            ("below red x3", 448, 199, GREY),
            # blue turned 90 degrees clockwise about its top-left corner at
            # (600, 300): it now lies left of that point
            ("blue turned", 584, 316, BLUE),
            ("where blue would be unturned", 616, 316, GREY),
            # loaded twice under one name: the second; a failed reload: the first
            ("a: the second load", 116, 316, GREEN),
            ("b: kept after the failed load", 316, 316, RED),
            # nothing at (0, 0) for the missing name
            ("no texture for nothere", 16, 16, GREY),
        ])
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        frames = int(game.wait_out(r"^frames\t(\d+)$").group(1))
        # One warning per call and no other after the failed load's
        warnings = [l for l in out if l.startswith("WARNING:")]
        failed = warnings.index("WARNING: TEXTURE FAIL: missing.png")
        self.assertEqual(warnings[failed + 1:],
                         ["WARNING: Lua Draw: Texture not found 'nothere'"] * frames)
        self.assertEqual([l for l in out if "FAIL" in l], ["WARNING: TEXTURE FAIL: missing.png"])
        self.assertEqual(game.err, "")
        # The five successful loads, in order: blue, white, a (red), a
        # (green), b. The teardown unloads each texture the cache holds once;
        # the red one that a held first is never unloaded by the cache.
        ids = [m.group(1) for m in map(re.compile(
            r"^INFO: TEXTURE: \[ID (\d+)\] Texture loaded successfully \(32x32").match, out) if m]
        self.assertEqual(len(ids), 5, game.out)
        blue, white, first_a, second_a, b = ids
        first, last = out.index(TEARDOWN_FIRST), out.index(TEARDOWN_LAST)
        unloaded = out[first + 1:last]
        self.assertCountEqual(unloaded, [
            "INFO: TEXTURE: [ID %s] Unloaded texture data from VRAM (GPU)" % i
            for i in (blue, white, second_a, b)], game.out)
        self.assertFalse([l for l in out if "[ID %s] Unloaded" % first_a in l], game.out)

    def test_missing_file_warns_after_raylib_and_the_name_stays_unknown(self):
        game = self.start("""
function _Init()
  print('result', load.texture('hero', 'missing.png'))
end
frames = 0
function _Update() end
function _Draw()
  frames = frames + 1
  if frames == 3 then draw.texture('hero', 0, 0); print('drawn') end
end
""")
        game.wait_out("^drawn$")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        fail = out.index("WARNING: TEXTURE FAIL: missing.png")
        raylib = [i for i, l in enumerate(out)
                  if re.match(r"WARNING: (?!TEXTURE FAIL).*missing\.png", l)]
        self.assertTrue(raylib, "raylib's own warning about missing.png\n" + game.out)
        self.assertLess(raylib[-1], fail, game.out)
        self.assertEqual(out.count("WARNING: TEXTURE FAIL: missing.png"), 1)
        self.assertEqual(out[fail + 1], "result", "load.texture gives no results")
        self.assertEqual([l for l in out if "not found" in l],
                         ["WARNING: Lua Draw: Texture not found 'hero'"])
        self.assertLess(fail, out.index("WARNING: Lua Draw: Texture not found 'hero'"))
        self.assertEqual(game.err, "")

    def test_every_kind_is_unloaded_in_order_before_the_devices_close(self):
        kinds = [("texture", "load.texture('r', 'pic.png')"),
                 ("font", "load.font('r', '%s', 24)" % FONT),
                 ("image", "load.image('r', 'pic.png')"),
                 ("model", "load.model('r', 'cube.obj')"),
                 ("wave", "load.wave('r', 'tone.wav')"),
                 ("sound", "load.sound('r', 'tone.wav')"),
                 ("music", "load.music('r', 'tone.wav')")]
        init = "\n".join("  print('load %s')\n  %s" % k for k in kinds)
        game = self.start("function _Init()\n%s\n  print('loaded')\nend\n"
                          "function _Update() end\nfunction _Draw() end\n" % init,
                          files={"pic.png": png(16, 16, BLUE), "cube.obj": OBJ_CUBE,
                                 "tone.wav": wav()})
        game.wait_out("^loaded$")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertIn("INFO: AUDIO: Device initialized successfully", out)
        self.assertEqual([l for l in out if "FAIL" in l], [])
        self.assertEqual(game.err, "")

        def during(kind, pattern):
            """The first group of the line matching `pattern` logged while
            `kind` was loading."""
            start = out.index("load " + kind)
            following = [l for l in out[start + 1:] if l.startswith("load ") or l == "loaded"]
            end = out.index(following[0], start + 1)
            for l in out[start + 1:end]:
                m = re.search(pattern, l)
                if m:
                    return m.group(1)
            self.fail("no %r while loading the %s\n%s" % (pattern, kind, game.out))

        texture = during("texture", r"TEXTURE: \[ID (\d+)\] Texture loaded successfully \(16x16")
        atlas = during("font", r"TEXTURE: \[ID (\d+)\] Texture loaded successfully")
        during("font", r"(FONT: Data loaded successfully \(24 pixel size)")
        vao = during("model", r"VAO: \[ID (\d+)\] Mesh uploaded successfully")
        during("music", r"(Music file loaded successfully)")
        # raylib 6.0 at INFO level: UnloadTexture logs the texture's id;
        # UnloadFont logs its atlas texture (its own line is debug level);
        # UnloadModel its mesh's vertex array and then its own line;
        # UnloadMusicStream its stream. UnloadImage, UnloadWave and
        # UnloadSound log nothing at INFO level.
        first, last = out.index(TEARDOWN_FIRST), out.index(TEARDOWN_LAST)
        self.assertEqual(out[first + 1:last], [
            "INFO: TEXTURE: [ID %s] Unloaded texture data from VRAM (GPU)" % texture,
            "INFO: TEXTURE: [ID %s] Unloaded texture data from VRAM (GPU)" % atlas,
            "INFO: VAO: [ID %s] Unloaded vertex array data from VRAM (GPU)" % vao,
            "INFO: MODEL: Unloaded model (and meshes) from RAM and VRAM",
            "INFO: STREAM: Unloaded audio stream data from RAM",
        ], game.out)
        audio_closed = out.index("INFO: AUDIO: Device closed successfully")
        window_closed = [i for i, l in enumerate(out) if "Window closed successfully" in l]
        self.assertTrue(window_closed, game.out)
        self.assertLess(last, audio_closed)
        self.assertLess(audio_closed, window_closed[0])

    def test_argument_error_is_reported_each_frame_and_what_came_before_still_draws(self):
        script = """
frames = 0
function _Init()
  draw.color(0, 255, 0, 255)
  -- neither failing call changes any channel of the colour
  print('color error', select(2, pcall(function() draw.color(127.5, 0, 0, 255) end)))
  print('color error', select(2, pcall(function() draw.color(255, 0, 0) end)))
end
function _Update() end
function _Draw()
  frames = frames + 1
  if frames == 10 then print('ready') end
  draw.rect(100, 100, 50, 50)
  draw.rect(1, 2, 3)
  draw.rect(300, 100, 50, 50)
end
function _Shutdown() print('frames', frames) end
"""
        game = self.start(script)
        shot = self.shot_when_ready(game)
        self.assertPixels(shot, [
            ("rect before the error, in the colour kept", 125, 125, GREEN),
            ("rect after the error", 325, 125, GREY),
        ])
        self.assertEqual(game.close(), 0)
        self.assertEqual([l for l in game.out_lines if l.startswith("color error")], [
            "color error\tmain.lua:%d: bad argument #1 to 'color' "
            "(number has no integer representation)" % line_no(script, "127.5"),
            "color error\tmain.lua:%d: bad argument #4 to 'color' "
            "(number expected, got no value)" % line_no(script, "draw.color(255, 0, 0)")])
        frames = int(game.wait_out(r"^frames\t(\d+)$").group(1))
        self.assertGreaterEqual(frames, 10)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:%d: bad argument #4 to 'rect' (number expected, got no value)"
            % line_no(script, "draw.rect(1, 2, 3)")] * frames)


if __name__ == "__main__":
    unittest.main()
