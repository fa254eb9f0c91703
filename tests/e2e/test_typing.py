"""Typed text and the wheel (level 2) with the real raylib and a real
keyboard layout."""

import subprocess
import unittest

from harness import HostTest


class Typing(HostTest):
    def test_typed_text_in_utf8_and_the_wheel(self):
        game = self.start("""
_Api = 2
typed = ''
function _Update()
  local t = key.text()
  if t ~= '' then typed = typed .. t print('typed', typed) end
  local dy, dx = mouse.wheel()
  if dy ~= 0 or dx ~= 0 then print('wheel', dy, dx) end
  if key.pressed(key.ENTER) then print('entered', typed) end
end
function _Draw() end
""")
        game.focus()
        game.xdo("type", "--delay", "60", "Hi 5")
        game.wait_out(r"^typed\tHi 5$")
        # Keys of a layout that has é and € (xdotool's own remapping of a
        # spare key for a character races with the client's reading of the map)
        subprocess.run(["setxkbmap", "-display", self.x.display, "us", "-variant", "altgr-intl"],
                       check=True, timeout=30)
        try:
            game.xdo("key", "--delay", "100", "eacute")
            game.wait_out("^typed\tHi 5é$")
            game.xdo("key", "--delay", "100", "EuroSign")
            game.wait_out("^typed\tHi 5é€$")
        finally:
            subprocess.run(["setxkbmap", "-display", self.x.display, "us"], timeout=30)
        game.hold("Return", until="^entered\t")
        game.wait_out("^entered\tHi 5é€$")
        game.xdo("mousemove", "--window", game.window, "400", "300")
        game.xdo("click", "4")
        game.wait_out(r"^wheel\t1\.0\t0\.0$")
        game.xdo("click", "5")
        game.wait_out(r"^wheel\t-1\.0\t0\.0$")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")


if __name__ == "__main__":
    unittest.main()
