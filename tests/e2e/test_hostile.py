"""Hostile scripts against the real host: whatever the script does, the host
keeps running, reports the script's mistakes as "[Lua Error] " lines, closes
on Escape with status 0 and hands back everything it loaded.

Each run prints READY from the script once the frames it needs have run; the
test then presses Escape."""

import os
import re
import subprocess
import resource
import unittest

from harness import FONT, TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, png

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
NOT_UPDATE = "[Lua Error] '_Update' is not a function or not found."
NOT_INIT = "[Lua Error] '_Init' is not a function or not found."
NOT_DRAW = "[Lua Error] '_Draw' is not a function or not found."
TABLES_BUT_LOAD = ("draw", "key", "mouse", "gamepad", "set")
UNLOADED_TEXTURE = re.compile(r"^INFO: TEXTURE: \[ID \d+\] Unloaded texture data from VRAM")

# Counts frames in _Update and prints READY at frame `ready` (a global the
# script may set); uses only locals and raw globals so that it keeps working
# under a hostile _G
FRAMES = """
local print, rawget, rawset = print, rawget, rawset
frame = 0
ready = 5
function _Update()
  rawset(_G, 'frame', rawget(_G, 'frame') + 1)
  if rawget(_G, 'frame') == rawget(_G, 'ready') then print('READY') end
end
"""


def line_of(script, text):
    for number, line in enumerate(script.split("\n"), 1):
        if text in line:
            return number
    raise AssertionError("%r is not in the script" % text)


