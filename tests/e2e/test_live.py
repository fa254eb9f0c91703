"""Live reload in development mode at level 2, and the game's modules: a
saved file goes into the running game (its data kept), a module is swapped
in place, a broken save changes nothing, a changed picture is loaded again
under its name; require's answers and the level-2 libraries from main.lua's
first line on."""

import os
import re
import time

from harness import TEARDOWN_FIRST, HostTest, png

DEV = {"LUAHOST_DEV": "1"}
BAND = (120, 16, 16, 255)
RED, GREEN, BLUE = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)

# Counts frames in a global that survives a live reload; paints the window
# in the colour COLOUR; says when it reloads
COUNTER = """_Api = 2
count = count or 0
print('top level ran')
function _Init() print('init') end
function _Update(dt)
  count = count + 1
  if count %% 20 == 0 then print('count ' .. count) end
end
function _Draw() draw.color(%s) draw.rect(0, 0, 800, 600) end
function _Reload() print('reloaded at ' .. count) end
"""


def colour(rgb):
    return ", ".join(str(c) for c in rgb[:3])


class Live(HostTest):
    def wait_for(self, game, test, timeout=30):
        """Waits until test(lines of standard output) gives something true, on
        each new line; gives that."""
        deadline = time.monotonic() + timeout
        with game._cond:
            while True:
                found = test(list(game.out_lines))
                if found:
                    return found
                if time.monotonic() > deadline or game.proc.poll() is not None:
                    self.fail("never came\nstdout:\n%s\nstderr:\n%s" % (game.out, game.err))
                game._cond.wait(0.1)

    def counts(self, lines):
        return [int(l.split()[1]) for l in lines if re.match(r"^count \d+$", l)]

    def count_above(self, game, n):
        """Waits for a count line above n; gives it."""
        return self.wait_for(game, lambda lines: next(
            (c for c in self.counts(lines) if c > n), None))

    def shot_until(self, game, test, tries=40):
        for _ in range(tries):
            shot = game.screenshot()
            if test(shot):
                return shot
        self.fail("the window never showed the change\nstderr:\n%s" % game.err)

    def band_height(self, shot):
        y = shot.height - 1
        while y >= 0 and shot.pixel(shot.width - 5, y) == BAND:
            y -= 1
        return shot.height - 1 - y

    # -- live reload ----------------------------------------------------------

    def test_saving_main_lua_swaps_the_code_and_keeps_counting(self):
        game = self.start(COUNTER % colour(RED), env=DEV)
        self.count_above(game, 39)
        self.assertPixel(game.screenshot(), 400, 300, RED)
        self.save("main.lua", COUNTER % colour(GREEN))
        at = int(game.wait_out(r"^reloaded at (\d+)$").group(1))
        self.assertGreaterEqual(at, 40)
        after = self.count_above(game, at)
        self.shot_until(game, lambda s: s.pixel(400, 300) == GREEN)
        # Ctrl+R still starts the game again: the count from 0, _Init again
        game.focus()
        game.xdo("keydown", "Control_L")
        game.xdo("keydown", "r")
        try:
            self.wait_for(game, lambda lines: lines.count("init") == 2)
        finally:
            game.xdo("keyup", "r")
            game.xdo("keyup", "Control_L")
        self.wait_for(game, lambda lines: self.counts(lines[len(lines) - 1 - lines[::-1].index("init"):]))
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        counts = self.counts(out)
        restart = out.index("init", out.index("init") + 1)
        before_restart = self.counts(out[:restart])
        # One count, rising through the live reload
        self.assertEqual(before_restart, sorted(set(before_restart)))
        self.assertIn(after, before_restart)
        self.assertEqual(self.counts(out[restart:])[:1], [20])
        self.assertEqual(out.count("top level ran"), 3)
        self.assertEqual(len([l for l in out if l.startswith("reloaded at")]), 1)
        self.assertEqual(out.count("--- USER GLOBALS ---"), 2)
        self.assertEqual(game.err, "")
        self.assertTrue(counts)

    def test_saving_a_module_swaps_it_in_place(self):
        module = """local M = {}
print('module ran', ...)
function M.colour() return %s end
return M
"""
        self.save("look/paint.lua", module % colour(RED))
        game = self.start("""_Api = 2
print('main ran')
held = require('look.paint')
function _Update() end
function _Draw() draw.color(held.colour()) draw.rect(0, 0, 800, 600) end
function _Reload() print('reloaded', held == package.loaded['look.paint'], held.colour()) end
""", env=DEV)
        game.wait_out("^main ran$")
        self.assertPixel(game.screenshot(), 400, 300, RED)
        self.save("look/paint.lua", module % colour(GREEN))
        game.wait_out("^reloaded\ttrue\t0\t255\t0$")
        self.shot_until(game, lambda s: s.pixel(400, 300) == GREEN)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual(out.count("main ran"), 1)
        self.assertEqual(out.count("module ran\tlook.paint\tlook/paint.lua"), 2)
        self.assertEqual(game.err, "")

    def test_a_broken_save_changes_nothing_and_its_fix_goes_in_live(self):
        game = self.start(COUNTER % colour(RED), env=DEV)
        self.count_above(game, 19)
        # Does not compile
        self.save("main.lua", (COUNTER % colour(GREEN)).replace("function _Draw()", "function _Draw("))
        game.wait_out(r"^\[Lua Error\] main\.lua:9: .*expected", lines=game.err_lines)
        # Compiles, resets the count and paints green, then raises: none of it
        # goes in
        n = len(self.counts(game.out_lines))
        self.save("main.lua", (COUNTER % colour(GREEN)).replace("count = count or 0", "count = 0")
                  + "error('half way')\n")
        game.wait_out(r"^\[Lua Error\] main\.lua:11: half way$", lines=game.err_lines)
        last = self.counts(game.out_lines)[-1]
        # A second and more later, the old code still counts and paints red,
        # under the band
        later = self.count_above(game, last + 80)
        shot = game.screenshot()
        self.assertPixel(shot, 400, 100, RED)
        self.assertGreater(self.band_height(shot), 0)
        self.save("main.lua", COUNTER % colour(GREEN))
        game.wait_out(r"^reloaded at \d+$")
        self.shot_until(game, lambda s: s.pixel(400, 100) == GREEN and self.band_height(s) == 0)
        self.assertEqual(game.close(), 0)
        counts = self.counts(game.out_lines)
        self.assertEqual(counts, sorted(set(counts)))
        self.assertGreater(later, counts[n - 1])
        self.assertEqual(len([l for l in game.out_lines if l.startswith("reloaded at")]), 1)
        self.assertEqual(game.out_lines.count("init"), 1)

    def test_a_changed_picture_is_loaded_again_under_its_name(self):
        game = self.start("""_Api = 2
function _Init() print('loaded', load.texture('pic', 'pic.png')) end
function _Update() end
function _Draw() draw.texture('pic', 0, 0, 0, 200) end
function _Reload() print('reloaded') end
""", files={"pic.png": png(4, 4, RED)}, env=DEV)
        game.wait_out("^loaded\ttrue$")
        self.assertPixel(game.screenshot(), 100, 100, RED)
        with open(self.path("pic.png"), "wb") as f:
            f.write(png(4, 4, GREEN))
        game.wait_out("^reloaded$")
        self.shot_until(game, lambda s: s.pixel(100, 100) == GREEN)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual(out.count("loaded\ttrue"), 1)
        # The first texture went back before the end
        unloads = [k for k, l in enumerate(out) if "Unloaded texture data from VRAM" in l]
        self.assertTrue(unloads and unloads[0] < out.index(TEARDOWN_FIRST), game.out)
        self.assertEqual(game.err, "")

    def test_a_save_that_asks_for_another_level_starts_the_game_again(self):
        game = self.start(COUNTER % colour(RED), env=DEV)
        self.count_above(game, 19)
        self.save("main.lua", (COUNTER % colour(GREEN)).replace("_Api = 2\n", ""))
        self.wait_for(game, lambda lines: lines.count("init") == 2)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual(out.count("--- USER GLOBALS ---"), 2)
        self.assertNotIn("[number    ] _Api = 2", out[out.index("init"):])
        self.assertFalse([l for l in out if l.startswith("reloaded at")])

    # -- modules and libraries ------------------------------------------------

    def test_require_answers(self):
        files = {
            "lib/vector.lua": "print('vector ran', ...)\nreturn {x = 1}\n",
            "lib/init.lua": "return 'lib folder'\n",
            "empty.lua": "x_from_empty = true\n",
            "cyc_a.lua": "require('cyc_b')\nreturn 'a'\n",
            "cyc_b.lua": "require('cyc_a')\nreturn 'b'\n",
            "broken.lua": "return {\n",
            "binary.lua": b"\x1bLua\x54\x00",
            "level2.lua": "return type(coroutine) .. ' ' .. type(utf8)\n",
        }
        for name, data in files.items():
            self.save(name, data)
        game = self.start("""_Api = 2
local function show(e) return (tostring(e):gsub('\\n', '|'):gsub('\\t', '_')) end
local function try(name)
  local ok, e = pcall(require, name)
  print('require ' .. name .. ' = ' .. tostring(ok) .. ' ' .. show(e))
end
local v = require('lib.vector')
print('same', require('lib.vector') == v, package.loaded['lib.vector'] == v, v.x)
print('folder', require('lib'))
print('empty', require('empty'))
print('level2', require('level2'))
for _, name in ipairs({'cyc_a', 'cyc_a', 'nope', 'lib.nope', '../x', '/etc/passwd', 'a..b',
                       'a\\\\b', '', 'lib.', 'broken', 'binary'}) do try(name) end
function _Update() print('done') end
""")
        game.wait_out("^done$")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual(out.count("vector ran\tlib.vector\tlib/vector.lua"), 1)
        self.assertIn("same\ttrue\ttrue\t1", out)
        self.assertIn("folder\tlib folder\tlib/init.lua", out)
        self.assertIn("empty\ttrue\tempty.lua", out)
        self.assertIn("level2\ttable table\tlevel2.lua", out)
        outside = ("not found:|_no file: not a name inside the game's folder (parts of letters, "
                   "digits, '_' and '-' joined by dots)")
        cycle = ("require cyc_a = false cyc_b.lua:1: module 'cyc_a' required while it loads "
                 "(a cycle: cyc_a -> cyc_b -> cyc_a)")
        self.assertEqual([l for l in out if l.startswith("require ")], [
            cycle, cycle,
            "require nope = false module 'nope' not found:|_no file 'nope.lua'|_no file 'nope/init.lua'",
            "require lib.nope = false module 'lib.nope' not found:|_no file 'lib/nope.lua'"
            "|_no file 'lib/nope/init.lua'",
            "require ../x = false module '../x' " + outside,
            "require /etc/passwd = false module '/etc/passwd' " + outside,
            "require a..b = false module 'a..b' " + outside,
            "require a\\b = false module 'a\\b' " + outside,
            "require  = false module '' " + outside,
            "require lib. = false module 'lib.' " + outside,
            "require broken = false error loading module 'broken' from file 'broken.lua':"
            "|_broken.lua:2: unexpected symbol near <eof>",
            "require binary = false error loading module 'binary' from file 'binary.lua':"
            "|_attempt to load a binary chunk (mode is 't')",
        ])

    def test_the_level_2_libraries_from_the_first_line_on(self):
        show = "print('%s', type(coroutine), type(utf8), type(require), type(package))\n"
        cases = [
            ("level 1", show % "top", ("nil",) * 4, ("nil",) * 4),
            ("first line", "-- a game\n\n_Api = 2 -- level two\n" + show % "top",
             ("table", "table", "function", "table"), ("table", "table", "function", "table")),
            ("later line", show % "top" + "_Api = 2\n",
             ("nil",) * 4, ("table", "table", "function", "table")),
            ("first line, then 1", "_Api = 2\n" + show % "top" + "_Api = 1\n",
             ("table", "table", "function", "table"), ("nil",) * 4),
        ]
        for name, script, top, init in cases:
            with self.subTest(name):
                game = self.start(script + "function _Init()\n" + show % "init"
                                  + "end\nfunction _Update() print('done') end\n")
                game.wait_out("^done$")
                self.assertEqual(game.close(), 0)
                self.assertIn("\t".join(("top",) + top), game.out_lines)
                self.assertIn("\t".join(("init",) + init), game.out_lines)
