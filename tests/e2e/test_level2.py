"""Level 2 (main.lua sets _Api = 2) with the real raylib: text in a TrueType
font against its measured width, sprite-sheet cells flipped and rotated,
the background colour, the window queries against xwininfo, and the store
table's files: kept across runs, in the documented folder, names that try to
leave it refused, never torn by a kill mid-write, a read-only folder reported."""

import os
import re
import stat
import subprocess
import time
import unittest

from harness import (FONT, HostTest, changes_of_runs, game_folder_name, listing_changes, png,
                     run_folder_names, user_folders_listing)

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
YELLOW = (255, 255, 0, 255)
BLACK = (0, 0, 0, 255)

# _Draw says 'ready' once a steady picture has been presented several times
READY = """
_Api = 2
local frames = 0
function _Update() end
local function tick()
  frames = frames + 1
  if frames == 10 then print('ready') end
end
"""


def game_folder(data_home, workdir):
    """Where the reference says a game's stored data lives."""
    return os.path.join(data_home, "luahost", game_folder_name(workdir))


def ink_columns(image, y0, y1, channel):
    """The x of every column with a pixel of that channel above half in rows y0..y1."""
    return [x for x in range(image.width)
            if any(image.pixel(x, y)[channel] > 128 for y in range(y0, y1))]


class Level2Draw(HostTest):
    def shot_when_ready(self, game):
        game.wait_out("^ready$")
        for attempt in range(3):
            try:
                return game.screenshot(timeout=8)
            except AssertionError:
                if attempt == 2:
                    raise

    def test_text_in_a_truetype_font_spans_its_measured_width(self):
        # "HH" in red at x = 100, then again in green where the measure says
        # the first one ends: the second starts exactly that far to the right
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 0)
  load.font('sans', '%s', 40)
  local w, h = draw.measure('sans', 'HHHHH', 40)
  local dw, dh = draw.measure(nil, 'HHHHH', 40)
  print('measure', w, h, dw, dh)
  width = w
end
function _Draw()
  draw.color(255, 0, 0, 255)
  draw.text('sans', 'HHHHH', 100, 100, 40)
  draw.color(0, 255, 0, 255)
  draw.text('sans', 'HHHHH', 100 + width, 100, 40)
  draw.color(255, 0, 0, 255)
  draw.text(nil, 'HHHHH', 100, 300, 40)
  tick()
