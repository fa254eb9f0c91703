"""The Windows zip that scripts/export.sh makes: unpacked, and <game>.exe
started the way Explorer starts a double-clicked program (working directory:
the program's own folder) under wine and an X server of this module's own.
The wine prefix and its settings are the Windows smoke suite's
(tests/windows/smoke.py)."""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import exported
from exported import harness

sys.path.insert(0, os.path.join(exported.ROOT, "tests", "windows"))
import smoke  # noqa: E402


class DemoGame(smoke.WineGame):
    def window_search(self):
        return ["--name", "^Orb Hunter"]


class WindowsZip(harness.HostTest):
    def user_folders(self):
        return smoke.prefix_data_folders()

    @classmethod
    def setUpClass(cls):
        missing = smoke.missing_tools()
        if missing:
            raise RuntimeError("the Windows tests need %s; run scripts/build-windows.sh "
                               "--with-test-tools (as root it installs them)" % ", ".join(missing))
        cls.zip = exported.need_demo("demo-windows.zip")
        os.makedirs(smoke.CACHE, exist_ok=True)
        cls.lock = open(os.path.join(smoke.CACHE, ".lock"), "w")
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        cls.unpacked = tempfile.mkdtemp(prefix="luahost-export-win-")
        try:
            with zipfile.ZipFile(cls.zip) as z:
                z.extractall(cls.unpacked)
            cls.x = harness.Xvfb()
            cls.env = smoke.wine_env(cls.x.display)
            smoke.ensure_prefix(cls.env)
            subprocess.run(["wineserver", "-p"], env=cls.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            smoke.run(["wine", "cmd", "/c", "exit"], cls.env, timeout=120)
        except BaseException:
            cls._release()
            raise

    @classmethod
    def _release(cls):
        env = getattr(cls, "env", None)
        if env is not None:
            subprocess.run(["wineserver", "-k"], env=env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["timeout", "60", "wineserver", "-w"], env=env, timeout=90,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if getattr(cls, "x", None) is not None:
            cls.x.stop()
        shutil.rmtree(cls.unpacked, ignore_errors=True)
        fcntl.flock(cls.lock, fcntl.LOCK_UN)
        cls.lock.close()

    @classmethod
    def tearDownClass(cls):
        cls._release()

    def test_zip_holds_the_program_beside_the_game_and_the_licences(self):
        with zipfile.ZipFile(self.zip) as z:
            names = set(z.namelist())
        for name in ("demo/demo.exe", "demo/main.lua", "demo/assets/ship.png",
                     "demo/assets/DejaVu-LICENSE.txt", "demo/licenses/raylib-LICENSE.txt",
                     "demo/licenses/GLFW-LICENSE.txt", "demo/licenses/Lua-LICENSE.txt"):
            self.assertIn(name, names)
        self.assertEqual([n for n in names if n.lower().endswith(".dll")], [])
        self.assertEqual([n for n in names if not n.startswith("demo/")], [])

    @smoke.once_more_on_a_wine_fault
    def test_exe_started_in_its_folder_draws_the_demo(self):
        folder = os.path.join(self.unpacked, "demo")
        game = DemoGame(os.path.join(folder, "demo.exe"), self.env, folder)
        self.games.append(game)
        game.wait_out("^orb 1 at 400 220$", timeout=60)
        game.find_window(timeout=60)
        shot = game.screenshot()
        ship = harness.read_png(os.path.join(exported.ROOT, "demo", "assets", "ship.png"))
        self.assertPixel(shot, 10, 590, (40, 46, 90, 255))
        self.assertPixel(shot, 400, 520, ship.pixel(24, 24), tolerance=2)
        self.assertEqual(game.close(timeout=60), 0)
        self.assertEqual([line for line in game.out_lines if "FAIL" in line], [])
        self.assertIn("bye: best score 0", game.out_lines)
        self.assertEqual(game.err, "")

    @smoke.once_more_on_a_wine_fault
    def test_a_silent_picture_game_s_exe_draws_and_refuses_sounds(self):
        game_folder = os.path.join(self.dir, "lean")
        exported.write_game(game_folder, exported.SILENT_GAME)
        log = exported.export(game_folder, os.path.join(self.dir, "out"), "windows")
        with zipfile.ZipFile(os.path.join(self.dir, "out", "lean-windows.zip")) as z:
            z.extractall(os.path.join(self.dir, "unzipped"))
        folder = os.path.join(self.dir, "unzipped", "lean")
        exe = os.path.join(folder, "lean.exe")
        self.assertIn("(%d KB for PNG BMP GIF," % ((os.path.getsize(exe) + 512) // 1024), log)
        # As small as the Linux program's budget: no C++ locale code (which
        # std::filesystem's narrow names would bring in on Windows)
        self.assertLessEqual(os.path.getsize(exe), 2_000_000)
        exported.add_sounds(folder)
        game = smoke.WineGame(exe, self.env, folder)
        self.games.append(game)
        game.find_window()
        exported.assert_silent_game_ran(self, game)
        self.assertEqual(game.close(timeout=60), 0)
        self.assertEqual(game.err, "")

    def test_exe_is_a_windowed_program_with_luahost_s_icon(self):
        exe = os.path.join(self.unpacked, "demo", "demo.exe")
        self.assertEqual(exported.pe_subsystem(exe), 2)
        # The demo has no icon.png of its own
        with open(os.path.join(exported.ROOT, "cmake", "windows", "luahost.ico"), "rb") as f:
            self.assertEqual(exported.exe_icon(exe), exported.ico_images(f.read()))


class GameIcon(unittest.TestCase):
    """A game's icon.png becomes its program's icon (and so its window's:
    GLFW takes the resource GLFW_ICON)"""

    def test_icon_png_becomes_the_exe_s_icon(self):
        work = tempfile.mkdtemp(prefix="luahost-export-win-")
        self.addCleanup(shutil.rmtree, work, True)
        game = os.path.join(work, "iconic")
        exported.write_game(game, {"main.lua": "function _Draw() end",
                                   "icon.png": harness.png(64, 40, (30, 160, 220, 255))})
        exported.export(game, os.path.join(work, "out"), "windows")
        with zipfile.ZipFile(os.path.join(work, "out", "iconic-windows.zip")) as z:
            z.extract("iconic/iconic.exe", work)
        exe = os.path.join(work, "iconic", "iconic.exe")
        self.assertEqual(exported.pe_subsystem(exe), 2)
        images = exported.exe_icon(exe)
        self.assertEqual(set(images), {(256, 256), (48, 48), (32, 32), (16, 16)})
        big = os.path.join(work, "big.png")
        with open(big, "wb") as f:
            f.write(images[(256, 256)])
        shot = harness.read_png(big)
        # Square, the picture centred between transparent bands
        self.assertEqual(shot.pixel(128, 128), (30, 160, 220, 255))
        self.assertEqual(shot.pixel(128, 10)[3], 0)


if __name__ == "__main__":
    unittest.main()
