"""Development mode (LUAHOST_DEV=1) with the real binary: the errors a
shipped game keeps quiet, tracebacks, repeats folded with exact counts, the
error band in the window, reloads on saving a file and on Ctrl+R, and the
default run left as it is."""

import os
import re
import signal
import time

from harness import TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, patient, png

DEV = {"LUAHOST_DEV": "1"}
LISTING_END = "--------------------"
BAND = (120, 16, 16, 255)
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)
# The band's notes (counts, "Latest error:"), and the latest error's text
NOTE = (255, 214, 140, 255)
LATEST = (255, 200, 200, 255)
# A game that paints the whole window blue, so that the band stands out
BLUE_DRAW = "function _Draw() draw.color(0, 0, 255, 255) draw.rect(0, 0, 800, 600) end\n"


class Dev(HostTest):
    def wait_err(self, game, pattern, timeout=20):
        return game.wait_out(pattern, timeout, lines=game.err_lines)

    def band_height(self, shot):
        """Rows of the band's colour up from the bottom at the window's right edge."""
        y = shot.height - 1
        while y >= 0 and shot.pixel(shot.width - 5, y) == BAND:
            y -= 1
        return shot.height - 1 - y

    def screenshot_until(self, game, test, timeout=20):
        """Screenshots until one passes the test (an observable change, with a
        generous ceiling); gives that one."""
        deadline = time.monotonic() + patient(timeout)
        while True:
            shot = game.screenshot()
            if test(shot):
                return shot
            if time.monotonic() > deadline:
                self.fail("the window never showed the change\nstderr:\n%s" % game.err)

    # -- errors ---------------------------------------------------------------

    def test_errors_of_main_lua_are_reported_only_in_development_mode(self):
        cases = [
            ("syntax error", "function _Update(dt)\n  x = 1\n",
             r"^\[Lua Error\] main\.lua:3: 'end' expected \(to close 'function' at line 1\) "
             r"near <eof>$"),
            ("API call at the top level", "draw.color(1, 2, 3)\nfunction _Update() end\n"
             "function _Draw() end\n",
             r"^\[Lua Error\] main\.lua:1: attempt to index a nil value \(global 'draw'\)$"),
            ("failing call after the callbacks", "function _Update() end\n"
             "function _Draw() end\nlocal t\nprint(t.x)\n",
             r"^\[Lua Error\] main\.lua:4: attempt to index a nil value \(local 't'\)$"),
            ("no main.lua", None,
             r"^\[Lua Error\] cannot open main\.lua: No such file or directory$"),
            ("main.lua a folder", "folder",
             r"^\[Lua Error\] cannot read main\.lua: Is a directory$"),
        ]
        for name, script, line in cases:
            for dev in (True, False):
                with self.subTest(name, dev=dev):
                    self.tearDown()
                    self.setUp()
                    if script == "folder":
                        os.mkdir(self.path("main.lua"))
                        script = None
                    game = self.start(script, env=DEV if dev else None)
                    game.wait_out("^" + LISTING_END + "$")
                    if dev:
                        self.wait_err(game, line)
                    self.assertEqual(game.close(), 0)
                    found = [l for l in game.err_lines if re.search(line, l)]
                    self.assertEqual(len(found), 1 if dev else 0, game.err)
                    if dev:
                        # The main.lua error comes first, before any callback ran
                        self.assertRegex(game.err_lines[0], line)

    def test_an_error_line_reads_as_without_development_mode_and_its_traceback_follows(self):
        script = ("local function helper(n)\n  if n == 3 then error('no third') end\nend\n"
                  "n = 0\n"
                  "function _Update(dt)\n  n = n + 1\n  helper(n)\n"
                  "  if n == 5 then print('five') end\nend\n"
                  "function _Draw() end\n")
        lines = {}
        for dev in (False, True):
            self.tearDown()
            self.setUp()
            game = self.start(script, env=DEV if dev else None)
            game.wait_out("^five$")
            self.assertEqual(game.close(), 0)
            lines[dev] = game.err_lines
        self.assertEqual(lines[False], ["[Lua Error] main.lua:2: no third"])
        self.assertEqual(lines[True][0], lines[False][0])
        self.assertEqual(lines[True][1], "stack traceback:")
        trace = "\n".join(lines[True][1:])
        self.assertRegex(trace, r"\n\t\[C\]: in function 'error'\n"
                                r"\tmain\.lua:2: in upvalue 'helper'\n"
                                r"\tmain\.lua:7: in function '_Update'")

    def test_repeats_are_folded_into_lines_with_exact_counts(self):
        # Frames 1-30: A in _Update; 31-60: A, and B in _Draw; then none until
        # E (A once more), F (C every frame from then on)
        game = self.start("""
n, a, b, c, again, failing = 0, 0, 0, 0, false, false
function _Update(dt)
  n = n + 1
  if key.pressed(key.E) then again = true end
  if key.pressed(key.F) then failing = true end
  if failing then c = c + 1; error('C') end
  if n <= 60 or again then again = false; a = a + 1; error('A') end
end
function _Draw()
  if n > 30 and n <= 60 then b = b + 1; error('B') end
  if n == 61 then print('quiet', a, b) end
end
function _Shutdown() print('raised C', c) end
""", env=DEV)
        self.assertEqual(game.wait_out(r"^quiet\t").string, "quiet\t60\t30")
        # A clean second writes the counts
        self.wait_err(game, r"^\[repeated 29 more times\] main\.lua:11: B$")
        game.hold("e")
        self.wait_err(game, r"^\[Lua Error\] main\.lua:8: A$")
        game.hold("f")
        self.wait_err(game, r"^\[Lua Error\] main\.lua:7: C$")
        self.assertEqual(game.close(), 0)
        raised_c = int(game.wait_out(r"^raised C\t(\d+)$").group(1))
        self.assertGreater(raised_c, 1)
        errors = [l for l in game.err_lines if not l.startswith("\t") and l != "stack traceback:"]
        self.assertEqual(errors, [
            "[Lua Error] main.lua:8: A",
            "[repeated 30 more times] main.lua:8: A",
            "[Lua Error] main.lua:11: B",
            "[repeated 29 more times] main.lua:8: A",
            "[repeated 29 more times] main.lua:11: B",
            "[Lua Error] main.lua:8: A",
            "[Lua Error] main.lua:7: C",
            "[repeated %d more time%s] main.lua:7: C" % (raised_c - 1, "" if raised_c == 2 else "s"),
        ])
        # Each error written once has its traceback; a count line has none
        err = game.err_lines
        for k, line in enumerate(err):
            if line.startswith("[Lua Error]"):
                self.assertEqual(err[k + 1], "stack traceback:", line)
            if line.startswith("[repeated"):
                self.assertFalse(k + 1 < len(err) and err[k + 1] == "stack traceback:", line)

    def test_repeated_warnings_are_folded_with_exact_counts_only_in_development_mode(self):
        # 'nope' missing in frames 1-30, then nothing for more than a second
        # (60 frames a second at most), then 'other' in frames 121-130
        script = ("n = 0\n"
                  "function _Update() n = n + 1 if n == 200 then print('done') end end\n"
                  "function _Draw()\n"
                  "  if n <= 30 then draw.texture('nope', 0, 0) end\n"
                  "  if n > 120 and n <= 130 then draw.texture('other', 0, 0) end\n"
                  "end\n")
        nope = "WARNING: Lua Draw: Texture not found 'nope'"
        other = "WARNING: Lua Draw: Texture not found 'other'"
        for dev in (True, False):
            with self.subTest(dev=dev):
                self.tearDown()
                self.setUp()
                game = self.start(script, env=DEV if dev else None)
                game.wait_out("^done$", timeout=60)
                self.assertEqual(game.close(), 0)
                lines = [l for l in game.out_lines if "not found" in l]
                if dev:
                    self.assertEqual(lines, [nope, "[repeated 29 more times] " + nope,
                                             other, "[repeated 9 more times] " + other])
                else:
                    self.assertEqual(lines, [nope] * 30 + [other] * 10)

    # -- the band -------------------------------------------------------------

    def test_the_band_shows_the_error_over_the_frame_and_goes_after_a_clean_second(self):
        game = self.start("""
failing = 'short'
function _Update(dt)
  if key.pressed(key.L) then failing = 'long' end
  if key.pressed(key.S) then failing = nil print('stopped') end
  if failing == 'long' then error(string.rep('a long error message ', 30)) end
  if failing then error('it broke') end
end
""" + BLUE_DRAW, env=DEV)
        self.wait_err(game, r"^\[Lua Error\] main\.lua:7: it broke$")
        shot = game.screenshot()
        self.assertPixel(shot, 400, 100, BLUE)
        short = self.band_height(shot)
        # The error, its repeat count and the line on reloading
        self.assertGreaterEqual(short, 3 * 20, "band %d rows high" % short)
        self.assertLess(short, 200)
        band = range(shot.height - short, shot.height)
        text = sum(1 for y in band for x in range(0, 400) if shot.pixel(x, y) == WHITE)
        self.assertGreater(text, 50, "no text in the band")
        self.assertFalse(any(shot.pixel(x, y) == WHITE
                             for y in range(0, shot.height - short) for x in range(0, 800, 3)),
                         "text outside the band")

        # A message longer than the window is wide: wrapped onto more lines
        game.hold("l", until=r"a long error message", lines=game.err_lines)
        shot = self.screenshot_until(game, lambda s: self.band_height(s) >= short + 2 * 20)
        self.assertPixel(shot, 400, 100, BLUE)

        # No error for a second: the band is gone
        game.hold("s", until="^stopped$")
        shot = self.screenshot_until(game, lambda s: self.band_height(s) < short)
        self.assertEqual(self.band_height(shot), 0)
        self.assertPixel(shot, 795, 595, BLUE)
        self.assertEqual(game.close(), 0)

    def test_the_band_leads_with_the_failed_load_at_its_line_then_the_latest_error(self):
        script = ("function _Init()\n"
                  "  load.texture('sheet', 'sheets.png')\n"
                  "end\n"
                  "function _Update(dt) end\n"
                  "function _Draw()\n"
                  "  draw.color(0, 0, 255, 255) draw.rect(0, 0, 800, 600)\n"
                  "  draw.texture('sheet', 10, 10)\n"
                  "end\n")
        cause = "[Lua Error] main.lua:2: TEXTURE FAIL: sheets.png"
        latest = "[Lua Error] main.lua:7: Lua Draw: Texture not found 'sheet'"
        game = self.start(script, env=DEV)
        self.wait_err(game, "^" + re.escape(latest) + "$")
        # The cause, "Latest error:", the latest, its count (from its second
        # frame on), the note on reloading: five rows
        rows = 5
        shot = self.screenshot_until(game, lambda s: self.band_height(s) == 2 * 10 + rows * 24)
        top = 600 - 2 * 10 - rows * 24 + 10

        def colours(row):
            return {shot.pixel(x, y) for y in range(top + 24 * row, top + 24 * row + 20)
                    for x in range(10, 400)}
        self.assertIn(WHITE, colours(0))
        self.assertNotIn(LATEST, colours(0))
        self.assertIn(NOTE, colours(1))
        self.assertIn(LATEST, colours(2))
        self.assertNotIn(WHITE, colours(2))
        self.assertIn(NOTE, colours(3))
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err_lines[0], cause)
        self.assertEqual(game.err_lines[1], latest)

        # Without development mode: nothing on standard error, and the
        # warning lines as they always were
        self.tearDown()
        self.setUp()
        game = self.start(script)
        missing = "WARNING: Lua Draw: Texture not found 'sheet'"
        deadline = time.monotonic() + patient(20)
        while game.out_lines.count(missing) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertIn("WARNING: TEXTURE FAIL: sheets.png", game.out_lines)
        self.assertGreater(game.out_lines.count(missing), 1)

    # -- the watchdog ---------------------------------------------------------

    def test_an_endless_loop_is_stopped_each_frame_and_escape_or_a_saved_fix_ends_it(self):
        loop = "while n < 10 do n = n * 2 end"
        swallowed = "while true do pcall(function() while true do end end) end"
        frame = ("n, frames = 0, 0\n"
                 "function _Update(dt)\n"
                 "  frames = frames + 1\n"
                 "  print(string.format('frame %d dt %.3f', frames, dt))\n"
                 "  {update}\n"
                 "end\n"
                 "function _Draw()\n"
                 "  draw.color(0, 0, 255, 255) draw.rect(0, 0, 800, 600)\n"
                 "  {draw}\n"
                 "end\n"
                 "{top}\n")
        # (name, script, line of the loop, function in the traceback, ended by)
        cases = [
            ("_Update", frame.format(update=loop, draw="", top=""), 5, "_Update", "escape"),
            ("_Draw", frame.format(update="", draw=loop, top=""), 9, "_Draw", "fix"),
            ("a pcall inside _Update", frame.format(update=swallowed, draw="", top=""), 5,
             "_Update", "fix"),
            ("the top level", frame.format(update="", draw="", top=loop), 11, "main chunk", "fix"),
        ]
        fix = "function _Init() print('fixed') end\nfunction _Update() end\n" + BLUE_DRAW
        for name, script, line, where, ended_by in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                game = self.start(script, env=DEV)
                stopped = (r"^\[Lua Error\] main\.lua:%d: stopped: ran for more than a second "
                           r"without returning \(an endless loop\?\)$" % line)
                self.wait_err(game, stopped)
                self.wait_err(game, r"^\tmain\.lua:%d: in %s$" % (
                    line, "main chunk" if where == "main chunk" else "function '%s'" % where))
                if where != "main chunk":
                    # The frames go on, each stopped after a second: a frame's
                    # time is at least that second. (How much longer depends on
                    # the machine: the second is also one of the script thread's
                    # running time, which a busy machine stretches.)
                    m = game.wait_out(r"^frame [3-9] dt (\d+\.\d+)$")
                    self.assertGreaterEqual(float(m.group(1)), 1.0)
                else:
                    # The band leads with the stop, not the missing callbacks
                    shot = game.screenshot()
                    self.assertGreater(self.band_height(shot), 0)
                if ended_by == "fix":
                    self.save("main.lua", fix)
                    game.wait_out("^fixed$", timeout=30)
                self.assertEqual(game.close(timeout=30), 0)

    def test_loops_where_lua_turns_its_hooks_off_are_stopped_as_well(self):
        # Lua runs finalizers, and a message handler after an error a hook
        # raised, with its hooks off; the error's text comes from __tostring
        # after the call. Each loop is stopped within about a second and
        # the frames go on; a finalizer that ends still runs. (A second of
        # the script thread's own time: on a busy machine that is longer, so
        # the waits are long.)
        stopped = (r"^\[Lua Error\] main\.lua:\d+: stopped: ran for more than a second "
                   r"without returning \(an endless loop\?\)$")
        spin = "function() while true do end end"
        # (name, what frame 3 does, the error line it gives)
        cases = [
            ("a finalizer", "setmetatable({}, {__gc = %s}) collectgarbage()" % spin, stopped),
            ("an error value's __tostring",
             "error(setmetatable({}, {__tostring = %s}))" % spin,
             r"^\[Lua Error\] \(error object is a table value\)$"),
            ("xpcall's handler of a stopped body", "xpcall(%s, %s)" % (spin, spin), stopped),
            ("xpcall's handler of an error", "print(xpcall(error, %s, 'x'))" % spin, stopped),
        ]
        for name, body, line in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                game = self.start("frames = 0\n"
                                  "setmetatable({}, {__gc = function() print('finalized') end})\n"
                                  "function _Update()\n"
                                  "  frames = frames + 1\n"
                                  "  print('frame ' .. frames)\n"
                                  "  if frames == 3 then %s end\n"
                                  "  if frames == 4 then collectgarbage() end\n"
                                  "end\n" % body + BLUE_DRAW, env=DEV)
                self.wait_err(game, line, timeout=180)
                game.wait_out("^frame 6$", timeout=180)
                self.assertIn("finalized", game.out_lines)
                self.assertEqual(game.close(timeout=180), 0, game.err)

        with self.subTest("a finalizer left when the game closes"):
            self.tearDown()
            self.setUp()
            game = self.start("t = setmetatable({}, {__gc = %s})\n" % spin +
                              "function _Update() print('running') end\n" + BLUE_DRAW, env=DEV)
            game.wait_out("^running$")
            self.assertEqual(game.close(timeout=180), 0, game.err)
            self.assertRegex(game.err_lines[-1], stopped[:-1])

    def test_a_callback_paused_from_outside_is_not_stopped(self):
        # Each _Update says 'busy', then runs a few tenths of a second; the
        # process is stopped (SIGSTOP) right after the word, for longer than
        # the watchdog's second, inside the callback: the callback's own
        # running time stays short, so it is not stopped
        game = self.start("n = 0\n"
                          "function _Update(dt)\n"
                          "  n = n + 1\n"
                          "  print('busy ' .. n)\n"
                          "  local t = 0 for i = 1, 5000000 do t = t + i end\n"
                          "end\n" + BLUE_DRAW, env=DEV)
        game.wait_out("^busy 5$")
        os.kill(game.proc.pid, signal.SIGSTOP)
        try:
            time.sleep(1.5)
        finally:
            os.kill(game.proc.pid, signal.SIGCONT)
        game.wait_out("^busy 8$")
        self.assertEqual(game.close(), 0)
        self.assertNotIn("stopped", game.err)

    # -- the overlay ----------------------------------------------------------

    def test_f3_shows_and_hides_the_overlay_and_the_script_still_sees_it(self):
        # The panel's top-left corner, 10 pixels in from the window's top-right
        # corner; the panel is 260 wide and 236 high
        inside, outside = (800 - 10 - 260 + 2, 12), (800 - 10 - 260 - 5, 12)
        # Black at 200/255 over blue
        panel = (0, 0, 55, 255)
        script = ("presses = 0\n"
                  "function _Update(dt)\n"
                  "  if key.pressed(key.F3) then presses = presses + 1 print('F3 ' .. presses) end\n"
                  "end\n" + BLUE_DRAW)
        for dev in (True, False):
            with self.subTest(dev=dev):
                self.tearDown()
                self.setUp()
                game = self.start(script, env=DEV if dev else None)
                shot = game.screenshot()
                self.assertPixel(shot, *inside, BLUE)
                game.hold("F3", until="^F3 1$")
                if not dev:
                    # Nothing over the game without development mode
                    shot = game.screenshot()
                    self.assertPixel(shot, *inside, BLUE)
                    self.assertEqual(game.close(), 0)
                    continue
                shot = self.screenshot_until(game, lambda s: s.pixel(*inside) == panel)
                self.assertPixel(shot, *outside, BLUE)
                self.assertPixel(shot, 795, 595, BLUE)
                # Its text, and the graph's columns for the frames seen
                box = [(x, y) for y in range(10, 10 + 236) for x in range(530, 790)]
                self.assertGreater(sum(1 for p in box if shot.pixel(*p) == WHITE), 200)
                grey = sum(1 for p in box if shot.pixel(*p) == (150, 150, 150, 255))
                self.assertGreater(grey, 100)
                game.hold("F3", until="^F3 2$")
                shot = self.screenshot_until(game, lambda s: s.pixel(*inside) == BLUE)
                self.assertPixel(shot, 700, 100, BLUE)
                self.assertEqual(game.close(), 0)
                self.assertEqual(game.err, "")

    # -- reloads --------------------------------------------------------------

    def test_saving_main_lua_reloads_the_game_in_the_same_window(self):
        game = self.start("""
leftover = 'v1'
function _Init()
  print('init v1')
  load.texture('pic', 'pic.png')
  set.title('kept title')
  set.size(640, 480)
  key.set_exit(key.Q)
end
function _Update(dt) end
function _Draw() end
function _Shutdown() print('shutdown v1') end
""", files={"pic.png": png(4, 4, (255, 0, 0, 255))}, env=DEV)
        game.wait_out("^init v1$")
        game.wait_out(r"Texture loaded successfully")
        self.assertEqual(game.title(), "kept title")
        self.assertEqual(game.geometry()[2:], (640, 480))
        before = game.geometry()
        self.save("main.lua", """
function _Init() print('init v2', tostring(leftover)) end
function _Update(dt) end
function _Draw() draw.texture('pic', 0, 0) end
""")
        game.wait_out("^init v2")
        game.wait_out(r"Lua Draw: Texture not found 'pic'$")
        self.assertEqual(game.title(), "kept title")
        self.assertEqual(game.geometry(), before)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        # _Shutdown, the cache emptied with its two lines, then as at launch
        first = out.index("shutdown v1")
        self.assertLess(first, out.index(TEARDOWN_FIRST))
        self.assertLess(out.index(TEARDOWN_FIRST), out.index(TEARDOWN_LAST))
        listings = [k for k, l in enumerate(out) if l == "--- USER GLOBALS ---"]
        self.assertEqual(len(listings), 2)
        self.assertLess(out.index(TEARDOWN_LAST), listings[1])
        self.assertLess(listings[1], out.index("init v2\tnil"))
        # Nothing of the old game survives: neither its globals nor its media,
        # nor its exit key (Escape closed the game above)
        self.assertNotIn("[string    ] leftover = v1", out[listings[1]:])
        self.assertEqual(out.count(TEARDOWN_FIRST), 2)

    def test_saving_a_file_that_main_lua_runs_reloads_the_game(self):
        self.save("levels/level.lua", "return 'one'\n")
        game = self.start("""
local level = dofile('levels/level.lua')
function _Init() print('level', level) end
function _Update(dt) end
function _Draw() end
""", env=DEV)
        game.wait_out("^level\tone$")
        self.save("levels/level.lua", "return 'two'\n")
        game.wait_out("^level\ttwo$")
        self.assertEqual(game.close(), 0)
        self.assertEqual([l for l in game.out_lines if l.startswith("level\t")],
                         ["level\tone", "level\ttwo"])

    def test_replacing_a_loaded_picture_reloads_the_game_with_its_new_pixels(self):
        red, green = (255, 0, 0, 255), (0, 255, 0, 255)
        game = self.start("""
function _Init() load.texture('pic', 'pic.png') print('loaded') end
function _Update(dt) end
function _Draw() draw.texture('pic', 0, 0, 0, 200) end
""", files={"pic.png": png(4, 4, red)}, env=DEV)
        game.wait_out("^loaded$")
        self.assertPixel(game.screenshot(), 100, 100, red)
        # Written in place, as an image editor does
        with open(self.path("pic.png"), "wb") as f:
            f.write(png(4, 4, green))
        self.screenshot_until(game, lambda s: s.pixel(100, 100) == green)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_a_syntax_error_then_its_fix_then_the_game_runs(self):
        game = self.start("function _Init()\n  print('init'\nend\n" + BLUE_DRAW, env=DEV)
        self.wait_err(game, r"^\[Lua Error\] main\.lua:3: '\)' expected \(to close '\(' at "
                            r"line 2\) near 'end'$")
        shot = game.screenshot()
        self.assertGreater(self.band_height(shot), 0)
        self.save("main.lua", "function _Init()\n  print('init')\nend\n"
                              "n = 0\nfunction _Update(dt) n = n + 1; if n == 10 then "
                              "print('running') end end\n" + BLUE_DRAW)
        game.wait_out("^running$")
        # The fixed game draws without the band
        shot = self.screenshot_until(game, lambda s: self.band_height(s) == 0)
        self.assertPixel(shot, 795, 595, BLUE)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.out_lines.count("init"), 1)

    def test_ctrl_r_reloads_and_the_script_still_sees_the_keys(self):
        game = self.start("""
print('main.lua ran')
function _Init() print('init') end
function _Update(dt)
  if key.down(key.LEFT_CONTROL) and key.pressed(key.R) then print('saw ctrl+r') end
end
function _Draw() end
""", env=DEV)
        game.wait_out("^init$")
        game.focus()
        game.xdo("keydown", "Control_L")
        try:
            game.hold("r")
        finally:
            game.xdo("keyup", "Control_L")
        game.wait_out("^saw ctrl\\+r$")
        deadline = time.monotonic() + patient(20)
        while game.out_lines.count("init") < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual(out.count("main.lua ran"), 2)
        self.assertEqual(out.count("init"), 2)
        self.assertLess(out.index("saw ctrl+r"), len(out) - 1 - out[::-1].index("init"))
        self.assertEqual(game.err, "")

    # -- off ------------------------------------------------------------------

    def test_without_development_mode_the_run_is_as_before(self):
        # Errors of main.lua, of callbacks and missing callbacks, for a fixed
        # number of frames; any value of LUAHOST_DEV but 1 leaves the mode off
        script = """
n = 0
function _Update(dt)
  n = n + 1
  if n <= 3 then error('update ' .. n) end
  if n == 20 then print('done') end
end
function _Shutdown() end
local t
print(t.x)
"""
        runs = []
        for env in (None, {"LUAHOST_DEV": "0"}, {"LUAHOST_DEV": "yes"}):
            game = self.start(script, env=env)
            game.wait_out("^done$")
            self.assertEqual(game.close(), 0)
            runs.append(game)
        update_errors = ["[Lua Error] main.lua:5: update %d" % k for k in (1, 2, 3)]
        first = [l for l in runs[0].err_lines if "_Draw" not in l][:3]
        self.assertEqual(first, update_errors)
        self.assertEqual(set(runs[0].err_lines),
                         set(update_errors) | {"[Lua Error] '_Draw' is not a function or not found."})
        for game in runs[1:]:
            self.assertEqual(game.err_lines[:4], runs[0].err_lines[:4])
            self.assertEqual(set(game.err_lines), set(runs[0].err_lines))
            # The listing's order follows Lua's hash seed, which differs per run
            self.assertEqual(sorted(game.out_lines), sorted(runs[0].out_lines))
