"""The web page that scripts/export.sh makes, in headless Chromium: a small
game exported for the test, and the exported demo. Every check waits for
something the page shows (a line in its panel, a pixel), with generous
ceilings."""

import functools
import gzip
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
import unittest
import zipfile

import exported
from exported import GREY, Browser, Server

RED = (200, 30, 40, 255)
GREEN = (40, 190, 90, 255)

GAME = {
    "main.lua": """
local drawn, right = false, false
function _Init()
  load.texture("tile", "art/tile.png")
  load.texture("gone", "missing.png")
  print("ready")
end
function _Update(dt)
  if key.down(key.RIGHT) ~= right then
    right = not right
    print(right and "right is down" or "right is up")
  end
  if mouse.pressed(mouse.BUTTON_LEFT) then
    print(string.format("click at %d %d", mouse.pos()))
  end
  if key.pressed(key.E) then error("deliberate") end
  if key.pressed(key.P) then
    for i = 1, 2100 do print("line " .. i) end
  end
  if key.pressed(key.S) then
    set.size(400, 300)
    set.pos(10, 10)
    print("resized")
  end
end
function _Draw()
  draw.color(200, 30, 40, 255)
  draw.rect(100, 100, 200, 150)
  draw.color(255, 255, 255, 255)
  draw.texture("tile", 500, 100, 0, 4)
  if not drawn then
    drawn = true
    print("first frame")
  end
end
""",
    "art/tile.png": exported.harness.png(16, 16, GREEN),
    ".hidden": "not for players",
    # A game test (scripts/game-test.sh) stays out of the page; another
    # file of tests/ is the game's
    "tests/walk.rec": "recorded for the game's tests",
    "tests/walk.out": "printed in the game's tests",
    "tests/walk-final.png": "pictured in the game's tests",
    "tests/level.txt": "a level for players",
}

ARROW_RIGHT = ("ArrowRight", "ArrowRight", 39)
KEY_E = ("e", "KeyE", 69)
KEY_S = ("s", "KeyS", 83)
KEY_P = ("p", "KeyP", 80)


def setUpModule():
    missing = exported.missing_browser()
    if missing:
        raise RuntimeError("the web tests need %s; scripts/export.sh --with-test-tools installs "
                           "them (as root)" % ", ".join(missing))


def page_of(test, name, files, options=(), script=None, **browser):
    """The game `files` exported for the web as `name` (with more export
    `options`) into a temporary folder, served, and open in a browser of
    its own (`script` run in each document first); all of it ends with the
    test. Returns the browser, the page's address and the export's log."""
    work = tempfile.mkdtemp(prefix="luahost-web-")
    test.addCleanup(shutil.rmtree, work, True)
    game = os.path.join(work, name)
    exported.write_game(game, files)
    log = exported.export(game, os.path.join(work, "out"), "web", options=options)
    server = Server(os.path.join(work, "out", "web"))
    test.addCleanup(server.stop)
    b = Browser(800, 800, **browser)
    test.addCleanup(b.quit)
    if script:
        b.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
    url = server.url + "index.html"
    b.open(url)
    return b, url, log


