"""End-to-end harness: the real luahost binary with the real raylib, under an
X server of this module's own, driven by xdotool, observed through its output
streams, raylib's F12 screenshots and, on a machine without a sound card,
what it plays into an ALSA device that the harness reads."""

import array
import os
import re
import select
import shutil
import stat
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import wave
import zlib

BIN = os.environ.get("LUAHOST_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "luahost")
# Every wait of the suite is on an event (a line, a window, a file); its
# time limit only ends a run that went wrong. On a loaded machine, and more so
# under the sanitizers, a frame can take many times its usual time: the
# limits are stretched by LUAHOST_TEST_PATIENCE (2 by default, 6 in a
# sanitized build).
PATIENCE = float(os.environ.get("LUAHOST_TEST_PATIENCE") or
                 (6 if os.environ.get("LUAHOST_SANITIZE", "0") not in ("", "0") else 2))


def patient(seconds):
    """A time limit of the suite, stretched by PATIENCE."""
    return seconds * PATIENCE


TEARDOWN_FIRST = "INFO: CACHE: Tum kaynaklar temizleniyor..."
TEARDOWN_LAST = "INFO: CACHE: Temizleme tamamlandi."
GREY = (130, 130, 130, 255)


class Xvfb:
    """A private X server; one per test module so modules can run in parallel
    and never take focus from each other."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-noreset",
             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


# What raylib's mixer negotiates with ALSA's file plugin: 48,000 frames a
# second of two 32-bit float samples
AUDIO_RATE = 48000
FRAME_BYTES = 8


class PacedDevice:
    """ALSA's file plugin over an inline null device, writing into a named pipe
    that a thread of this object reads at the real-time byte rate (times
    `speed`). The null device has no clock: the pipe's back-pressure is what
    paces raylib's mixer, which would otherwise spin a core. With `keep` the
    bytes read are kept: a recording of everything the process played."""

    CONF = ('pcm.!default {{ type file; slave.pcm {{ type null }}; file "{}"; format "raw" }}\n'
            "ctl.!default {{ type hw card 0 }}\n")
    # Credit the reader may build up while nothing comes (at most 50 ms of
    # sound), so that the mixer never runs ahead unpaced after a pause
    CREDIT = AUDIO_RATE * FRAME_BYTES // 20

    def __init__(self, keep=False, speed=1.0):
        self.dir = tempfile.mkdtemp(prefix="luahost-alsa-")
        fifo = os.path.join(self.dir, "play.fifo")
        os.mkfifo(fifo)
        self.config = os.path.join(self.dir, "alsa.conf")
        with open(self.config, "w") as f:
            f.write(self.CONF.format(fifo))
        # Read and write: the player's open never blocks, and no end of file
        # comes between two players
        self.fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.rate = AUDIO_RATE * FRAME_BYTES * speed
        self.data = bytearray() if keep else None
        self.count = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        base = None
        while not self._stop.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            now = time.monotonic()
            if base is None or (now - base) * self.rate - self.count > self.CREDIT:
                base = now - (self.count + self.CREDIT) / self.rate
            owed = int((now - base) * self.rate) - self.count
            if owed < FRAME_BYTES:
                time.sleep((FRAME_BYTES - owed) / self.rate + 0.002)
                continue
            try:
                chunk = os.read(self.fd, min(owed, 1 << 16))
            except BlockingIOError:
                continue
            self.count += len(chunk)
            if self.data is not None:
                self.data += chunk

    def samples(self):
        """The recording as interleaved float samples (left, right, ...)."""
        a = array.array("f")
        a.frombytes(bytes(self.data[:len(self.data) // FRAME_BYTES * FRAME_BYTES]))
        return a

    def stop(self):
        """Only once the player has exited: a player writing into a pipe that
        nobody reads would block for ever."""
        if not self._stop.is_set():
            self._stop.set()
            self._thread.join(10)
            os.close(self.fd)
            shutil.rmtree(self.dir, ignore_errors=True)


def has_sound_card():
    return os.path.exists("/proc/asound/card0")


# Where a program keeps the user's files: each run of the host gets all of
# them in a folder of its own (Game), so that the suite never writes into the
# user's. The subfolders are the ones a desktop has by default.
USER_FOLDERS = (
    ("HOME", ""),
    ("XDG_DATA_HOME", ".local/share"),
    ("XDG_CONFIG_HOME", ".config"),
    ("XDG_CACHE_HOME", ".cache"),
    ("XDG_STATE_HOME", ".local/state"),
    ("APPDATA", "AppData/Roaming"),
    ("LOCALAPPDATA", "AppData/Local"),
)


def private_folders(root):
    """The environment of a run whose user folders all lie under `root`
    (made here)."""
    env = {}
    for name, sub in USER_FOLDERS:
        path = os.path.join(root, sub) if sub else root
        os.makedirs(path, exist_ok=True)
        env[name] = path
    return env


def _real_folder(name, default):
    value = os.environ.get(name)
    return value if value and os.path.isabs(value) else os.path.expanduser(default)


# The user's own folders as this process found them, where the host would
# write without private_folders: its saved games' folder, and a configuration
# folder of its name
USER_LUAHOST_FOLDERS = (
    os.path.join(_real_folder("XDG_DATA_HOME", "~/.local/share"), "luahost"),
    os.path.expanduser("~/.local/share/luahost"),
    os.path.join(_real_folder("XDG_CONFIG_HOME", "~/.config"), "luahost"),
)


def user_folders_listing(folders=USER_LUAHOST_FOLDERS):
    """{path: (size, modification time)} of everything under the folders
    (the folders themselves included, when they exist)."""
    listing = {}
    for top in sorted(set(folders)):
        for where, dirs, files in os.walk(top):
            for name in [""] + dirs + files:
                path = os.path.join(where, name) if name else where
                try:
                    st = os.lstat(path)
                except OSError:
                    continue
                # A folder's time changes when an entry is made or removed in it
                size = 0 if stat.S_ISDIR(st.st_mode) else st.st_size
                listing[path] = (size, st.st_mtime_ns)
    return listing


def listing_changes(before, after):
    """The paths made, changed or removed between two listings, sorted."""
    return sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def game_folder_name(workdir):
    """The name of a game's data folder when it sets no _Id: the base name
    of its folder (kept to [A-Za-z0-9_-], 32 characters) and a hash of the
    whole path."""
    path = os.path.realpath(workdir)
    base = re.sub(r"[^A-Za-z0-9_-]", "_", os.path.basename(path)[:32]) or "game"
    return "%s-%016x" % (base, fnv1a64(path.encode()))


_GAME_ID = re.compile(rb"""_Id\s*=\s*(?:"([^"\n]*)"|'([^'\n]*)')""")


