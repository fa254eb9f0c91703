"""What the drawing tests of level 2 share: colours, a script head that says
'ready' once a steady picture is shown, a 2x2 sprite sheet, and a test case
that screenshots once ready and checks named pixels."""

from harness import HostTest
from test_level2 import png_rows

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
YELLOW = (255, 255, 0, 255)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
BACK = (0, 0, 80, 255)
# _Draw calls tick(); 'ready' once a steady picture has been presented
READY = """
_Api = 2
local frames = 0
function tick()
  frames = frames + 1
  if frames == 10 then print('ready') end
end
"""

# A 2x2 sheet: red, green on top; blue, yellow below
SHEET = png_rows(2, 2, [[RED, GREEN], [BLUE, YELLOW]])


class ShotTest(HostTest):
    def shot(self, game, pattern="^ready$"):
        game.wait_out(pattern)
        return game.screenshot(timeout=8)

    def assertPixels(self, shot, expected):
        wrong = ["%s at (%d, %d) is %r, expected %r" % (what, x, y, shot.pixel(x, y), rgba)
                 for what, x, y, rgba in expected if shot.pixel(x, y) != tuple(rgba)]
        self.assertEqual(wrong, [])
