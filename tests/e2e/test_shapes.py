"""Level 2's outlines with the real raylib: each lies on the edge of its
filled form, checked in a screenshot."""

import unittest

from scene import BACK, READY, YELLOW, ShotTest


class Outlines(ShotTest):
    def test_outlines_lie_on_their_edges(self):
        game = self.start(READY + """
function _Init() set.background(0, 0, 80) end
function _Update() end
function _Draw()
  draw.color(255, 255, 0)
  draw.rect_line(100, 100, 60, 40, 4)
  draw.circle_line(300, 120, 30, 4)
  draw.ellipse_line(500, 120, 40, 20)
  draw.triangle_line(700, 120, 30)
  draw.round_rect(100, 300, 80, 60, 1)
  draw.round_rect_line(300, 300, 80, 60, 0.5, 3)
  draw.polygon(500, 330, 4, 30)
  draw.polygon_line(700, 330, 6, 30, 0, 3)
  tick()
end
""")
        shot = self.shot(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertPixels(shot, [
            ("rect edge", 101, 120, YELLOW), ("rect edge inside", 103, 120, YELLOW),
            ("rect inside", 105, 120, BACK), ("rect outside", 98, 120, BACK),
            ("rect bottom", 130, 138, YELLOW),
            ("circle ring", 328, 120, YELLOW), ("circle ring left", 272, 120, YELLOW),
            ("circle inside", 300, 120, BACK), ("circle outside", 332, 120, BACK),
            ("ellipse centre", 500, 120, BACK), ("ellipse inside", 520, 120, BACK),
            ("triangle inside", 700, 125, BACK),
            ("rounded corner", 101, 301, BACK), ("rounded middle", 140, 330, YELLOW),
            # raylib draws the rounded outline just outside the edge
            ("rounded outline corner", 301, 301, BACK), ("rounded outline top", 340, 298, YELLOW),
            ("rounded outline top", 340, 300, YELLOW), ("rounded outline inside", 340, 301, BACK),
            ("rounded outline left", 298, 330, YELLOW), ("rounded outline above", 340, 296, BACK),
            ("diamond centre", 500, 330, YELLOW), ("diamond corner", 475, 305, BACK),
            ("hexagon centre", 700, 330, BACK), ("hexagon right corner", 728, 330, YELLOW),
        ])
        # The one-pixel outlines: ink on the ellipse's and the triangle's edges
        near = lambda x0, y0: any(shot.pixel(x, y) == YELLOW
                                  for x in range(x0 - 1, x0 + 2) for y in range(y0 - 1, y0 + 2))
        for what, x, y in [("ellipse right", 540, 120), ("ellipse top", 500, 100),
                           ("triangle base", 700, 150), ("triangle apex", 700, 90),
                           ("triangle left corner", 671, 149)]:
            self.assertTrue(near(x, y), what)


if __name__ == "__main__":
    unittest.main()