class Hostile(HostTest):
    def run_game(self, script, files=None, timeout=60):
        """Runs the script until it prints READY, closes it with Escape and
        checks the exit status and the cache's teardown."""
        game = self.start(script, files)
        game.wait_out("^READY$", timeout=timeout)
        self.assertEqual(game.close(), 0, game.err)
        self.assertTeardownAtEnd(game)
        return game

    def listing(self, game):
        out = game.out_lines
        start = out.index("--- USER GLOBALS ---")
        return out[start + 1:out.index("--------------------")]

    # -- The global table and the API tables ------------------------------

    def test_raising_metamethods_on_the_global_table(self):
        # Set at the end of the top level, so they are in force while the
        # host publishes its tables, prints the listing and looks up the
        # callbacks. `load` is published all the same: the base library's
        # function is already there, so neither metamethod is asked.
        values = {
            "string": ("error('refused ' .. tostring(k))",
                       lambda k, line: "[Lua Error] main.lua:%d: refused %s" % (line, k)),
            "table": ("error({k})", lambda k, line: "[Lua Error] (error object is a table value)"),
            "nil": ("error(nil)", lambda k, line: "[Lua Error] (error object is a nil value)"),
        }
        for kind, (raise_, line) in values.items():
            with self.subTest("__index raises a " + kind):
                script = FRAMES + """
function _Draw() end  -- _Init and _Shutdown are left undefined
setmetatable(_G, {__index = function(t, k) %s end})
""" % raise_
                n = line_of(script, "setmetatable(_G")
                game = self.run_game(script)
                err = game.err_lines
                publication = [line(k, n) for k in TABLES_BUT_LOAD + ("_Init",)]
                self.assertEqual(err[:6], publication)
                self.assertEqual(err[-1], line("_Shutdown", n))
                self.assertEqual(err[6:-1], [], "no lookup of _Update or _Draw may fail")
                self.assertEqual(sorted(self.listing(game)), [
                    "[number    ] frame = 0", "[number    ] ready = 5",
                    "[string    ] _VERSION = Lua 5.4", "[table     ] load (Table)",
                    "[table     ] math (Table)", "[table     ] string (Table)",
                    "[table     ] table (Table)"])
            with self.subTest("__newindex raises a " + kind):
                script = FRAMES + """
function _Draw()
  if frame == 2 then print(type(rawget(_G, 'draw')), type(load), type(load.texture)) end
end
setmetatable(_G, {__newindex = function(t, k) %s end})
""" % raise_
                n = line_of(script, "setmetatable(_G")
                game = self.run_game(script)
                self.assertEqual(game.err_lines, [line(k, n) for k in TABLES_BUT_LOAD])
                self.assertIn("nil\ttable\tfunction", game.out_lines)

    def test_a_sealed_table_under_an_api_name_stops_only_that_table(self):
        script = FRAMES + """
key = setmetatable({}, {__newindex = function() error('sealed') end})
mouse = setmetatable({}, {__index = function() error('never asked') end})
function _Draw()
  if frame == 2 then print(key.A, mouse.BUTTON_LEFT, type(set.title), type(draw.rect)) end
end
"""
        game = self.run_game(script)
        self.assertEqual(game.err_lines,
                         ["[Lua Error] main.lua:%d: sealed" % line_of(script, "sealed")])
        self.assertIn("nil\t0\tfunction\tfunction", game.out_lines)

    def test_callable_tables_as_callbacks_are_not_called(self):
        game = self.run_game("""
local callable = setmetatable({}, {__call = function() print('CALLED') end})
_Init, _Update, _Shutdown = callable, callable, callable
frame = 0
function _Draw() frame = frame + 1 if frame == 5 then print('READY') end end
""")
        self.assertNotIn("CALLED", game.out)
        err = game.err_lines
        self.assertEqual(err[0], NOT_INIT)
        self.assertEqual(err[-1], "[Lua Error] '_Shutdown' is not a function or not found.")
        self.assertGreaterEqual(len(err), 7)
        self.assertEqual(set(err[1:-1]), {NOT_UPDATE})

    # -- Error values and runaway recursion -----------------------------

    def test_error_values_that_resist_being_printed(self):
        cases = [
            ("__tostring raises",
             "setmetatable({}, {__tostring = function() error('no text') end})",
             "(error object is a table value)"),
            ("__tostring recurses",
             "setmetatable({}, {__tostring = function(e) return tostring(e) end})",
             "(error object is a table value)"),
            ("__tostring gives a table",
             "setmetatable({}, {__tostring = function() return {} end})",
             "(error object is a table value)"),
            ("__tostring gives nil",
             "setmetatable({}, {__tostring = function() end})",
             "(error object is a table value)"),
            ("__tostring raises a value whose __tostring raises",
             "setmetatable({}, {__tostring = function() error(setmetatable({}, "
             "{__tostring = function() error('deeper') end})) end})",
             "(error object is a table value)"),
            ("__tostring gives a number", "setmetatable({}, {__tostring = function() return 42 end})",
             "42"),
            ("__tostring works", "setmetatable({}, {__tostring = function() return 'own text' end})",
             "own text"),
            ("a boolean", "true", "(error object is a boolean value)"),
            ("a function", "print", "(error object is a function value)"),
            ("nil", "nil", "(error object is a nil value)"),
        ]
        values = ",\n".join("  {%s}" % value for _, value, _ in cases)
        game = self.run_game(FRAMES + """
ready = %d
local values = {
%s
}
function _Draw()
  local v = values[frame]
  if v then error(v[1]) end
end
""" % (len(cases) + 2, values))
        self.assertEqual(game.err_lines, ["[Lua Error] " + text for _, _, text in cases])

    def test_stack_overflows_and_metamethod_chains(self):
        cases = [
            ("Lua recursion", "local function f() return 1 + f() end f()",
             r"main\.lua:\d+: stack overflow$"),
            ("string.gsub callbacks", "local function g(s) return (s:gsub('.', g)) end g('x')",
             r"C stack overflow$"),
            ("nested pcall", "local function p() return select(2, pcall(p)) end error(p(), 0)",
             r"(C )?stack overflow$"),
            ("__index function calling itself",
             "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x",
             r"main\.lua:\d+: (C )?stack overflow$"),
            ("__index chain of 3000 tables",
             "local t = {} for i = 1, 3000 do t = setmetatable({}, {__index = t}) end return t.x",
             r"main\.lua:\d+: '__index' chain too long; possible loop$"),
            ("__concat calling itself",
             "local m = {} m.__concat = function(a, b) return a .. b end "
             "return setmetatable({}, m) .. 'x'",
             r"main\.lua:\d+: (C )?stack overflow$"),
            ("table.sort comparator recursing into table.sort",
             "local function cmp(a, b) table.sort({3, 2, 1}, cmp) return a < b end "
             "table.sort({3, 2, 1}, cmp)",
             r"(C )?stack overflow$"),
        ]
        body = "\n".join("  if frame == %d then %s end" % (i + 1, code)
                         for i, (_, code, _) in enumerate(cases))
        game = self.run_game(FRAMES + """
ready = %d
function _Draw()
%s
  if frame == %d then print('still drawing') end
end
""" % (len(cases) + 3, body, len(cases) + 1))
        err = game.err_lines
        self.assertEqual(len(err), len(cases), game.err)
        for (what, _, pattern), line in zip(cases, err):
            self.assertRegex(line, r"^\[Lua Error\] " + pattern, what)
        self.assertIn("still drawing", game.out_lines)

    def test_no_coroutines_in_the_sandbox(self):
        script = FRAMES + """
function _Draw()
  if frame == 1 then print('coroutine is', coroutine) end
  if frame == 2 then coroutine.wrap(function() end)() end
  if frame == 3 then local co = coroutine.create(print) end
end
"""
        game = self.run_game(script)
        self.assertIn("coroutine is\tnil", game.out_lines)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:%d: attempt to index a nil value (global 'coroutine')"
            % line_of(script, "coroutine.wrap"),
            "[Lua Error] main.lua:%d: attempt to index a nil value (global 'coroutine')"
            % line_of(script, "coroutine.create")])

    def test_api_called_from_pcall_metamethods_sort_gsub_close_and_gc(self):
        script = FRAMES + """
ready = 12
function _Init()
  -- Loads made from inside a string.gsub callback and a __index metamethod
  string.gsub('ab', '.', function(c) load.texture(c, 'red.png') end)
  local lazy = setmetatable({}, {__index = function(t, k) load.texture(k, 'red.png') return k end})
  print('lazy', lazy.c)
end
function _Draw()
  draw.color(255, 255, 255, 255)
  -- Drawing from a table.sort comparator and from string.gsub callbacks
  local xs = {3, 1, 2}
  table.sort(xs, function(a, b) draw.texture('a', 0, 0, 0, 50) return a < b end)
  string.gsub('b', '.', function(c) draw.texture(c, 100, 0, 0, 50) end)
  -- ... from a __close handler and a __index metamethod
  do
    local guard <close> = setmetatable({}, {__close = function() draw.texture('c', 200, 0, 0, 50) end})
  end
  local t = setmetatable({}, {__index = function(t, k) draw.color(0, 255, 0, 255) draw.rect(300, 0, 50, 50) end})
  local _ = t.green
  -- ... and from a finalizer run by a collection in the middle of a frame
  if frame == 3 then
    setmetatable({}, {__gc = function() draw.rect(0, 0, 1, 1) print('finalized') end})
    collectgarbage()
  end
  if frame == 4 then print('pcall', pcall(draw.pixel, 1.5, 0)) end
  if frame == 5 then print('pcall', pcall(key.down, key.A)) end
  if frame == 6 then table.sort({1, 2, 3}, function(a, b) draw.pixel('x', 0) end) end
  if frame == 7 then string.gsub('x', 'x', function() load.font('f', 'missing.ttf', 1.5) end) end
end
"""
        game = self.start(script, {"red.png": png(1, 1, RED)})
        game.wait_out("^READY$")
        shot = game.screenshot()
        self.assertEqual(game.close(), 0)
        self.assertTeardownAtEnd(game)
        for inside, x, rgba in (("sort", 25, RED), ("gsub", 125, RED), ("__close", 225, RED),
                                ("__index", 325, GREEN)):
            with self.subTest(drawn_inside=inside):
                self.assertPixel(shot, x, 25, rgba)
        self.assertIn("lazy\tc", game.out_lines)
        self.assertIn("finalized", game.out_lines)
        self.assertRegex(game.out, r"(?m)^pcall\tfalse\tbad argument #1 to '.*' "
                                   r"\(number has no integer representation\)$")
        self.assertIn("pcall\ttrue\tfalse", game.out_lines)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:%d: bad argument #1 to 'pixel' (number expected, got string)"
            % line_of(script, "draw.pixel('x'"),
            "[Lua Error] main.lua:%d: bad argument #3 to 'font' "
            "(number has no integer representation)" % line_of(script, "missing.ttf")])
        out = game.out_lines
        teardown = out[out.index(TEARDOWN_FIRST):out.index(TEARDOWN_LAST)]
        self.assertEqual(sum(bool(UNLOADED_TEXTURE.match(l)) for l in teardown), 3, game.out)

    def test_finalizers_that_call_the_api_while_the_state_closes(self):
        # A finalizer still pending when the host closes the Lua state runs
        # then; it must find the window, the audio device and the cache
        # still there, and what it loads is handed back like the rest
        game = self.run_game(FRAMES + """
keep = setmetatable({}, {__gc = function()
  print('finalizer starts')
  draw.rect(0, 0, 10, 10)
  set.title('closing')
  load.texture('late', 'red.png')
  load.model('late', 'missing.obj')
  print('finalizer done', key.down(key.A))
end})
also = setmetatable({}, {__gc = function() error('raised by a finalizer') end})
function _Draw() end
""", {"red.png": png(1, 1, RED)})
        out = game.out_lines
        self.assertIn("finalizer done\tfalse", out)
        self.assertEqual(game.err_lines, [])
        done, first, last = (out.index("finalizer done\tfalse"), out.index(TEARDOWN_FIRST),
                             out.index(TEARDOWN_LAST))
        self.assertLess(done, first)
        self.assertTrue(any(UNLOADED_TEXTURE.match(l) for l in out[first:last]), game.out)

    # -- Memory ----------------------------------------------------------

    def test_memory_exhaustion_is_an_error_line_and_the_game_goes_on(self):
        # The address-space limit is set once the window is up (so that
        # Mesa and the audio device started normally): 128 MB above what
        # the process has mapped then. SPACE starts the hungry frames.
        script = """
frame, hungry = 0, nil
local cases = {
  function() local t = {} for i = 1, 1e12 do t[i] = i end end,
  function() local s = 'x' while true do s = s .. s end end,
  function() return string.rep('x', 2^30) end,
  function() local t = {} for i = 1, 1e12 do t[i] = string.rep('x', 100000, tostring(i)) end end,
}
function _Update()
  frame = frame + 1
  if frame == 2 then print('LIMIT ME') end
  if not hungry and key.pressed(key.SPACE) then hungry = frame end
  local case = hungry and cases[frame - hungry + 1]
  if case then case() end
end
function _Draw()
  draw.rect(0, 0, 50, 50)
  if not hungry then return end
  local after = frame - hungry - #cases
  if after == 1 then
    load.font('f', '%s', 48)
    load.texture('t', 'red.png')
    print('loaded after', collectgarbage('count') < 50000)
  end
  if after >= 1 then draw.texture('t', 100, 100, 0, 20) end
  if after == 30 then print('READY') end
end
""" % FONT
        # In the sanitizer build a failed allocation must give NULL, as
        # glibc's does, and ASan's quarantine of freed memory would use up
        # the little address space left; LeakSanitizer's tracer, which walks
        # the process at exit, dies of that exhaustion itself (signal 11 in
        # the tracer, exit status 1) and is left out here; the options mean
        # nothing elsewhere
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = {"ASAN_OPTIONS": asan + ":allocator_may_return_null=1:quarantine_size_mb=0"
               ":detect_leaks=0"}
        game = self.start(script, {"red.png": png(1, 1, RED)}, env=env)
        game.wait_out("^LIMIT ME$")
        with open("/proc/%d/status" % game.proc.pid) as f:
            mapped = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
        limit = mapped + 128 * 2**20
        resource.prlimit(game.proc.pid, resource.RLIMIT_AS, (limit, limit))
        game.hold("space")
        game.wait_out("^READY$", timeout=180)
        shot = game.screenshot()
        self.assertEqual(game.close(), 0)
        self.assertTeardownAtEnd(game)
        self.assertEqual(game.err_lines, ["[Lua Error] not enough memory"] * 4)
        # What the failed callbacks built was handed back: the loads that
        # follow find memory, and the texture is drawn
        self.assertIn("loaded after\ttrue", game.out_lines)
        self.assertNotRegex(game.out, "FAIL")
        self.assertPixel(shot, 110, 110, RED)

    # -- The globals listing ---------------------------------------------

    def test_listing_with_its_helpers_removed_or_replaced(self):
        cases = [
            ("print removed", "_G.print = nil", lambda out: "--- USER GLOBALS ---" not in out),
            ("print raises", "_G.print = function() error('no printing') end",
             lambda out: "--- USER GLOBALS ---" not in out),
            ("print replaced by one that draws",
             "_G.print = function(...) draw.rect(0, 0, 1, 1) p('LISTED', ...) end",
             lambda out: "LISTED\t--- USER GLOBALS ---" in out and "LISTED\t--------------------" in out),
            ("tostring removed", "_G.tostring = nil",
             lambda out: out[-1] == "--- USER GLOBALS ---"),
            ("tostring gives tables", "_G.tostring = function() return {} end",
             lambda out: "--------------------" in out
             and any(l.startswith("[number    ] table: 0x") for l in out)),
            ("pairs raises", "_G.pairs = function() error('no pairs') end",
             lambda out: out[-1] == "--- USER GLOBALS ---"),
            ("string removed", "_G.string = nil", lambda out: out[-1] == "--- USER GLOBALS ---"),
            ("type gives nonsense", "_G.type = function() return 'function' end",
             lambda out: out[out.index("--- USER GLOBALS ---") + 1] == "--------------------"),
        ]
        for what, change, check in cases:
            with self.subTest(what):
                # FRAMES keeps its own print as a local: the change goes
                # through _G so that it reaches the listing
                game = self.run_game("local p = print\n" + FRAMES
                                     + "\nfunction _Draw() end\nanswer = 42\n" + change + "\n")
                before = game.out_lines[:game.out_lines.index("READY")]
                script_lines = [l for l in before if not re.match(r"(INFO|WARNING): ", l)]
                self.assertTrue(check(script_lines or [""]), "\n".join(script_lines))
                self.assertEqual(game.err_lines, [])

    # -- Many resources --------------------------------------------------

    def test_thousands_of_loads_are_all_handed_back(self):
        game = self.run_game(FRAMES + """
function _Init()
  for i = 1, 3000 do load.texture('t' .. i, 'red.png') end
  for i = 1, 500 do
    load.texture('gone' .. i, 'missing' .. i .. '.png')
    load.model('gone' .. i, 'missing.obj')
    load.sound('gone' .. i, 'missing.wav')
  end
end
function _Draw()
  for i = 1, 3000, 50 do draw.texture('t' .. i, i % 800, 10) end
  draw.texture('gone1', 0, 0)
end
""", {"red.png": png(2, 2, RED)}, timeout=120)
        out = game.out_lines
        first, last = out.index(TEARDOWN_FIRST), out.index(TEARDOWN_LAST)
        unloaded = [l for l in out[first:last] if UNLOADED_TEXTURE.match(l)]
        self.assertEqual(len(unloaded), 3000)
        self.assertEqual(len(set(unloaded)), 3000, "each texture exactly once")
        self.assertEqual(sum(l.startswith("WARNING: TEXTURE FAIL: missing") for l in out), 500)
        self.assertEqual(sum(l == "WARNING: MODEL FAIL: missing.obj" for l in out), 500)
        self.assertEqual(sum(l == "WARNING: SOUND FAIL: missing.wav" for l in out), 500)
        self.assertIn("WARNING: Lua Draw: Texture not found 'gone1'", out)
        self.assertEqual(game.err_lines, [])

    # -- Binary chunks ---------------------------------------------------

    def test_the_scripts_own_chunk_loaders_take_source_text_only(self):
        # Lua does not check the code of precompiled chunks: one byte changed
        # in a dumped function makes the interpreter read outside the
        # function's constants. The base library's load, loadfile and dofile
        # therefore refuse binary chunks, whatever mode the script asks for,
        # with Lua's own message, and still take source text
        binary = subprocess.run(["luac5.4", "-s", "-o", "-", "-"], input=b"return 7",
                                capture_output=True, check=True).stdout
        game = self.run_game(FRAMES + """
local d = string.dump(function(a) local t = {1, 2, 3} return t[a] + x end, true)
local damaged = d:sub(1, 39) .. '\\255' .. d:sub(41)
print('load damaged', load(damaged, 'damaged', 'b'))
print('load default', load(d, 'dumped'))
print('load text', load('return 6 * 7', 'text', 'bt')())
print('loadfile binary', loadfile('chunk.luac'))
print('loadfile text', loadfile('text.lua', 't')())
print('dofile binary', pcall(dofile, 'chunk.luac'))
print('dofile text', dofile('text.lua'))
function _Draw() end
""", {"chunk.luac": binary, "text.lua": b"return 'from text'"})
        refused = "attempt to load a binary chunk (mode is 't')"
        self.assertEqual([l for l in game.out_lines if l.startswith(("load", "dofile"))], [
            "load damaged\tnil\t" + refused,
            "load default\tnil\t" + refused,
            "load text\t42",
            "loadfile binary\tnil\t" + refused,
            "loadfile text\tfrom text",
            "dofile binary\tfalse\t" + refused,
            "dofile text\tfrom text",
        ])
        self.assertEqual(game.err_lines, [])

    def test_a_precompiled_main_lua_is_refused_with_one_line(self):
        # main.lua is source text only, like the chunks the script loads: a
        # precompiled one, whole or with one constant's index changed (which
        # crashed the interpreter when it was run), is not run, and one line
        # says so, with and without development mode; the frames go on
        # without callbacks
        source = "local s = 'a constant'\nfunction _Draw() print(s) end\nprint('precompiled ran')\n"
        binary = subprocess.run(["luac5.4", "-o", "-", "-"], input=source.encode(),
                                capture_output=True, check=True).stdout
        # VARARGPREP 0, then LOADK 0 0: the constant's index (the top bits of
        # Bx) made huge; Lua's own interpreter dies of this chunk (SIGSEGV)
        damaged = bytearray(binary)
        at = damaged.index(bytes([0x51, 0, 0, 0, 0x03, 0, 0, 0])) + 4
        damaged[at + 3] = 0x7f
        refused = ("[Lua Error] main.lua: a precompiled chunk is not run, only source text "
                   "(the interpreter does not check precompiled code: a damaged chunk can "
                   "crash it)")
        for name, chunk in (("whole", binary), ("damaged", bytes(damaged))):
            for env in ({}, {"LUAHOST_DEV": "1"}):
                with self.subTest(name, env=env):
                    self.tearDown()
                    self.setUp()
                    game = self.start(None, {"main.lua": chunk}, env=env)
                    game.wait_out("^--------------------$")
                    game.wait_out("^" + re.escape(NOT_UPDATE), lines=game.err_lines)
                    self.assertEqual(game.close(), 0, game.err)
                    self.assertEqual(game.err_lines[0], refused)
                    self.assertNotIn("precompiled ran", game.out_lines)

if __name__ == "__main__":
    unittest.main()