class WebPage(unittest.TestCase):
    """A game of the test's own, exported for the web once for the class;
    a fresh page per test. The viewport is 800x800: with the log panel open,
    the canvas gets the 800x600 above it, one page pixel per canvas pixel."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="luahost-web-")
        try:
            game = os.path.join(cls.work, "fixture")
            exported.write_game(game, GAME)
            cls.out = os.path.join(cls.work, "out")
            exported.export(game, cls.out, "web")
            cls.web = os.path.join(cls.out, "web")
            cls.server = Server(cls.web)
            cls.browser = Browser(800, 800)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "browser", None):
            cls.browser.quit()
        if getattr(cls, "server", None):
            cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.browser.resize(800, 800)
        self.browser.open(self.server.url + "index.html")
        self.browser.wait_line(lambda t: t == "first frame", "'first frame'")

    def test_export_holds_the_page_engine_packed_game_and_licences(self):
        names = set(os.listdir(self.web))
        self.assertTrue({"index.html", "luahost.js", "luahost.wasm", "game.data", "game.data.js",
                         "favicon.png", "licenses"} <= names, names)
        self.assertTrue({"raylib-LICENSE.txt", "Lua-LICENSE.txt", "GLFW-LICENSE.txt"}
                        <= set(os.listdir(os.path.join(self.web, "licenses"))))
        with open(os.path.join(self.web, "game.data"), "rb") as f:
            packed = f.read()
        self.assertIn(b"first frame", packed)
        self.assertNotIn(b"not for players", packed)
        self.assertNotIn(b"the game's tests", packed)
        self.assertIn(b"a level for players", packed)
        with zipfile.ZipFile(os.path.join(self.out, "fixture-web.zip")) as z:
            self.assertTrue({"index.html", "luahost.wasm", "game.data"} <= set(z.namelist()))

    def test_zip_uploads_as_is_and_runs_from_a_server_without_special_types(self):
        with zipfile.ZipFile(os.path.join(self.out, "fixture-web.zip")) as z:
            names = z.namelist()
            html = z.read("index.html").decode()
            favicon = z.read("favicon.png")
        self.assertEqual({n.split("/")[0] for n in names},
                         {"index.html", "luahost.js", "luahost.wasm", "game.data", "game.data.js",
                          "favicon.png", "licenses"})
        self.assertFalse([n for n in names if n.startswith("/") or ".." in n.split("/")])
        # Every file the page asks for is beside it
        refs = re.findall(r'(?:src|href)="([^"]*)"|load\("([^"]*)"\)', html)
        refs = [a or b for a, b in refs]
        self.assertEqual(sorted(refs), ["favicon.png", "game.data.js", "luahost.js"])
        # The game has no icon.png: luahost's
        with open(os.path.join(exported.ROOT, "scripts", "icon", "luahost.png"), "rb") as f:
            self.assertEqual(favicon, f.read())
        # A server that gives .wasm no type of its own, and no special headers
        server = Server(self.web, exported.Plain)
        self.addCleanup(server.stop)
        self.browser.open(server.url)
        self.browser.wait_line(lambda t: t == "first frame", "'first frame' from a plain server")

    def test_canvas_scales_to_the_window_keeping_its_aspect_and_draws(self):
        b = self.browser
        b.show_log()
        self.assertEqual(b.canvas_box(), [0, 0, 800, 600])
        b.wait_pixels([((10, 10), GREY), ((790, 590), GREY), ((99, 150), GREY), ((300, 150), GREY),
                       ((100, 100), RED), ((299, 249), RED), ((150, 200), RED),
                       ((500, 100), GREEN), ((563, 163), GREEN), ((564, 130), GREY)])
        # A wide window: the canvas keeps 4:3, centred, as tall as the room
        # above the panel
        b.resize(1200, 700)
        x, y, w, h = b.canvas_box()
        stage = b.js("return document.getElementById('stage').clientHeight;")
        self.assertEqual(h, stage)
        self.assertAlmostEqual(w / h, 4 / 3, delta=0.01)
        self.assertAlmostEqual(x, (1200 - w) / 2, delta=1)
        b.wait_pixels([(b.page_point(cx, cy), colour) for (cx, cy), colour in
                       (((200, 175), RED), ((50, 50), GREY), ((530, 130), GREEN))])

    def test_held_key_reaches_key_down_and_a_click_mouse_pressed(self):
        b = self.browser
        b.hold(ARROW_RIGHT, lambda t: t == "right is down", "'right is down'")
        b.wait_line(lambda t: t == "right is up", "'right is up'")
        # Clicks land on the canvas's pixels also when it is scaled
        for viewport, point in (((800, 800), (400, 300)), ((1200, 700), (120, 450))):
            with self.subTest(viewport=viewport):
                b.resize(*viewport)
                line = b.click(*b.page_point(*point), until=lambda t: t.startswith("click at"),
                               what="'click at'")
                x, y = map(int, re.findall(r"-?\d+", line))
                self.assertLessEqual(abs(x - point[0]), 1, line)
                self.assertLessEqual(abs(y - point[1]), 1, line)

    def test_panel_starts_closed_and_shows_the_game_lines_and_the_engine_log_on_request(self):
        b = self.browser
        stage = "return document.getElementById('stage').clientHeight;"
        self.assertFalse(b.panel_open())
        self.assertEqual(b.shown(), [])
        self.assertGreater(b.js(stage), 700)
        lines = b.lines()
        self.assertIn(("ready", "out"), lines)
        self.assertIn(("WARNING: TEXTURE FAIL: missing.png", "warn"), lines)
        self.assertIn(("INFO: FILEIO: [art/tile.png] File loaded successfully", "info"), lines)
        self.assertFalse([t for t, k in lines if k == "err"], lines)
        # Open, it leaves the canvas its 600 rows and shows the game's lines
        # only; the engine's log on request
        b.show_log()
        self.assertEqual(b.js(stage), 600)
        self.assertEqual(b.shown(), ["ready", "first frame"])
        b.js("document.getElementById('engine').click();")
        self.assertEqual(b.shown(), [t for t, _ in b.lines()])
        self.assertIn("WARNING: TEXTURE FAIL: missing.png", b.shown())
        b.js("document.getElementById('engine').click();")
        self.assertEqual(b.shown(), ["ready", "first frame"])

    def test_an_error_line_opens_the_panel_and_the_game_goes_on(self):
        b = self.browser
        self.assertFalse(b.panel_open())
        error = b.hold(KEY_E, lambda t: t.startswith("[Lua Error] "), "'[Lua Error] '", kind="err")
        self.assertRegex(error, r"^\[Lua Error\] main\.lua:\d+: deliberate$")
        self.assertTrue(b.panel_open())
        self.assertIn(error, b.shown())
        # Closed by hand, the next error opens it again
        b.js("document.getElementById('toggle').click();")
        self.assertFalse(b.panel_open())
        b.hold(KEY_E, lambda t: t.startswith("[Lua Error] "), "a second '[Lua Error] '", kind="err")
        self.assertTrue(b.panel_open())
        # The game goes on after its errors
        b.hold(ARROW_RIGHT, lambda t: t == "right is down", "'right is down' after the error")

    def test_panel_keeps_the_last_2000_lines(self):
        b = self.browser
        b.hold(KEY_P, lambda t: t == "line 2100", "'line 2100'")
        lines = [t for t, _ in b.lines()]
        self.assertEqual(len(lines), 2000)
        self.assertEqual((lines[0], lines[-1]), ("line 101", "line 2100"))
        self.assertNotIn("ready", lines)

    def test_set_size_changes_the_canvas_and_set_pos_says_it_cannot_move_it(self):
        b = self.browser
        b.show_log()
        b.hold(KEY_S, lambda t: t == "resized", "'resized'")
        self.assertIn(("WARNING: SetWindowPosition() not available on target platform", "warn"),
                      b.lines())
        deadline = time.monotonic() + 20
        while b.js("return document.getElementById('canvas').width;") != 400:
            self.assertLess(time.monotonic(), deadline, "the canvas kept its size")
            time.sleep(0.1)
        # 400x300 pixels, still scaled to the room above the panel
        self.assertEqual(b.js("return document.getElementById('canvas').height;"), 300)
        self.assertEqual(b.canvas_box(), [0, 0, 800, 600])
        b.wait_pixels([((250, 250), RED), ((150, 150), GREY), ((700, 500), GREY)])

    def test_a_missing_file_of_the_page_says_which(self):
        for gone in ("game.data", "luahost.wasm", "luahost.js"):
            with self.subTest(missing=gone):
                broken = os.path.join(self.work, "broken")
                shutil.rmtree(broken, ignore_errors=True)
                shutil.copytree(self.web, broken)
                os.unlink(os.path.join(broken, gone))
                server = Server(broken)
                try:
                    self.browser.open(server.url + "index.html")
                    line = self.browser.wait_line(lambda t: "could not load" in t,
                                                  "'could not load'", kind="err")
                    self.assertIn(gone, line)
                    self.assertNotIn(("first frame", "out"), self.browser.lines())
                finally:
                    server.stop()


class HeldBackSound(unittest.TestCase):
    """A browser that holds sound back until a click: the page waits for the
    click, says why, and starts the game on it.

    Chromium's own policy (document-user-activation-required) holds sound
    back on most page loads here but now and then lets it through on the
    first (about one load in six): so that every run tests the same case, an
    audio context the page makes before the first click also reports itself
    held back ("suspended"), as the policy makes it."""

    HOLD_BACK = """
