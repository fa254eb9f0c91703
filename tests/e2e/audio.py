"""Sound files for the audio tests, and measurements of what the host played
into a recording PacedDevice."""

import io
import math
import struct
import wave

from harness import AUDIO_RATE


def tone_wav(segments, rate=AUDIO_RATE, amplitude=0.5):
    """A mono 16-bit WAV of sine segments [(hertz, seconds), ...]; 0 Hz is
    silence (every sample zero)."""
    frames = bytearray()
    for hertz, seconds in segments:
        for i in range(int(round(seconds * rate))):
            v = amplitude * math.sin(2 * math.pi * hertz * i / rate) if hertz else 0.0
            frames += struct.pack("<h", int(round(v * 32767)))
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    return buf.getvalue()


def bursts(samples, min_gap=480):
    """[(first, end), ...] frame ranges of sound, split where both channels
    are exactly zero for at least `min_gap` frames (silence reaches the
    device as zeros)."""
    out, start, zeros = [], None, 0
    frames = len(samples) // 2
    for i in range(frames):
        if samples[2 * i] == 0.0 and samples[2 * i + 1] == 0.0:
            zeros += 1
            if start is not None and zeros >= min_gap:
                out.append((start, i - zeros + 1))
                start = None
        else:
            if start is None:
                start = i
            zeros = 0
    if start is not None:
        out.append((start, frames - zeros))
    return out


class Measure:
    """RMS level of each channel (as the amplitude of the sine it would be)
    and the frequency by zero crossings, over a burst without its first and
    last `trim` frames."""

    def __init__(self, samples, first, end, trim=240):
        self.frames = end - first
        a, b = first + trim, max(first + trim + 1, end - trim)
        left = samples[2 * a:2 * b:2]
        right = samples[2 * a + 1:2 * b:2]
        n = len(left)
        self.left = math.sqrt(2 * sum(x * x for x in left) / n)
        self.right = math.sqrt(2 * sum(x * x for x in right) / n)
        louder = left if self.left >= self.right else right
        crossings = [i for i in range(1, n) if (louder[i - 1] < 0.0) != (louder[i] < 0.0)]
        if len(crossings) > 2:
            span = crossings[-1] - crossings[0]
            self.hertz = (len(crossings) - 1) / 2 * AUDIO_RATE / span
        else:
            self.hertz = 0.0

    def __repr__(self):
        return "<%d frames, L %.4f, R %.4f, %.1f Hz>" % (self.frames, self.left, self.right,
                                                         self.hertz)
