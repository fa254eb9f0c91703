"""The Debian package: built with CPack from the build that made the binary
under test (or taken from LUAHOST_DEB, e.g. dist/luahost_0.1.0_amd64.deb made
by scripts/package.sh), unpacked into a scratch root with dpkg -x, and its binary
run on a fixture under Xvfb. Also: one version everywhere (CMakeLists.txt,
the package, the README)."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from unittest import mock

import harness
from harness import GREY, HostTest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def cmake_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(luahost VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=600, **kw)


class Package(HostTest):
    @classmethod
    def setUpClass(cls):
        for tool in ("dpkg-deb", "dpkg"):
            if not shutil.which(tool):
                raise RuntimeError("%s is missing" % tool)
        cls.work = tempfile.mkdtemp(prefix="luahost-package-")
        cls.deb = os.environ.get("LUAHOST_DEB")
        if not cls.deb:
            # Pack the build that made the binary under test
            config = os.path.join(os.path.dirname(os.path.abspath(harness.BIN)), "CPackConfig.cmake")
            if not os.path.exists(config):
                raise RuntimeError("no %s: configure the build with CMake first" % config)
            if not shutil.which("dpkg-shlibdeps"):
                raise RuntimeError("dpkg-shlibdeps is missing: install dpkg-dev (scripts/setup.sh does)")
            out = os.path.join(cls.work, "cpack")
            result = run("cpack", "--config", config, "-G", "DEB", "-B", out)
            debs = glob.glob(os.path.join(out, "*.deb"))
            if result.returncode != 0 or len(debs) != 1:
                raise RuntimeError("cpack failed:\n%s\n%s" % (result.stdout, result.stderr))
            cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        result = run("dpkg", "-x", cls.deb, cls.root)
        if result.returncode != 0:
            raise RuntimeError("dpkg -x failed: %s" % result.stderr)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_name_and_version_follow_cmake(self):
        version = cmake_version()
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb), "luahost_%s_%s.deb" % (version, arch))
        self.assertEqual(self.field("Package"), "luahost")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)

    def test_readme_states_the_cmake_version(self):
        with open(os.path.join(ROOT, "README.md")) as f:
            stated = re.findall(r"\bversion\s+\**(\d+\.\d+\.\d+)", f.read(), re.I)
        self.assertTrue(stated, "the README states no version")
        self.assertEqual(set(stated), {cmake_version()})

    def test_depends_covers_every_linked_library_and_no_raylib(self):
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        for lib in ("libc6", "liblua5.4-0", "libstdc++6", "libx11-6", "libgl1"):
            self.assertIn(lib, depends)
        self.assertFalse([d for d in depends if "raylib" in d or "glfw" in d], depends)
        binary = os.path.join(self.root, "usr", "bin", "luahost")
        ldd = run("ldd", binary).stdout
        self.assertNotRegex(ldd, r"raylib|glfw")
        # The libraries the binary itself names (not those they pull in), where
        # the loader finds them
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                            run("readelf", "-d", binary).stdout)
        where = dict(re.findall(r"^\s*(\S+) => (/\S+)", ldd, re.M))
        self.assertGreater(len(needed), 3)
        for name in needed:
            self.assertIn(name, where, ldd)
        for path in (where[name] for name in needed):
            with self.subTest(library=path):
                owners = None
                # A library may be registered under /lib or /usr/lib
                for candidate in (path, os.path.realpath(path), "/usr" + path,
                                  path.replace("/usr/lib/", "/lib/", 1)):
                    found = run("dpkg", "-S", candidate)
                    if found.returncode == 0:
                        owners = {o.strip().split(":")[0]
                                  for o in found.stdout.split(": ")[0].split(",")}
                        break
                self.assertIsNotNone(owners, "no package owns " + path)
                self.assertTrue(owners & depends, "%s (from %s) is not in Depends %s"
                                % (owners, path, sorted(depends)))

    def test_installs_binary_reference_and_definitions(self):
        binary = os.path.join(self.root, "usr", "bin", "luahost")
        self.assertTrue(os.access(binary, os.X_OK))
        for installed, source in (("usr/share/doc/luahost/api.md", "docs/api.md"),
                                  ("usr/share/luahost/types/luahost.lua", "types/luahost.lua")):
            with self.subTest(file=installed):
                with open(os.path.join(self.root, installed), "rb") as a, \
                        open(os.path.join(ROOT, source), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_installed_binary_runs_a_game(self):
        binary = os.path.join(self.root, "usr", "bin", "luahost")
        with mock.patch.object(harness, "BIN", binary):
            game = self.start("""
function _Init() print("installed host runs") end
function _Update() end
function _Draw()
  draw.color(255, 0, 0, 255)
  draw.rect(100, 100, 50, 50)
end
""")
        game.wait_out("^installed host runs$")
        shot = game.screenshot()
        self.assertPixel(shot, 10, 10, GREY)
        self.assertPixel(shot, 120, 120, (255, 0, 0, 255))
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        self.assertTeardownAtEnd(game)


if __name__ == "__main__":
    unittest.main()
