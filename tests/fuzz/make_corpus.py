#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_api (tests/fuzz/corpus/) in its input format
(see the head of fuzz_api.cpp): a few call lists that reach every function,
every kind of argument and the paths a random start finds late, such as a
name stored with a zero byte in it and drawn without.

    python3 tests/fuzz/make_corpus.py
"""

import os
import struct
import sys

import declared_rules

HERE = os.path.dirname(os.path.abspath(__file__))


def read_functions():
    """The functions in the order of fuzz_api.cpp's list, as ("table.name",
    arity), their arguments as types/luahost.lua declares them (the rules the
    fuzzer is built with), so that the seeds call what they are meant to"""
    try:
        return [(name, len(rules)) for name, rules in declared_rules.fuzzer_functions()]
    except declared_rules.DeclarationError as e:
        sys.exit(str(e))


FUNCTIONS = read_functions()
INDEX = {name: i for i, (name, _) in enumerate(FUNCTIONS)}
ARITY = dict(FUNCTIONS)

# Indexes into the value tables of fuzz_api.cpp
INT = {0: 0, 1: 1, -1: 2, 255: 6, 256: 7, 300: 9, 32767: 11, 32768: 12, "2^31-1": 15,
       "2^31": 16, "-2^31": 17, "2^32": 20, "2^32+65": 22, "2^32+640": 23, "2^63-1": 25,
       "-2^63": 26}
FLOAT = {"nan": 0, "-nan": 1, "inf": 2, "-inf": 3, "-0": 5, 0.5: 6, -2.7: 9,
         2.9999999999: 10, 20.9: 11, 127.5: 12, 2147483647.5: 17, 2147483648.0: 18,
         -2147483648.5: 23, "2^63": 27, "1e300": 30, "tiny": 34, "FLT_MAX": 35, "1e39": 41}
STRING = {"": 0, "12": 1, "0x10": 2, " 3 ": 3, "1e400": 4, "nan": 6, "0xffffffffffffffff": 9,
          "9223372036854775808": 12, "10.0": 20, "1.5": 19, "a\0b": 33, "%s%n%d": 36}
NAME = {"hero": 0, "hero\0tail": 1, "ship": 2, "ship\0": 3, "": 4, "\0": 5, "Hero": 6, "7": 7}


def nil(): return b"\x00"
def boolean(v): return bytes([2 if v else 1])
def integer(key, delta=0): return bytes([3, INT[key], delta + 2])
def small(v): return bytes([4, v & 0xFF])
def int64(v): return b"\x05" + struct.pack("<q", v)
def special(key): return bytes([6, FLOAT[key]])
def double(v): return b"\x07" + struct.pack("<d", v)
def int_float(key, quarter=False): return bytes([8, INT[key], 0 if quarter else 1])
def string(key): return bytes([9, STRING[key]])
def raw(s): return bytes([10, len(s)]) + s
def long_string(length_index, zero_at=0): return bytes([11, length_index, ord("x"), zero_at])
def table(): return b"\x0c"
def function(c=True): return bytes([13, 1 if c else 0])
def name(key): return bytes([14, NAME[key]])
def userdata(which): return bytes([15, which])


def call(fn, *args, fails=False):
    """One call with these arguments, through the count selector that gives
    their number"""
    arity, n = ARITY[fn], len(args)
    if n == arity:
        count = 0
    elif n == arity - 1:
        count = 1
    elif n == arity + 1:
        count = 2
    else:
        assert n < arity + 4
        count = 3 + 4 * n  # (count >> 2) % (arity + 4) == n
    return bytes([INDEX[fn] | (0x80 if fails else 0), count]) + b"".join(args)


def header(answer=False, mouse_x=0, mouse_y=0):
    return bytes([1 if answer else 0]) + struct.pack("<ii", mouse_x, mouse_y)


SEEDS = {
    # Every function once with ordinary values; the loads come first, so the
    # drawing functions find their names
    "every_function": header(True, 12, 34) + b"".join([
        call("load.texture", name("hero"), string("")),
        call("load.model", name("ship"), raw(b"ship.obj")),
        call("draw.color", small(10), small(20), small(30), integer(255)),
        call("draw.line", small(1), small(2), small(3), small(4), small(5)),
        call("draw.pixel", small(10), small(3)),
        call("draw.bezier", small(1), small(2), small(3), small(4), small(2)),
        call("draw.circle", small(10), special(0.5), small(2)),
        call("draw.ellipse", small(100), small(100), special(20.9), small(10)),
        call("draw.rect", small(10), small(20), small(30), small(40), nil(), small(5), small(45)),
        call("draw.triangle", small(100), small(100), small(-10)),
        call("draw.texture", name("hero"), small(5), small(6), nil(), small(2)),
        call("draw.rawtext", raw(b"hi"), special(2.9999999999), special(-2.7), special(20.9)),
        call("draw.cube", small(0), small(0), small(0), small(1), small(2), small(3)),
        call("draw.model", name("ship"), small(0), small(0), small(0), nil()),
        call("load.font", name("hero"), raw(b"font.ttf"), small(24)),
        call("load.image", name("hero"), raw(b"a.png")),
        call("load.wave", name("hero"), raw(b"a.wav")),
        call("load.sound", name("hero"), raw(b"a.wav")),
        call("load.music", name("hero"), raw(b"a.ogg")),
        call("key.pressed", small(65)), call("key.down", small(91)),
        call("key.released", integer("2^32+65")), call("key.up", small(-1)),
        call("key.set_exit", integer(256)),
        call("mouse.pressed", small(0)), call("mouse.down", small(7)),
        call("mouse.released", small(1)), call("mouse.up", small(2)), call("mouse.pos"),
        call("set.title", raw(b"TEST")), call("set.pos", small(100), small(50)),
        call("set.size", integer("2^32+640"), small(100)),
    ]),
    # Numbers at the edges of every narrowing
    "edge_numbers": header() + b"".join([
        call("draw.color", integer(256), integer(-1), integer(300), int64(1000)),
        call("draw.color", int_float(255), small(0), small(0), integer("2^63-1")),
        call("draw.color", special(127.5), small(0), small(0), small(0)),
        call("draw.pixel", integer("2^31"), integer("-2^63")),
        call("draw.ellipse", integer("2^32", 1), int_float("-2^31"), special("nan"), special("-0")),
        call("draw.rawtext", raw(b"x"), special("nan"), special(2147483648.0), special("-inf")),
        call("draw.rawtext", raw(b"x"), special(2147483647.5), special(-2147483648.5),
             special("1e39")),
        call("draw.rawtext", raw(b"x"), special("2^63"), special("tiny"), double(-1e-300)),
        call("draw.line", special("inf"), special("-inf"), special("1e300"), special("FLT_MAX"),
             double(3.4028235677973366e38)),
        call("draw.triangle", special("FLT_MAX"), special("-0"), special("FLT_MAX")),
        call("draw.rect", special("nan"), special("-nan"), special("-0"), special("1e39"),
             special("tiny"), special("2^63"), int_float("2^63-1")),
        call("draw.cube", int64(-(2**63)), int64(2**63 - 1), integer("2^31-1"), integer(32768),
             int_float(300, True), double(5e-324)),
        call("key.down", int_float("2^31")), call("key.up", int_float(1, True)),
        call("key.set_exit", special(0.5)), call("mouse.pressed", integer("2^63-1")),
        call("set.pos", integer("-2^31", -1), integer("2^32", 2)),
        call("set.size", small(0), integer(32767)), call("set.size", integer(32767), integer(32768)),
        call("set.size", small(-1), small(1)),
    ]),
    # Strings: numeric ones, zero bytes, long ones, numbers as text; names
    # stored with a zero byte and drawn without it
    "strings_and_names": header() + b"".join([
        call("load.texture", name("hero\0tail"), raw(b"hero.png")),
        call("draw.texture", name("hero"), string("12"), string(" 3 ")),
        call("draw.texture", name("Hero"), small(0), small(0)),
        call("load.model", name("ship\0"), raw(b"")),
        call("draw.model", name("ship"), string("0x10"), string("1e400"), string("10.0"),
             string("nan")),
        call("load.texture", small(7), raw(b"7.png")),
        call("draw.texture", name("7"), small(0), small(0), string("1.5"), string("")),
        call("load.texture", name(""), raw(b"empty.png")),
        call("draw.texture", name("\0"), small(1), small(1)),
        call("draw.pixel", string("0xffffffffffffffff"), string("9223372036854775808")),
        call("draw.color", string("12"), string(" 3 "), string("0x10"), string("10.0")),
        call("draw.rawtext", special(20.9), string("1e400"), string("0x10"), small(20)),
        call("draw.rawtext", string("a\0b"), small(0), small(0), small(10)),
        call("set.title", long_string(5)), call("set.title", long_string(4, 7)),
        call("set.title", string("%s%n%d")), call("set.title", int_float(0, True)),
        call("load.font", name("hero"), raw(b"f.ttf"), string("12")),
        call("load.font", name("ship"), raw(b"f.ttf"), small(0)),
        call("load.font", name("7"), raw(b"f.ttf"), special(0.5)),
        call("load.font", name("7"), raw(b"f.ttf"), integer("2^32", 1)),
    ]),
    # Too few and too many arguments, and values of every other type
    "arity_and_types": header() + b"".join(
        [call(fn, *([small(1)] * (arity - 1))) for fn, arity in FUNCTIONS if arity > 0]
        + [call(fn, *([small(1)] * (arity + 1))) for fn, arity in FUNCTIONS]
        + [call("draw.color", boolean(True), small(0), small(0), small(0)),
           call("draw.line", small(0), table(), small(0), small(0), small(0)),
           call("draw.circle", small(0), small(0), function()),
           call("draw.rect", small(0), small(0), small(1), small(1), boolean(False)),
           call("draw.texture", table(), small(0), small(0)),
           call("draw.rawtext", userdata(0), small(0), small(0), small(1)),
           call("load.texture", name("hero"), function(False)),
           call("load.music", userdata(1), raw(b"m.ogg")),
           call("key.pressed", userdata(2)), call("mouse.up", nil()),
           call("set.title", boolean(True)), call("set.pos", small(0), table()),
           call("mouse.pos", table(), function(), nil())]),
    # Level 2: sounds and streams found and not, levels at and beyond their
    # ranges, pads, buttons and axes inside and outside raylib's arrays
    "level2_audio_gamepad": header(True) + b"".join([
        call("load.sound", name("hero"), raw(b"a.wav")),
        call("load.music", name("ship"), raw(b"a.ogg")),
        call("sound.play", name("hero")), call("sound.stop", name("hero\0tail")),
        call("sound.pause", name("ship")), call("sound.resume", name("hero")),
        call("sound.playing", name("hero")), call("sound.playing", name("7")),
        call("sound.volume", name("hero"), special("nan")),
        call("sound.volume", name("hero"), small(7)),
        call("sound.pitch", name("hero"), small(0)), call("sound.pitch", name("hero"), special("inf")),
        call("sound.pan", name("hero"), special(-2.7)), call("sound.pan", name("hero"), special(0.5)),
        call("music.play", name("ship")), call("music.stop", name("ship")),
        call("music.pause", name("hero")), call("music.resume", name("ship")),
        call("music.playing", name("ship")), call("music.volume", name("ship"), special(0.5)),
        call("music.pitch", name("ship"), special("-inf")), call("music.pan", name("ship"), small(1)),
        call("music.seek", name("ship"), special(20.9)), call("music.seek", name("ship"), special("nan")),
        call("music.seek", name("ship"), small(-1)), call("music.length", name("ship")),
        call("music.played", name("ship")), call("music.length", name("7")),
        call("music.loop", name("ship"), boolean(False)), call("music.loop", name("ship"), small(1)),
        call("set.volume", special(0.5)), call("set.volume", special("-nan")),
        call("gamepad.available", small(0)), call("gamepad.available", small(4)),
        call("gamepad.name", small(3)), call("gamepad.name", small(-1)),
        call("gamepad.pressed", small(0), small(7)), call("gamepad.down", small(1), small(32)),
        call("gamepad.released", integer("2^32"), small(31)), call("gamepad.up", small(0), small(-1)),
        call("gamepad.axis", small(0), small(5)), call("gamepad.axis", small(4), small(4)),
        call("gamepad.axis", small(0), small(8)), call("gamepad.axes", small(2)),
        call("gamepad.axes", integer("-2^31")),
    ]),
    # Loads that fail, under a name that holds an earlier resource or not
    "failed_loads": header() + b"".join([
        call("load.texture", name("hero"), raw(b"1.png")),
        call("load.texture", name("hero"), raw(b"missing.png"), fails=True),
        call("draw.texture", name("hero"), small(0), small(0)),
        call("load.model", name("ship"), raw(b"missing.obj"), fails=True),
        call("draw.model", name("ship"), small(0), small(0), small(0)),
        call("load.texture", name("hero"), raw(b"2.png")),
        call("draw.texture", name("hero"), small(0), small(0)),
    ] + [call(fn, name("7"), raw(b"gone"), fails=True) for fn, _ in FUNCTIONS
         if fn.startswith("load.") and fn != "load.font"]
      + [call("load.font", name("7"), raw(b"gone"), small(12), fails=True)]),
    # Level 2: text in a cached font and the default one, sprites flipped,
    # the background, the queries, and store names good and bad
    "level2": header(False, 640, 480) + b"".join([
        call("load.font", name("hero"), raw(b"font.ttf"), small(24)),
        call("load.texture", name("ship"), raw(b"sheet.png")),
        call("draw.text", name("hero"), raw(b"hi"), small(1), small(2), small(24)),
        call("draw.text", nil(), raw(b"hi"), special(-2.7), small(2), special(20.9), nil()),
        call("draw.text", nil(), string("a\0b"), small(0), small(0), small(5)),
        call("draw.text", name("ship"), raw(b"x"), small(0), small(0), small(10), special(0.5)),
        call("draw.measure", name("hero\0tail"), raw(b"hello"), small(24)),
        call("draw.measure", nil(), raw(b"hello"), special("nan"), small(3)),
        call("draw.sprite", name("ship"), small(0), small(0), small(-16), small(16), small(5),
             small(6)),
        call("draw.sprite", name("ship"), small(16), small(0), small(16), small(-8), small(5),
             small(6), small(32), nil(), small(16), small(4), small(90)),
        call("draw.sprite", name("hero"), small(0), small(0), small(1), small(1), small(0),
             small(0)),
        call("set.background", integer(256), small(-1), integer(300)),
        call("set.background", small(1), small(2), small(3), special(0.5)),
        call("get.size"), call("get.pos"), call("get.time"), call("get.fps"),
        call("store.save", raw(b"best"), raw(b"12\0 34")),
        call("store.load", raw(b"best")), call("store.load", raw(b"Best")),
        call("store.save", raw(b"Best"), long_string(5, 9)),
        call("store.load", raw(b"Best")),
        call("store.save", raw(b"../x"), raw(b"v")), call("store.save", raw(b""), raw(b"v")),
        call("store.save", raw(b"a" * 65), raw(b"v")), call("store.load", raw(b"a/b")),
        call("store.save", small(7), small(8)), call("store.load", small(7)),
        call("store.save", raw(b"x"), table()),
    ]),
    # Level 2: outlines and polygons at odd sizes and side counts, sizes of
    # what is cached and not, a sound played over itself beyond its voices,
    # the camera begun over itself and finished twice, canvas sizes at and
    # beyond their bounds, the window's switches
    "level2_more": header(True, 320, 180) + b"".join([
        call("load.texture", name("hero"), raw(b"sheet.png")),
        call("load.image", name("ship"), raw(b"map.png")),
        call("load.font", name("7"), raw(b"f.ttf"), small(24)),
        call("load.sound", name("hero"), raw(b"hit.wav")),
        call("draw.color", small(1), small(2), small(3)),
        call("draw.rect_line", small(1), small(2), small(30), small(40)),
        call("draw.rect_line", small(1), small(2), small(30), small(40), special("nan")),
        call("draw.round_rect", small(1), small(2), small(30), small(40), special(0.5)),
        call("draw.round_rect_line", small(1), small(2), small(3), small(4), special("inf"),
             small(3)),
        call("draw.circle_line", small(10), small(10), small(5), small(9)),
        call("draw.circle_line", small(10), small(10), special("1e300"), nil()),
        call("draw.ellipse_line", special(0.5), small(1), small(30), special("-0")),
        call("draw.triangle_line", small(100), small(100), small(-10)),
        call("draw.polygon", small(5), small(5), small(2), small(10)),
        call("draw.polygon", small(5), small(5), integer("2^31"), small(10), small(45)),
        call("draw.polygon_line", small(5), small(5), integer(32767), small(10), nil(), small(3)),
        call("draw.polygon_line", small(5), small(5), special(0.5), small(10)),
        call("get.texture_size", name("hero\0tail")), call("get.texture_size", name("ship")),
        call("get.image_size", name("ship")), call("get.image_size", name("hero")),
        call("get.line_height", name("7"), small(24)),
        call("get.line_height", nil(), special(20.9)),
        call("get.line_height", name("hero"), small(10)),
        call("key.text"), call("key.repeated", integer("2^32+65")),
        call("mouse.wheel"), call("mouse.show"), call("mouse.hide"),
        call("sound.volume", name("hero"), special(0.5)),
        call("sound.play", name("hero")), call("sound.play", name("hero")),
        call("sound.play", name("hero")), call("sound.play", name("hero")),
        call("sound.play", name("hero")), call("sound.pan", name("hero"), small(-1)),
        call("sound.stop", name("hero")), call("sound.playing", name("hero")),
        call("load.sound", name("hero"), raw(b"hit.wav")), call("sound.play", name("hero")),
        call("camera.begin", small(10), small(20)),
        call("camera.begin", small(10), small(20), small(2), small(45), small(400), small(300)),
        call("camera.to_world", small(5), small(6)),
        call("camera.to_screen", special("nan"), special("inf")),
        call("camera.finish"), call("camera.finish"),
        call("set.canvas", small(0), small(0)), call("set.canvas", integer(32768), small(180)),
        call("set.canvas", small(127), small(100), boolean(True)),
        call("set.canvas", small(1), small(1), small(1)),
        call("set.resizable", boolean(True)), call("set.resizable", boolean(False)),
        call("set.fullscreen", boolean(True)), call("set.fullscreen", boolean(True)),
        call("set.fullscreen", boolean(False)), call("set.fullscreen", nil()),
    ]),
}


def main():
    """Writes the seeds; with --check, compares them with the stored ones
    instead and fails on a difference (a function inserted into the fuzzer's
    list changes what the stored seeds call: write them again)"""
    check = sys.argv[1:] == ["--check"]
    out = os.path.join(HERE, "corpus")
    stale = []
    if not check:
        os.makedirs(out, exist_ok=True)
    for name_, data in SEEDS.items():
        path = os.path.join(out, name_)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name_)
            except FileNotFoundError:
                stale.append(name_)
            continue
        with open(path, "wb") as f:
            f.write(data)
        print("%-20s %5d bytes" % (name_, len(data)))
    if stale:
        print("tests/fuzz/corpus/ is not what make_corpus.py writes from fuzz_api.cpp's "
              "functions (%s): run python3 tests/fuzz/make_corpus.py" % ", ".join(stale))
        sys.exit(1)


if __name__ == "__main__":
    main()
