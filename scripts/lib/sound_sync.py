#!/usr/bin/env python3
"""The show's picture against the sound a listener hears, measured from outside the program.

  sound_sync.py record DIR       records the null sink's monitor (parec) into DIR/recording.raw
                                 and the wall-clock arrival of each piece into DIR/pieces.json,
                                 until it is sent SIGTERM or SIGINT
  sound_sync.py analyze --track TRACK.ogg --dir DIR --frames FRAMES.json [--from S --to S]
                        [--max-offset-ms 80] [--max-silent 0.05] [--json OUT]
      FRAMES.json: [[wall-clock ms since the epoch at which a frame was drawn, its show time s
                     (, the ms at which its drawing began, the music position in s read then)]..]
      Every quarter second of the recording is matched against the track by cross-correlation
      (where it was in the track when it was heard), and set against the show time of the frame
      on screen at that moment: the offset is how far the picture leads the sound. Also the share
      of the stretch the recording is silent, beside the track's own silent share there, and the
      frames drawn per second. Exits 1
      when the median offset or the silence is beyond the limits, 2 when nothing could be matched.

The recorder's wall clock: a piece cannot arrive before its last sample was played, so the
earliest-arriving piece (arrival less its end's place in the recording) fixes when the recording's
first sample was heard, to within the sound server's delivery delay (a few milliseconds).
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time

RATE = 44100
LOW_RATE = 11025  # the matching's rate: a 0.09 ms step, a quarter of the work
WINDOW_S = 0.4  # recorded stretch matched at each moment
STEP_S = 0.25
SEARCH_S = 3.0  # how far from the show time the heard place is looked for
MIN_MATCH = 0.6  # normalised correlation a match needs
SILENT_BLOCK_S = 0.01
SILENT_LEVEL = 1e-3  # of full scale: below it a block is silent


def record(folder, device):
    pieces = []
    total = 0
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    cmd = ['parec', '--raw', '--format=s16le', f'--rate={RATE}', '--channels=2',
           '--latency-msec=10', '-d', device]
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, bufsize=0) as parec, \
            open(os.path.join(folder, 'recording.raw'), 'wb') as raw:
        open(os.path.join(folder, 'recording.started'), 'w').close()
        while not stop:
            data = parec.stdout.read(4096)
            arrived = time.time()
            if not data:
                break
            raw.write(data)
            total += len(data)
            pieces.append([arrived, total // 4])
        parec.terminate()
    with open(os.path.join(folder, 'pieces.json'), 'w') as f:
        json.dump(pieces, f)


def lag_parts(frames, heard_at):
    """The offset at each matched moment split into its parts (medians in ms; they add up to
    the median offset only roughly, each being a median of its own): `clock` the show time less
    the music position the program read as the frame began, `position` that reading less what
    was heard at that moment, `age` the heard music's advance from the frame's beginning to the
    moment it was on screen (always a lag: a frame shows one moment for the whole time it is up).
    The recording's heard place is carried from its matched moment to the frame's beginning at
    the wall clock's pace."""
    import numpy as np

    clock, position, age = [], [], []
    for moment, heard, k in heard_at:
        _, show, began, music = frames[k][:4]
        began /= 1000.0
        clock.append(show - music)
        position.append(music - (heard - (moment - began)))
        age.append(-(moment - began))
    return {name: float(np.median(values) * 1000.0)
            for name, values in (('clockMs', clock), ('positionMs', position), ('ageMs', age))}


