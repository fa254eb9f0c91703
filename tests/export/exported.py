"""What the export tests share: running scripts/export.sh on a game, the
exported demo (dist/demo, or LUAHOST_EXPORT_DIR), a web server on a loopback
port of the test's own and headless Chromium driven through its driver."""

import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402,F401  (re-exported for the test modules)

EXPORT = os.path.join(ROOT, "scripts", "export.sh")
# The exported demo: `scripts/export.sh demo` leaves it in dist/demo
DEMO = os.environ.get("LUAHOST_EXPORT_DIR") or os.path.join(ROOT, "dist", "demo")
GREY = harness.GREY


def export(game, out, *only, options=()):
    """scripts/export.sh on a game folder into `out` (with more `options`);
    fails the caller with the script's output when it fails."""
    cmd = [EXPORT, "--out", out, *options]
    for target in only:
        cmd += ["--only", target]
    done = subprocess.run(cmd + [game], capture_output=True, text=True, timeout=3600)
    if done.returncode != 0:
        raise RuntimeError("export.sh failed (status %d):\n%s%s"
                           % (done.returncode, done.stdout, done.stderr[-4000:]))
    return done.stderr


def write_game(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)


# A silent game of pictures alone (its programs are built without sound),
# whose sound loads are of files a player could put beside it: SOUNDS
SILENT_GAME = {"main.lua": """
_Api = 2
function _Init()
  print("pic " .. tostring(load.texture("dot", "dot.png")))
  print("beep " .. tostring(load.sound("beep", "beep.wav")))
  print("song " .. tostring(load.music("song", "song.ogg")))
end
function _Update() end
function _Draw() draw.texture("dot", 100, 100) end
""", "dot.png": harness.png(8, 8, (250, 40, 40, 255))}
SILENT_SAID = ["pic true", "beep false", "song false"]


def add_sounds(folder):
    """A WAV and an Ogg file, in the folder of SILENT_GAME's program"""
    with open(os.path.join(folder, "beep.wav"), "wb") as f:
        f.write(harness.wav())
    with open(os.path.join(ROOT, "tests", "fuzz", "media", "audio", "ogg-0"), "rb") as f:
        ogg = f.read()[1:]  # after the fuzzer's byte that picks a loader
    with open(os.path.join(folder, "song.ogg"), "wb") as f:
        f.write(ogg)


def assert_silent_game_ran(test, game):
    """SILENT_GAME's lines and its picture, drawn at (100, 100)"""
    game.wait_out("^song ", timeout=60)
    test.assertEqual([line for line in game.out_lines
                      if line.split(" ")[0] in ("pic", "beep", "song")], SILENT_SAID)
    test.assertIn("WARNING: SOUND FAIL: beep.wav", game.out_lines)
    test.assertIn("WARNING: MUSIC FAIL: song.ogg", game.out_lines)
    shot = game.screenshot()
    test.assertPixel(shot, 104, 104, (250, 40, 40, 255))
    test.assertPixel(shot, 10, 10, GREY)


