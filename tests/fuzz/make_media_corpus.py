#!/usr/bin/env python3
"""Writes the seed corpus of the media fuzzer (fuzz_media.cpp): one small valid
file per format, each as an input of that target: a selector byte (the
extension's place in the family's list times four, plus the loader) and the
file. Made with Python's standard library alone, except the Ogg Vorbis seed
(sox) and the font seeds (a subset of a DejaVu font is too large; tiny fonts
with TrueType and with CFF outlines are built here). SHAPES adds the shapes
of real files that the checks once refused or missed.

    tests/fuzz/make_media_corpus.py [folder]   (default tests/fuzz/media)

The folder also keeps, as found-*, inputs the fuzzer found that are not
refused: they once hung a check of the host (OBJ files whose material library
is a folder), were refused before raylib got them cut (MOD songs that loop),
or met a report now left out with its reason in tests/ubsan.supp (a PNG
whose first data chunk is empty, an Ogg codebook of no dimensions, a WAV of
float samples holding a NaN); the fuzzer replays them with the seeds.
"""

import io
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

# The families' extension lists, in fuzz_media.cpp's order
FAMILIES = {
    "images": [".png", ".bmp", ".gif", ".qoi", ".dds"],
    "fonts": [".ttf", ".otf"],
    "models": [".obj", ".iqm", ".gltf", ".glb", ".vox", ".m3d"],
    "audio": [".wav", ".ogg", ".mp3", ".qoa", ".xm", ".mod"],
}

W, H = 4, 3
PIXELS = [(x * 60, y * 80, 200, 255) for y in range(H) for x in range(W)]


def png():
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    rows = b"".join(b"\0" + bytes(c for p in PIXELS[y * W:(y + 1) * W] for c in p)
                    for y in range(H))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp():
    row = lambda y: b"".join(bytes((b, g, r)) for r, g, b, _ in PIXELS[y * W:(y + 1) * W])
    pad = (4 - W * 3 % 4) % 4
    data = b"".join(row(y) + b"\0" * pad for y in reversed(range(H)))
    return (b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)


def gif():
    # 2x2, a two-colour global table, LZW minimum code size 2
    return (b"GIF89a" + struct.pack("<HH", 2, 2) + b"\x80\x00\x00" + b"\xff\x00\x00\x00\x00\xff"
            + b",\x00\x00\x00\x00\x02\x00\x02\x00\x00" + b"\x02\x03\x84\x1d\x05\x00;")


def qoi():
    body = b"".join(b"\xff" + bytes(p) for p in PIXELS)  # QOI_OP_RGBA each
    return b"qoif" + struct.pack(">IIBB", W, H, 4, 0) + body + b"\0" * 7 + b"\1"


def dds():
    # Uncompressed 32-bit RGBA
    pf = struct.pack("<II4sIIIII", 32, 0x41, b"\0\0\0\0", 32, 0xff, 0xff00, 0xff0000, 0xff000000)
    header = struct.pack("<IIIIIII", 124, 0x100f, H, W, W * 4, 0, 1) + b"\0" * 44 + pf
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return b"DDS " + header + bytes(c for p in PIXELS for c in p)


# The groups of a 32-bit character map: ' ' .. '~' -> 1 .. 95 in two, then a
# code above the ones raylib renders
CMAP12_GROUPS = [(32, 79, 1), (80, 126, 49), (0x1F600, 0x1F600, 1)]


