"""Level 2's loads answering and the sizes of what they loaded, with the real
raylib and real files."""

import unittest

from harness import FONT, HostTest, png


class LoadsAndSizes(HostTest):
    def test_loads_answer_and_sizes_are_those_of_the_files(self):
        game = self.start("""
_Api = 2
function _Init()
  print('texture', load.texture('t', 'pic.png'), load.texture('gone', 'missing.png'))
  print('image', load.image('i', 'pic.png'), load.image('i', 'missing.png'))
  print('font', load.font('f', '%s', 40), load.font('g', 'missing.ttf'))
  print('sizes', get.texture_size('t'))
  print('image size', get.image_size('i'))
  print('line', get.line_height('f', 40), get.line_height(nil, 20))
  local _, one = draw.measure('f', 'A', 40)
  local _, two = draw.measure('f', 'A\\nA', 40)
  print('measured', one, two)
  print('level 1 stays', pcall(draw.color, 1, 2, 3))
end
function _Update() end
function _Draw() end
""" % FONT, files={"pic.png": png(7, 5, (1, 2, 3, 255))})
        game.wait_out("^level 1 stays")
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        out = game.out_lines
        self.assertIn("texture\ttrue\tfalse", out)
        self.assertIn("WARNING: TEXTURE FAIL: missing.png", out)
        self.assertIn("image\ttrue\tfalse", out)
        self.assertIn("font\ttrue\tfalse", out)
        self.assertIn("sizes\t7\t5", out)
        # The failed load kept the image loaded before under the name
        self.assertIn("image size\t7\t5", out)
        self.assertIn("line\t42.0\t22.0", out)
        # raylib's own measure of two lines: a line height below the first
        self.assertIn("measured\t40.0\t82.0", out)
        self.assertIn("level 1 stays\ttrue", out)


if __name__ == "__main__":
    unittest.main()
