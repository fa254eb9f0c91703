"""Gamepads of level 2 with a pad the test makes: this kernel has no uinput,
so the host runs under umockdev-run, which emulates /dev/input/event0 for it
(the device's ioctl answers from a file, its events from an evemu file).
GLFW finds the emulated Xbox 360 pad there, gives it its built-in mapping,
and raylib reports it to the script."""

import os
import shutil
import struct
import unittest

import harness
from harness import HostTest

# The answer to every ioctl GLFW asks of an evdev device, each of the exact
# size it passes (umockdev matches the size too)
KEY_CODES = (0x130, 0x131, 0x133, 0x134, 0x136, 0x137, 0x13a, 0x13b, 0x13c, 0x13d, 0x13e)
AXES = [(0, -32768, 32767), (1, -32768, 32767), (2, 0, 255), (3, -32768, 32767),
        (4, -32768, 32767), (5, 0, 255), (16, -1, 1), (17, -1, 1)]
NAME = b"Microsoft X-Box 360 pad"


def pad_files(events):
    keys = bytearray(96)
    for code in KEY_CODES:
        keys[code // 8] |= 1 << (code % 8)
    lines = ["@DEV /dev/input/event0",
             "EVIOCGBIT(0) 4 0B002000",                       # SYN, KEY, ABS, FF
             "EVIOCGBIT(1) 96 " + keys.hex().upper(),          # BTN_A ... BTN_THUMBR
             "EVIOCGBIT(3) 8 3F00030000000000",               # X Y Z RX RY RZ HAT0X HAT0Y
             "EVIOCGID 0 03005E048E021401",                   # USB 045e:028e v0114
             "EVIOCGNAME(0) %d %s" % (len(NAME) + 1, NAME.ljust(256, b"\0").hex().upper())]
    for code, lo, hi in AXES:
        lines.append("EVIOCGABS(%d) 0 %s" % (code, struct.pack("<6i", 0, lo, hi, 0, 0, 0).hex()))
    return {
        "pad.umockdev": b"P: /devices/virtual/input/input0/event0\nN: input/event0\n"
                        b"E: SUBSYSTEM=input\nA: dev=13:64\n",
        "pad.ioctl": ("\n".join(lines) + "\n").encode(),
        # No EV_SYN lines: on each one GLFW reads every axis again through
        # EVIOCGABS, which gives the fixed values above
        "pad.events": "".join("E: %.6f %04x %04x %d\n" % e for e in events).encode(),
        "empty.conf": b"",
    }


class PadGame(harness.Game):
    """The host under umockdev-run, without an audio device: umockdev's
    preload wraps every descriptor the audio thread polls."""

    def __init__(self, display, workdir):
        env = dict(os.environ, DISPLAY=display, ALSA_CONFIG_PATH=os.path.join(workdir, "empty.conf"))
        env.pop("WAYLAND_DISPLAY", None)
        env.update(self.private_home())
        self.spawn(["umockdev-run", "--device", "pad.umockdev",
                    "--ioctl", "/dev/input/event0=pad.ioctl",
                    "--evemu-events", "/dev/input/event0=pad.events", "--",
                    os.path.abspath(harness.BIN)], workdir, env)

    def window_search(self):
        return ["--name", "^TEST$"]


SCRIPT = r"""
_Api = 2
local last
function _Update()
    local A = gamepad.BUTTON_RIGHT_FACE_DOWN
    local now = string.format('pad %s %s pressed %s down %s up %s axis %.4f axes %d',
        tostring(gamepad.available(0)), tostring(gamepad.name(0)), tostring(gamepad.pressed(0, A)),
        tostring(gamepad.down(0, A)), tostring(gamepad.up(0, A)),
        gamepad.axis(0, gamepad.AXIS_LEFT_X), gamepad.axes(0))
    if now ~= last then print(now) last = now end
end
function _Draw() end
"""


@unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is needed (scripts/setup.sh)")
class GamepadTest(HostTest):

    def test_a_button_press_and_a_stick_reach_the_script(self):
        # BTN_A held down and the left stick at half right (16384 of -32768
        # to 32767): held, so that they are seen however the frames fall
        files = pad_files([(0.5, 1, 0x130, 1), (0.5, 3, 0x0, 16384)])
        for name, data in files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        with open(self.path("main.lua"), "w") as f:
            f.write(SCRIPT)
        game = PadGame(self.x.display, self.dir)
        self.games.append(game)
        game.find_window()
        rest, press, held = (
            "pad true %s pressed %s axis %s axes 6" % (NAME.decode(), state, axis)
            for state, axis in (("false down false up true", "0.0000"),
                                ("true down true up false", "0.5000"),
                                ("false down true up false", "0.5000")))
        game.wait_out("^%s$" % held)
        self.assertEqual(game.close(), 0)
        # The press in exactly one frame, with the stick, then held; before
        # it, the pad at rest when a frame ran before the events came
        lines = [l for l in game.out_lines if l.startswith("pad ")]
        self.assertIn(lines, ([press, held], [rest, press, held]))

if __name__ == "__main__":
    unittest.main()
