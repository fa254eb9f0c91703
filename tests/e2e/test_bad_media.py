"""Bad media files against every loader of the real host: empty, cut short,
lying about their size, not files at all, unreadable names and names too
long for the system, and files that would take raylib's readers outside their
data (refused before raylib sees them), among them every input the media
fuzzer found (tests/fuzz/regressions). Each load must end in the loader's
failure line with the path, leave nothing in the cache and let the game go
on. Valid files of every format still load. All files are made here or come
from Debian (DejaVu fonts) and sox."""

import glob
import math
import os
import random
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import sys
import zlib

from harness import FONT, OBJ_CUBE, TEARDOWN_FIRST, TEARDOWN_LAST, HostTest, png, wav

FUZZ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz")
sys.path.insert(0, FUZZ)
import make_media_corpus as media  # noqa: E402  (the fuzzer's seeds: valid files)

WORD = {"texture": "TEXTURE", "font": "FONT", "image": "IMAGE", "model": "MODEL",
        "wave": "WAVE", "sound": "SOUND", "music": "MUSIC"}
# The loaders of each family of the media fuzzer, in its order
FAMILY_LOADERS = {"images": ("texture", "image"), "fonts": ("font",), "models": ("model",),
                  "audio": ("wave", "sound", "music")}
BY_EXTENSION = {ext: FAMILY_LOADERS[family]
                for family, extensions in media.FAMILIES.items() for ext in extensions}
REGRESSIONS = os.path.join(FUZZ, "regressions")


def regressions():
    """Every input the media fuzzer found, as file name (bytes) -> content:
    its selector byte picks the extension from its family's list. Each is
    in a folder of its own under the name the fuzzer gives it, input.<ext>
    (a model may name itself as the file beside it)."""
    files = {}
    for family in sorted(os.listdir(REGRESSIONS)) if os.path.isdir(REGRESSIONS) else []:
        if family not in media.FAMILIES:
            continue  # the window icon's, which the loaders admit (class WindowIcon)
        for name in sorted(os.listdir(os.path.join(REGRESSIONS, family))):
            with open(os.path.join(REGRESSIONS, family, name), "rb") as f:
                data = f.read()
            extensions = media.FAMILIES[family]
            ext = extensions[(data[0] >> 2) % len(extensions)]
            files[("found-%s-%s/input%s" % (family, name, ext)).encode()] = data[1:]
    return files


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


def compressed_m3d_cut():
    """A model whose zlib stream stops inside a block of dynamic codes."""
    body = media.m3d()[8:] + bytes(range(256)) * 4
    packed = zlib.compress(body, 9)[:40]
    return b"3DMO" + struct.pack("<I", 8 + len(packed)) + packed


def gif_canvas(width, height):
    """A GIF of one black pixel at the corner of a canvas of the size."""
    screen = struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes(6)  # 2 colours
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
    # LZW, 2-bit codes: clear (4), colour 0, end (5), three bits each
    return b"GIF89a" + screen + frame + b"\x02\x02\x44\x01\x00" + b"\x3b"


