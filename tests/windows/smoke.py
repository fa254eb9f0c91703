"""Smoke tests of the Windows build: luahost.exe from the zip that
build-windows.sh packs, run by wine under an X server of this module's own,
driven by xdotool and checked through its output streams and raylib's F12
screenshots (the end-to-end harness of tests/e2e, with wine in front).

    python3 -m unittest -v smoke            (from tests/windows)

LUAHOST_WINDOWS_ZIP names another zip. The wine prefix lives outside the
checkout, in ${XDG_CACHE_HOME:-~/.cache}/luahost/wine/, and is made on the
first run (about a minute); the suite holds a lock on it while it runs.
"""

import fcntl
import functools
import glob
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import audio  # noqa: E402  (the end-to-end tests' sound files and measurements)
import harness  # noqa: E402
from harness import GREY, TEARDOWN_FIRST, png  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ZIP = os.environ.get("LUAHOST_WINDOWS_ZIP") or os.path.join(
    ROOT, "dist", "luahost-windows-x86_64.zip")
CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                     "luahost", "wine")
PREFIX = os.path.join(CACHE, "prefix-win64")
HOME = os.path.join(CACHE, "home")
# Seconds any one wine run may take, enforced by timeout(1) around it
RUN_LIMIT = 180
NOT_UPDATE = "[Lua Error] '_Update' is not a function or not found."
NOT_DRAW = "[Lua Error] '_Draw' is not a function or not found."

