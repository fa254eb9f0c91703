"""Keyboard, mouse and window settings with the real raylib: keys and buttons
held through xdotool, the exit key, the cursor position, codes outside
raylib's ranges, and the window's title, position and size as the X server
reports them."""

import ctypes
import ctypes.util
import time
import unittest

from harness import HostTest, patient

# Prints 'watching' on its first frame, then every change that the four
# queries of `tbl` report for the codes in
# `codes`: a 'pressed' or 'released' line in the frame of the edge, with that
# frame's down and up answers, and a 'down' line whenever down changes.
WATCH = """
function watch(tbl, codes)
  local was, started = {}, false
  return function()
    if not started then started = true; print('watching') end
    for _, c in ipairs(codes) do
      local d = tbl.down(c)
      if tbl.pressed(c) then print('pressed', c, d, tbl.up(c)) end
      if tbl.released(c) then print('released', c, d, tbl.up(c)) end
      if d ~= (was[c] or false) then print('down', c, d) end
      was[c] = d
    end
  end
end
"""

# The lines WATCH prints for one press and release of code c
ONE_PRESS = ["pressed\t{0}\ttrue\tfalse", "down\t{0}\ttrue", "released\t{0}\tfalse\ttrue",
             "down\t{0}\tfalse"]

SCREEN = (1280, 1024)  # the harness's Xvfb screen


def eventually(get, expected, timeout=10):
    """Polls get() until it gives `expected` or the time is up; gives the last
    value, for the caller to assert on."""
    deadline = time.monotonic() + patient(timeout)
    while True:
        value = get()
        if value == expected or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(display, window):
    """Sends the window WM_DELETE_WINDOW, as a window manager does when its
    close button is clicked (there is no window manager under Xvfb)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError("cannot open display " + display)
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    sent = x.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)
    if not sent:
        raise AssertionError("XSendEvent failed")


class Keyboard(HostTest):
    def test_held_keys_are_seen_by_the_four_queries_under_their_constants(self):
        keys = [("a", "A", 65), ("space", "SPACE", 32), ("Left", "LEFT", 263), ("F1", "F1", 290),
                ("Shift_L", "LEFT_SHIFT", 340), ("KP_0", "KP_0", 320),
                ("bracketleft", None, 91)]
        codes = ", ".join("key." + name if name else str(code) for _, name, code in keys)
        game = self.start(WATCH + """
function _Init() _Update = watch(key, {%s}) end
function _Draw() end
""" % codes)
        game.wait_out("^watching$")
        for xname, name, code in keys:
            with self.subTest(key=xname):
                before = len(game.out_lines)
                game.hold(xname, until=r"^down\t%d\ttrue$" % code)
                game.wait_out(r"^down\t%d\tfalse$" % code)
                events = [l for l in game.out_lines[before:]
                          if l.split("\t")[0] in ("pressed", "released", "down")]
                self.assertEqual(events, [l.format(code) for l in ONE_PRESS])
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def exit_key_run(self, exit_key, survivors):
        """A run whose exit key is `exit_key`; each key in `survivors` is pressed
        and the game must still be running ten frames after its release."""
        game = self.start("""
n, released = 0, {}
function _Init() key.set_exit(%s); key.set_exit(1.5) end
function _Update()
  n = n + 1
  for _, c in ipairs({key.ESCAPE, key.ENTER, key.KP_ENTER}) do
    if key.pressed(c) then print('held', c) end
    if key.released(c) then released[c] = n end
    if released[c] == n - 10 then print('survived', c) end
  end