end
""" % FONT)
        m = game.wait_out(r"^measure\t(\S+)\t(\S+)\t(\S+)\t(\S+)$")
        width, height, dwidth, dheight = map(float, m.groups())
        shot = self.shot_when_ready(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertNotIn("not found", game.out)
        self.assertEqual(height, 40.0)
        self.assertEqual(dheight, 40.0)

        red = ink_columns(shot, 100, 140, 0)
        green = ink_columns(shot, 100, 140, 1)
        self.assertTrue(red and green, "no text drawn")
        # DejaVu Sans's H: the ink lies inside its advance, a few pixels in
        self.assertGreaterEqual(red[0], 100)
        self.assertLessEqual(red[-1], 100 + width)
        self.assertGreater(red[-1] - red[0], width * 0.7)
        self.assertLessEqual(abs(green[0] - red[0] - width), 1)
        # The default font's measure spans what it draws, as draw.rawtext
        default = ink_columns(shot, 300, 340, 0)
        self.assertEqual(default[0], 100)
        self.assertLessEqual(abs(default[-1] + 1 - (100 + dwidth)), 1)
        self.assertNotEqual(width, dwidth)

    def test_sprite_cells_are_flipped_and_rotated_about_their_centre(self):
        # A 4x2 sheet: cell 0 is red|green, cell 1 is blue|yellow
        row = [RED, GREEN, BLUE, YELLOW]
        sheet = png_rows(4, 2, [row, row])
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 0)
  load.texture('sheet', 'sheet.png')
end
function _Draw()
  draw.sprite('sheet', 2, 0, -2, 2, 100, 100, 40, 40)            -- cell 1 flipped
  draw.sprite('sheet', 0, 0, 2, 2, 300, 120, 40, 40, 20, 20, 90) -- cell 0 turned
  draw.sprite('sheet', 2, 0, 2, 2, 500, 100)                     -- natural size
  tick()
end
""", files={"sheet.png": sheet})
        shot = self.shot_when_ready(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        wrong = ["%s at (%d, %d) is %r, expected %r" % (what, x, y, shot.pixel(x, y), rgba)
                 for what, x, y, rgba in [
                     ("flipped cell, left half", 110, 120, YELLOW),
                     ("flipped cell, right half", 130, 120, BLUE),
                     ("flipped cell ends", 141, 120, BLACK),
                     # Turned 90 degrees clockwise about (300, 120): left on top
                     ("turned cell, top", 300, 110, RED),
                     ("turned cell, bottom", 300, 130, GREEN),
                     ("turned cell, above", 300, 98, BLACK),
                     ("natural size", 500, 100, BLUE),
                     ("natural size", 501, 101, YELLOW),
                     ("natural size ends", 502, 100, BLACK),
                 ] if shot.pixel(x, y) != tuple(rgba)]
        self.assertEqual(wrong, [])

    def test_background_colour_from_set_background(self):
        game = self.start(READY + """
function _Init() set.background(12, 200, 34) end
function _Draw() tick() end
""")
        shot = self.shot_when_ready(game)
        self.assertEqual(game.close(), 0)
        for x, y in ((0, 0), (799, 599), (400, 300)):
            self.assertPixel(shot, x, y, (12, 200, 34, 255))

    def test_window_queries_agree_with_the_x_server(self):
        game = self.start("""
_Api = 2
local frame = 0
function _Update()
  frame = frame + 1
  if frame == 2 then set.pos(123, 77) set.size(640, 480) end
  if frame == 30 then
    local w, h = get.size()
    local x, y = get.pos()
    print('window', w, h, x, y, math.type(w), math.type(x))
    print('clock', get.time(), math.type(get.time()), get.fps(), math.type(get.fps()))
  end
  if frame == 60 then print('later', get.time()) end
end
function _Draw() end
""")
        m = game.wait_out(r"^window\t(\d+)\t(\d+)\t(-?\d+)\t(-?\d+)\tinteger\tinteger$")
        clock = game.wait_out(r"^clock\t(\S+)\tfloat\t(\d+)\tinteger$")
        later = game.wait_out(r"^later\t(\S+)$")
        x, y, w, h = game.geometry()
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertEqual(tuple(map(int, m.groups())), (w, h, x, y))
        self.assertEqual((w, h, x, y), (640, 480, 123, 77))
        self.assertGreater(float(clock.group(1)), 0.0)
        self.assertGreater(float(later.group(1)), float(clock.group(1)))


def png_rows(width, height, rows):
    """A PNG of the given RGBA rows."""
    import struct
    import zlib

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Level2Store(HostTest):
    def setUp(self):
        super().setUp()
        self.data = os.path.join(self.dir, "data")
        self.env = {"XDG_DATA_HOME": self.data}
        self.game_dir = os.path.join(self.dir, "my game")
        os.makedirs(self.game_dir)

    def run_game(self, body, files=None):
        """Runs a level-2 game in self.game_dir whose _Init runs `body` and
        prints 'done'; gives the finished run."""
        with open(os.path.join(self.game_dir, "main.lua"), "w") as f:
            f.write("_Api = 2\nfunction _Init()\n%s\nprint('done')\nend\n"
                    "function _Update() end\nfunction _Draw() end\n" % body)
        from harness import Game
        game = Game(self.x.display, self.game_dir, self.env)
        self.games.append(game)
        game.wait_out("^done$")
        game.find_window()
        self.assertEqual(game.close(), 0)
        return game

    def test_saved_text_is_there_in_the_next_run_in_the_documented_folder(self):
        first = self.run_game("print('before', store.load('best'))\n"
                              "print('saved', store.save('best', 'score: 1200\\n'))")
        self.assertIn("before\tnil", first.out_lines)
        self.assertIn("saved\ttrue", first.out_lines)
        second = self.run_game("print('after', store.load('best'))")
        self.assertIn("after\tscore: 1200", second.out_lines)
        self.assertEqual(first.err + second.err, "")
        folder = game_folder(self.data, self.game_dir)
        self.assertEqual(sorted(os.listdir(folder)), ["best.txt"])
        with open(os.path.join(folder, "best.txt"), "rb") as f:
            self.assertEqual(f.read(), b"score: 1200\n")

    def test_names_that_try_to_leave_the_folder_are_refused(self):
        names = ["../x", "/etc/passwd", "a/b", "", "x" * 65, "..", "a\\\\b", "a b"]
        game = self.run_game("for _, n in ipairs({%s}) do\n"
                             "  print('refused', select(2, pcall(store.save, n, 'x')))\n"
                             "  print('refused', select(2, pcall(store.load, n)))\n"
                             "end" % ", ".join("'%s'" % n for n in names))
        refused = [l for l in game.out_lines if l.startswith("refused\t")]
        self.assertEqual(len(refused), 2 * len(names))
        for line in refused:
            self.assertRegex(line, r"^refused\tbad argument #1 to '\?' \(store names are 1 to 64 "
                                   r"letters, digits, '-' or '_'\)$")
        self.assertFalse(os.path.exists(self.data))
        self.assertEqual(sorted(os.listdir(self.dir)), ["my game"])

    def test_a_save_killed_mid_write_never_leaves_a_torn_value(self):
        # Every frame saves 512 KiB of one letter, the letters taking turns;
        # the run is killed at a different moment each time
        size = 512 * 1024
        with open(os.path.join(self.game_dir, "main.lua"), "w") as f:
            f.write("""
_Api = 2
local n = 0
function _Update()
  n = n + 1
  store.save('slot', string.rep(n %% 2 == 0 and 'A' or 'B', %d))
  if n == 3 then print('saving') end
end
function _Draw() end
""" % size)
        from harness import Game
        path = os.path.join(game_folder(self.data, self.game_dir), "slot.txt")
        for i in range(12):
            game = Game(self.x.display, self.game_dir, self.env)
            self.games.append(game)
            game.wait_out("^saving$")
            time.sleep(0.013 * i)
            game.kill()
            with open(path, "rb") as f:
                value = f.read()
            self.assertEqual(len(value), size, "run %d" % i)
            self.assertIn(value, (b"A" * size, b"B" * size), "run %d" % i)
        game = self.run_game("local v = store.load('slot')\n"
                             "print('loaded', #v, v == string.rep(v:sub(1, 1), #v))")
        self.assertIn("loaded\t%d\ttrue" % size, game.out_lines)

    def test_two_copies_saving_one_name_each_load_a_whole_value_and_the_last_save_stays(self):
        # Two copies of one game (one folder, so one data folder) save the
        # same name 100 times each, 64 KiB of their own letter and count,
        # loading it back after each save. What the store promises: every
        # save succeeds, every load is one whole save of either copy, and the
        # file ends as one copy's last save. (An update made of a load and a
        # save can still lose the other copy's save in between: the last
        # save wins.)
        size = 64 * 1024
        with open(os.path.join(self.game_dir, "main.lua"), "w") as f:
            f.write("""
_Api = 2
local me
function _Init()
  me = store.load('who') or 'A'
  store.save('who', 'B')
  print('copy', me)
end
local n, torn, failed = 0, 0, 0
function _Update()
  if n == 100 then return end
  n = n + 1
  local head = me .. ':' .. n .. ':'
  if not store.save('slot', head .. string.rep(me, %d - #head)) then failed = failed + 1 end
  local v = store.load('slot')
  local who = v:sub(1, 1)
  local body = v:match('^[AB]:%%d+:(.*)$')
  if #v ~= %d or not body or body ~= string.rep(who, #body) then torn = torn + 1 end
  if n == 100 then print('done', me, failed, torn) end
end
function _Draw() end
""" % (size, size))
        from harness import Game
        first = Game(self.x.display, self.game_dir, self.env)
        self.games.append(first)
        first.wait_out("^copy\tA$")
        second = Game(self.x.display, self.game_dir, self.env)
        self.games.append(second)
        results = sorted(g.wait_out(r"^done\t([AB])\t(\d+)\t(\d+)$", timeout=60).groups()
                         for g in (first, second))
        self.assertEqual(results, [("A", "0", "0"), ("B", "0", "0")])
        for game in (first, second):
            game.kill()
        with open(os.path.join(game_folder(self.data, self.game_dir), "slot.txt"), "rb") as f:
            value = f.read()
        self.assertEqual(len(value), size)
        self.assertRegex(value[:8], rb"^[AB]:100:")

    def test_a_screenshot_on_a_full_disk_keeps_the_earlier_picture_and_warns(self):
        # The data folder on a tmpfs of 64 KiB: the first picture is saved;
        # the test then fills the disk and says go (store 'go'); the second
        # picture of the same name cannot be written, a warning says so and
        # the first is still there, whole
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        os.makedirs(self.data)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.data],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("no tmpfs: " + done.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", self.data])
        with open(os.path.join(self.game_dir, "main.lua"), "w") as f:
            f.write("""
_Api = 2
local frames, shots = 0, 0
function _Update() frames = frames + 1 end
function _Draw()
  draw.color(frames % 256, 80, 160, 255)
  draw.rect(0, 0, 800, 600)
  if frames == 3 then draw.screenshot('shot') print('first') end
  if frames > 3 and shots == 0 and store.load('go') then
    shots = 1 draw.screenshot('shot') print('second')
  end
end
""")
        from harness import Game
        game = Game(self.x.display, self.game_dir, self.env)
        self.games.append(game)
        game.find_window()
        game.wait_out("^first$")
        folder = game_folder(self.data, self.game_dir)
        shot = os.path.join(folder, "shot.png")
        deadline = time.monotonic() + 30
        while not os.path.exists(shot) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(shot, "rb") as f:
            before = f.read()
        self.assertEqual(before[:8], b"\x89PNG\r\n\x1a\n")
        # Full: a filler to the last byte, less one page for 'go'
        def fill(path, block):
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND)
            try:
                while os.write(fd, b"\0" * block) > 0:
                    pass
            except OSError:
                pass
            finally:
                os.close(fd)
        filler = os.path.join(self.data, "filler")
        fill(filler, 4096)
        os.truncate(filler, max(0, os.path.getsize(filler) - 4096))
        with open(os.path.join(folder, "go.txt"), "wb") as f:
            f.write(b"1")
        fill(os.path.join(self.data, "more"), 512)
        game.wait_out("^second$")
        game.wait_out(r"^WARNING: SCREENSHOT: could not save %s: No space left on device$"
                      % re.escape(shot))
        self.assertEqual(game.close(), 0, game.err)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(folder)), ["go.txt", "shot.png"])

    def test_a_read_only_data_folder_is_reported_and_the_value_kept(self):
        self.run_game("assert(store.save('best', 'old'))")
        folder = game_folder(self.data, self.game_dir)
        locked = lock_folder(folder)
        try:
            game = self.run_game("print('saved', store.save('best', 'new'))\n"
                                 "print('loaded', store.load('best'))")
        finally:
            locked()
        self.assertEqual(game.err, "")
        self.assertIn("saved\tfalse", game.out_lines)
        self.assertIn("loaded\told", game.out_lines)
        warnings = [l for l in game.out_lines if "Lua Store" in l]
        self.assertEqual(len(warnings), 1, game.out)
        self.assertRegex(warnings[0], r"^WARNING: Lua Store: could not save 'best': "
                                      r"(Permission denied|Operation not permitted)$")
        self.assertEqual(sorted(os.listdir(folder)), ["best.txt"])