def run_folder_names(root):
    """Every name a run of a game under `root` could give its folder in a
    user's data or configuration folder: one for each folder under `root`,
    and each _Id a Lua file there sets. Another program writing into the
    user's folders meanwhile (the user's own games) writes under none of
    them."""
    names = set()
    for where, _, files in os.walk(root):
        names.add(game_folder_name(where))
        for name in files:
            if not name.endswith(".lua"):
                continue
            try:
                with open(os.path.join(where, name), "rb") as f:
                    text = f.read()
            except OSError:
                continue
            for m in _GAME_ID.finditer(text):
                names.add((m.group(1) or m.group(2) or b"").decode("utf-8", "replace"))
    return names


def changes_of_runs(changed, folders, names):
    """Of the changed paths, those under a folder of `folders` whose first
    part below it is one of `names` (a folder a run could make there)."""
    mine = []
    for path in changed:
        for top in folders:
            rel = os.path.relpath(path, top)
            if rel != "." and not rel.startswith(".."):
                if rel.split(os.sep)[0] in names:
                    mine.append(path)
                break
    return mine


class Game:
    """One run of the host in a working directory of its own, with user
    folders (HOME, XDG_*_HOME, APPDATA) of its own in a temporary folder,
    removed when the run ends. Without a sound card (and unless `env` names
    an ALSA configuration), it plays into a PacedDevice: `device` (a
    recording one when passed in)."""

    device = None
    home = None
    # When F12 was last let go (screenshot)
    _f12_up = 0.0

    def __init__(self, display, workdir, env=None, device=None):
        overrides = env or {}
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(self.private_home())
        if device is None and "ALSA_CONFIG_PATH" not in overrides and not has_sound_card():
            device = PacedDevice()
        if device is not None:
            self.device = device
            env["ALSA_CONFIG_PATH"] = device.config
        env.update(overrides)
        try:
            self.spawn([os.path.abspath(BIN)], workdir, env)
        except BaseException:
            if self.device is not None:
                self.device.stop()
            self.remove_home()
            raise

    def private_home(self):
        """Makes this run's user folders; gives their environment."""
        self.home = tempfile.mkdtemp(prefix="luahost-home-")
        return private_folders(self.home)

    def remove_home(self):
        if self.home is not None:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    def spawn(self, command, workdir, env, **popen):
        """Starts the command with both output streams read line by line."""
        self.workdir, self.env = workdir, env
        self.proc = subprocess.Popen(command, cwd=workdir, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, **popen)
        self.out_lines, self.err_lines = [], []
        self._cond = threading.Condition()
        self._readers = [threading.Thread(target=self._read, args=(s, l), daemon=True)
                         for s, l in ((self.proc.stdout, self.out_lines),
                                      (self.proc.stderr, self.err_lines))]
        for t in self._readers:
            t.start()
        self.window = None

    def _read(self, stream, lines):
        # "\r\n" too: a Windows build writes its streams in text mode
        for raw in stream:
            with self._cond:
                lines.append(raw.decode("utf-8", "replace").rstrip("\n").rstrip("\r"))
                self._cond.notify_all()
        stream.close()

    @property
    def out(self):
        return "\n".join(self.out_lines)

    @property
    def err(self):
        return "\n".join(self.err_lines)

    def wait_out(self, pattern, timeout=20, lines=None, since=0):
        """Waits until a line of standard output (or of `lines`) from the
        line numbered `since` on matches the regular expression; gives the
        match."""
        lines = self.out_lines if lines is None else lines
        regex = re.compile(pattern)
        deadline = time.monotonic() + patient(timeout)
        with self._cond:
            while True:
                for line in lines[since:]:
                    m = regex.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None and not any(
                        t.is_alive() for t in self._readers):
                    raise AssertionError("no line matching %r\nstdout:\n%s\nstderr:\n%s"
                                         % (pattern, self.out, self.err))
                self._cond.wait(min(left, 0.1))

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=30).stdout.strip()

    def window_search(self):
        """xdotool search terms that find this run's window"""
        return ["--pid", str(self.proc.pid)]

    def find_window(self, timeout=20):
        deadline = time.monotonic() + patient(timeout)
        while time.monotonic() < deadline:
            ids = self.xdo("search", "--onlyvisible", *self.window_search()).split()
            if ids:
                self.window = ids[0]
                self.xdo("windowfocus", "--sync", self.window)
                return self.window
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("no window\nstdout:\n%s\nstderr:\n%s" % (self.out, self.err))

    def focus(self):
        self.xdo("windowfocus", "--sync", self.window or self.find_window())

    def hold(self, key, seconds=0.15, until=None, since=0, lines=None):
        """Holds a key for several frames, so every edge query sees it; with
        `until`, a pattern, holds it until the game writes a line that matches
        (a busy machine can draw fewer frames in a while than it should;
        `lines`, standard error's, say, and `since` as for wait_out)."""
        self.focus()
        self.xdo("keydown", key)
        try:
            if until is not None:
                self.wait_out(until, since=since, lines=lines)
            else:
                time.sleep(seconds)
        finally:
            self.xdo("keyup", key)
        time.sleep(0.05)

    def geometry(self):
        """(x, y, width, height) of the window as the X server reports it."""
        info = subprocess.run(["xwininfo", "-id", self.window], env=self.env,
                              capture_output=True, text=True, timeout=30).stdout
        get = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"),
                get("Height"))

    def title(self):
        return self.xdo("getwindowname", self.window)

    def screenshot(self, timeout=60):
        """Holds F12 until raylib reports the screenshot it saved (a short
        press can fall between two input polls on a busy machine), and gives
        its pixels. raylib sees a press only when F12 was up at its last
        poll: a release and a press within one frame are no press at all, so
        the key is pressed again, after a longer pause each time, until a
        screenshot comes."""
        taken = re.compile(r"\[(?:[^]]*/)?(screenshot\d{3}\.png)\] Screenshot taken")
        seen = sum(1 for line in list(self.out_lines) if taken.search(line))
        self.focus()
        deadline = time.monotonic() + patient(timeout)
        pause = 0.3
        while time.monotonic() < deadline:
            # Up long enough for a frame to see it up
            time.sleep(max(0.0, self._f12_up + pause - time.monotonic()))
            self.xdo("keydown", "F12")
            try:
                held = min(deadline, time.monotonic() + 5 * pause)
                while time.monotonic() < held:
                    with self._cond:
                        found = [m.group(1) for m in map(taken.search, self.out_lines) if m]
                        if len(found) > seen:
                            return read_png(os.path.join(self.workdir, found[seen]))
                        if self.proc.poll() is not None:
                            raise AssertionError("no screenshot: the host ended\nstdout:\n%s"
                                                 % self.out)
                        self._cond.wait(0.05)
            finally:
                self.xdo("keyup", "F12")
                self._f12_up = time.monotonic()
            pause *= 2
        raise AssertionError("no screenshot\nstdout:\n%s" % self.out)

    def close(self, key="Escape", timeout=20):
        """Ends the run with a key (Escape by default), held until the process
        ends; gives the exit status."""
        if self.proc.poll() is None and key:
            self.focus()
            self.xdo("keydown", key)
            try:
                self.proc.wait(patient(timeout))
            except subprocess.TimeoutExpired:
                pass
            finally:
                self.xdo("keyup", key)
        return self.wait(timeout)

    def wait(self, timeout=20):
        try:
            code = self.proc.wait(patient(timeout))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            if self.device is not None:
                self.device.stop()
            raise AssertionError("host did not exit\nstdout:\n%s\nstderr:\n%s"
                                 % (self.out, self.err))
        for t in self._readers:
            t.join(10)
        if self.device is not None:
            self.device.stop()
        return code

    def kill(self):
        """Ends the run if it still goes; its user folders go with it."""
        try:
            if self.proc.poll() is None:
                self.proc.kill()
            self.wait()
        finally:
            self.remove_home()


