#!/usr/bin/env python3
"""Makes the media of the demo game and of the loading example: PNG sprites
and WAV sounds drawn and synthesised here with the standard library only
(zlib, struct, wave, math), and a copy of the DejaVu Sans Mono Bold font with
its licence from Debian's fonts-dejavu-core.

The output is byte-for-byte reproducible, so the committed files can be
checked against a fresh run:

    python3 tools/make_demo_assets.py            writes into the repository
    python3 tools/make_demo_assets.py --out DIR  writes the same tree under DIR
"""

import argparse
import io
import math
import os
import shutil
import struct
import wave
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FONT_SRC = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
FONT_LICENCE_SRC = "/usr/share/doc/fonts-dejavu-core/copyright"

# ---------------------------------------------------------------------------
# PNG
# ---------------------------------------------------------------------------


def png_bytes(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a) in 0..255."""
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row.extend(max(0, min(255, int(round(c)))) for c in pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def coverage(inside, x, y, n=4):
    """Share of an n-by-n grid of samples in pixel (x, y) for which inside()
    holds: the anti-aliased edge of a shape."""
    hits = 0
    for i in range(n):
        for j in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def in_polygon(points, px, py):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def ship(x, y):
    """48x48: an arrow-shaped ship, nose up, cyan hull with a dark cockpit."""
    hull = [(24, 2), (40, 38), (31, 33), (24, 44), (17, 33), (8, 38)]
    cover = coverage(lambda u, v: in_polygon(hull, u, v), x, y)
    if cover == 0:
        return (0, 0, 0, 0)
    # Lit from the upper left: lighter on the left half
    shade = 0.75 + 0.25 * (1 - x / 48) - 0.2 * (y / 48)
    colour = (90 * shade, 210 * shade, 240 * shade)
    cockpit = coverage(lambda u, v: (u - 24) ** 2 / 16 + (v - 22) ** 2 / 49 <= 1, x, y)
    colour = mix(colour, (20, 30, 70), cockpit)
    return (*colour, 255 * cover)


def orb(x, y):
    """64x64: a glowing magenta sphere with a highlight."""
    cx = cy = 32
    r = 28
    cover = coverage(lambda u, v: (u - cx) ** 2 + (v - cy) ** 2 <= r * r, x, y)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    glow = max(0.0, 1 - (d - r) / 4) if d > r else 0.0
    if cover == 0:
        return (230, 80, 200, 90 * glow)
    # Distance from the highlight spot, up and to the left of the centre
    h = math.hypot(x + 0.5 - (cx - 9), y + 0.5 - (cy - 10)) / (r * 1.6)
    colour = mix((255, 220, 250), (150, 20, 120), min(1.0, h))
    return (*colour, 255 * cover + 90 * glow * (1 - cover))


def star(x, y):
    """40x40: a five-pointed golden star."""
    points = []
    for k in range(10):
        angle = -math.pi / 2 + k * math.pi / 5
        radius = 19 if k % 2 == 0 else 8
        points.append((20 + radius * math.cos(angle), 20.5 + radius * math.sin(angle)))
    cover = coverage(lambda u, v: in_polygon(points, u, v), x, y)
    if cover == 0:
        return (0, 0, 0, 0)
    t = math.hypot(x - 20, y - 20) / 19
    return (*mix((255, 250, 200), (245, 170, 20), t), 255 * cover)


def hello(x, y):
    """32x32 for the loading example: a green tile with a white border."""
    border = x < 3 or y < 3 or x > 28 or y > 28
    return (255, 255, 255, 255) if border else (60, 170, 90, 255)


def walker(x, y):
    """64x16 sprite sheet of the level-2 example: four 16x16 frames of a
    little walker facing right, its feet taking turns."""
    frame, x = x // 16, x % 16
    if 3 <= x <= 12 and 2 <= y <= 11:                  # body
        if 9 <= x <= 11 and 4 <= y <= 6:              # eye, looking right
            return (20, 20, 30, 255) if x == 11 else (255, 255, 255, 255)
        return (90, 200, 120, 255)
    step = (0, 2, 0, -2)[frame]
    for foot in (5 + step, 10 - step):                  # two feet
        if 12 <= y <= 14 and foot - 1 <= x <= foot + 1:
            return (40, 90, 60, 255)
    return (0, 0, 0, 0)


# ---------------------------------------------------------------------------
# WAV
# ---------------------------------------------------------------------------


def wav_bytes(samples, rate, width=2):
    """A mono WAV from samples in -1..1, 16-bit (width 2) or 8-bit (width 1)."""
    frames = bytearray()
    for s in samples:
        s = max(-1.0, min(1.0, s))
        if width == 2:
            frames.extend(struct.pack("<h", int(round(s * 32000))))
        else:
            frames.append(int(round(128 + s * 120)))
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    return buf.getvalue()


def pop(rate=22050):
    """0.15 s: a sine sweeping down from 880 Hz to 220 Hz, fading out."""
    n = int(0.15 * rate)
    phase, out = 0.0, []
    for i in range(n):
        t = i / n
        phase += 2 * math.pi * (880 * (1 - t) + 220 * t) / rate
        out.append(0.8 * math.sin(phase) * (1 - t) ** 2)
    return out


def chime(rate=22050):
    """0.3 s: three rising notes, C6, E6, G6."""
    out = []
    for freq in (1046.5, 1318.5, 1568.0):
        n = int(0.1 * rate)
        for i in range(n):
            env = min(1.0, i / 60) * (1 - i / n)
            out.append(0.6 * env * math.sin(2 * math.pi * freq * i / rate))
    return out


def thud(rate=22050):
    """0.25 s: a low square-ish buzz for a lost life."""
    n = int(0.25 * rate)
    return [0.5 * (1 - i / n) * (1 if math.sin(2 * math.pi * 110 * i / rate) > 0 else -1)
            for i in range(n)]


def theme(rate=11025):
    """4 s: a loop of eight soft notes over a bass line, for the music stream."""
    melody = [523.3, 659.3, 784.0, 659.3, 587.3, 698.5, 880.0, 698.5]
    bass = [130.8, 130.8, 146.8, 146.8]
    out = []
    step = int(0.5 * rate)
    for k, freq in enumerate(melody):
        low = bass[k // 2]
        for i in range(step):
            env = min(1.0, i / 200) * (1 - i / step) ** 0.5
            s = 0.35 * env * math.sin(2 * math.pi * freq * i / rate)
            s += 0.25 * math.sin(2 * math.pi * low * (k * step + i) / rate)
            out.append(s)
    return out


def blip(rate=22050):
    """0.2 s: a 660 Hz tone with a soft start and end."""
    n = int(0.2 * rate)
    return [0.6 * min(1.0, i / 200, (n - i) / 200) * math.sin(2 * math.pi * 660 * i / rate)
            for i in range(n)]


def drone(rate=11025):
    """2 s: two slow notes a fifth apart, for a looping music stream."""
    n = 2 * rate
    return [0.3 * math.sin(2 * math.pi * 220 * i / rate) * (0.6 + 0.4 * math.cos(math.pi * i / rate))
            + 0.2 * math.sin(2 * math.pi * 330 * i / rate) for i in range(n)]


# ---------------------------------------------------------------------------
# The tree
# ---------------------------------------------------------------------------


def assets():
    """Relative path -> bytes of every file this script makes."""
    return {
        "demo/assets/ship.png": png_bytes(48, 48, ship),
        "demo/assets/orb.png": png_bytes(64, 64, orb),
        "demo/assets/star.png": png_bytes(40, 40, star),
        "demo/assets/pop.wav": wav_bytes(pop(), 22050),
        "demo/assets/chime.wav": wav_bytes(chime(), 22050),
        "demo/assets/thud.wav": wav_bytes(thud(), 22050),
        "demo/assets/theme.wav": wav_bytes(theme(), 11025, width=1),
        "examples/loading/hello.png": png_bytes(32, 32, hello),
        "examples/level2/walker.png": png_bytes(64, 16, walker),
        "examples/sound/blip.wav": wav_bytes(blip(), 22050),
        "examples/sound/drone.wav": wav_bytes(drone(), 11025, width=1),
    }


def copies():
    """Relative path -> source file copied as it is."""
    return {
        "demo/assets/DejaVuSansMono-Bold.ttf": FONT_SRC,
        "demo/assets/DejaVu-LICENSE.txt": FONT_LICENCE_SRC,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=ROOT, help="root of the tree to write (default: the repository)")
    out = parser.parse_args().out
    for rel, data in assets().items():
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", rel, len(data), "bytes")
    for rel, src in copies().items():
        path = os.path.join(out, rel)
        if not os.path.exists(src):
            raise SystemExit("missing %s (Debian package fonts-dejavu-core)" % src)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(src, path)
        print("copied", rel, "from", src)


if __name__ == "__main__":
    main()
