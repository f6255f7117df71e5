#!/usr/bin/env python3
"""The sound measurement (scripts/lib/sound_sync.py) against a made-up run whose offset is known:
a noise track, a "recording" of it heard from a known place at known wall-clock moments (pieces
arriving a few ms after they were played, as from the sound server), and frames drawn at a slow,
known rhythm whose show time leads the music reading by one interval, the reading itself off
what is heard by a known amount, and a gap in the sound. The analysis must find every moment in
the track, split the offset into those parts and measure the gap. Exits non-zero on a wrong
figure.

  sound_sync_known_offset.py     (Debian's Python with NumPy; ffmpeg reads the track)
"""
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
_found = importlib.util.spec_from_file_location(
    'sound_sync', os.path.join(HERE, '..', '..', 'scripts', 'lib', 'sound_sync.py'))
sound_sync = importlib.util.module_from_spec(_found)
_found.loader.exec_module(sound_sync)

RATE = sound_sync.RATE
HEARD_FROM_S = 2.0  # the track's place at the recording's first sample
TRACK_S, RECORDED_S = 14.0, 10.0
START_EPOCH = 1.8e9  # wall clock of the recording's first sample
INTERVAL_S, DRAW_S = 0.1037, 0.06  # the frames' rhythm (off the quarter seconds' grid) and how
#                                   long each takes to draw
READING_OFF_S = 0.012  # the music position read ahead of what is heard
GAP_S = (6.0, 6.2)  # a stretch of the recording (from its start) the sound broke off


def main():
    rng = np.random.default_rng(7)
    # Noise under a slow swell: every stretch of it is unlike every other.
    t = np.arange(int(TRACK_S * RATE)) / RATE
    track = (0.3 * rng.standard_normal(len(t)) * (0.6 + 0.4 * np.sin(2 * np.pi * 0.37 * t)))
    track = np.clip(track, -1, 1)
    pcm = (track * 32767).astype('<i2')
    with tempfile.TemporaryDirectory(prefix='lumenfair-sound-sync-check-') as scratch:
        with wave.open(os.path.join(scratch, 'track.wav'), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        first = int(HEARD_FROM_S * RATE)
        heard = pcm[first:first + int(RECORDED_S * RATE)].copy()
        heard[int(GAP_S[0] * RATE):int(GAP_S[1] * RATE)] = 0
        np.repeat(heard, 2).astype('<i2').tofile(os.path.join(scratch, 'recording.raw'))
        # Pieces of 1024 frames, each arriving 2 to 9 ms after its last sample was played.
        pieces = [[START_EPOCH + n / RATE + rng.uniform(0.002, 0.009), n]
                  for n in range(1024, len(heard) + 1, 1024)]
        with open(os.path.join(scratch, 'pieces.json'), 'w') as f:
            json.dump(pieces, f)

        def heard_at(wall):
            return HEARD_FROM_S + (wall - START_EPOCH)

        frames = []
        began = START_EPOCH + 0.3
        while began + DRAW_S < START_EPOCH + RECORDED_S:
            music = heard_at(began) + READING_OFF_S
            frames.append([(began + DRAW_S) * 1000, music + INTERVAL_S, began * 1000, music])
            began += INTERVAL_S
        with open(os.path.join(scratch, 'frames.json'), 'w') as f:
            json.dump(frames, f)

        out = os.path.join(scratch, 'result.json')
        run = subprocess.run(
            [sys.executable, sound_sync.__file__, 'analyze', '--track',
             os.path.join(scratch, 'track.wav'), '--dir', scratch, '--frames',
             os.path.join(scratch, 'frames.json'), '--from', '3', '--to', '11', '--json', out],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not os.path.exists(out):
            print('FAIL  the analysis gave no result:\n' + run.stdout)
            return 1
        with open(out) as f:
            result = json.load(f)

    parts = result.get('parts', {})
    # What a viewer meets every quarter second from a second after the first frame: the latest
    # frame done by then, whose drawing began `age` before.
    seen = []
    moment = frames[0][0] / 1000 + 1.0
    while moment < frames[-1][0] / 1000:
        frame = [f for f in frames if f[0] / 1000 <= moment][-1]
        if 3 <= frame[1] <= 11:
            seen.append((frame[1] - heard_at(moment), frame[2] / 1000 - moment, moment))
        moment += 0.25
    expected = {
        'medianMs': 1000 * float(np.median([offset for offset, _, _ in seen])),
        'clockMs': 1000 * INTERVAL_S,
        'positionMs': 1000 * READING_OFF_S,
        'ageMs': 1000 * float(np.median([age for _, age, _ in seen])),
    }
    failed = False
    shown = [f[0] / 1000 for f in frames if 3 <= f[1] <= 11]
    silent = (GAP_S[1] - GAP_S[0]) / (shown[-1] - shown[0])
    # A moment whose stretch of recording is partly in the gap may be left unmatched.
    half = sound_sync.WINDOW_S / 2
    gapped = sum(1 for _, _, m in seen
                 if m - START_EPOCH + half > GAP_S[0] and m - START_EPOCH - half < GAP_S[1])
    checks = [(f'every moment matched ({result.get("matched")} of {len(seen)}, {gapped} by the gap)',
               len(seen) - gapped <= result.get('matched', 0) <= len(seen)),
              (f'silent {result.get("silent")} of the stretch (made {silent:.4f})',
               abs(result.get('silent', 1) - silent) < 0.004)]
    for name, want in expected.items():
        got = result.get(name, parts.get(name))
        # The recording's start is known to within the pieces' earliest delay (2 ms here).
        checks.append((f'{name} {got} ms (made {want:.1f})',
                       got is not None and abs(got - want) <= 3.0))
    for name, ok in checks:
        print(('ok    ' if ok else 'FAIL  ') + name)
        failed |= not ok
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
