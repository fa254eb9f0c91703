"""Bad media files against every loader of the real host: empty, cut short,
lying about their size, not files at all, unreadable names and names too
long for the system. Each load must end in the loader's failure line with the
path, leave nothing in the cache and let the game go on. Files that make
raylib itself crash are kept as expected failures, with what raylib does.
All files are made here."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from harness import FONT, OBJ_CUBE, TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, png, wav

WORD = {"texture": "TEXTURE", "font": "FONT", "image": "IMAGE", "model": "MODEL",
        "wave": "WAVE", "sound": "SOUND", "music": "MUSIC"}
BY_EXTENSION = {".png": ("texture", "image"), ".ttf": ("font",), ".obj": ("model",),
                ".glb": ("model",), ".gltf": ("model",), ".m3d": ("model",), ".iqm": ("model",),
                ".wav": ("wave", "sound", "music"), ".ogg": ("wave", "sound", "music"),
                ".mp3": ("wave", "sound", "music"), ".qoa": ("wave", "sound", "music"),
                ".xm": ("wave", "sound", "music"), ".mod": ("wave", "sound", "music")}


def lua_string(raw):
    """A Lua literal for any bytes: everything but ASCII letters, digits, '.'
    and '_' as a three-digit decimal escape, which no digit after it can extend."""
    return '"' + "".join(chr(b) if chr(b).isascii() and (chr(b).isalnum() or chr(b) in "._")
                         else "\\%03d" % b for b in raw) + '"'


def png_claiming(width, height):
    """A PNG whose header claims the size; its data is a few zero bytes."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def real_ogg():
    """A short Ogg Vorbis file made by sox, or None without sox's vorbis."""
    if not shutil.which("sox"):
        return None
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "tone.ogg")
        made = subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", path, "synth", "0.3",
                               "sine", "440"], capture_output=True, timeout=60)
        if made.returncode != 0:
            return None
        with open(path, "rb") as f:
            return f.read()