def gltf_with_weights(weights):
    """A triangle whose primitive has WEIGHTS_0 for `weights` vertices."""
    import base64
    import json
    data = bytes(16 * max(weights, 3))
    doc = {"asset": {"version": "2.0"},
           "buffers": [{"byteLength": len(data), "uri": "data:application/octet-stream;base64,"
                        + base64.b64encode(data).decode()}],
           "bufferViews": [{"buffer": 0, "byteLength": len(data)}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                         {"bufferView": 0, "componentType": 5126, "count": weights,
                          "type": "VEC4"}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "WEIGHTS_0": 1}}]}],
           "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}
    return json.dumps(doc).encode()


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
    with open(FONT, "rb") as f:
        dejavu = f.read()
    files = {
        b"empty.png": b"", b"empty.ttf": b"", b"empty.obj": b"", b"empty.wav": b"",
        b"empty.ogg": b"", b"empty.glb": b"",
        b"cut-in-header.png": picture[:20],
        b"cut-in-data.png": picture[:len(picture) // 2],
        b"claims-100000x100000.png": png_claiming(100000, 100000),
        b"claims-0x0.png": png_claiming(0, 0),
        b"text.png": b"not a picture\n" * 8,
        # One pixel on a canvas of 16,384 by 16,384: stb_image would clear
        # 2.4 GB for it
        b"canvas-16384x16384.gif": gif_canvas(16384, 16384),
        b"canvas-16384x16384-as.bmp": gif_canvas(16384, 16384),
        # A BMP header claiming 30,000 by 20,000 pixels of 24 bits, and no
        # pixels (stb_image would set aside 1.8 GB and fill it with zeros)
        b"claims-30000x20000.bmp": b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54, 0, 0, 54, 40,
                                                       30000, 20000, 1, 24, 0, 0, 0, 0, 0, 0),
        b"garbage.obj": bytes(range(256)) * 4,
        b"cut.glb": b"glTF" + struct.pack("<II", 2, 1000) + b"\0" * 8,
        b"bad-accessor.gltf": b'{"asset": {"version": "2.0"}, "meshes": [{"primitives": '
                              b'[{"attributes": {"POSITION": 7}}]}]}',
        # Six bone weights for three positions: raylib sizes the weights by
        # the positions and copies six
        b"more-weights-than-positions.gltf": gltf_with_weights(6),
        # A compressed model cut short: m3d's inflater would read zeros past
        # its end for ever
        b"compressed-cut.m3d": compressed_m3d_cut(),
        b"cut.m3d": b"3DMO" + struct.pack("<I", 1000) + b"\0" * 20,
        b"cut-in-header.wav": sound[:20],
        # An Ogg page header by hand: capture pattern, version, flags and
        # nothing of the Vorbis stream it announces
        b"fragment.ogg": b"OggS\x00\x02" + b"\0" * 20 + b"\x01\x1e\x01vorbis",
        b"garbage.mp3": b"\xff\xfb" + bytes(range(256)) * 8,
        b"cut.qoa": b"qoaf" + struct.pack(">I", 100000) + b"\0" * 8,
        b"cut.xm": b"Extended Module: " + b"\0" * 40,
        b"garbage.mod": bytes(range(256)) * 8,
        # A song raylib would measure forever, with no loop to cut: it breaks
        # (D70) to a row its patterns do not have
        b"breaks-past-pattern.mod": media.mod(table=(0, 0), effects=[(0, 5, 0, 0xD, 0x70)]),
        # Read past its end by raylib's readers: a font cut short (its table
        # directory points past the end), a picture given as a font, an IQM
        # model whose header points past the file
        b"cut.ttf": dejavu[:2000],
        b"picture.ttf": png(4, 4, (255, 0, 0, 255)),
        b"cut.iqm": b"INTERQUAKEMODEL\0" + struct.pack("<I", 2) + b"\xff" * 100,
        # A face naming a vertex the file does not have (raylib reads the
        # vertex array at its index), and one with more corners than tinyobj
        # has room for
        b"face-beyond-vertices.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 99\n",
        b"faces-only.obj": b"f 1 2 3\n",
        # With no line ending tinyobj drops the last character: "g " is left,
        # and tinyobj reads on past it for the group's name
        b"group-at-end.obj": b"g x",
        b"octagon.obj": b"v 0 0 0\n" * 8 + b"f 1 2 3 4 5 6 7 8\n",
        b"directory.png": None, b"directory.ttf": None, b"directory.obj": None,
        b"directory.ogg": None,
        b"missing \xff\xfe.png": ...,
    }
    if ogg:
        files[b"cut-in-half.ogg"] = ogg[:len(ogg) // 2]
    for ext in (b".png", b".ttf", b".obj", b".wav"):
        files[b"n" * (5000 - len(ext)) + ext] = ...
    files.update(regressions())
    return files


class BadMedia(HostTest):
    def write(self, files):
        for name, data in files.items():
            path = os.path.join(os.fsencode(self.dir), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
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
        # raylib takes these, reading inside them; what it makes of them is
        # stored, drawn without harm and unloaded at the end
        self.write({
            b"good \xff\xfe.png": png(4, 4, (255, 0, 0, 255)),  # not UTF-8, but a fine file
            b"cut-in-number.obj": OBJ_CUBE[:len(OBJ_CUBE) // 2] + b"v 0.5 -0.",
            b"claims-more-data.wav": wav()[:44] + b"\0" * 10,
            # Its material library is the game's folder (a file only in name)
            b"folder-materials.obj": b"mtllib .\n" + OBJ_CUBE,
        })
        game = self.start("""
frame = 0
function _Init()
  load.texture('odd name', "good \\255\\254.png")
  load.model('cut', 'cut-in-number.obj')
  load.model('folder', 'folder-materials.obj')
  load.wave('w', 'claims-more-data.wav')
  load.sound('s', 'claims-more-data.wav')
end
function _Update() frame = frame + 1 end
function _Draw()
  draw.texture('odd name', 0, 0, 0, 10)
  draw.model('cut', 0, 0, 0)
  draw.model('folder', 0, 0, 0)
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
        teardown = out[out.index(TEARDOWN_FIRST):out.index(TEARDOWN_LAST)]
        self.assertEqual(sum("Unloaded texture data from VRAM" in l for l in teardown), 1, teardown)
        self.assertEqual(sum("Unloaded model" in l for l in teardown), 2, teardown)

    def test_valid_files_of_every_format_load(self):
        # Debian's DejaVu fonts, sox's Ogg Vorbis and WAV, and the media
        # fuzzer's seeds (small valid files of every format, made with
        # Python's standard library): none is refused, each loads through
        # every loader of its family and is handed back at the end
        files = {}
        for path in sorted(glob.glob(os.path.join(os.path.dirname(FONT), "*.ttf"))):
            with open(path, "rb") as f:
                files[os.path.basename(path)] = f.read()
        for family, makers in media.SEEDS.items():
            for ext, make in makers.items():
                files["seed-%s.%s" % (family, ext)] = make()
        ogg = real_ogg()
        if ogg:
            files["sox.ogg"] = ogg
        # A song that loops a stretch three times, breaks into the middle of
        # its next pattern, jumps forward and ends
        files["weights.gltf"] = gltf_with_weights(3)
        # Models whose chunks are compressed: zlib's fixed codes, and its
        # dynamic codes (made for a description of letters in a skewed mix)
        letters = bytes(random.Random(1).choice(b"aaaaaaabbbc") for _ in range(6000))
        for body, name in ((media.m3d()[8:], "compressed.m3d"),
                           (media.m3d(letters)[8:], "compressed-dynamic.m3d")):
            packed = zlib.compress(body, 9)
            files[name] = b"3DMO" + struct.pack("<I", 8 + len(packed)) + packed
        # An empty image data chunk first, which PNG allows
        picture = png(4, 4, (0, 0, 255, 255))
        first = picture.index(b"IDAT") - 4
        files["empty-first-data.png"] = (picture[:first] + struct.pack(">I", 0) + b"IDAT"
                                         + struct.pack(">I", zlib.crc32(b"IDAT"))
                                         + picture[first:])
        # A song that jumps back (B00) before its only pattern ends: raylib
        # gets it cut where it loops
        files["jumps-back.mod"] = media.mod(effects=[(0, 10, 1, 0xB, 0x00)])
        files["loops-then-ends.mod"] = media.mod(table=(0, 1, 2, 3), effects=[
            (0, 0, 0, 0xE, 0x60), (0, 3, 0, 0xE, 0x63), (0, 20, 2, 0xD, 0x10),
            (1, 30, 3, 0xB, 0x03)])
        # Only the music stream plays trackers
        loads = [(loader, name) for name in files
                 for loader in BY_EXTENSION[os.path.splitext(name)[1]]
                 if loader == "music" or not name.endswith((".xm", ".mod"))]
        self.write({name.encode(): data for name, data in files.items()})
        game = self.start("""
function _Init()
%s
  print('READY')
end
function _Update() end
function _Draw() end
""" % "\n".join("  load.%s('ok%d', '%s')" % (loader, i, name)
                for i, (loader, name) in enumerate(loads)))
        game.wait_out("^READY$", timeout=120)
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual([l for l in out if "FAIL" in l], [])
        self.assertEqual([l for l in game.err_lines if l.startswith("[Lua Error]")], [])
        teardown = out[out.index(TEARDOWN_FIRST):out.index(TEARDOWN_LAST)]
        textures = sum(loader == "texture" for loader, _ in loads)
        fonts = sum(loader == "font" for loader, _ in loads)
        models = sum(loader == "model" for loader, _ in loads)
        # Each texture and each font's atlas leaves video memory once
        self.assertEqual(sum("Unloaded texture data from VRAM" in l for l in teardown),
                         textures + fonts, teardown)
        self.assertEqual(sum("Unloaded model" in l for l in teardown), models, teardown)

    def test_a_wav_of_64_bit_floats_loads_as_a_wave_but_not_as_music(self):
        # raylib converts it for a wave or a sound; as music it would stream
        # 8 bytes a sample into a buffer set up for 4
        samples = [0.5 * math.sin(2 * math.pi * 440 * i / 22050) for i in range(22050)]
        data = struct.pack("<%dd" % len(samples), *samples)
        fmt = struct.pack("<HHIIHH", 3, 1, 22050, 22050 * 8, 8, 64)
        body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack(
            "<I", len(data)) + data
        self.write({b"double.wav": b"RIFF" + struct.pack("<I", len(body)) + body})
        game = self.start("""
_Api = 2
function _Init()
  load.wave('w', 'double.wav')
  load.sound('s', 'double.wav')
  load.music('m', 'double.wav')
  music.play('m')
  sound.play('s')
  print('READY', music.length('m'), sound.playing('s'))
end
function _Update() end
function _Draw() end
""")
        game.wait_out("^READY")
        self.assertEqual(game.close(), 0)
        out = game.out_lines
        self.assertEqual([l for l in out if "FAIL" in l], ["WARNING: MUSIC FAIL: double.wav"])
        self.assertIn("READY\t0.0\ttrue", out)
        self.assertEqual([l for l in out if "not found" in l],
                         ["WARNING: Lua Audio: Music not found 'm'"] * 2)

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


class WindowIcon(HostTest):
    def test_a_damaged_icon_is_refused_and_a_sound_one_taken(self):
        # An exported game names its icon in LUAHOST_WINDOW_ICON. The icon
        # goes through the media checks like any loaded file: the fuzzer's
        # QOI and DDS inputs, which took raylib's readers outside the file,
        # give one warning line and the window keeps no icon; a sound PNG
        # becomes the window's icon (its _NET_WM_ICON property)
        damaged = {name.decode().split("/")[0] + os.path.splitext(name.decode())[1]: data
                   for name, data in regressions().items()
                   if name.startswith(b"found-images-") and name.endswith((b".qoi", b".dds"))}
        self.assertGreaterEqual(len(damaged), 10)
        # and what the icon's own fuzzing found: images the checks admit
        # that the window system cannot take whole (a GIF 65280 pixels
        # high), made at most 256 a side
        icons = os.path.join(REGRESSIONS, "icon")
        large = []
        for name in sorted(os.listdir(icons)):
            with open(os.path.join(icons, name), "rb") as f:
                data = f.read()
            ext = media.FAMILIES["images"][(data[0] >> 2) % len(media.FAMILIES["images"])]
            large.append(("large-" + name + ext, data[1:]))
        self.assertTrue(large)
        cases = list(damaged.items()) + [("sound.png", png(16, 16, (255, 0, 0, 255)))] + large
        for name, data in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                with open(self.path(name), "wb") as f:
                    f.write(data)
                game = self.start("function _Update() print('running') end\n"
                                  "function _Draw() end\n",
                                  env={"LUAHOST_WINDOW_ICON": self.path(name)})
                # (The large GIF takes a while to decode, more with sanitizers)
                game.wait_out("^running$", timeout=300 if name.startswith("large-") else 20)
                icon = subprocess.run(["xprop", "-id", game.window, "_NET_WM_ICON"],
                                      env=game.env, capture_output=True, text=True,
                                      timeout=30).stdout
                self.assertEqual(game.close(), 0, game.err)
                refused = "WARNING: WINDOW ICON: %s is damaged; the window keeps raylib's icon" \
                    % self.path(name)
                if name == "sound.png":
                    self.assertNotIn(refused, game.out_lines)
                    self.assertIn("Icon (16 x 16)", icon)
                elif name.startswith("large-"):
                    self.assertNotIn(refused, game.out_lines)
                    size = re.search(r"Icon \((\d+) x (\d+)\)", icon)
                    self.assertTrue(size, icon[:200])
                    self.assertEqual(max(int(size.group(1)), int(size.group(2))), 256)
                else:
                    self.assertIn(refused, game.out_lines)
                    self.assertNotIn("Icon (", icon)


if __name__ == "__main__":
    unittest.main()