def analyze(a):
    import numpy as np

    with open(os.path.join(a.dir, 'pieces.json')) as f:
        pieces = json.load(f)
    if not pieces:
        print('sound-sync: nothing was recorded', file=sys.stderr)
        return 2
    start_epoch = min(t - n / RATE for t, n in pieces)
    stereo = np.fromfile(os.path.join(a.dir, 'recording.raw'), dtype='<i2').astype(np.float32)
    mono = stereo[: len(stereo) // 2 * 2].reshape(-1, 2).mean(axis=1) / 32768.0
    factor = RATE // LOW_RATE
    rec = mono[: len(mono) // factor * factor].reshape(-1, factor).mean(axis=1)
    track_raw = subprocess.run(
        ['ffmpeg', '-v', 'error', '-i', a.track, '-f', 's16le', '-ac', '1', '-ar', str(LOW_RATE),
         '-'], check=True, stdout=subprocess.PIPE).stdout
    track = np.frombuffer(track_raw, dtype='<i2').astype(np.float32) / 32768.0

    with open(a.frames) as f:
        frames = sorted(json.load(f))
    frame_at = np.array([f[0] / 1000.0 for f in frames])
    frame_show = np.array([f[1] for f in frames])

    win = int(WINDOW_S * LOW_RATE)
    search = int(SEARCH_S * LOW_RATE)
    offsets, shows, heard_at = [], [], []
    moment = frame_at[0] + 1.0 - STEP_S
    while moment + STEP_S < frame_at[-1]:
        moment += STEP_S
        k = np.searchsorted(frame_at, moment, side='right') - 1
        show = frame_show[k]
        if show < a.start or show > a.end:
            continue
        centre = int(round((moment - start_epoch) * LOW_RATE))
        lo = centre - win // 2
        if lo < 0 or lo + win > len(rec):
            continue
        piece = rec[lo:lo + win]
        energy = float(np.dot(piece, piece))
        if energy < win * SILENT_LEVEL ** 2:
            continue  # silence heard: nothing to match
        t_lo = max(0, int(show * LOW_RATE) - win // 2 - search)
        t_hi = min(len(track), int(show * LOW_RATE) + win // 2 + search)
        segment = track[t_lo:t_hi]
        if len(segment) <= win:
            continue
        n = 1 << int(np.ceil(np.log2(len(segment) + win)))
        corr = np.fft.irfft(np.fft.rfft(segment, n) * np.conj(np.fft.rfft(piece, n)), n)
        corr = corr[: len(segment) - win + 1]
        csum = np.concatenate(([0.0], np.cumsum(segment.astype(np.float64) ** 2)))
        seg_energy = csum[win:] - csum[:-win]
        score = corr / np.sqrt(np.maximum(seg_energy, 1e-12) * energy)
        best = int(np.argmax(score))
        if score[best] < MIN_MATCH:
            continue
        heard = (t_lo + best + win // 2) / LOW_RATE
        offsets.append(show - heard)
        shows.append(show)
        heard_at.append((moment, heard, k))

    def silent_share(signal_part):
        block = int(SILENT_BLOCK_S * LOW_RATE)
        m = len(signal_part) // block
        if m == 0:
            return 0.0
        peaks = np.abs(signal_part[: m * block]).reshape(m, block).max(axis=1)
        return float(np.mean(peaks < SILENT_LEVEL))

    # The stretch of the recording while the frames showed from..to, against the track there.
    shown = [(f[0] / 1000.0, f[1]) for f in frames if a.start <= f[1] <= a.end]
    result = {'matched': len(offsets)}
    if shown:
        r0 = int((shown[0][0] - start_epoch) * LOW_RATE)
        r1 = int((shown[-1][0] - start_epoch) * LOW_RATE)
        result['silent'] = silent_share(rec[max(0, r0):max(0, r1)])
        result['trackSilent'] = silent_share(
            track[int(shown[0][1] * LOW_RATE):int(shown[-1][1] * LOW_RATE)])
        if shown[-1][0] > shown[0][0]:
            result['fps'] = (len(shown) - 1) / (shown[-1][0] - shown[0][0])
    if offsets:
        o = np.array(offsets) * 1000.0
        result.update(medianMs=float(np.median(o)), minMs=float(o.min()), maxMs=float(o.max()))
    if heard_at and all(len(f) >= 4 for f in frames):
        result['parts'] = lag_parts(frames, heard_at)
    if a.json:
        with open(a.json, 'w') as f:
            json.dump(result, f)
    print('sound-sync: ' + json.dumps(result))
    if len(offsets) < 4:
        print('sound-sync: too few moments of the recording matched the track', file=sys.stderr)
        return 2
    failed = False
    if abs(result['medianMs']) > a.max_offset_ms:
        print(f'sound-sync: the picture leads the sound by {result["medianMs"]:.0f} ms '
              f'(median; allowed ±{a.max_offset_ms:.0f})', file=sys.stderr)
        failed = True
    excess = result.get('silent', 0) - result.get('trackSilent', 0)
    if excess > a.max_silent:
        print(f'sound-sync: the sound was silent {100 * result["silent"]:.1f} % of the stretch '
              f'(the track {100 * result["trackSilent"]:.1f} %)', file=sys.stderr)
        failed = True
    return 1 if failed else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    sub = p.add_subparsers(dest='what', required=True)
    r = sub.add_parser('record')
    r.add_argument('dir')
    r.add_argument('--device', default='lfnull.monitor')
    z = sub.add_parser('analyze')
    z.add_argument('--track', required=True)
    z.add_argument('--dir', required=True)
    z.add_argument('--frames', required=True)
    z.add_argument('--from', dest='start', type=float, default=0.0)
    z.add_argument('--to', dest='end', type=float, default=1e9)
    z.add_argument('--max-offset-ms', type=float, default=80.0)
    z.add_argument('--max-silent', type=float, default=0.05)
    z.add_argument('--json')
    a = p.parse_args()
    if a.what == 'record':
        record(a.dir, a.device)
        return 0
    return analyze(a)


if __name__ == '__main__':
    sys.exit(main())