end
function _Draw() end
function _Shutdown() print('shutdown') end
""" % exit_key)
        for xname, code in survivors:
            game.hold(xname, until=r"^held\t%d$" % code)
            game.wait_out(r"^survived\t%d$" % code)
            self.assertIsNone(game.proc.poll())
        return game

    def assertOrderlyEnd(self, game, code):
        self.assertEqual(code, 0)
        self.assertIn("shutdown", game.out_lines)
        self.assertTeardownAtEnd(game)
        # the failed set_exit(1.5) was reported and left the exit key as set
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:3: bad argument #1 to 'set_exit' "
            "(number has no integer representation)"])

    def test_enter_as_exit_key_closes_the_window_and_escape_does_not(self):
        game = self.exit_key_run("key.ENTER", [("Escape", 256), ("KP_Enter", 335)])
        self.assertOrderlyEnd(game, game.close("Return"))

    def test_with_no_exit_key_only_a_close_request_ends_the_game(self):
        game = self.exit_key_run("key.NULL", [("Escape", 256), ("Return", 257),
                                              ("KP_Enter", 335)])
        request_close(self.x.display, game.window)
        self.assertOrderlyEnd(game, game.wait())


class Mouse(HostTest):
    def test_cursor_position_is_two_integers_in_window_pixels(self):
        game = self.start("""
last = nil
function _Update()
  local x, y = mouse.pos(7, 8)
  local x2, y2 = mouse.pos()
  local now = table.concat({x, y, math.type(x), math.type(y), tostring(x == x2 and y == y2)}, ' ')
  if now ~= last then print('pos ' .. now); last = now end
end
function _Draw() end
""")
        for x, y in ((123, 45), (0, 0), (799, 599), (400, 300)):
            with self.subTest(x=x, y=y):
                game.xdo("mousemove", "--window", game.window, str(x), str(y))
                game.wait_out(r"^pos %d %d integer integer true$" % (x, y))
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")

    def test_held_buttons_are_seen_by_the_four_queries_under_their_constants(self):
        # xdotool button numbers are the X server's; GLFW maps 8, 9, 10 to its
        # buttons 4, 5, 6. Xvfb's pointer has ten buttons, so BUTTON_BACK (X
        # button 11) cannot be pressed here.
        buttons = [(1, "BUTTON_LEFT", 0), (2, "BUTTON_MIDDLE", 2), (3, "BUTTON_RIGHT", 1),
                   (8, "BUTTON_SIDE", 3), (9, "BUTTON_EXTRA", 4), (10, "BUTTON_FORWARD", 5)]
        codes = ", ".join("mouse." + name for _, name, _ in buttons)
        game = self.start(WATCH + """
function _Init() _Update = watch(mouse, {%s}) end
function _Draw() end
""" % codes)
        game.wait_out("^watching$")
        game.xdo("mousemove", "--window", game.window, "400", "300")
        for xbutton, name, code in buttons:
            with self.subTest(button=name):
                before = len(game.out_lines)
                game.xdo("mousedown", str(xbutton))
                try:
                    game.wait_out(r"^down\t%d\ttrue$" % code)
                finally:
                    game.xdo("mouseup", str(xbutton))
                game.wait_out(r"^down\t%d\tfalse$" % code)
                events = [l for l in game.out_lines[before:]
                          if l.split("\t")[0] in ("pressed", "released", "down")]
                self.assertEqual(events, [l.format(code) for l in ONE_PRESS])
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")


class Ranges(HostTest):
    def test_codes_outside_raylibs_ranges_answer_false_to_all_four_queries(self):
        # raylib 6.0 answers only for key codes 1..511 and button codes 0..6
        # (MOUSE_BUTTON_BACK); for any other code each query, `up` included,
        # is false. Asked while A and the left button are held, so that a
        # code aliasing a held one would show.
        game = self.start("""
function answers(tbl, codes)
  local r = {}
  for _, c in ipairs(codes) do
    r[#r + 1] = string.format('%d:%s%s%s%s', c, tbl.pressed(c), tbl.down(c), tbl.released(c),
                              tbl.up(c))
  end
  return table.concat(r, ' ')