(function () {
  var Real = window.AudioContext;
  if (!Real) return;
  window.AudioContext = function (options) {
    var context = new Real(options);
    if (!navigator.userActivation.hasBeenActive)
      Object.defineProperty(context, "state", { get: function () { return "suspended"; } });
    return context;
  };
  window.AudioContext.prototype = Real.prototype;
})();
"""

    def test_game_starts_on_the_click(self):
        b, _, _ = page_of(self, "fixture", GAME, script=self.HOLD_BACK, autoplay=False)
        start = b.driver.find_element("id", "start")
        self.assertTrue(start.is_displayed())
        self.assertIn("Click to start", start.text)
        self.assertIn("sound", start.text)
        # Nothing of the game is loaded before the click
        self.assertFalse(b.js("return !!document.querySelector('script[src=\"luahost.js\"]');"))
        self.assertEqual(b.lines(), [])
        b.click(400, 300)
        b.wait_line(lambda t: t == "first frame", "'first frame' after the click")
        self.assertFalse(start.is_displayed())
        self.assertIn(("INFO: AUDIO: Device initialized successfully", "info"), b.lines())


class SavedData(unittest.TestCase):
    """store's data lives in the browser's IndexedDB: a save is there after
    the page is loaded again, and nowhere in another browser profile."""

    GAME = {"main.lua": """
_Api = 2
function _Init() print("loaded " .. tostring(store.load("best"))) end
function _Update(dt)
  if key.pressed(key.S) then print("saved " .. tostring(store.save("best", "42"))) end
