"""scripts/export.sh refuses what it cannot export, before building
anything, with a line that says why."""

import os
import shutil
import subprocess
import tempfile
import unittest

import exported


class BadInput(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="luahost-export-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def export(self, *args):
        return subprocess.run([exported.EXPORT, *args], capture_output=True, text=True,
                              timeout=300, cwd=self.work)

    def test_refusals(self):
        main = {"main.lua": "function _Draw() end"}
        cases = [
            ("no folder", [], None, "no game folder given"),
            ("missing folder", ["nowhere"], None, "no such folder: nowhere"),
            ("no main.lua", ["empty"], {"art.png": "x"}, "has no main.lua"),
            ("name with a space", ["my game"], main, "the game folder's name 'my game'"),
            ("Windows name clash", ["--only", "windows", "g"], dict(main, **{"g.exe": "x"}),
             "a file named 'g.exe'"),
            ("Linux name clash", ["--only", "linux", "g"], dict(main, **{"play.sh": "x"}),
             "a file named 'play.sh'"),
            ("output inside the game", ["--out", "g/dist", "g"], main, "lies inside the game's folder"),
            ("unknown target", ["--only", "mac", "g"], main, "--only takes web, windows or linux"),
            ("two folders", ["g", "h"], main, "one game folder at a time"),
            ("touch pad of two keys", ["--touch-pad", "LEFT,RIGHT", "g"], main,
             "--touch-pad takes six key names"),
            ("touch pad with an unknown key", ["--touch-pad", "LEFT,RIGHT,UP,DOWN,Z,F13", "g"], main,
             "--touch-pad takes six key names"),
            ("icon that is no PNG", ["i"], dict(main, **{"icon.png": "GIF89a"}),
             "the game's icon.png is not a PNG image"),
        ]
        for what, args, files, message in cases:
            with self.subTest(what):
                folder = next((a for a in args if not a.startswith("-") and a not in
                               ("windows", "linux", "mac", "g/dist") and "," not in a), None)
                if files is not None and folder:
                    exported.write_game(os.path.join(self.work, folder), files)
                done = self.export("--out", "out", *args)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(message, done.stderr)
                # Nothing made, in the game's folder or elsewhere
                self.assertFalse(os.path.exists(os.path.join(self.work, "out")))
                self.assertFalse(os.path.exists(os.path.join(self.work, "g", "dist")))

    def test_a_game_that_does_not_compile_is_refused_with_each_file_and_line(self):
        game = os.path.join(self.work, "g")
        exported.write_game(game, {
            "main.lua": "function _Draw()\n  draw.rect(1, 1, 2, 2)\n",
            "levels/one.lua": "return {\n  x = ,\n}\n",
            "ok.lua": "return 1\n",
            # Hidden files are not shipped, so not compiled
            ".old/broken.lua": "this is not Lua",
        })
        # Precompiled code: the host loads text only
        subprocess.run(["luac5.4", "-o", os.path.join(game, "fast.lua"), os.path.join(game, "ok.lua")],
                       check=True)
        done = self.export("--out", "out", "g")
        self.assertNotEqual(done.returncode, 0)
        for line in ("main.lua:3: 'end' expected (to close 'function' at line 1) near <eof>",
                     "levels/one.lua:2: unexpected symbol near ','",
                     "fast.lua: attempt to load a binary chunk (mode is 't')"):
            self.assertIn(line, done.stderr)
        self.assertNotIn("ok.lua", done.stderr)
        self.assertNotIn("broken.lua", done.stderr)
        self.assertIn("the game does not compile", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work, "out")))


    def links(self, game, links):
        """Symbolic links in the game folder: name -> target as written"""
        for name, target in links.items():
            path = os.path.join(game, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(target, path)

    def test_links_that_leave_the_game_or_name_no_file_are_refused_each_by_name(self):
        game = os.path.join(self.work, "g")
        exported.write_game(game, {"src/main.lua": "function _Draw() end\n",
                                   "art/a.png": "x"})
        exported.write_game(os.path.join(self.work, "elsewhere"), {"tune.ogg": "x"})
        self.links(game, {"main.lua": "src/main.lua",  # inside: taken
                          "tune.ogg": "../elsewhere/tune.ogg",
                          "shared": "../elsewhere",
                          "pictures": "art",
                          "gone.png": "art/nothing.png"})
        done = self.export("--out", "out", "g")
        self.assertNotEqual(done.returncode, 0)
        outside = os.path.realpath(os.path.join(self.work, "elsewhere"))
        for line in ("    tune.ogg: a link to %s/tune.ogg, outside the game's folder" % outside,
                     "    shared: a link to %s, outside the game's folder" % outside,
                     "    pictures: a link to the folder art (copy or move the folder into "
                     "the game)",
                     "    gone.png: a link to nothing",
                     "the game has 4 symbolic link(s) the export cannot follow"):
            self.assertIn(line, done.stderr)
        self.assertNotIn("main.lua:", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work, "out")))

    def test_a_linked_main_lua_is_checked_and_exported_as_the_file_it_names(self):
        # A main.lua that is a link to a file inside the game: compiled as
        # main.lua, shipped as a file of that name
        game = os.path.join(self.work, "g")
        exported.write_game(game, {"src/game.lua": "function _Draw()\n",
                                   "art/a.png": "x"})
        self.links(game, {"main.lua": "src/game.lua", "b.png": "art/a.png"})
        done = self.export("--out", "out", "g")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("main.lua:2: 'end' expected", done.stderr)
        exported.write_game(game, {"src/game.lua": "function _Draw() end\n"})
        exported.export(game, os.path.join(self.work, "out"), "linux")
        folder = os.path.join(self.work, "out", "g-linux")
        for name, data in (("main.lua", "function _Draw() end\n"), ("b.png", "x"),
                           ("src/game.lua", "function _Draw() end\n")):
            path = os.path.join(folder, name)
            self.assertFalse(os.path.islink(path), name)
            with open(path) as f:
                self.assertEqual(f.read(), data)

if __name__ == "__main__":
    unittest.main()