end
done = false
function _Update()
  if not done and key.down(key.A) and mouse.down(mouse.BUTTON_LEFT) then
    done = true
    print('keys', answers(key, {-1, 0, 512, 100000, 1 << 31, -(1 << 31)}))
    print('buttons', answers(mouse, {-5, -1, 7, 8, 1000, 1 << 31}))
    print('low bits', key.down((1 << 32) + 65), mouse.down(1 << 32), key.up(511), mouse.up(6))
  end
end
function _Draw() end
""")
        game.xdo("mousemove", "--window", game.window, "400", "300")
        game.focus()
        game.xdo("keydown", "a")
        game.xdo("mousedown", "1")
        try:
            game.wait_out(r"^low bits")
        finally:
            game.xdo("mouseup", "1")
            game.xdo("keyup", "a")
        none = "falsefalsefalsefalse"
        self.assertIn("keys\t" + " ".join(
            "%d:%s" % (c, none) for c in (-1, 0, 512, 100000, 2**31, -2**31)), game.out_lines)
        self.assertIn("buttons\t" + " ".join(
            "%d:%s" % (c, none) for c in (-5, -1, 7, 8, 1000, 2**31)), game.out_lines)
        self.assertIn("low bits\ttrue\ttrue\ttrue\ttrue", game.out_lines)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")


class Window(HostTest):
    def test_title_position_and_size_follow_set(self):
        game = self.start("""
function _Update()
  if key.pressed(key.ONE) then
    set.title('hello'); set.pos(100, 50); set.size(640, 480); print('step 1')
  end
  if key.pressed(key.TWO) then
    set.title(42); set.pos(-30, (1 << 32) + 7); set.size((1 << 32) + 320, 240)
    print('step 2')
    set.size(100)
  end
end
function _Draw() end
""")
        # raylib centres the new window on the monitor
        self.assertEqual(game.title(), "TEST")
        self.assertEqual(game.geometry(),
                         ((SCREEN[0] - 800) // 2, (SCREEN[1] - 600) // 2, 800, 600))
        game.hold("1", until="^step 1$")
        # with no window manager, GLFW's requests take effect exactly as made
        self.assertEqual(eventually(game.title, "hello"), "hello")
        self.assertEqual(eventually(game.geometry, (100, 50, 640, 480)), (100, 50, 640, 480))
        shot = game.screenshot()
        self.assertEqual((shot.width, shot.height), (640, 480))
        game.hold("2", until="^step 2$")
        self.assertEqual(eventually(game.title, "42"), "42")
        # only the low 32 bits of each integer reach raylib; the failed
        # set.size(100) that follows leaves the size alone
        self.assertEqual(eventually(game.geometry, (-30, 7, 320, 240)), (-30, 7, 320, 240))
        game.wait_out(r"bad argument #2 to 'size'", lines=game.err_lines)
        # A frame after it has polled the window system's events (and sent
        # every request before them)
        game.screenshot()
        self.assertEqual(game.geometry(), (-30, 7, 320, 240))
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err_lines, [
            "[Lua Error] main.lua:9: bad argument #2 to 'size' (number expected, got no value)"])

    def test_sizes_the_window_system_refuses_are_ignored_with_a_warning(self):
        # X11 ends the process over a zero side (also 2^31, which reaches X as 0)
        game = self.start("""
function _Update()
  if key.pressed(key.ONE) then
    set.size(0, 0); set.size(1 << 31, 480); set.size(-1, 480); set.size(640, 40000)
    print('refused')
  end
end
function _Draw() end
""")
        game.hold("1", until="^refused$")
        for w, h in ((0, 0), (-2147483648, 480), (-1, 480), (640, 40000)):
            game.wait_out(r"^WARNING: Lua Set: window size %d x %d ignored" % (w, h))
        game.screenshot()
        self.assertEqual(game.geometry()[2:], (800, 600))
        self.assertEqual(game.close(), 0)
        self.assertTeardownAtEnd(game)


if __name__ == "__main__":
    unittest.main()