end
function _Draw() end
"""}

    def test_a_save_outlives_the_page(self):
        b, url, _ = page_of(self, "saver", self.GAME)
        b.wait_line(lambda t: t == "loaded nil", "'loaded nil'")
        b.hold(KEY_S, lambda t: t.startswith("saved "), "'saved'")
        self.assertIn(("saved true", "out"), b.lines())
        # The write to IndexedDB ends after the save: the page's own copy
        # of the database is read back until it holds the value
        deadline = time.monotonic() + 60
        while True:
            b.open(url)
            line = b.wait_line(lambda t: t.startswith("loaded "), "'loaded'")
            if line == "loaded 42" or time.monotonic() > deadline:
                break
        self.assertEqual(line, "loaded 42")
        other = Browser(800, 800)
        self.addCleanup(other.quit)
        other.open(url)
        other.wait_line(lambda t: t == "loaded nil", "'loaded nil' in another profile")


class Modules(unittest.TestCase):
    """A level-2 game of several files: require finds its modules in the
    page's packed folder as on the desktop, with the same answers, and the
    libraries of level 2 are there from main.lua's first line on."""

    GAME = {
        "main.lua": """_Api = 2
print("top " .. type(coroutine) .. " " .. type(utf8) .. " " .. type(require))
local vector = require("lib.vector")
print("vector " .. vector.x .. " " .. tostring(require("lib.vector") == vector))
local function try(name)
  local ok, e = pcall(require, name)
  print("require " .. name .. " " .. tostring(ok) .. " " .. (tostring(e):gsub("[\\n\\t]", "|")))
end
try("cyc_a")
try("nope")
try("../main")
print("modules done")
function _Draw() end
""",
        "lib/vector.lua": "return { x = utf8.char(72, 105) }\n",
        "cyc_a.lua": "return require('cyc_b')\n",
        "cyc_b.lua": "return require('cyc_a')\n",
    }

    def test_require_answers_as_on_the_desktop(self):
        b, _, _ = page_of(self, "modules", self.GAME)
        b.wait_line(lambda t: t == "modules done", "'modules done'")
        texts = [t for t, _ in b.lines()]
        outside = ("not found:||no file: not a name inside the game's folder (parts of "
                   "letters, digits, '_' and '-' joined by dots)")
        for line in ("top table table function", "vector Hi true",
                     "require cyc_a false cyc_b.lua:1: module 'cyc_a' required while it loads "
                     "(a cycle: cyc_a -> cyc_b -> cyc_a)",
                     "require nope false module 'nope' not found:||no file 'nope.lua'||no file "
                     "'nope/init.lua'",
                     "require ../main false module '../main' " + outside):
            self.assertIn(line, texts)


class Taps(unittest.TestCase):
    """Level 2 on the page counts every key tap, click and wheel notch, as
    on the desktop (tests/e2e/test_taps.py): the browser dispatches no input
    while a frame runs, so taps that come during a slow frame all reach the
    next one, and key.presses, mouse.presses and mouse.wheel count each."""

    # Slow frames: _Draw counts to fifty million (about 0.2 s of the
    # page's Lua here). Prints the running totals whenever they change, with
    # what the update that changed them saw.
    GAME = {"main.lua": """
_Api = 2
local keys, clicks, wheel, said = 0, 0, 0, ''
function _Update(dt)
  local k, c, w = key.presses(key.SPACE), mouse.presses(mouse.BUTTON_LEFT), mouse.wheel()
  keys, clicks, wheel = keys + k, clicks + c, wheel + w
  local line = string.format('counts %d %d %g', keys, clicks, wheel)
  if line ~= said then
    print(line .. string.format(' (an update saw %d %d %g after %.2f s)', k, c, w, dt))
    said = line
  end
end
function _Draw()
  for i = 1, 50000000 do end
end
"""}

    def test_taps_clicks_and_notches_during_a_slow_frame_are_all_counted(self):
        b, _, _ = page_of(self, "taps", self.GAME)
        b.wait_line(lambda t: t.startswith("counts 0 0 0 "), "'counts 0 0 0'")
        x, y = b.page_point(400, 300)
        space = {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32,
                 "nativeVirtualKeyCode": 32}
        at = {"x": x, "y": y, "button": "left", "clickCount": 1}
        key = functools.partial(dict, space)
        mouse = functools.partial(dict, at)
        # Ten taps of Space, ten clicks and six notches away from the
        # player, sent at once: they come while a frame runs
        events = [("Input.dispatchMouseEvent", mouse(type="mouseMoved", button="none"))]
        events += [("Input.dispatchKeyEvent", key(type=kind))
                   for _ in range(10) for kind in ("keyDown", "keyUp")]
        events += [("Input.dispatchMouseEvent", mouse(type=kind, buttons=held))
                   for _ in range(10) for kind, held in (("mousePressed", 1), ("mouseReleased", 0))]
        events += [("Input.dispatchMouseEvent", mouse(type="mouseWheel", deltaX=0, deltaY=-100))
                   for _ in range(6)]
        b.burst(events)
        b.wait_line(lambda t: t.startswith("counts 10 10 6 "), "'counts 10 10 6'", timeout=120)
        said = [t for t, _ in b.lines() if t.startswith("counts ")]
        # Never more: the totals only grow, and the last is the one awaited
        self.assertTrue(said[-1].startswith("counts 10 10 6 "), said)
        print("\n[measured] what the updates of the page saw, in slow frames: " + "; ".join(
            re.sub(r"^counts .* \(an update saw (.*)\)$", r"\1", t) for t in said[1:]),
            file=sys.stderr, flush=True)