def bad_files():
    """name (bytes) -> content (bytes), or None for a directory, or ... for a
    file that is not made."""
    picture = png(64, 64, (10, 20, 30, 255))
    sound = wav()
    ogg = real_ogg()
    files = {
        b"empty.png": b"", b"empty.ttf": b"", b"empty.obj": b"", b"empty.wav": b"",
        b"empty.ogg": b"", b"empty.glb": b"",
        b"cut-in-header.png": picture[:20],
        b"cut-in-data.png": picture[:len(picture) // 2],
        b"claims-100000x100000.png": png_claiming(100000, 100000),
        b"claims-0x0.png": png_claiming(0, 0),
        b"text.png": b"not a picture\n" * 8,
        b"garbage.obj": bytes(range(256)) * 4,
        b"cut.glb": b"glTF" + struct.pack("<II", 2, 1000) + b"\0" * 8,
        b"bad-accessor.gltf": b'{"asset": {"version": "2.0"}, "meshes": [{"primitives": '
                              b'[{"attributes": {"POSITION": 7}}]}]}',
        b"cut.m3d": b"3DMO" + struct.pack("<I", 1000) + b"\0" * 20,
        b"cut-in-header.wav": sound[:20],
        # An Ogg page header by hand: capture pattern, version, flags and
        # nothing of the Vorbis stream it announces
        b"fragment.ogg": b"OggS\x00\x02" + b"\0" * 20 + b"\x01\x1e\x01vorbis",
        b"garbage.mp3": b"\xff\xfb" + bytes(range(256)) * 8,
        b"cut.qoa": b"qoaf" + struct.pack(">I", 100000) + b"\0" * 8,
        b"cut.xm": b"Extended Module: " + b"\0" * 40,
        b"garbage.mod": bytes(range(256)) * 8,
        b"directory.png": None, b"directory.ttf": None, b"directory.obj": None,
        b"directory.ogg": None,
        b"missing \xff\xfe.png": ...,
    }
    if ogg:
        files[b"cut-in-half.ogg"] = ogg[:len(ogg) // 2]
    for ext in (b".png", b".ttf", b".obj", b".wav"):
        files[b"n" * (5000 - len(ext)) + ext] = ...
    return files


class BadMedia(HostTest):
    def write(self, files):
        for name, data in files.items():
            path = os.path.join(os.fsencode(self.dir), name)
            if data is None:
                os.mkdir(path)
            elif data is not ...:
                with open(path, "wb") as f:
                    f.write(data)

    def test_every_loader_fails_softly_on_bad_files(self):
        files = bad_files()
        self.write(files)
        loads = [(loader, name) for name in files
                 for loader in BY_EXTENSION[os.path.splitext(name)[1].decode()]]
        calls = "\n".join("  load.%s('bad%d', %s)" % (loader, i, lua_string(name))
                          for i, (loader, name) in enumerate(loads))
        draws = "\n".join("    draw.%s('bad%d', 0, 0%s)" % (loader, i, ", 0" * (loader == "model"))
                          for i, (loader, _) in enumerate(loads) if loader in ("texture", "model"))
        game = self.start("""
frame = 0
function _Init()
%s
  print('all loads made')
end
function _Update() frame = frame + 1 end
function _Draw()
  if frame == 3 then
%s
  end
  if frame == 5 then print('READY') end
end
""" % (calls, draws))
        game.wait_out("^READY$", timeout=120)
        self.assertEqual(game.close(), 0)
        self.assertTeardownAtEnd(game)
        # No script error; raylib's XM player (jar_xm) writes a line of its
        # own on standard error for cut.xm
        self.assertEqual([l for l in game.err_lines if l.startswith("[Lua Error]")], [])
        out = game.out_lines
        self.assertIn("all loads made", out)
        missing = []
        for i, (loader, name) in enumerate(loads):
            line = "WARNING: %s FAIL: %s" % (WORD[loader], name.decode("utf-8", "replace"))
            if line not in out:
                missing.append(line[:120])
            if loader in ("texture", "model"):
                line = "WARNING: Lua Draw: %s not found 'bad%d'" % (loader.capitalize(), i)
                if line not in out:
                    missing.append(line)
        self.assertEqual(missing, [])
        # Nothing was stored, so the teardown hands nothing back
        self.assertEqual(out.index(TEARDOWN_LAST), out.index(TEARDOWN_FIRST) + 1)

    def test_damaged_files_that_raylib_accepts_are_drawn_and_handed_back(self):
        # raylib takes these; what it makes of them is stored, drawn without
        # harm and unloaded at the end. Not clean under valgrind all the same:
        # stb_truetype (stbtt__find_table) reads a byte past the end of the
        # picture given as a font before raylib falls back to its own font,
        # and an OBJ of faces without any vertex (not used here) makes
        # LoadOBJ read past a zero-sized array
        # The picture is followed by zeros over the table directory that
        # stb_truetype walks: its reads past the end of the bare picture
        # land wherever the heap ends, and crash raylib (SIGSEGV) in some
        # layouts: under ASan, and with the paced audio device's allocations
        picture = png(4, 4, (255, 0, 0, 255)) + b"\0" * 65536
        self.write({
            b"good \xff\xfe.png": png(4, 4, (255, 0, 0, 255)),  # not UTF-8, but a fine file
            b"picture.ttf": picture,  # raylib falls back to its own font
            b"face-beyond-vertices.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 99\n",
            b"cut-in-number.obj": OBJ_CUBE[:len(OBJ_CUBE) // 2] + b"v 0.5 -0.",
            b"claims-more-data.wav": wav()[:44] + b"\0" * 10,
        })
        game = self.start("""
frame = 0
function _Init()
  load.texture('odd name', "good \\255\\254.png")
  load.font('f', 'picture.ttf')
  load.model('beyond', 'face-beyond-vertices.obj')
  load.model('cut', 'cut-in-number.obj')
  load.wave('w', 'claims-more-data.wav')
  load.sound('s', 'claims-more-data.wav')
end
function _Update() frame = frame + 1 end
function _Draw()
  draw.texture('odd name', 0, 0, 0, 10)
  draw.model('beyond', 0, 0, 0)
  draw.model('cut', 0, 0, 0)
  if frame == 10 then print('READY') end
end
""")
        game.wait_out("^READY$")
        shot = game.screenshot()
        self.assertEqual(game.close(), 0)
        self.assertTeardownAtEnd(game)
        self.assertEqual(game.err_lines, [])
        self.assertPixel(shot, 20, 20, (255, 0, 0, 255))
        out = game.out_lines
        self.assertEqual([l for l in out if "FAIL" in l or "not found" in l], [])
        self.assertIn("WARNING: FONT: Failed to process TTF font data", out)
        teardown = out[out.index(TEARDOWN_FIRST):out.index(TEARDOWN_LAST)]
        self.assertEqual(sum("Unloaded texture data from VRAM" in l for l in teardown), 1, teardown)
        self.assertEqual(sum("Unloaded model" in l for l in teardown), 2, teardown)

    # -- Files that crash raylib ------------------------------------------
    # Kept as expected failures: each must start to pass (and lose its
    # decorator) once the host checks such files before raylib sees them.

    def crash_case(self, loader, name, data):
        self.write({name.encode(): data})
        game = self.start("""
frame = 0
function _Init() load.%s('x', '%s') print('survived the load') end
function _Update() frame = frame + 1 if frame == 3 then print('READY') end end
function _Draw() end
""" % (loader, name))
        game.wait_out("^READY$")
        self.assertEqual(game.close(), 0)
        self.assertIn("survived the load", game.out_lines)

    @unittest.expectedFailure
    def test_truncated_truetype_font(self):
        # raylib 6.0: SIGSEGV in LoadFontData (stb_truetype), called from
        # LoadFontFromMemory < LoadFontEx: stb_truetype follows the table
        # directory's offsets past the end of the 2,000 bytes it was given
        with open(FONT, "rb") as f:
            font = f.read()
        self.crash_case("font", "cut.ttf", font[:2000])

    @unittest.expectedFailure
    def test_iqm_model_whose_header_points_past_the_file(self):
        # raylib 6.0: SIGSEGV in memcpy inside LoadModel (its IQM loader,
        # inlined): the header's counts and offsets are used to copy meshes
        # and vertex arrays without a check against the file's size
        self.crash_case("model", "cut.iqm",
                        b"INTERQUAKEMODEL\0" + struct.pack("<I", 2) + b"\xff" * 100)

    def test_a_model_that_fails_in_a_folder_does_not_move_later_loads(self):
        # raylib's OBJ reader changes into the file's folder and returns
        # without changing back when it cannot parse the file
        self.write({b"sub": None, b"sub/garbage.obj": b"\x00not an obj\n",
                    b"red.png": png(4, 4, (255, 0, 0, 255))})
        game = self.start("""
function _Init()
  load.model('m', 'sub/garbage.obj')
  load.texture('t', 'red.png')
  print('loaded')
end
function _Update() end
function _Draw() draw.texture('t', 0, 0) end
""")
        game.wait_out("^loaded$")
        self.assertEqual(game.close(), 0)
        self.assertNotIn("WARNING: TEXTURE FAIL: red.png", game.out_lines)
        self.assertNotIn("WARNING: Lua Draw: Texture not found 't'", game.out_lines)


if __name__ == "__main__":
    unittest.main()