class UserFolders(HostTest):
    def test_a_run_saves_in_folders_of_its_own_and_the_check_sees_a_write_into_the_users(self):
        script = ("_Api = 2\nfunction _Init() print('saved', store.save('best', '7')) end\n"
                  "function _Update() end\nfunction _Draw() end\n")
        game = self.start(script)
        game.wait_out("^saved\ttrue$")
        self.assertEqual(game.close(), 0)
        # The host followed the run's own XDG_DATA_HOME, under its HOME
        self.assertEqual(game.env["XDG_DATA_HOME"], os.path.join(game.home, ".local", "share"))
        with open(os.path.join(game_folder(game.env["XDG_DATA_HOME"], self.dir), "best.txt")) as f:
            self.assertEqual(f.read(), "7")
        # A folder watched as the user's, named to the host as its data folder:
        # the check lists what the run made there
        user = os.path.join(self.dir, "user")
        watched = [os.path.join(user, "luahost")]
        before = user_folders_listing(watched)
        game = self.start(None, env={"XDG_DATA_HOME": user})
        game.wait_out("^saved\ttrue$")
        self.assertEqual(game.close(), 0)
        # Another program saving there meanwhile (the user's own game)
        os.makedirs(os.path.join(user, "luahost", "own-game"))
        with open(os.path.join(user, "luahost", "own-game", "best.txt"), "w") as f:
            f.write("3")
        made = listing_changes(before, user_folders_listing(watched))
        self.assertIn(os.path.join(game_folder(user, self.dir), "best.txt"), made)
        self.assertIn(os.path.join(user, "luahost", "own-game", "best.txt"), made)
        # The check of the user's folders keeps the run's and leaves the other's
        runs = changes_of_runs(made, watched, run_folder_names(self.dir))
        self.assertIn(os.path.join(game_folder(user, self.dir), "best.txt"), runs)
        self.assertFalse([p for p in runs if "own-game" in p], runs)


def lock_folder(folder):
    """Makes the folder read-only, for root too (the immutable attribute);
    gives the function that undoes it."""
    if os.geteuid() != 0:
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
        return lambda: os.chmod(folder, stat.S_IRWXU)
    result = subprocess.run(["chattr", "+i", folder], capture_output=True, text=True)
    if result.returncode != 0:
        raise unittest.SkipTest("cannot make a folder read-only for root here: "
                                + result.stderr.strip())
    return lambda: subprocess.run(["chattr", "-i", folder], check=True)


if __name__ == "__main__":
    unittest.main()
