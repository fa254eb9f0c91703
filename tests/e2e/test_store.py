"""The store's game names (_Id) with the real binary: a named game finds its
saves from another folder, a refused name gives one line."""

import os
import shutil
import tempfile
import unittest

from harness import HostTest


class GameName(HostTest):
    def setUp(self):
        super().setUp()
        self.data = tempfile.mkdtemp(prefix="luahost-data-")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.data, ignore_errors=True)

    def run_in(self, folder, body):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "main.lua"), "w") as f:
            f.write("_Api = 2\n" + body + "\nfunction _Update() end\nfunction _Draw() end\n")
        from harness import Game
        game = Game(self.x.display, folder, {"XDG_DATA_HOME": self.data})
        self.games.append(game)
        game.find_window()
        game.wait_out("^done$")
        self.assertEqual(game.close(), 0)
        return game

    def test_a_named_game_finds_its_saves_in_another_folder(self):
        body = """_Id = "snow-hopper"
function _Init() print('found', store.load('best')) store.save('best', '%s') print('done') end"""
        first = self.run_in(os.path.join(self.dir, "a", "game"), body % "120")
        self.assertIn("found\tnil", first.out_lines)
        self.assertEqual(first.err, "")
        second = self.run_in(os.path.join(self.dir, "b", "update-2"), body % "150")
        self.assertIn("found\t120", second.out_lines)
        with open(os.path.join(self.data, "luahost", "snow-hopper", "best.txt")) as f:
            self.assertEqual(f.read(), "150")
        # Without the name each folder keeps its own
        plain = "function _Init() print('found', store.load('best')) print('done') end"
        third = self.run_in(os.path.join(self.dir, "c", "game"), plain)
        self.assertIn("found\tnil", third.out_lines)

    def test_a_refused_name_gives_one_line_and_the_default_folder(self):
        # (the value, how the line shows it); a __tostring that raises still
        # leaves the game its store
        cases = [('"../escape"', '"../escape"'),
                 ("setmetatable({}, {__tostring = function() error('no') end})",
                  "(a table whose __tostring failed)")]
        for n, (value, shown) in enumerate(cases):
            with self.subTest(value):
                shutil.rmtree(self.data, ignore_errors=True)
                game = self.run_in(os.path.join(self.dir, "g%d" % n), """_Id = %s
function _Init() print('saved', store.save('best', '1')) print('done') end""" % value)
                self.assertEqual(game.err_lines, [
                    "[Lua Error] _Id = %s is not a game name (1 to 64 letters, digits, "
                    "'-', '_' or '.'); saving in the game folder's own data folder" % shown])
                self.assertIn("saved\ttrue", game.out_lines)
                folders = os.listdir(os.path.join(self.data, "luahost"))
                self.assertEqual(len(folders), 1)
                self.assertTrue(folders[0].startswith("g%d-" % n), folders)
                self.assertFalse(os.path.exists(os.path.join(self.data, "escape")))


if __name__ == "__main__":
    unittest.main()
