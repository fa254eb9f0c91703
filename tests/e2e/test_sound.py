"""Level 2's sound voices as they reach the audio device: two overlapping
plays of one sound add up."""

import unittest

from audio import bursts
from harness import AUDIO_RATE, HostTest, PacedDevice


def dc_wav(seconds, level=0.25, rate=AUDIO_RATE):
    """A mono 16-bit WAV holding one value: two overlapping plays of it add up
    to twice the value, whatever their offset"""
    import io
    import struct
    import wave
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<h", int(level * 32767)) * int(seconds * rate))
    return buf.getvalue()


class Voices(HostTest):
    def test_two_overlapping_plays_sum(self):
        # The second play starts once the mixer has consumed the quarter
        # second of silence played beside the first, whatever the frames'
        # pace: the offset is counted in the device's time. The device plays
        # at half the real-time rate, so that a frame up to 3.5 s late still
        # starts the second voice before the first has ended.
        device = PacedDevice(keep=True, speed=0.5)
        game = self.start("""
_Api = 2
local step = 0
function _Init()
  load.sound('hum', 'hum.wav') load.sound('mark', 'mark.wav') load.sound('gap', 'gap.wav')
end
function _Update()
  if step == 0 then sound.play('hum') sound.play('mark') step = 1
  elseif step == 1 and not sound.playing('mark') then sound.play('hum') step = 2
  -- Silence after the voices, so that all of them reach the recording
  elseif step == 2 and not sound.playing('hum') then sound.play('gap') step = 3
  elseif step == 3 and not sound.playing('gap') then print('done') step = 4 end
end
function _Draw() end
""", files={"hum.wav": dc_wav(2.0), "mark.wav": dc_wav(0.25, 0), "gap.wav": dc_wav(0.3, 0)},
            device=device)
        game.wait_out("^done$", timeout=120)
        self.assertEqual(game.close(), 0)
        self.assertEqual(game.err, "")
        samples = device.samples()
        found = bursts(samples)
        self.assertEqual(len(found), 1, found)
        first, end = found[0]
        # One voice: 0.25 of full scale at raylib's centre pan (0.6875); two: twice that
        one_voice = 0.25 * 0.6875
        levels = [round(samples[2 * i] / one_voice) for i in range(first, end)]
        runs = []
        for level in levels:
            if runs and runs[-1][0] == level:
                runs[-1][1] += 1
            else:
                runs.append([level, 1])
        long_runs = [(level, n) for level, n in runs if n > AUDIO_RATE // 50]
        self.assertEqual([level for level, _ in long_runs], [1, 2, 1], runs[:10])
        # Each voice played whole: two seconds alone then overlapped, two
        # seconds overlapped then alone (within a frame or two: a voice's
        # first frame can fall between levels); the first alone at least for
        # the quarter second of the mark
        alone, both, after = (n for _, n in long_runs)
        self.assertLessEqual(abs(alone + both - 2 * AUDIO_RATE), 2)
        self.assertLessEqual(abs(both + after - 2 * AUDIO_RATE), 2)
        self.assertGreaterEqual(alone, AUDIO_RATE // 4 - 2)


if __name__ == "__main__":
    unittest.main()