class Formats(unittest.TestCase):
    """A page's engine is built with the media formats of its game's files:
    a game with a model, a song, a sound and a picture in formats the demo
    lacks loads each of them, from an engine built for them (the fuzzer's
    small seed files; an extension in capitals counts, as raylib reads it),
    and a format it lacks fails as a missing file does."""

    SEEDS = os.path.join(exported.ROOT, "tests", "fuzz", "media")
    FILES = {"ship.obj": "models/obj-0", "tune.xm": "audio/xm-0", "tone.OGG": "audio/ogg-0",
             "pic.qoi": "images/qoi-0"}
    GAME = """
_Api = 2
function _Init()
  print("model " .. tostring(load.model("ship", "ship.obj")))
  print("tune " .. tostring(load.music("tune", "tune.xm")))
  print("tone " .. tostring(load.sound("tone", "tone.OGG")))
  print("pic " .. tostring(load.texture("pic", "pic.qoi")))
  print("mp3 " .. tostring(load.sound("none", "none.mp3")))
end
function _Draw() end
"""

    def test_a_game_s_formats_load_from_an_engine_built_for_them(self):
        files = {"main.lua": self.GAME}
        for name, seed in self.FILES.items():
            with open(os.path.join(self.SEEDS, seed), "rb") as f:
                files[name] = f.read()[1:]  # after the fuzzer's byte that picks a loader
        b, _, log = page_of(self, "formats", files)
        self.assertIn("web engine for PNG BMP GIF QOI OBJ MTL OGG XM:", log)
        b.wait_line(lambda t: t.startswith("mp3 "), "the last load's line")
        said = [text for text, kind in b.lines() if kind == "out"]
        self.assertEqual(said, ["model true", "tune true", "tone true", "pic true", "mp3 false"])


class GameCanvas(unittest.TestCase):
    """Level 2's canvas of the game's own on the page: scaled by a whole
    number into the page's canvas, centred, and the mouse in its pixels."""

    GAME = {"main.lua": """
_Api = 2
function _Init() set.canvas(320, 200) end
function _Update(dt)
  if mouse.pressed(mouse.BUTTON_LEFT) then
    print(string.format("click at %d %d", mouse.pos()))
  end
end
function _Draw()
  draw.color(200, 30, 40)
  draw.rect(0, 0, 160, 100)
  draw.color(40, 190, 90)
  draw.rect(160, 100, 160, 100)
end
"""}

    def test_a_canvas_of_the_game_s_own_scales_into_the_page_s(self):
        b, _, _ = page_of(self, "canvas", self.GAME)
        # 320x200 twice over in the page's 800x600: at (80, 100) to (720, 500),
        # black bars around it
        black = (0, 0, 0, 255)
        b.wait_pixels([(b.page_point(x, y), colour) for (x, y), colour in
                       (((81, 101), RED), ((399, 299), RED), ((401, 301), GREEN),
                        ((719, 499), GREEN), ((600, 150), GREY), ((40, 300), black),
                        ((400, 550), black))])
        # The middle of the canvas pixel (210, 125): page pixels 500 and 501
        line = b.click(*b.page_point(501, 351),
                       until=lambda t: t.startswith("click at"), what="'click at'")
        self.assertEqual(line, "click at 210 125")