def pe_subsystem(exe):
    """The Subsystem field of a PE program's optional header: 2 windowed
    (GUI), 3 console"""
    with open(exe, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE program: " + exe
    return struct.unpack_from("<H", data, pe + 24 + 68)[0]


def ico_images(data):
    """The images of an .ico file's bytes, by (width, height): 0 in the
    directory stands for 256"""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon"
    images = {}
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[(w or 256, h or 256)] = data[offset:offset + size]
    return images


def exe_icon(exe):
    """The icon resources of a Windows program, as ico_images gives them
    (icoutils' wrestool reads them out as an .ico)"""
    done = subprocess.run(["wrestool", "-x", "--type=group_icon", exe], capture_output=True,
                          check=True)
    return ico_images(done.stdout)


def need_demo(*parts):
    path = os.path.join(DEMO, *parts)
    if not os.path.exists(path):
        raise RuntimeError("no %s: run scripts/export.sh demo first (scripts/test-export.sh does)"
                           % path)
    return path


class Server:
    """A static web server for one folder on 127.0.0.1, on a free port."""

    def __init__(self, folder, handler=None):
        handler = functools.partial(handler or Quiet, directory=folder)
        self.httpd = Threading(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Threading(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


class Quiet(http.server.SimpleHTTPRequestHandler):
    # .wasm with its own type, so that the browser compiles it while it
    # streams in, as a hosting site serves it
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


class Plain(Quiet):
    """A server that knows nothing of WebAssembly: .wasm as any binary file"""
    extensions_map = {**Quiet.extensions_map, ".wasm": "application/octet-stream"}


CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def missing_browser():
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.path.exists(p)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium (for %s)" % sys.executable)
    return missing


class Browser:
    """Headless Chromium with a software WebGL, a viewport of the given size
    and, unless `autoplay` is False, sound allowed without a click."""

    def __init__(self, width, height, autoplay=True, touch=False):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        options = Options()
        options.binary_location = CHROMIUM
        self.profile = tempfile.mkdtemp(prefix="luahost-chromium-")
        for arg in ("--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                    "--no-sandbox", "--disable-dev-shm-usage", "--no-first-run",
                    "--user-data-dir=" + self.profile,
                    "--autoplay-policy=" + ("no-user-gesture-required" if autoplay
                                            else "document-user-activation-required")):
            options.add_argument(arg)
        self.driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))
        self.driver.set_script_timeout(60)
        if touch:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                        {"enabled": True, "maxTouchPoints": 5})
        self.resize(width, height)

    def resize(self, width, height):
        """Sets the viewport, and waits until the page has laid the canvas
        out for it (when the page is there)"""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        deadline = time.monotonic() + 30
        # (the page marks its stage with the size it laid the canvas out for)
        while not self.js(
                "var s = document.getElementById('stage');"
                "if (!s) return true;"
                "return window.innerWidth === arguments[0] && window.innerHeight === arguments[1]"
                " && (s.dataset.fit || '').split(' ')[0] === arguments[0] + 'x' + arguments[1];",
                width, height):
            if time.monotonic() > deadline:
                raise AssertionError("the page was not laid out for %dx%d" % (width, height))
            time.sleep(0.05)

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def lines(self):
        """The panel's lines, each as (text, kind)"""
        return [tuple(x) for x in self.js(
            "return Array.from(document.querySelectorAll('#log div'))"
            ".map(d => [d.textContent, d.className]);")]

    def shown(self):
        """The texts of the panel's lines a player sees now"""
        return self.js("return Array.from(document.querySelectorAll('#log div'))"
                       ".filter(d => d.getClientRects().length > 0).map(d => d.textContent);")

    def panel_open(self):
        return not self.js("return document.getElementById('panel').classList.contains('hidden');")

    def show_log(self):
        """Opens the panel (it starts closed) with its toggle"""
        if not self.panel_open():
            self.js("document.getElementById('toggle').click();")
        assert self.panel_open()

    def wait_line(self, predicate, what, timeout=60, kind=None, after=0):
        """Waits for a panel line (from the line numbered `after` on) that
        the predicate accepts; gives it."""
        deadline = time.monotonic() + timeout
        while True:
            for text, k in self.lines()[after:]:
                if predicate(text) and (kind is None or k == kind):
                    return text
            if time.monotonic() > deadline:
                raise AssertionError("no panel line %s in %d s; the panel holds:\n%s"
                                     % (what, timeout, "\n".join(t for t, _ in self.lines())))
            time.sleep(0.1)

    def canvas_box(self):
        """The canvas's box on the page: x, y, width, height in CSS pixels"""
        return self.js("var r = document.getElementById('canvas').getBoundingClientRect();"
                       "return [r.x, r.y, r.width, r.height];")

    def page_point(self, x, y):
        """Where the canvas's pixel (x, y) is on the page"""
        bx, by, bw, bh = self.canvas_box()
        return bx + (x + 0.5) * bw / 800, by + (y + 0.5) * bh / 600

    def screenshot(self):
        """The page as the browser shows it, decoded"""
        fd, path = tempfile.mkstemp(suffix=".png")
        os.close(fd)
        try:
            with open(path, "wb") as f:
                f.write(self.driver.get_screenshot_as_png())
            return harness.read_png(path)
        finally:
            os.unlink(path)

    def wait_pixels(self, checks, tolerance=0, timeout=60):
        """Takes screenshots until every ((x, y), rgba) of `checks` (page
        pixels) holds, within `tolerance` per channel; gives that shot"""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            wrong = [((x, y), shot.pixel(int(x), int(y)), rgba) for (x, y), rgba in checks
                     if any(abs(a - b) > tolerance for a, b in zip(shot.pixel(int(x), int(y)), rgba))]
            if not wrong:
                return shot
            if time.monotonic() > deadline:
                raise AssertionError("pixels (page point, seen, expected): %r" % wrong)
            time.sleep(0.2)

    def mouse(self, kind, x, y):
        """A mouse event at a page point, as the browser's input gives it"""
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left", "buttons": 1 if kind != "mouseReleased" else 0,
            "clickCount": 1})

    def click(self, x, y, until=None, what=""):
        """Presses the left button at a page point and, when `until` is
        given, holds it until a panel line that `until` accepts comes (a
        press shorter than a frame of a busy machine would not be seen),
        which it gives"""
        seen = len(self.lines())
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y)
        try:
            if until is None:
                time.sleep(0.15)
                return None
            return self.wait_line(until, what, after=seen)
        finally:
            self.mouse("mouseReleased", x, y)

    def touch(self, kind, *points):
        """A touch event (touchStart, touchMove, touchEnd) with fingers at
        page points, as a touch screen gives it"""
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def centre(self, element_id):
        """The centre of an element of the page"""
        return self.js("var r = document.getElementById(arguments[0]).getBoundingClientRect();"
                       "return [r.x + r.width / 2, r.y + r.height / 2];", element_id)

    def key(self, kind, key, code, keycode):
        self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": keycode,
            "nativeVirtualKeyCode": keycode})

    def hold(self, key, until, what, kind=None):
        """Holds a key (key, code, key code) until a panel line that `until`
        accepts comes; gives the line"""
        seen = len(self.lines())
        self.key("keyDown", *key)
        try:
            return self.wait_line(until, what, kind=kind, after=seen)
        finally:
            self.key("keyUp", *key)

    def burst(self, commands, timeout=120):
        """Sends DevTools commands ((method, params) each) to the page all at
        once, on a connection of their own beside the driver's: the driver
        waits for the page to take each input event before it sends the
        next, so a page busy with a frame would get them one a frame. Waits
        until the browser has answered every one."""
        address = self.driver.capabilities["goog:chromeOptions"]["debuggerAddress"]
        with urllib.request.urlopen("http://%s/json" % address, timeout=30) as r:
            url = next(t["webSocketDebuggerUrl"] for t in json.load(r) if t["type"] == "page")
        socket = WebSocket(url, timeout)
        try:
            for n, (method, params) in enumerate(commands):
                socket.send(json.dumps({"id": n + 1, "method": method, "params": params}))
            answered = set()
            while len(answered) < len(commands):
                answer = json.loads(socket.receive())
                if "id" in answer:
                    if "error" in answer:
                        raise AssertionError("DevTools refused %s: %s"
                                             % (commands[answer["id"] - 1][0], answer["error"]))
                    answered.add(answer["id"])
        finally:
            socket.close()

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


class WebSocket:
    """The client side of a WebSocket (RFC 6455) on the loopback, text
    messages only: what a second DevTools connection needs"""

    def __init__(self, url, timeout):
        import socket
        host, _, path = url.split("://", 1)[1].partition("/")
        name, port = host.split(":")
        self.sock = socket.create_connection((name, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (path, host, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("no WebSocket: " + head.decode(errors="replace"))

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else
                                bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                                bytes([0x80 | 127]) + struct.pack(">Q", n))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def receive(self):
        """The next whole text message (control frames passed over)"""
        message = b""
        while True:
            first, second = self.read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self.read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self.read(8))[0]
            payload = self.read(n)
            if first & 0x0F in (0x1, 0x0):
                message += payload
                if first & 0x80:
                    return message.decode()

    def close(self):
        self.sock.close()
