"""Sounds and music of level 2 as they reach the audio device: the host plays
into ALSA's file plugin over a named pipe that the test reads at the real-time
rate, and the recording is measured.

Each script plays one burst after another, separated by a silent sound: a
sound's `playing` turns false only once the mixer has consumed it, so every
gap is silence of the recording, however the frames fall. The bursts are
then found by their gaps and measured in order."""

import os
import shutil
import struct
import time
import unittest

from audio import Measure, bursts, tone_wav
from harness import AUDIO_RATE, FRAME_BYTES, HostTest, PacedDevice

# raylib's pan law: a level of v*(3 - v*v)/2 for a channel's share v of
# (pan + 1)/2; at the centre both channels get 0.6875
def pan_levels(pan):
    right = (pan + 1) / 2
    law = lambda v: 0.5 * v * (3 - v * v)
    return law(1 - right), law(right)


def looping_song():
    """A MOD that plays a square wave on its first channel, an octave up from
    its row 8, and jumps back to its start (B00) from row 16: raylib would
    measure it for ever. Speed 6 at 125 BPM: 0.12 s a row."""
    sample = b"square".ljust(22, b"\0") + struct.pack(">HBBHH", 16, 0, 64, 0, 16)
    samples = sample + (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    pattern = bytearray(64 * 4 * 4)

    def cell(row, channel, sample, period, command=0, parameter=0):
        at = (row * 4 + channel) * 4
        pattern[at:at + 4] = bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                                    (sample & 0xF) << 4 | command, parameter])
    cell(0, 0, 1, 428)
    cell(8, 0, 1, 214)
    cell(16, 1, 0, 0, 0xB, 0)
    return (b"loops".ljust(20, b"\0") + samples + bytes([1, 127]) + bytes(128) + b"M.K."
            + bytes(pattern) + bytes([64] * 16 + [0xC0] * 16))


CENTRE = pan_levels(0)[0]
AMPLITUDE = 0.5  # of the test's sine files

# The step machine of the scripts: each step acts and gives the name of the
# sound whose end it waits for, music_of(name) for a stream, a number of
# frames, or 'again' to run once more in the next frame
STEPS = r"""
_Api = 2
local step, wait, frames = 0, nil, 0
function music_of(name) return function() return music.playing(name) end end
local function busy()
    if type(wait) == 'number' then frames = frames + 1 return frames < wait end
    if type(wait) == 'function' then return wait() end
    return wait ~= nil and sound.playing(wait)
end
function _Update(dt)
    if busy() then return end
    step, frames = step + 1, 0
    if steps[step] then wait = steps[step]() elseif step == #steps + 1 then print('done') end
    if wait == 'again' then step, wait = step - 1, nil end
end
function _Draw() end
"""