class CrispPixels(unittest.TestCase):
    """A game whose canvas of its own scales by whole steps shows each of
    its pixels as a square of whole screen pixels at any window size: the
    largest that fits, centred, black bars around; a game that asks for
    smooth scaling keeps the page's fit. The export takes the game's _Id for
    its files and the title its _Init sets for the page."""

    # Columns of alternating red and green on the canvas's left half, rows of
    # blue and yellow on its right half: one canvas pixel wide each
    GAME = {"main.lua": """
_Api = 2
_Id = "crisp-pixels"
local drawn = false
function _Init()
  set.title("Crisp & <Pixels>")
  set.canvas(320, 180, SMOOTH)
end
function _Draw()
  for x = 0, 159 do
    if x % 2 == 0 then draw.color(255, 0, 0) else draw.color(0, 255, 0) end
    draw.rect(x, 0, 1, 180)
  end
  for y = 0, 179 do
    if y % 2 == 0 then draw.color(0, 0, 255) else draw.color(255, 255, 0) end
    draw.rect(160, y, 160, 1)
  end
  if not drawn then
    drawn = true
    print("first frame")
  end
end
"""}
    RED, LIME, BLUE, YELLOW, BLACK = ((255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255),
                                      (255, 255, 0, 255), (0, 0, 0, 255))

    def game(self, smooth):
        files = dict(self.GAME)
        files["main.lua"] = ("SMOOTH = %s\n" % ("true" if smooth else "false")) + files["main.lua"]
        b, _, log = page_of(self, "canvas-game", files)
        b.wait_line(lambda t: t == "first frame", "'first frame'")
        return b, log

    @staticmethod
    def runs(values, colours):
        """The lengths of the runs of `colours` in a row of pixels, from the
        first pixel of one of them to the first of anything else after"""
        start = next((i for i, v in enumerate(values) if v in colours), None)
        if start is None:
            return [], None, None
        lengths, i = [], start
        while i < len(values) and values[i] in colours:
            j = i
            while j < len(values) and values[j] == values[i]:
                j += 1
            lengths.append(j - i)
            i = j
        return lengths, start, i

    def blocks(self, b):
        """(block width, block height, left bar, right bar, top bar, bottom
        bar) of the game's pixels in a screenshot of the stage; an
        AssertionError says what is wrong"""
        sw, sh = b.js("var s = document.getElementById('stage'); return [s.clientWidth, s.clientHeight];")
        shot = b.screenshot()
        # Across the left half, in the middle row; down the right half
        row = [shot.pixel(x, sh // 2) for x in range(sw)]
        widths, left, end = self.runs(row, (self.RED, self.LIME))
        self.assertEqual(len(widths), 160, "columns seen: %r" % widths)
        col_x = end + (end - left) // 2
        column = [shot.pixel(col_x, y) for y in range(sh)]
        heights, top, bottom = self.runs(column, (self.BLUE, self.YELLOW))
        self.assertEqual(len(heights), 180, "rows seen: %r" % heights)
        self.assertEqual(len(set(widths)), 1, "columns of unequal widths: %r" % widths)
        self.assertEqual(set(widths), set(heights), "pixels not square")
        right = sw - (left + 320 * widths[0])
        # The bars are black
        for x, y in ((left - 1, sh // 2), (sw - right, sh // 2), (col_x, top - 1), (col_x, bottom)):
            if 0 <= x < sw and 0 <= y < sh:
                self.assertEqual(shot.pixel(x, y), self.BLACK, "bar at %d, %d" % (x, y))
        return widths[0], heights[0], left, right, top, sh - bottom, sw, sh

    def test_whole_steps_at_every_window_size(self):
        b, log = self.game(smooth=False)
        self.assertIn("crisp-pixels-web.zip", log)
        self.assertEqual(b.driver.title, "Crisp & <Pixels>")
        for width, height in ((800, 800), (1000, 700), (700, 450), (1280, 1000), (500, 300)):
            with self.subTest(window=(width, height)):
                b.resize(width, height)
                deadline = time.monotonic() + 60
                while True:
                    try:
                        n, m, left, right, top, bottom, sw, sh = self.blocks(b)
                        break
                    except AssertionError:
                        if time.monotonic() > deadline:
                            raise
                        time.sleep(0.2)
                # The largest whole step that fits the stage, centred
                self.assertEqual(n, max(1, min(sw // 320, sh // 180)))
                self.assertLessEqual(abs(left - right), 1)
                self.assertLessEqual(abs(top - bottom), 1)

    def test_smooth_scaling_keeps_the_page_s_fit(self):
        b, _ = self.game(smooth=True)
        b.resize(1000, 700)
        sw, sh, crisp, rendering = b.js(
            "var s = document.getElementById('stage'), c = document.getElementById('canvas');"
            "return [s.clientWidth, s.clientHeight, s.classList.contains('crisp'),"
            " getComputedStyle(c).imageRendering];")
        self.assertFalse(crisp)
        self.assertNotEqual(rendering, "pixelated")
        _, _, w, h = b.canvas_box()
        k = min(sw / 800, sh / 600)
        self.assertEqual((w, h), (int(800 * k), int(600 * k)))


class Touch(unittest.TestCase):
    """Touches act as the mouse; --touch-pad adds a pad whose controls hold
    keys, shown only on a device with a touch screen."""

    def test_touch_is_the_mouse_and_the_pad_holds_keys(self):
        b, url, _ = page_of(self, "fixture", GAME, options=("--touch-pad", "LEFT,RIGHT,UP,DOWN,Z,X"),
                         touch=True)
        b.wait_line(lambda t: t == "first frame", "'first frame'")
        # A finger on the canvas: the mouse's position and its left button
        seen = len(b.lines())
        point = b.page_point(300, 200)
        b.touch("touchStart", point)
        try:
            line = b.wait_line(lambda t: t.startswith("click at"), "'click at'", after=seen)
        finally:
            b.touch("touchEnd")
        x, y = map(int, re.findall(r"-?\d+", line))
        self.assertLessEqual(abs(x - 300), 1, line)
        self.assertLessEqual(abs(y - 200), 1, line)
        # The pad's second control holds RIGHT as long as a finger is on it,
        # and is no mouse press
        self.assertEqual(b.js("return document.getElementById('pad-1').textContent;"), "\u25B6")
        self.assertEqual(b.js("return document.getElementById('pad-5').textContent;"), "X")
        seen = len(b.lines())
        b.touch("touchStart", b.centre("pad-1"))
        try:
            b.wait_line(lambda t: t == "right is down", "'right is down'", after=seen)
        finally:
            b.touch("touchEnd")
        b.wait_line(lambda t: t == "right is up", "'right is up'", after=seen)
        self.assertFalse([t for t in b.lines()[seen:] if t[0].startswith("click at")])
        # Without a touch screen, no pad
        mouse_only = Browser(800, 800)
        self.addCleanup(mouse_only.quit)
        mouse_only.open(url)
        mouse_only.wait_line(lambda t: t == "first frame", "'first frame' without touch")
        self.assertFalse(mouse_only.driver.find_element("id", "pad").is_displayed())


class Gamepad(unittest.TestCase):
    """A gamepad the page injects (the browser's Gamepad API, standard
    mapping) reaches level 2's gamepad functions with raylib's numbers."""

    GAME = {"main.lua": """
_Api = 2
local seen, a, up, x = false, nil, nil, nil
function _Update(dt)
  if gamepad.available(0) and not seen then
    seen = true
    print("pad " .. gamepad.name(0) .. " axes " .. gamepad.axes(0))
  end
  local now = gamepad.down(0, gamepad.BUTTON_RIGHT_FACE_DOWN)
  if now ~= a then a = now; print("A " .. tostring(now)) end
  now = gamepad.down(0, gamepad.BUTTON_LEFT_FACE_UP)
  if now ~= up then up = now; print("up " .. tostring(now)) end
  now = string.format("%.2f %.2f %.2f %.2f", gamepad.axis(0, gamepad.AXIS_LEFT_X),
    gamepad.axis(0, gamepad.AXIS_RIGHT_Y), gamepad.axis(0, gamepad.AXIS_LEFT_TRIGGER),
    gamepad.axis(0, gamepad.AXIS_RIGHT_TRIGGER))
  if now ~= x then x = now; print("axes " .. now) end
end
function _Draw() end
"""}

    PAD = """
(function () {
  function button() { return { pressed: false, touched: false, value: 0 }; }
  var pad = { id: "Test Pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
              timestamp: 1, axes: [0, 0, 0, 0], buttons: [] };
  for (var i = 0; i < 17; i++) pad.buttons.push(button());
  window.testPad = pad;
  navigator.getGamepads = function () { return [pad, null, null, null]; };
  window.pressPad = function (i, down, value) {
    pad.buttons[i] = { pressed: down, touched: down, value: value === undefined ? (down ? 1 : 0) : value };
    pad.timestamp++;
  };
  window.movePad = function (i, v) { pad.axes[i] = v; pad.timestamp++; };
  window.connectPad = function () {
    var e = new Event("gamepadconnected");
    e.gamepad = pad;
    window.dispatchEvent(e);
  };
})();
"""

    def test_injected_pad_s_buttons_and_axes_reach_the_game(self):
        b, _, _ = page_of(self, "padded", self.GAME, script=self.PAD)
        b.wait_line(lambda t: t == "A false", "'A false'")
        self.assertFalse([t for t, _ in b.lines() if t.startswith("pad ")])
        b.js("connectPad();")
        # The triggers are axes too, as on the desktop: 6 axes
        b.wait_line(lambda t: t == "pad Test Pad (STANDARD GAMEPAD) axes 6", "'pad ... axes 6'")
        # The standard mapping's button 0 (bottom face), 12 (d-pad up); axes
        # 0 (left stick x) and 3 (right stick y); the analog triggers 6 and 7
        # as the axes 4 and 5, from -1 released to 1 pressed
        b.js("pressPad(0, true);")
        b.wait_line(lambda t: t == "A true", "'A true'")
        b.js("pressPad(0, false); pressPad(12, true);")
        b.wait_line(lambda t: t == "A false", "'A false' after the release")
        b.wait_line(lambda t: t == "up true", "'up true'")
        b.wait_line(lambda t: t == "axes 0.00 0.00 -1.00 -1.00", "'axes 0.00 0.00 -1.00 -1.00'")
        b.js("movePad(0, 0.5); movePad(3, -1); pressPad(6, true, 0.5); pressPad(7, true);")
        b.wait_line(lambda t: t == "axes 0.50 -1.00 0.00 1.00", "'axes 0.50 -1.00 0.00 1.00'")


class WebDemo(unittest.TestCase):
    """The exported demo (scripts/export.sh demo)."""

    # The demo's engine (luahost.wasm + luahost.js), gzipped, at most:
    # about 283 KB with Debian 12's emscripten 3.1.6, optimised for size,
    # built for the demo's formats (PNG, TrueType, WAV), without development
    # mode, its JavaScript minified by the Closure Compiler. It was 322 KB
    # while the page carried the desktop's window icon code (raylib's image
    # resizer, which a page never calls) and std::filesystem.
    ENGINE_GZIPPED_KB = 300

    @classmethod
    def setUpClass(cls):
        cls.server = Server(os.path.dirname(exported.need_demo("web", "index.html")))
        try:
            cls.browser = Browser(800, 800)
        except BaseException:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()

    def test_engine_size_and_first_frame_figures(self):
        """The engine's download size is checked; the time to the first frame
        is a figure (printed, never a verdict): the median of 5 loads with
        the browser's cache off, split into the download of the page's
        files, compiling and starting the engine, and its start-up (window,
        audio, Lua, the game's _Init and loads) up to the first frame."""
        web = os.path.dirname(exported.need_demo("web", "index.html"))
        gz = {}
        for name in ("luahost.wasm", "luahost.js"):
            with open(os.path.join(web, name), "rb") as f:
                gz[name] = len(gzip.compress(f.read(), 9)) / 1024
        b = self.browser
        b.driver.execute_cdp_cmd("Network.enable", {})
        b.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        loads = []
        for _ in range(5):
            b.open(self.server.url + "index.html")
            deadline = time.monotonic() + 60
            while not b.js("return window.luahostTimes && window.luahostTimes.frame || 0;"):
                self.assertLess(time.monotonic(), deadline, "no first frame in 60 s")
                time.sleep(0.05)
            t = b.js("var t = window.luahostTimes, end = 0;"
                     "performance.getEntriesByType('resource').forEach(function (r) {"
                     "  if (/(luahost|game)\\.(js|wasm|data)$|game\\.data\\.js$/.test(r.name))"
                     "    end = Math.max(end, r.responseEnd); });"
                     "return [end, t.runtime, t.frame];")
            loads.append((t[0], t[1] - t[0], t[2] - t[1], t[2]))
        median = [statistics.median(x[i] for x in loads) / 1000 for i in range(4)]
        print("\n[web figures] demo's first frame %.2f s after navigation (median of 5 loads, "
              "cache off): files downloaded %.2f s, engine compiled and started %.2f s later, "
              "first frame %.2f s after that; engine %.0f KB gzipped (luahost.wasm %.0f KB, "
              "luahost.js %.0f KB)" % (median[3], median[0], median[1], median[2],
                                        sum(gz.values()), gz["luahost.wasm"], gz["luahost.js"]),
              file=sys.stderr, flush=True)
        self.assertLessEqual(sum(gz.values()), self.ENGINE_GZIPPED_KB)

    def test_demo_loads_its_assets_draws_and_a_click_pops_the_orb(self):
        b = self.browser
        b.open(self.server.url + "index.html")
        b.wait_line(lambda t: t == "orb 1 at 400 220", "'orb 1 at 400 220'")
        b.show_log()
        deadline = time.monotonic() + 30
        while b.driver.title != "Orb Hunter - Score: 0" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(b.driver.title, "Orb Hunter - Score: 0")
        lines = b.lines()
        # Every file loads; WebGL 1's limits on textures whose sides are not
        # powers of two are raylib's one warning of the web
        self.assertEqual([t for t, k in lines if k == "err" or "FAIL" in t], [])
        self.assertIn(("INFO: FILEIO: [assets/ship.png] File loaded successfully", "info"), lines)
        ship = exported.harness.read_png(os.path.join(exported.ROOT, "demo", "assets", "ship.png"))
        b.wait_pixels([((10, 590), (40, 46, 90, 255)), ((790, 595), (40, 46, 90, 255)),
                       ((400, 520), ship.pixel(24, 24))], tolerance=2)
        b.click(*b.page_point(400, 220), until=lambda t: t.startswith("hit orb 1 "),
                what="'hit orb 1'")
        deadline = time.monotonic() + 30
        while b.driver.title != "Orb Hunter - Score: 1" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(b.driver.title, "Orb Hunter - Score: 1")


if __name__ == "__main__":
    unittest.main()
