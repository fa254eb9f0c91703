"""The Linux folder that scripts/export.sh makes, run as a player would on a
Debian 12 desktop that has none of our packages: in a clean root made with
debootstrap (minbase plus the libraries that the export names: libGL, libX11
and the C runtime, and Mesa's drivers that every desktop has), with play.sh
started from another folder. The root is made once and kept in
${XDG_CACHE_HOME:-~/.cache}/luahost/player-root/ (root needed: debootstrap
and chroot)."""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
from unittest import mock

import exported
from exported import harness

CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                     "luahost", "player-root")
SUITE = "bookworm"
# What a desktop has that the host needs: GL (with Mesa's software driver, as
# the display here has no GPU) and X11; minbase brings the C runtime
PACKAGES = ["libgl1", "libgl1-mesa-dri", "libx11-6"]
RECIPE = "r1 %s %s" % (SUITE, ",".join(PACKAGES))
ALLOWED = {"libGL.so.1", "libX11.so.6", "libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}


def mirror():
    out = subprocess.run(["bash", "-c", "source scripts/lib.sh && luahost_debian_mirror"],
                         cwd=exported.ROOT, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError("no Debian mirror in the apt sources; set LUAHOST_DEBIAN_MIRROR")
    return out.stdout.strip()


def player_root():
    """The clean root, made unless its stamp says it is there."""
    os.makedirs(CACHE, exist_ok=True)
    root = os.path.join(CACHE, SUITE)
    stamp = os.path.join(CACHE, SUITE + ".stamp")
    with open(os.path.join(CACHE, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(stamp) as f:
                if f.read() == RECIPE and os.path.exists(os.path.join(root, "bin", "sh")):
                    return root
        except FileNotFoundError:
            pass
        started = time.monotonic()
        print("[linux] making a clean %s root in %s ..." % (SUITE, root), file=sys.stderr, flush=True)
        shutil.rmtree(root, ignore_errors=True)
        if os.path.exists(stamp):
            os.unlink(stamp)
        done = subprocess.run(["debootstrap", "--variant=minbase", "--include=" + ",".join(PACKAGES),
                               SUITE, root, mirror()], capture_output=True, text=True, timeout=1800)
        if done.returncode != 0:
            raise RuntimeError("debootstrap failed:\n%s\n%s" % (done.stdout[-3000:], done.stderr[-3000:]))
        with open(stamp, "w") as f:
            f.write(RECIPE)
        print("[linux]   done in %.0f s" % (time.monotonic() - started), file=sys.stderr, flush=True)
        return root


class TcpXvfb(harness.Xvfb):
    """An X server that also listens on TCP, so that a program in the root
    reaches it without the host's socket folder"""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-noreset",
             "-listen", "tcp", "-ac"], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number


class RootGame(harness.Game):
    """play.sh run inside the root, from its / folder"""

    def __init__(self, root, display, play, folder):
        env = {"PATH": "/usr/bin:/bin", "DISPLAY": "127.0.0.1" + display,
               "LIBGL_ALWAYS_SOFTWARE": "1"}
        # The run's user folders, in a folder of its own under the root's /tmp
        self.home = tempfile.mkdtemp(prefix="luahost-home-", dir=os.path.join(root, "tmp"))
        inside = "/tmp/" + os.path.basename(self.home)
        env.update({name: inside + value[len(self.home):]
                    for name, value in harness.private_folders(self.home).items()})
        self.spawn([shutil.which("chroot"), root, "/bin/sh", "-c", "cd / && exec " + play], "/", env)
        self.env = dict(os.environ, DISPLAY=display)
        # Where play.sh's folder is from here: the screenshots land there
        self.workdir = folder

    def window_search(self):
        return ["--name", "^Orb Hunter"]


class LinuxFolder(harness.HostTest):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root (debootstrap and chroot)")
        for tool in ("debootstrap", "chroot", "Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise RuntimeError("%s is missing; scripts/export.sh --with-test-tools installs it" % tool)
        cls.tar = exported.need_demo("demo-linux.tar.gz")
        cls.root = player_root()
        cls.x = TcpXvfb()

    def setUp(self):
        super().setUp()
        # The player's copy: the tarball unpacked in the root's /opt
        self.place = tempfile.mkdtemp(prefix="game-", dir=os.path.join(self.root, "opt"))
        self.addCleanup(shutil.rmtree, self.place, True)
        with tarfile.open(self.tar) as t:
            t.extractall(self.place)
        self.folder = os.path.join(self.place, "demo-linux")
        self.inside = "/opt/%s/demo-linux" % os.path.basename(self.place)

    def test_root_lacks_our_packages_and_the_host_finds_every_library(self):
        arch = os.path.join(self.root, "usr", "lib", "x86_64-linux-gnu")
        # (minbase has libstdc++ for apt; the host does not use it, as NEEDED shows)
        for gone in ("liblua5.4.so.0", "libraylib.so", "libglfw.so.3", "libasound.so.2"):
            self.assertFalse(os.path.exists(os.path.join(arch, gone)), gone)
        needed = set(re.findall(r"\(NEEDED\).*\[(.+)\]", subprocess.run(
            ["readelf", "-d", os.path.join(self.folder, "luahost")], capture_output=True,
            text=True).stdout))
        self.assertTrue(needed <= ALLOWED, needed - ALLOWED)
        ldd = subprocess.run([shutil.which("chroot"), self.root, "/usr/bin/ldd", self.inside + "/luahost"],
                             capture_output=True, text=True)
        self.assertEqual(ldd.returncode, 0, ldd.stderr)
        self.assertNotIn("not found", ldd.stdout)
        for lib in ("libX11.so.6", "libc.so.6"):
            self.assertIn(lib, ldd.stdout)
        # GL is opened at run time (GLFW loads libGL.so.1 itself)
        self.assertTrue(os.path.exists(os.path.join(arch, "libGL.so.1")))

    def test_the_exported_host_has_no_debugger(self):
        with open(os.path.join(self.folder, "luahost"), "rb") as f:
            host = f.read()
        self.assertIn(b"this build has no debugger", host)
        self.assertNotIn(b"listening on 127.0.0.1", host)

    def test_play_sh_from_another_folder_runs_the_demo(self):
        game = RootGame(self.root, self.x.display, self.inside + "/play.sh", self.folder)
        self.games.append(game)
        game.find_window(timeout=60)
        game.wait_out("^orb 1 at 400 220$", timeout=60)
        # The window's icon: the folder's demo.png (luahost's, 256x256)
        icon = subprocess.run(["xprop", "-id", game.window, "-f", "_NET_WM_ICON", "32c",
                               "=$0 $1", "_NET_WM_ICON"], env=game.env, capture_output=True,
                              text=True, timeout=30)
        self.assertEqual(icon.stdout.strip(), "_NET_WM_ICON(CARDINAL)=256 256", icon.stderr)
        shot = game.screenshot()
        ship = harness.read_png(os.path.join(exported.ROOT, "demo", "assets", "ship.png"))
        self.assertPixel(shot, 10, 590, (40, 46, 90, 255))
        self.assertPixel(shot, 400, 520, ship.pixel(24, 24), tolerance=2)
        # Every picture and the font loaded from the folder (sound needs
        # libasound2, which this root lacks: raylib says so and goes on)
        fails = [line for line in game.out_lines if "FAIL" in line]
        self.assertFalse([f for f in fails if "SOUND" not in f and "MUSIC" not in f
                          and "WAVE" not in f], fails)
        self.assertEqual(game.close(), 0)
        self.assertIn("bye: best score 0", game.out_lines)
        self.assertTeardownAtEnd(game)

    def test_desktop_entry_validates_and_play_sh_install_puts_it_in_the_menu(self):
        entry = os.path.join(self.folder, "demo.desktop")
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        # The demo has no icon.png of its own: luahost's
        ours = harness.read_png(os.path.join(self.folder, "demo.png"))
        luahost = harness.read_png(os.path.join(exported.ROOT, "scripts", "icon", "luahost.png"))
        self.assertEqual((ours.width, ours.height), (luahost.width, luahost.height))
        self.assertEqual(ours.rows, luahost.rows)
        # Inside the root, from another folder, into a data folder of its own
        done = subprocess.run([shutil.which("chroot"), self.root, "/bin/sh", "-c",
                               "cd / && XDG_DATA_HOME=%s/data %s/play.sh --install"
                               % (self.inside, self.inside)],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        data = os.path.join(self.folder, "data")
        installed = os.path.join(data, "applications", "luahost-demo.desktop")
        with open(installed) as f:
            lines = f.read().splitlines()
        self.assertIn('Exec="%s/play.sh"' % self.inside, lines)
        self.assertIn("Icon=luahost-demo", lines)
        self.assertTrue(os.path.isfile(os.path.join(data, "icons", "hicolor", "256x256", "apps",
                                                    "luahost-demo.png")))
        done = subprocess.run(["desktop-file-validate", installed], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))


class LeanProgram(harness.HostTest):
    """A game's Linux program is built for the game's media formats only,
    without development mode: a silent game of pictures alone makes a
    program of at most 2 MB that draws them and refuses sound files; a game
    with a file of every format loads each of them."""

    SEEDS = os.path.join(exported.ROOT, "tests", "fuzz", "media")

    def export(self, files):
        """The game's Linux folder, exported into the test's folder, and the
        export's lines"""
        game = os.path.join(self.dir, "lean")
        exported.write_game(game, files)
        log = exported.export(game, os.path.join(self.dir, "out"), "linux")
        return os.path.join(self.dir, "out", "lean-linux"), log

    def run_in(self, folder, env=None):
        with mock.patch.object(harness, "BIN", os.path.join(folder, "luahost")):
            game = harness.Game(self.x.display, folder, env)
        self.games.append(game)
        return game

    def test_a_silent_picture_game_is_small_draws_and_refuses_sounds(self):
        folder, log = self.export(exported.SILENT_GAME)
        host = os.path.join(folder, "luahost")
        self.assertIn("(luahost %d KB for PNG BMP GIF;" % ((os.path.getsize(host) + 512) // 1024), log)
        self.assertLessEqual(os.path.getsize(host), 2_000_000)
        with open(host, "rb") as f:
            data = f.read()
        # No development mode: neither its band nor its file watcher
        self.assertIn(b"this build has no development mode", data)
        self.assertNotIn(b"Saving a file reloads the game", data)
        # Sound files a player puts beside the game's are refused, and the
        # host asked for development mode says it has none and runs on
        exported.add_sounds(folder)
        game = self.run_in(folder, {"LUAHOST_DEV": "1"})
        game.find_window()
        exported.assert_silent_game_ran(self, game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "[dev] this build has no development mode; LUAHOST_DEV is ignored")
        self.assertTeardownAtEnd(game)

    def test_a_game_with_every_format_loads_each(self):
        loads, kinds_loaded, files = [], [], {}
        for family, loader, kinds in (
                ("images", "texture", ("png", "bmp", "gif", "qoi", "dds")),
                ("fonts", "font", ("ttf", "otf")),
                ("models", "model", ("obj", "iqm", "gltf", "glb", "vox", "m3d")),
                ("audio", "sound", ("wav", "ogg", "mp3", "qoa")),
                ("audio", "music", ("xm", "mod"))):
            for kind in kinds:
                with open(os.path.join(self.SEEDS, family, kind + "-0"), "rb") as f:
                    files["%s.%s" % (kind, kind)] = f.read()[1:]
                loads.append('print("%s " .. tostring(load.%s("%s", "%s.%s")))'
                             % (kind, loader, kind, kind, kind))
                kinds_loaded.append(kind)
        files["main.lua"] = ("_Api = 2\nfunction _Init()\n%s\nend\n"
                             "function _Update() end\nfunction _Draw() end\n" % "\n".join(loads))
        folder, log = self.export(files)
        self.assertIn(" KB for PNG BMP GIF QOI DDS TTF OBJ MTL IQM GLTF VOX M3D WAV OGG MP3 QOA "
                      "XM MOD;", log)
        game = self.run_in(folder)
        game.find_window()
        game.wait_out("^mod ")
        said = [line for line in game.out_lines if line.endswith((" true", " false"))]
        self.assertEqual(said, ["%s true" % kind for kind in kinds_loaded], game.out)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertTeardownAtEnd(game)


if __name__ == "__main__":
    unittest.main()
