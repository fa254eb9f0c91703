"""The host's life cycle with the real raylib: window, listing, callbacks,
error lines, frame time, teardown."""

import re
import struct
import time
import unittest

from harness import GREY, TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, patient

NOT_UPDATE = "[Lua Error] '_Update' is not a function or not found."
NOT_DRAW = "[Lua Error] '_Draw' is not a function or not found."


class Spine(HostTest):
    def test_no_script_gives_a_grey_test_window_and_two_lines_a_frame(self):
        game = self.start(None)
        self.assertEqual(game.title(), "TEST")
        self.assertEqual(game.geometry()[2:], (800, 600))
        shot = game.screenshot()
        self.assertEqual((shot.width, shot.height), (800, 600))
        for x, y in ((0, 0), (400, 300), (799, 599)):
            self.assertPixel(shot, x, y, GREY)
        # Two lines a frame: let a few frames pass (a busy machine or a
        # sanitized build may have drawn only a handful by the screenshot)
        deadline = time.monotonic() + patient(20)
        while len(game.err_lines) <= 10 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(game.close(), 0)
        err = game.err_lines
        self.assertGreater(len(err), 10)
        self.assertEqual(err[:4], [NOT_UPDATE, NOT_DRAW, NOT_UPDATE, NOT_DRAW])
        self.assertEqual(set(err), {NOT_UPDATE, NOT_DRAW})
        out = game.out_lines
        listing = out[out.index("--- USER GLOBALS ---") + 1:out.index("--------------------")]
        self.assertEqual(sorted(listing), sorted(
            ["[string    ] _VERSION = Lua 5.4"]
            + ["[table     ] %s (Table)" % t for t in
               ("table", "string", "math", "draw", "load", "key", "mouse", "gamepad", "set")]))
        self.assertTeardownAtEnd(game)

    def test_callbacks_run_in_order_with_a_float_frame_time(self):
        game = self.start("""
frames = 0
function _Init() print('init') end
function _Update(dt)
  frames = frames + 1
  if frames <= 30 then print('dt', math.type(dt), string.format('%.17g', dt)) end
  if frames == 30 then print('frame 30') end
end
function _Draw() if frames == 1 then print('draw') end end
function _Shutdown() print('shutdown', frames > 0) end
""")
        game.wait_out(r"^frame 30$")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        listing_end = out.index("--------------------")
        self.assertEqual(out[listing_end + 1], "init")
        self.assertEqual(out[listing_end + 2].split("\t")[:2], ["dt", "float"])
        self.assertEqual(out[listing_end + 3], "draw")
        dts = [float(l.split("\t")[2]) for l in out if l.startswith("dt\t")]
        # Single precision: each value survives a round trip through float32
        for dt in dts:
            self.assertEqual(struct.unpack("f", struct.pack("f", dt))[0], dt)
        # The 60 FPS target: a busy machine can only make frames longer, so
        # the shortest frames after start-up show the target itself
        self.assertAlmostEqual(min(dts[5:]), 1 / 60, delta=0.002, msg=dts)
        self.assertIn("shutdown\ttrue", out)
        self.assertLess(out.index("shutdown\ttrue"), out.index(TEARDOWN_FIRST))
        self.assertEqual(game.err, "")

    def test_errors_in_each_callback_are_reported_and_the_game_goes_on(self):
        game = self.start("""
n = 0
function _Init() error('in init') end
function _Update() n = n + 1; if n <= 3 then error({}) end end
function _Draw() if n == 2 then error(42) end; if n == 5 then print('still running') end end
function _Shutdown() draw.pixel(1.5, 0) end
""")
        game.wait_out("^still running$")
        shot = game.screenshot()
        self.assertPixel(shot, 10, 10, GREY)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:3: in init",
            "[Lua Error] (error object is a table value)",
            "[Lua Error] (error object is a table value)",
            "[Lua Error] 42",
            "[Lua Error] (error object is a table value)",
            "[Lua Error] main.lua:6: bad argument #1 to 'pixel' "
            "(number has no integer representation)",
        ])
        self.assertTeardownAtEnd(game)

    def test_top_level_error_keeps_earlier_globals_and_reports_nothing(self):
        game = self.start("""
early = 'kept'
function _Draw() end
draw.pixel(0, 0)  -- no API table exists yet
function _Update() end
""")
        game.wait_out("^--------------------$")
        self.assertEqual(game.close(), 0)
        self.assertIn("[string    ] early = kept", game.out_lines)
        self.assertEqual(set(game.err_lines), {NOT_UPDATE})

    def test_syntax_error_in_main_lua_is_silent_at_start(self):
        game = self.start("function _Draw(\n")
        game.wait_out("^--------------------$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err_lines[:2], [NOT_UPDATE, NOT_DRAW])

    def test_teardown_comes_before_the_audio_device_and_the_window_close(self):
        game = self.start("function _Update() end function _Draw() end")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        closed = [i for i, l in enumerate(out) if "Window closed successfully" in l]
        audio = [i for i, l in enumerate(out) if re.search(r"AUDIO: Device closed", l)]
        self.assertTrue(closed, game.out)
        self.assertEqual(out.index(TEARDOWN_LAST), out.index(TEARDOWN_FIRST) + 1)
        self.assertLess(out.index(TEARDOWN_LAST), closed[0])
        if audio:
            self.assertLess(out.index(TEARDOWN_LAST), audio[0])
            self.assertLess(audio[0], closed[0])

    def test_window_that_cannot_open_exits_1_with_a_clear_line(self):
        game = self.start("function _Init() print('must not run') end",
                          env={"DISPLAY": ":4242"}, window=False)
        self.assertEqual(game.wait(), 1)
        self.assertNotIn("must not run", game.out)
        self.assertIn("could not open the window", game.err)
        self.assertEqual(len(game.err_lines), 1, game.err)


if __name__ == "__main__":
    unittest.main()