def sfnt(version, outlines, glyphs, cmap12=False):
    """An OpenType font of `glyphs` glyphs: .notdef, an empty space and a
    square for each of '!' to '~' (raylib's atlas needs enough glyphs to hold
    its own rows), a format 4 character map (or a format 12 one, CMAP12_GROUPS),
    and the tables of its outlines."""
    squares = glyphs - 2
    # cmap: ' ' .. '~' -> 1 .. 95, then the closing segment
    segs = [(32, 126, 1 - 32), (0xffff, 0xffff, 1)]
    n = len(segs)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 4, 1, 0)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    sub += b"".join(struct.pack(">h", d) for _, _, d in segs)
    sub += b"\0\0" * n
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    if cmap12:
        groups = b"".join(struct.pack(">III", *g) for g in CMAP12_GROUPS)
        sub = struct.pack(">HHIII", 12, 0, 16 + len(groups), 0, len(CMAP12_GROUPS)) + groups
        cmap = struct.pack(">HHHHI", 0, 1, 3, 10, 12) + sub
    head = struct.pack(">IIIIHH", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 1000) + b"\0" * 16
    head += struct.pack(">hhhhHHhhh", 0, -200, 700, 800, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh", 0x10000, 800, -200, 0) + b"\0" * 22 + struct.pack(">hH", 0, glyphs)
    hmtx = struct.pack(">Hh", 500, 0) + struct.pack(">Hh", 300, 0) + struct.pack(">Hh", 700, 100) * squares
    maxp = struct.pack(">IH", 0x5000, glyphs)
    tables = sorted({b"cmap": cmap, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"maxp": maxp,
                     **outlines}.items())
    # The outlines' tables come last in the file: a check's reads of them
    # reach its end
    placed = sorted(tables, key=lambda t: t[0] in outlines)
    at, offset = {}, 12 + 16 * len(tables)
    body = b""
    for tag, data in placed:
        at[tag] = offset + len(body)
        body += data + b"\0" * (-len(data) % 4)
    out = struct.pack(">IHHHH", version, len(tables), 64, 2, len(tables) * 16 - 64)
    for tag, data in tables:
        out += tag + struct.pack(">III", 0, at[tag], len(data))
    return out + body


SQUARES = 126 - 33 + 1


def ttf(cmap12=False):
    """TrueType outlines: short loca, each square a simple glyph."""
    square = struct.pack(">hhhhh", 1, 100, 0, 600, 700) + struct.pack(">HH", 3, 0)
    square += bytes([1, 1, 1, 1])  # on-curve, x and y as 16-bit deltas
    square += struct.pack(">hhhh", 100, 0, 500, 0) + struct.pack(">hhhh", 0, 700, 0, -700)
    square += b"\0" * (len(square) % 2)
    loca = struct.pack(">HH", 0, 0) + b"".join(
        struct.pack(">H", k * len(square) // 2) for k in range(SQUARES + 1))
    return sfnt(0x10000, {b"glyf": square * SQUARES, b"loca": loca}, 2 + SQUARES, cmap12)


def cff_number(v):
    """A charstring or dict integer in its shortest form."""
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([247 + (v - 108) // 256, (v - 108) % 256])
    if -1131 <= v <= -108:
        return bytes([251 + (-v - 108) // 256, (-v - 108) % 256])
    return b"\x1c" + struct.pack(">h", v)


def cff_index(items):
    """A CFF INDEX: its count, offsets of one byte (four when the data needs
    them) and the items."""
    if not items:
        return b"\0\0"
    offsets = [1]
    for item in items:
        offsets.append(offsets[-1] + len(item))
    size = 1 if offsets[-1] < 256 else 4
    fmt = ">B" if size == 1 else ">I"
    return (struct.pack(">HB", len(items), size) + b"".join(struct.pack(fmt, o) for o in offsets)
            + b"".join(items))


def otf():
    """CFF outlines (as most .otf fonts have): each square's charstring moves
    to its corner and draws its sides through a global and a local
    subroutine."""
    n = cff_number
    gsubr = n(400) + b"\x06" + n(700) + b"\x07" + b"\x0b"  # hlineto vlineto return
    subr = n(-400) + n(-700) + b"\x06" + b"\x0b"            # hlineto (then vertical) return
    square = n(100) + n(0) + b"\x15" + n(-107) + b"\x1d" + n(-107) + b"\x0a" + b"\x0e"
    charstrings = cff_index([b"\x0e", b"\x0e"] + [square] * SQUARES)
    long_int = lambda v: b"\x1d" + struct.pack(">i", v)
    header, names, strings = b"\x01\x00\x04\x01", cff_index([b"Seed"]), cff_index([])
    gsubrs = cff_index([gsubr])
    private = long_int(0) + b"\x13"  # Subrs, right after the private dict
    top_size = 5 + 1 + 5 + 5 + 1
    start = len(header) + len(names) + len(cff_index([b"\0" * top_size])) + len(strings)
    charstrings_at = start + len(gsubrs)
    private_at = charstrings_at + len(charstrings)
    private = long_int(len(private)) + b"\x13"
    top = long_int(charstrings_at) + b"\x11" + long_int(len(private)) + long_int(private_at) + b"\x12"
    cff = (header + names + cff_index([top]) + strings + gsubrs + charstrings + private
           + cff_index([subr]))
    return sfnt(0x4F54544F, {b"CFF ": cff}, 2 + SQUARES)


OBJ = b"""v 0 0 0
v 1 0 0
v 0 1 0
vt 0 0
vt 1 0
vt 0 1
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
"""

TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)


def iqm():
    text = b"\0mesh\0"
    header_size = 124
    ofs_text = header_size
    ofs_meshes = ofs_text + len(text) + 32  # room for the 32 bytes read per name
    ofs_arrays = ofs_meshes + 24
    ofs_tris = ofs_arrays + 20
    ofs_pos = ofs_tris + 12
    header = b"INTERQUAKEMODEL\0" + struct.pack(
        "<27I", 2, ofs_pos + len(TRIANGLE), 0, len(text), ofs_text, 1, ofs_meshes,
        1, 3, ofs_arrays, 1, ofs_tris, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    mesh = struct.pack("<6I", 1, 0, 0, 3, 0, 1)
    array = struct.pack("<5I", 0, 0, 7, 3, ofs_pos)
    return header + text + b"\0" * 32 + mesh + array + struct.pack("<3I", 0, 1, 2) + TRIANGLE


def gltf_json(uri):
    import json
    buf = {"byteLength": len(TRIANGLE)}
    if uri:
        import base64
        buf["uri"] = "data:application/octet-stream;base64," + base64.b64encode(TRIANGLE).decode()
    doc = {"asset": {"version": "2.0"}, "buffers": [buf],
           "bufferViews": [{"buffer": 0, "byteLength": len(TRIANGLE)}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                          "min": [0, 0, 0], "max": [1, 1, 0]}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
           "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0}
    return json.dumps(doc, separators=(",", ":")).encode()


def glb():
    js = gltf_json(False)
    js += b" " * (-len(js) % 4)
    body = (struct.pack("<I4s", len(js), b"JSON") + js
            + struct.pack("<I4s", len(TRIANGLE), b"BIN\0") + TRIANGLE)
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


def vox():
    def chunk(kind, content, children=b""):
        return kind + struct.pack("<II", len(content), len(children)) + content + children
    voxels = struct.pack("<I", 2) + bytes([0, 0, 0, 1, 1, 0, 0, 2])
    main = chunk(b"SIZE", struct.pack("<III", 2, 1, 1)) + chunk(b"XYZI", voxels)
    return b"VOX " + struct.pack("<I", 150) + chunk(b"MAIN", b"", main)


def m3d(description=b""):
    """A binary Model 3D triangle: float coordinates, one-byte vertex indices
    and string offsets, no colour map, skin or texture coordinates."""
    types = 2 | 3 << 6 | 3 << 8 | 3 << 10 | 3 << 14 | 3 << 16 | 3 << 18 | 3 << 20
    strings = b"seed\0\0\0" + description + b"\0"
    head = b"HEAD" + struct.pack("<IfI", 16 + len(strings), 1.0, types) + strings
    points = struct.pack("<12f", 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1)
    vrts = b"VRTS" + struct.pack("<I", 8 + len(points) + 1) + points + b"\0"
    mesh = b"MESH" + struct.pack("<I", 12) + bytes([0x30, 0, 1, 2])
    body = head + vrts + mesh + b"OMD3"
    return b"3DMO" + struct.pack("<I", 8 + len(body)) + body


def wav():
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(struct.pack("<h", (i * 1500) % 30000 - 15000) for i in range(400)))
    return out.getvalue()


def ogg():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "tone.ogg")
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-C", "-1", path, "synth", "0.05",
                        "sine", "440"], check=True, capture_output=True)
        with open(path, "rb") as f:
            return f.read()


def mp3():
    # Two MPEG-1 layer III frames of silence, 32 kbit/s at 32 kHz, mono
    header = b"\xff\xfb\x18\xc4"
    return (header + b"\0" * 140) * 2


def qoa():
    samples = 40
    frame = bytes([1]) + (8000).to_bytes(3, "big") + struct.pack(">HH", samples, 8 + 16 + 16)
    frame += b"\0" * 16 + (b"\0" * 8) * 2  # LMS history and weights, two slices
    return b"qoaf" + struct.pack(">I", samples) + frame


def xm():
    header = b"Extended Module: " + b"seed".ljust(20, b"\0") + b"\x1a" + b"seed".ljust(20, b"\0")
    header += struct.pack("<HIHHHHHHHH", 0x104, 276, 1, 0, 1, 1, 1, 1, 6, 125) + bytes(256)
    pattern = struct.pack("<IBHH", 9, 0, 1, 1) + b"\x80"
    instrument = struct.pack("<I", 29) + b"seed".ljust(22, b"\0") + struct.pack("<BH", 0, 0)
    return header + pattern + instrument


def mod(table=(0,), effects=()):
    """A four-channel module playing the patterns of `table` in turn; each
    effect (pattern, row, channel, command, parameter) is put in its cell."""
    title = b"seed".ljust(20, b"\0")
    sample = b"s".ljust(22, b"\0") + struct.pack(">HBBHH", 8, 0, 64, 0, 1)
    samples = sample + (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    order = bytes([len(table), 127]) + bytes(table).ljust(128, b"\0")
    patterns = bytearray(64 * 4 * 4 * (max(table) + 1))
    for pattern, row, channel, command, parameter in effects:
        at = ((pattern * 64 + row) * 4 + channel) * 4
        patterns[at + 2:at + 4] = bytes([command, parameter])
    return title + samples + order + b"M.K." + bytes(patterns) + bytes(range(0, 32, 2))


SEEDS = {
    "images": {"png": png, "bmp": bmp, "gif": gif, "qoi": qoi, "dds": dds},
    "fonts": {"ttf": ttf, "otf": otf},
    "models": {"obj": lambda: OBJ, "iqm": iqm, "gltf": lambda: gltf_json(True), "glb": glb,
               "vox": vox, "m3d": m3d},
    "audio": {"wav": wav, "ogg": ogg, "mp3": mp3, "qoa": qoa, "xm": xm, "mod": mod},
}
LOADERS = {"images": 2, "fonts": 1, "models": 1, "audio": 3}


def gltf_long_uri():
    """A buffer of 1,500 bytes as a data URI of 2,000 characters."""
    import base64
    import json
    doc = json.loads(gltf_json(True))
    data = TRIANGLE + bytes(1500 - len(TRIANGLE))
    doc["buffers"] = [{"byteLength": len(data), "uri": "data:application/octet-stream;base64,"
                       + base64.b64encode(data).decode()}]
    return json.dumps(doc, separators=(",", ":")).encode()


def gltf_sparse():
    """A second accessor without a buffer view: its values are all sparse."""
    import json
    doc = json.loads(gltf_json(True))
    doc["accessors"].append({"componentType": 5126, "count": 3, "type": "VEC3", "sparse": {
        "count": 1, "indices": {"bufferView": 0, "componentType": 5125},
        "values": {"bufferView": 0}}})
    return json.dumps(doc, separators=(",", ":")).encode()


def wav_doubles():
    """A WAV of 64-bit floats (format 3): a wave or a sound, but not music."""
    data = b"".join(struct.pack("<d", ((i * 37) % 200 - 100) / 200) for i in range(400))
    fmt = struct.pack("<HHIIHH", 3, 1, 8000, 8000 * 8, 8, 64)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data"
            + struct.pack("<I", len(data)) + data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# Shapes of real files the checks once refused or missed, or read another
# way (most real fonts map characters in 32-bit groups), as more seeds:
# name -> (family, extension, maker)
SHAPES = {
    "ttf-cmap12": ("fonts", "ttf", lambda: ttf(cmap12=True)),
    "gltf-long-uri": ("models", "gltf", gltf_long_uri),
    "gltf-sparse": ("models", "gltf", gltf_sparse),
    "obj-empty-usemtl": ("models", "obj", lambda: OBJ.replace(b"f ", b"usemtl \nf ")),
    "wav-doubles": ("audio", "wav", wav_doubles),
    "mod-jumps-back": ("audio", "mod", lambda: mod(effects=[(0, 10, 1, 0xB, 0x00)])),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "media")
    for family, makers in SEEDS.items():
        folder = os.path.join(root, family)
        os.makedirs(folder, exist_ok=True)
        for ext, make in makers.items():
            data = make()
            index = FAMILIES[family].index("." + ext)
            for loader in range(LOADERS[family]):
                with open(os.path.join(folder, "%s-%d" % (ext, loader)), "wb") as f:
                    f.write(bytes([index * 4 + loader]) + data)
    for name, (family, ext, make) in SHAPES.items():
        data = make()
        index = FAMILIES[family].index("." + ext)
        for loader in range(LOADERS[family]):
            with open(os.path.join(root, family, "%s-%d" % (name, loader)), "wb") as f:
                f.write(bytes([index * 4 + loader]) + data)


if __name__ == "__main__":
    main()