class HostTest(unittest.TestCase):
    """Base class: one X server for the module's class, a fresh working
    directory per test."""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("Xvfb") or not shutil.which("xdotool"):
            raise RuntimeError("Xvfb and xdotool are needed (./test.sh installs them)")
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="luahost-e2e-")
        self.games = []
        self.user_listing = user_folders_listing(self.user_folders())

    def tearDown(self):
        try:
            for g in self.games:
                g.kill()
            # What the runs could have named their folders (the user's own
            # games may write into the same folders meanwhile)
            names = run_folder_names(self.dir)
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)
        folders = self.user_folders()
        changed = changes_of_runs(
            listing_changes(self.user_listing, user_folders_listing(folders)), folders, names)
        if changed:
            self.fail("a run wrote into the user's folders: %s" % ", ".join(changed[:10]))

    def user_folders(self):
        """The user's folders that no run may write into."""
        return USER_LUAHOST_FOLDERS

    def start(self, script=None, files=None, env=None, window=True, device=None):
        """Writes main.lua (unless None) and any other files, starts the host
        (playing into `device` when given)."""
        if script is not None:
            with open(os.path.join(self.dir, "main.lua"), "w") as f:
                f.write(script)
        for name, data in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        game = Game(self.x.display, self.dir, env, device)
        self.games.append(game)
        if window:
            game.find_window()
        return game

    def path(self, name):
        return os.path.join(self.dir, name)

    def save(self, name, data):
        """Writes a file of the game as most editors save it: a new file
        renamed over the old."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        os.replace(path + ".part", path)

    def assertTeardownAtEnd(self, game):
        """The cache's two lines, in order, after everything the script said."""
        lines = game.out_lines
        self.assertIn(TEARDOWN_FIRST, lines, game.out)
        self.assertIn(TEARDOWN_LAST, lines, game.out)
        self.assertLess(lines.index(TEARDOWN_FIRST), lines.index(TEARDOWN_LAST))

    def assertPixel(self, image, x, y, rgba, tolerance=0):
        got = image.pixel(x, y)
        self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(got, rgba)),
                        "pixel (%d, %d) is %r, expected %r" % (x, y, got, rgba))


