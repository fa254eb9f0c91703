"""The camera table (level 2) with the real raylib: a known sprite moved,
zoomed and turned, checked in a screenshot."""

import unittest

from scene import BACK, BLUE, GREEN, READY, RED, SHEET, WHITE, YELLOW, ShotTest


class Camera(ShotTest):
    def test_camera_moves_zooms_and_turns_a_known_sprite(self):
        game = self.start(READY + """
function _Init()
  set.background(0, 0, 80)
  load.texture('sheet', 'sheet.png')
end
local function sprite() draw.sprite('sheet', 0, 0, 2, 2, 0, 0, 40, 40) end
local said = false
function _Update() end
function _Draw()
  draw.color(255, 255, 255)
  draw.rect(0, 0, 10, 10)           -- before any camera: window pixels
  camera.begin(0, 0, 2, 0, 400, 300) sprite()
  if not said then print('zoomed', camera.to_screen(40, 40)) print('back', camera.to_world(420, 320)) end
  camera.begin(20, 0, 1, 0, 100, 100) sprite()
  if not said then print('moved', camera.to_world(110, 110)) end
  camera.finish()
  draw.rect(200, 0, 10, 10)         -- after finish: window pixels
  camera.begin(0, 0, 1, 90, 600, 300) sprite()
  if not said then print('turned', camera.to_screen(10, 10)) end
  said = true
  tick()                            -- the last camera is left on
end
""", files={"sheet.png": SHEET})
        shot = self.shot(game)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertIn("zoomed\t480.0\t380.0", game.out_lines)
        self.assertIn("back\t10.0\t10.0", game.out_lines)
        self.assertIn("moved\t30.0\t10.0", game.out_lines)
        turned = game.wait_out(r"^turned\t(\S+)\t(\S+)$")
        tx, ty = (float(v) for v in turned.groups())
        self.assertAlmostEqual(tx, 590.0, places=3)
        self.assertAlmostEqual(ty, 310.0, places=3)
        self.assertPixels(shot, [
            ("no camera", 5, 5, WHITE),
            ("after finish", 205, 5, WHITE),
            # Zoomed 2x, the world's (0, 0) at (400, 300): 40x40 cells
            ("zoomed red", 420, 320, RED), ("zoomed green", 460, 320, GREEN),
            ("zoomed blue", 420, 360, BLUE), ("zoomed yellow", 460, 360, YELLOW),
            ("zoomed ends", 481, 320, BACK), ("zoomed starts", 398, 320, BACK),
            # Moved: the world's (20, 0) at (100, 100)
            ("moved green", 110, 110, GREEN), ("moved red", 90, 110, RED),
            ("moved yellow", 110, 130, YELLOW), ("moved ends", 121, 110, BACK),
            # Turned 90 degrees clockwise about (600, 300): the top row runs down
            ("turned red", 590, 310, RED), ("turned green", 590, 330, GREEN),
            ("turned blue", 570, 310, BLUE), ("turned yellow", 570, 330, YELLOW),
            ("turned, nothing right of it", 610, 310, BACK),
        ])


if __name__ == "__main__":
    unittest.main()