class SoundTest(HostTest):

    def record(self, script, files, bursts_expected, clicks=0, speed=1.0):
        """Runs the script to its 'done'; gives the run, the recording and its
        bursts. Up to `clicks` single frames may stand alone: raylib's
        resampler keeps the last frame of a stream over a stop, and plays it
        first when the stream plays again at another pitch. At a `speed`
        below 1 the device plays slower than real time, so that a frame late
        by that much more still refills a stream in time."""
        device = PacedDevice(keep=True, speed=speed)
        game = self.start(STEPS + script, files, device=device)
        game.wait_out(r"^done$", timeout=120)
        self.assertEqual(game.close(), 0)
        samples = device.samples()
        found = bursts(samples)
        single = [(a, b) for a, b in found if b - a == 1]
        self.assertLessEqual(len(single), clicks, "bursts %r" % found)
        found = [(a, b) for a, b in found if b - a > 1]
        self.assertEqual(len(found), bursts_expected,
                         "bursts %r\nstdout:\n%s" % (found, game.out))
        return game, samples, found

    def test_sounds_play_stop_pause_and_take_their_levels(self):
        files = {"tone.wav": tone_wav([(440, 0.25)]), "long.wav": tone_wav([(660, 2.0)]),
                 "gap.wav": tone_wav([(0, 0.3)])}
        script = r"""
function _Init()
    load.sound('tone', 'tone.wav') load.sound('long', 'long.wav') load.sound('gap', 'gap.wav')
end
local function gap() sound.play('gap') return 'gap' end
local function tone() sound.play('tone') return 'tone' end
steps = {
    gap, tone,                                                       -- plain
    gap, function() sound.volume('tone', 0.5) return tone() end,     -- half volume
    gap, function() sound.volume('tone', 1) sound.pan('tone', -1) return tone() end,
    gap, function() sound.pan('tone', 0.5) return tone() end,
    gap, function() sound.pan('tone', 0) sound.pitch('tone', 2) return tone() end,
    gap, function() sound.pitch('tone', 1) set.volume(0.25) return tone() end,
    gap, function() set.volume(1) sound.play('long') return 5 end,  -- stopped early
    function() sound.stop('long') print('stopped', sound.playing('long')) return 'long' end,
    gap, function() sound.play('long') return 5 end,                 -- paused, resumed
    function() sound.pause('long') print('paused', sound.playing('long')) return gap() end,
    function() sound.resume('long') return 'long' end,
    -- beyond the ranges: volume 1, pan -1, pitch 8
    gap, function() sound.volume('tone', 7) sound.pan('tone', -9) sound.pitch('tone', 100)
                    return tone() end,
    gap,
}
"""
        game, samples, found = self.record(script, files, 10)
        self.assertIn("stopped\tfalse", game.out_lines)
        self.assertIn("paused\tfalse", game.out_lines)
        # Silence before the first play: at least the gap sound's 0.3 s
        self.assertGreaterEqual(found[0][0], int(0.3 * AUDIO_RATE))
        m = [Measure(samples, a, b) for a, b in found]
        report = "\n".join(map(repr, m))
        print("\nsound bursts:\n" + report)
        tone_frames = int(0.25 * AUDIO_RATE)
        centre = AMPLITUDE * CENTRE
        left, right = pan_levels(0.5)
        expected = [
            # frames, left, right, hertz
            (tone_frames, centre, centre, 440),                       # plain
            (tone_frames, centre / 2, centre / 2, 440),               # volume 0.5
            (tone_frames, AMPLITUDE, 0.0, 440),                       # pan -1
            (tone_frames, AMPLITUDE * left, AMPLITUDE * right, 440),  # pan 0.5
            (tone_frames // 2, centre, centre, 880),                  # pitch 2
            (tone_frames, centre / 4, centre / 4, 440),               # master 0.25
        ]
        for i, (frames, l, r, hertz) in enumerate(expected):
            with self.subTest(burst=i):
                self.assertAlmostEqual(m[i].frames, frames, delta=48, msg=report)
                self.assertAlmostEqual(m[i].left, l, delta=0.02 * AMPLITUDE, msg=report)
                self.assertAlmostEqual(m[i].right, r, delta=0.02 * AMPLITUDE, msg=report)
                self.assertAlmostEqual(m[i].hertz, hertz, delta=hertz * 0.01, msg=report)
        # Pan 0.5 moves the energy to the right by the law's ratio (6.2)
        self.assertAlmostEqual(m[3].right ** 2 / m[3].left ** 2, (right / left) ** 2, delta=0.2,
                               msg=report)
        # Stopped after a few frames: a part of the 2 s sound, then silence
        self.assertAlmostEqual(m[6].hertz, 660, delta=6.6, msg=report)
        self.assertLess(m[6].frames, AUDIO_RATE, report)
        # Paused and resumed: the two parts make the whole sound
        self.assertEqual((round(m[7].hertz, -1), round(m[8].hertz, -1)), (660, 660), report)
        self.assertAlmostEqual(m[7].frames + m[8].frames, 2 * AUDIO_RATE, delta=48, msg=report)
        # Clamped: full volume, all left, 8 times the pitch
        self.assertAlmostEqual(m[9].frames, tone_frames / 8, delta=48, msg=report)
        self.assertAlmostEqual(m[9].left, AMPLITUDE, delta=0.02 * AMPLITUDE, msg=report)
        self.assertLess(m[9].right, 0.001, report)
        self.assertAlmostEqual(m[9].hertz, 3520, delta=35, msg=report)

    def test_music_streams_on_seeks_and_loops(self):
        files = {"song.wav": tone_wav([(440, 1.5), (880, 1.5)]), "gap.wav": tone_wav([(0, 0.3)])}
        script = r"""
function _Init()
    load.music('song', 'song.wav') load.sound('gap', 'gap.wav')
    print('length', music.length('song'), 'missing', music.length('nope'), music.played('nope'),
          music.playing('nope'))
    music.play('nope')
end
local function gap() sound.play('gap') return 'gap' end
local last, wrapped = 0, false
steps = {
    gap, function() music.loop('song', false) music.play('song') return music_of('song') end,
    gap, function() music.play('song') music.seek('song', 1.5) return music_of('song') end,
    gap, function() music.loop('song', true) music.play('song') return 1 end,
    function()  -- on until played wraps to the start, then 30 frames more
        local now = music.played('song')
        if now + 1 < last then wrapped = true end
        last = now
        if wrapped then return 30 end
        return 'again'
    end,
    function() music.stop('song') print('stopped', music.playing('song')) return gap() end,
    function() music.loop('song', false) music.volume('song', 0.5) music.pan('song', 1)
               music.pitch('song', 2) music.play('song') return music_of('song') end,
    gap,
}
"""
        # At half speed a stream's buffer (two halves of 12,800 frames)
        # outlasts a frame that comes half a second late
        game, samples, found = self.record(script, files, 4, clicks=1, speed=0.5)
        self.assertIn("length\t3.0\tmissing\t0.0\t0.0\tfalse", game.out_lines)
        self.assertEqual([l for l in game.out_lines if "not found" in l],
                         ["WARNING: Lua Audio: Music not found 'nope'"] * 4)
        self.assertIn("stopped\tfalse", game.out_lines)
        half = int(1.5 * AUDIO_RATE)
        seg = lambda k, a, b: Measure(samples, found[k][0] + a, found[k][0] + b)
        whole = [Measure(samples, a, b) for a, b in found]
        report = "\n".join(map(repr, whole))
        print("\nmusic bursts:\n" + report)
        # Played once through: every frame of the stream, without a gap
        # (the longest run of zeros inside is a zero crossing, not a frame
        # that a late refill left empty)
        self.assertAlmostEqual(whole[0].frames, 2 * half, delta=48, msg=report)
        a, b = found[0]
        run = longest = 0
        for i in range(a, b):
            run = run + 1 if samples[2 * i] == 0.0 else 0
            longest = max(longest, run)
        self.assertLess(longest, 3, report)
        for k, (first, end, hertz) in enumerate([(0, half, 440), (half, 2 * half, 880)]):
            got = seg(0, first + 480, end - 480)
            self.assertAlmostEqual(got.hertz, hertz, delta=hertz * 0.01, msg="part %d %r" % (k, got))
            self.assertAlmostEqual(got.left, AMPLITUDE * CENTRE, delta=0.01, msg=repr(got))
        # Seek to 1.5 s: only the second half
        self.assertAlmostEqual(whole[1].frames, half, delta=48, msg=report)
        self.assertAlmostEqual(whole[1].hertz, 880, delta=8.8, msg=report)
        # Looping: on past the end, back at the start's 440 Hz
        self.assertGreater(whole[2].frames, 2 * half + 960, report)
        again = seg(2, 2 * half + 480, min(whole[2].frames, 3 * half) - 240)
        self.assertAlmostEqual(again.hertz, 440, delta=4.4, msg=repr(again))
        # Volume 0.5, all right, twice the pitch: half the frames, an octave up
        self.assertAlmostEqual(whole[3].frames, half, delta=48, msg=report)
        self.assertLess(whole[3].left, 0.001, report)
        self.assertAlmostEqual(whole[3].right, AMPLITUDE / 2, delta=0.01, msg=report)
        self.assertAlmostEqual(seg(3, 480, half // 2 - 480).hertz, 880, delta=8.8, msg=report)
        self.assertAlmostEqual(seg(3, half // 2 + 480, half - 480).hertz, 1760, delta=17.6,
                               msg=report)

    def test_a_tracker_song_that_loops_plays_to_its_loop_ends_and_starts_again(self):
        # The song is cut where it jumps back: its 17 rows (2.04 s), the last
        # one leading to the last row of a silent pattern the cut adds, where
        # the song ends as it starts. Played once it ends; looping, it starts
        # again from the top (its lower note)
        files = {"loops.mod": looping_song(), "gap.wav": tone_wav([(0, 0.3)])}
        script = r"""
function _Init()
    load.music('song', 'loops.mod') load.sound('gap', 'gap.wav')
    print('length', music.length('song'))
end
local function gap() sound.play('gap') return 'gap' end
local last, wrapped = 0, false
steps = {
    gap, function() music.loop('song', false) music.play('song') return music_of('song') end,
    gap, function() music.loop('song', true) music.play('song') return 1 end,
    function()  -- on until played wraps to the start, then 150 frames more
        local now = music.played('song')
        if now + 1 < last then wrapped = true end
        last = now
        if wrapped then return 150 end
        return 'again'
    end,
    function() music.stop('song') return gap() end,
}
"""
        game, samples, found = self.record(script, files, 2, speed=0.5)
        length = float([l for l in game.out_lines if l.startswith("length")][0].split()[1])
        self.assertAlmostEqual(length, 17 * 0.12, delta=0.01)
        seg = lambda k, a, b: Measure(samples, found[k][0] + int(a * AUDIO_RATE),
                                      found[k][0] + int(b * AUDIO_RATE))
        once, looping = (Measure(samples, a, b) for a, b in found)
        report = "%r\n%r" % (once, looping)
        print("\nsong bursts:\n" + report)
        # Once: the whole song, its two notes an octave apart, then silence
        self.assertAlmostEqual(once.frames, length * AUDIO_RATE, delta=0.02 * AUDIO_RATE,
                               msg=report)
        low, high = seg(0, 0.1, 0.9), seg(0, 1.1, 2.0)
        self.assertGreater(low.hertz, 100, report)
        self.assertAlmostEqual(high.hertz / low.hertz, 2, delta=0.04, msg="%r %r" % (low, high))
        # Looping: on past the song's end, and back at its lower note
        self.assertGreater(looping.frames, (length + 1) * AUDIO_RATE, report)
        again = seg(1, length + 0.1, length + 0.9)
        self.assertAlmostEqual(again.hertz, low.hertz, delta=0.02 * low.hertz,
                               msg="%r %r" % (low, again))

    def test_a_reload_ends_the_old_games_streams_and_master_volume(self):
        """Development mode: the game started again (Ctrl+R) after a save
        hears nothing of the stream the old one left playing, and plays at
        the master volume of 1. (The save alone goes into the running game,
        which keeps its stream: the new code waits for its own _Init.)"""
        files = {"hum.wav": tone_wav([(330, 1.0)]), "tone.wav": tone_wav([(440, 0.25)]),
                 "gap.wav": tone_wav([(0, 0.3)])}
        old = r"""
_Api = 2
local n = 0
function _Init() load.music('hum', 'hum.wav') set.volume(0.25) music.play('hum') end
function _Update(dt) n = n + 1 if n == 60 then print('humming') end end
function _Draw() end
"""
        new = STEPS + r"""
function _Init() load.sound('tone', 'tone.wav') load.sound('gap', 'gap.wav') end
local function gap() sound.play('gap') return 'gap' end
steps = { gap, function() sound.play('tone') return 'tone' end, gap }
local update = _Update
function _Update(dt) if started then return update(dt) end end
local init = _Init
function _Init() init() started = true end
"""
        device = PacedDevice(keep=True)
        game = self.start(old, files, env={"LUAHOST_DEV": "1"}, device=device)
        game.wait_out(r"^humming$", timeout=60)
        with open(self.path("main.lua.part"), "w") as f:
            f.write(new)
        os.replace(self.path("main.lua.part"), self.path("main.lua"))
        game.focus()
        game.xdo("keydown", "Control_L")
        try:
            game.hold("r")
        finally:
            game.xdo("keyup", "Control_L")
        game.wait_out(r"^done$", timeout=120)
        self.assertEqual(game.close(), 0)
        samples = device.samples()
        found = [(a, b) for a, b in bursts(samples) if b - a > 1]
        m = [Measure(samples, a, b) for a, b in found]
        report = "\n".join(map(repr, m))
        # The hum until the reload at a quarter of its level, then silence,
        # then the new game's tone at the full level
        self.assertEqual(len(found), 2, report)
        self.assertAlmostEqual(m[0].hertz, 330, delta=3.3, msg=report)
        self.assertAlmostEqual(m[0].left, AMPLITUDE * CENTRE / 4, delta=0.02 * AMPLITUDE,
                               msg=report)
        self.assertAlmostEqual(m[1].frames, int(0.25 * AUDIO_RATE), delta=48, msg=report)
        self.assertAlmostEqual(m[1].hertz, 440, delta=4.4, msg=report)
        self.assertAlmostEqual(m[1].left, AMPLITUDE * CENTRE, delta=0.02 * AMPLITUDE, msg=report)
        self.assertFalse([l for l in game.out_lines if "not found" in l], game.out)


class DemoTest(HostTest):

    def test_the_demo_plays_its_theme_on_and_finds_its_sounds(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")
        shutil.copytree(root, self.dir, dirs_exist_ok=True)
        device = PacedDevice(keep=True)
        game = self.start(None, device=device)
        orb = game.wait_out(r"^orb 1 at (\d+) (\d+)$")
        # A click on the first orb pops it
        for _ in range(20):
            game.xdo("mousemove", "--window", game.window, orb.group(1), orb.group(2))
            game.xdo("mousedown", "1")
            time.sleep(0.15)
            game.xdo("mouseup", "1")
            try:
                game.wait_out(r"^hit orb 1 ", timeout=2)
                break
            except AssertionError:
                pass
        # Three seconds of sound after the hit (the pop among them)
        start = device.count
        while device.count < start + AUDIO_RATE * FRAME_BYTES * 3:
            time.sleep(0.05)
        self.assertEqual(game.close(), 0)
        self.assertNotIn("not found", game.out)
        self.assertEqual(game.err, "")
        samples = device.samples()
        found = bursts(samples)
        # The theme (4 s, looping) plays from the start without a gap to the end
        self.assertEqual(len(found), 1, found)
        self.assertGreater(found[0][1] - found[0][0], AUDIO_RATE * 3, found)


if __name__ == "__main__":
    unittest.main()