# ---------------------------------------------------------------------------
# Media made by the tests
# ---------------------------------------------------------------------------

class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[4 * x:4 * x + 4])


def read_png(path):
    """Decodes a PNG into RGBA rows: through ImageMagick when it is there
    (fast), else with the pure-Python decoder below."""
    magick = shutil.which("convert")
    if magick:
        with open(path, "rb") as f:
            head = f.read(24)
        width, height = struct.unpack(">II", head[16:24])
        raw = subprocess.run([magick, path, "-depth", "8", "rgba:-"], capture_output=True,
                             check=True, timeout=60).stdout
        stride = 4 * width
        assert len(raw) == stride * height, path
        return Image(width, height, [raw[y * stride:(y + 1) * stride] for y in range(height)])
    return decode_png(path)


def decode_png(path):
    """Decodes an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, (depth, color)
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if channels == 3:
        rows = [bytearray(b for i in range(0, len(r), 3) for b in (*r[i:i + 3], 255))
                for r in rows]
    return Image(width, height, rows)


def png(width, height, rgba):
    """A PNG of one colour."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def wav(seconds=0.2, rate=22050):
    """A short mono 16-bit WAV of a square wave."""
    import io
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", 8000 if (i // 50) % 2 else -8000)
                               for i in range(int(seconds * rate))))
    return buf.getvalue()


OBJ_CUBE = b"""v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
f 1 2 3
f 1 3 4
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 4 3 7
f 4 7 8
"""

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