# The prefix's settings: winedbg prints a backtrace and exits instead of a
# modal crash dialog that waits forever; unmanaged windows close in 0.2 s
# rather than 2 s without a window manager (wine then draws the frame itself)
REGISTRY = [
    (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"),
    (r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N"),
]
# A null ALSA device, so raylib's audio device opens on a machine without a
# sound card
ASOUNDRC = "pcm.!default { type null }\nctl.!default { type hw card 0 }\n"


def wine_env(display):
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=PREFIX, WINEARCH="win64",
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", HOME=HOME)
    for name in ("WAYLAND_DISPLAY", "ALSA_CONFIG_PATH", "WINESERVER", "WINELOADER"):
        env.pop(name, None)
    return env


def run(cmd, env, timeout=300):
    """Runs a wine tool to its end; a failure names the command and its output.
    The output goes through a file, not a pipe: wine's helper processes
    (services.exe, rpcss.exe, ...) inherit the streams and outlive the tool."""
    with tempfile.TemporaryFile() as out:
        try:
            done = subprocess.run(["timeout", "-k", "10", str(timeout), *cmd], env=env,
                                  stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=timeout + 30)
        except subprocess.TimeoutExpired:
            raise RuntimeError("%s did not finish in %d s" % (" ".join(cmd), timeout))
        if done.returncode != 0:
            out.seek(0)
            raise RuntimeError("%s failed with status %d:\n%s" % (
                " ".join(cmd), done.returncode, out.read().decode("utf-8", "replace")[-3000:]))


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def ensure_prefix(env):
    """Makes the wine prefix and its settings unless the stamp says they are in."""
    os.makedirs(HOME, exist_ok=True)
    asoundrc = os.path.join(HOME, ".asoundrc")
    if read_text(asoundrc) != ASOUNDRC:
        with open(asoundrc, "w") as f:
            f.write(ASOUNDRC)
    stamp = os.path.join(PREFIX, ".luahost-settings")
    wanted = repr(REGISTRY)
    if read_text(stamp) == wanted:
        return
    started = time.monotonic()
    print("[smoke] setting up the wine prefix %s ..." % PREFIX, file=sys.stderr, flush=True)
    if not os.path.exists(os.path.join(PREFIX, "system.reg")):
        shutil.rmtree(PREFIX, ignore_errors=True)
        run(["wineboot", "-i"], env)
    for key, value, kind, data in REGISTRY:
        run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f"], env)
    # The registry reaches the disk when the server ends
    run(["wineserver", "-w"], env)
    with open(stamp, "w") as f:
        f.write(wanted)
    print("[smoke]   done in %.0f s" % (time.monotonic() - started), file=sys.stderr, flush=True)


def prefix_data_folders():
    """Where the program keeps saved games in the prefix (%APPDATA%\\luahost;
    wine sets APPDATA from the prefix's registry, whatever the environment
    says), for the check that no run writes into the user's folders."""
    return harness.USER_LUAHOST_FOLDERS + tuple(
        os.path.join(user, "AppData", sub, "luahost")
        for user in glob.glob(os.path.join(PREFIX, "drive_c", "users", "*"))
        for sub in ("Roaming", "Local"))


def missing_tools():
    return [t for t in ("wine", "wineboot", "wineserver", "Xvfb", "xdotool", "xwininfo",
                        "timeout") if not shutil.which(t)]


class WineGame(harness.Game):
    """One run of luahost.exe under wine, in a session of its own so that a
    kill reaches timeout(1), wine and the program alike."""

    def __init__(self, exe, env, workdir):
        self.spawn(["timeout", "-k", "10", str(RUN_LIMIT), "wine", exe], workdir, env,
                   stdin=subprocess.DEVNULL, start_new_session=True)

    def window_search(self):
        # wine's window belongs to no pid of ours: it is found by its title,
        # the only one on this X server
        return ["--name", "^TEST$"]

    def find_window(self, timeout=60):
        # wine's first window of a run can take several seconds on a loaded
        # machine
        return super().find_window(timeout)

    def screenshot(self, timeout=20):
        """F12 held long enough to be seen by a frame even when wine stalls
        for a while; pressed again when no file comes."""
        for attempt in range(3):
            try:
                return super().screenshot(timeout)
            except AssertionError:
                if attempt == 2 or self.proc.poll() is not None:
                    raise

    def hold(self, key, seconds=0.3):
        super().hold(key, max(seconds, 0.3))

    def wait(self, timeout=60):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self._kill_group()
            raise AssertionError("host did not exit\nstdout:\n%s\nstderr:\n%s"
                                 % (self.out, self.err))
        for t in self._readers:
            t.join(10)
        return code

    def _kill_group(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()

    def kill(self):
        if self.proc.poll() is None:
            self._kill_group()
        for t in self._readers:
            t.join(10)


class RecordingDevice(harness.PacedDevice):
    """The end-to-end tests' recording device for wine: wine's ALSA driver
    picks a format of its own, so a plug converts whatever it opens into
    raylib's 48 kHz float stereo before the file."""

    CONF = ('pcm.!default {{ type plug; slave {{ pcm {{ type file; slave.pcm {{ type null }}; '
            'file "{}"; format "raw" }}; format FLOAT_LE; rate 48000; channels 2 }} }}\n'
            "ctl.!default {{ type hw card 0 }}\n")


def once_more_on_a_wine_fault(test):
    """Now and then (one run in about forty here) one of wine's own threads
    faults at start-up: "wine: Unhandled page fault on execute access ...
    (thread ...)" on the program's standard error, while the program runs on
    and does everything it should. A test that fails with that line among a
    run's output runs once more, in a fresh folder; a second failure stands."""

    @functools.wraps(test)
    def once_more(self):
        try:
            return test(self)
        except AssertionError:
            faults = [line for g in self.games for line in g.err.splitlines()
                      if line.startswith("wine: Unhandled")]
            if not faults:
                raise
            print("\n[smoke] %s: wine faulted (%s); once more" % (test.__name__, faults[0]),
                  file=sys.stderr, flush=True)
            self.tearDown()
            self.setUp()
            return test(self)
    return once_more


class WindowsSmoke(harness.HostTest):
    """The zip's luahost.exe under wine: one X server, one wine server and
    one unpacked zip for the class, a fresh working folder per test."""

    def user_folders(self):
        return prefix_data_folders()

    @classmethod
    def setUpClass(cls):
        missing = missing_tools()
        if missing:
            raise RuntimeError(
                "the Windows smoke tests need %s; run scripts/build-windows.sh --with-test-tools "
                "(as root it installs them)" % ", ".join(missing))
        if not os.path.exists(ZIP):
            raise RuntimeError("no %s: run scripts/build-windows.sh first" % ZIP)
        os.makedirs(CACHE, exist_ok=True)
        # One suite at a time per prefix: the wine server is shared
        cls.lock = open(os.path.join(CACHE, ".lock"), "w")
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        cls.unpacked = tempfile.mkdtemp(prefix="luahost-win-zip-")
        try:
            with zipfile.ZipFile(ZIP) as z:
                z.extractall(cls.unpacked)
            cls.x = harness.Xvfb()
            cls.env = wine_env(cls.x.display)
            ensure_prefix(cls.env)
            # A persistent server keeps the start of each run short
            # (it goes to the background but keeps the streams it was given)
            subprocess.run(["wineserver", "-p"], env=cls.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            # The first program of a server starts wine's helper processes,
            # which keep its standard streams open while the server lives: a
            # program of no interest takes that role, so that a run's output
            # pipes end when the run ends
            run(["wine", "cmd", "/c", "exit"], cls.env, timeout=120)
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

    def exe(self):
        return os.path.join(self.unpacked, "luahost-windows-x86_64", "luahost.exe")

    def start(self, script=None, files=None, workdir=None, window=True):
        """Writes main.lua (unless None) and any other files into the test's
        folder (or runs in `workdir`), starts luahost.exe there."""
        workdir = workdir or self.dir
        if script is not None:
            with open(os.path.join(workdir, "main.lua"), "w", encoding="utf-8") as f:
                f.write(script)
        for name, data in (files or {}).items():
            with open(os.path.join(workdir, name), "wb") as f:
                f.write(data)
        game = WineGame(self.exe(), self.env, workdir)
        self.games.append(game)
        if window:
            game.find_window()
        return game

    def close(self, game):
        """Escape; the exit status, and the teardown lines at the end."""
        code = game.close(timeout=60)
        self.assertTeardownAtEnd(game)
        return code

    # ------------------------------------------------------------------ cases

    def test_zip_holds_the_program_demo_readme_and_licences(self):
        with zipfile.ZipFile(ZIP) as z:
            names = set(z.namelist())
        base = "luahost-windows-x86_64/"
        for name in ("luahost.exe", "README.md", "demo/main.lua",
                     "licenses/raylib-LICENSE.txt", "licenses/GLFW-LICENSE.txt",
                     "licenses/Lua-LICENSE.txt"):
            self.assertIn(base + name, names)
        self.assertEqual([n for n in names if n.lower().endswith(".dll")], [])
        with open(os.path.join(self.unpacked, base, "licenses", "Lua-LICENSE.txt")) as f:
            self.assertIn("Permission is hereby granted", f.read())
        # A console program (PE subsystem 3), with luahost's icon
        with open(os.path.join(self.unpacked, base, "luahost.exe"), "rb") as f:
            head = f.read(4096)
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        self.assertEqual(struct.unpack_from("<H", head, pe + 24 + 68)[0], 3)
        with open(os.path.join(self.unpacked, base, "luahost.exe"), "rb") as f:
            self.assertIn("GLFW_ICON".encode("utf-16-le"), f.read())

    @once_more_on_a_wine_fault
    def test_no_script_gives_a_grey_800x600_test_window_listing_and_errors(self):
        game = self.start(None)
        self.assertEqual(game.title(), "TEST")
        game.wait_out(r"Render size:\s+800 x 600")
        game.wait_out("^--------------------$")
        # Without a window manager wine draws the frame and title bar into
        # the X window itself: the client area is 800x600, the X window a
        # little larger
        w, h = game.geometry()[2:]
        self.assertTrue(800 <= w <= 820 and 600 <= h <= 640, (w, h))
        shot = game.screenshot()
        self.assertEqual((shot.width, shot.height), (800, 600))
        for x, y in ((0, 0), (400, 300), (799, 599)):
            self.assertPixel(shot, x, y, GREY)
        # Two lines a frame: let a few frames pass (a busy machine may have
        # drawn only a handful by the screenshot)
        deadline = time.monotonic() + 20
        while len(game.err_lines) <= 10 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.close(game), 0)
        out = game.out_lines
        self.assertIn("INFO: AUDIO: Device initialized successfully", out)
        listing = out[out.index("--- USER GLOBALS ---") + 1:out.index("--------------------")]
        self.assertEqual(sorted(listing), sorted(
            ["[string    ] _VERSION = Lua 5.4"]
            + ["[table     ] %s (Table)" % t for t in
               ("table", "string", "math", "draw", "load", "key", "mouse", "gamepad", "set")]))
        err = game.err_lines
        self.assertGreater(len(err), 10)
        self.assertEqual(err[:4], [NOT_UPDATE, NOT_DRAW, NOT_UPDATE, NOT_DRAW])
        self.assertEqual(set(err), {NOT_UPDATE, NOT_DRAW})

    @once_more_on_a_wine_fault
    def test_script_globals_errors_texture_and_held_key(self):
        # The texture's file name is UTF-8, as a script's strings are: the
        # program's manifest makes that the code page fopen reads names in
        game = self.start("""
answer = 42
function _Init()
  load.texture('red', 'kırmızı.png')
  error('in init')
end
local reported = false
function _Update(dt)
  if key.down(key.RIGHT) and not reported then
    reported = true
    print('right is down')
  end
  if key.pressed(key.SPACE) then draw.pixel(0.5, 0) end
end
function _Draw()
  draw.color(255, 255, 255, 255)
  draw.texture('red', 100, 50)
  draw.texture('red', 300, 200, 0, 2)
end
function _Shutdown() print('shutdown') end
""", files={"kırmızı.png": png(16, 16, (200, 30, 40, 255))})
        game.wait_out("^--------------------$")
        self.assertIn("[number    ] answer = 42", game.out_lines)
        shot = game.screenshot()
        for x, y in ((100, 50), (115, 65), (300, 200), (331, 231)):
            self.assertPixel(shot, x, y, (200, 30, 40, 255))
        for x, y in ((99, 50), (116, 65), (100, 49), (332, 231), (300, 232)):
            self.assertPixel(shot, x, y, GREY)
        game.hold("Right", 0.3)
        game.wait_out("^right is down$")
        game.hold("space", 0.2)
        game.wait_out("pixel", lines=game.err_lines)
        self.assertEqual(self.close(game), 0)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:5: in init",
            "[Lua Error] main.lua:13: bad argument #1 to 'pixel' "
            "(number has no integer representation)",
        ])
        self.assertEqual(game.out_lines.count("right is down"), 1)
        self.assertLess(game.out_lines.index("shutdown"), game.out_lines.index(TEARDOWN_FIRST))

    @once_more_on_a_wine_fault
    def test_demo_from_the_zip_loads_its_assets_and_quits_with_escape(self):
        demo = os.path.join(self.unpacked, "luahost-windows-x86_64", "demo")
        game = self.start(workdir=demo, window=False)
        game.wait_out("^Orb Hunter: ", timeout=60)
        deadline = time.monotonic() + 60
        while not game.window:
            ids = game.xdo("search", "--onlyvisible", "--name", "^Orb Hunter").split()
            if ids:
                game.window = ids[0]
            self.assertLess(time.monotonic(), deadline, "no Orb Hunter window")
            time.sleep(0.1)
        self.assertEqual(self.close(game), 0)
        # Every sprite, the font, the sounds and the music loaded (the font
        # lacks a few of the 250 glyphs the host asks for, as on Linux)
        self.assertEqual([l for l in game.out_lines if "FAIL" in l or "WARNING" in l
                          and "codepoints glyphs found" not in l], [])
        self.assertIn("INFO: AUDIO: Device initialized successfully", game.out_lines)
        self.assertIn("bye: best score 0", game.out_lines)
        self.assertEqual(game.err, "")

    @once_more_on_a_wine_fault
    def test_models_named_with_backslashes_find_the_files_beside_them(self):
        # A model's buffer and material library are read from its own folder,
        # whichever separator the script's path uses. The game's folder holds
        # a damaged library of the same name, which must not be the one read;
        # the damaged library beside bad.obj must be
        triangle = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
        gltf = json.dumps({
            "asset": {"version": "2.0"},
            "buffers": [{"byteLength": len(triangle), "uri": "ship.bin"}],
            "bufferViews": [{"buffer": 0, "byteLength": len(triangle)}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3,
                           "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
            "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}).encode()
        obj = b"mtllib %s.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl hull\nf 1 2 3\n"
        damaged = b"newmtl " + b"x" * 5000 + b"\n"
        os.makedirs(os.path.join(self.dir, "models"))
        for name, data in (("ship.gltf", gltf), ("ship.bin", triangle),
                           ("crate.obj", obj % b"crate"), ("crate.mtl", b"newmtl hull\nKd 1 0 0\n"),
                           ("bad.obj", obj % b"bad"), ("bad.mtl", damaged)):
            with open(os.path.join(self.dir, "models", name), "wb") as f:
                f.write(data)
        game = self.start(r"""
function _Init()
  load.model('ship', 'models\\ship.gltf')
  load.model('crate', 'models\\crate.obj')
  load.model('bad', 'models\\bad.obj')
  print('loaded')
end
function _Update() end
function _Draw() end
""", files={"crate.mtl": damaged, "bad.mtl": b"newmtl hull\n"})
        game.wait_out("^loaded$")
        self.assertEqual(self.close(game), 0)
        self.assertEqual([l for l in game.out_lines if "MODEL FAIL" in l],
                         [r"WARNING: MODEL FAIL: models\bad.obj"])
        self.assertEqual(game.err, "")

    @once_more_on_a_wine_fault
    def test_a_sound_plays_through_wine_into_the_recording_device(self):
        # wine's audio (WASAPI over its ALSA driver) reaches the same kind
        # of recording device as the Linux tests use, named for this run
        device = RecordingDevice(keep=True)
        try:
            env = dict(self.env, ALSA_CONFIG_PATH=device.config)
            with open(os.path.join(self.dir, "main.lua"), "w") as f:
                f.write("""_Api = 2
local frame = 0
function _Init() load.sound('tone', 'tone.wav') end
function _Update()
  frame = frame + 1
  if frame == 30 then sound.play('tone') end
  if frame > 30 and not sound.playing('tone') and not done then done = true print('played') end
end
function _Draw() end
""")
            with open(os.path.join(self.dir, "tone.wav"), "wb") as f:
                f.write(audio.tone_wav([(440, 0.25)]))
            game = WineGame(self.exe(), env, self.dir)
            self.games.append(game)
            game.find_window()
            game.wait_out("^played$", timeout=60)
            # What wine buffers behind the sound reaches the pipe too
            start = device.count
            while device.count < start + harness.AUDIO_RATE * harness.FRAME_BYTES // 2:
                self.assertIsNone(game.proc.poll())
                time.sleep(0.05)
            self.assertEqual(self.close(game), 0)
        finally:
            device.stop()
        self.assertIn("INFO: AUDIO: Device initialized successfully", game.out_lines)
        samples = device.samples()
        found = audio.bursts(samples)
        self.assertTrue(found, "nothing but silence reached the device")
        # All of the sound, and only it: wine may cut it into parts where
        # its own buffer ran dry
        frames = sum(b - a for a, b in found)
        self.assertAlmostEqual(frames, int(0.25 * harness.AUDIO_RATE),
                               delta=0.05 * harness.AUDIO_RATE, msg=found)
        longest = max(found, key=lambda r: r[1] - r[0])
        m = audio.Measure(samples, *longest)
        print("\nwine: %d frames in %d part(s), longest %r" % (frames, len(found), m))
        self.assertAlmostEqual(m.hertz, 440, delta=4.4, msg=repr(m))
        self.assertAlmostEqual(m.left, 0.5 * 0.6875, delta=0.02, msg=repr(m))


if __name__ == "__main__":
    unittest.main()
