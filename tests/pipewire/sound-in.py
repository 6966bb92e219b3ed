#!/usr/bin/env python3
"""What a recording of the sink holds: reads a 32-bit float WAV (as pw-record
writes it; a recorder stopped by a signal may leave the sizes unset, so the
samples run to the end of the file) and prints, on one line,
  seconds=S audible=A first=F gaps=G
the length, the seconds in 10 ms windows whose peak is above -60 dBFS, when
the first of them starts, and how many runs of digital silence (20 ms or
more of exact zeros) lie between the first audible window and the last."""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"sound-in: {path} is not a WAV file")
    pos, channels, rate, bits, fmt, body = 12, 0, 0, 0, 0, None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        if cid == b"data":
            body = data[pos + 8:]
            break
        pos += 8 + size + (size & 1)
    if body is None or fmt not in (3, 0xFFFE) or bits != 32:
        sys.exit(f"sound-in: {path} is not 32-bit float (format {fmt}, {bits} bits)")
    frames = len(body) // (4 * channels)
    samples = struct.unpack(f"<{frames * channels}f", body[:frames * channels * 4])
    window = rate // 100 * channels
    peaks = [max(abs(s) for s in samples[i:i + window]) if samples[i:i + window] else 0.0
             for i in range(0, len(samples), window)]
    loud = [i for i, p in enumerate(peaks) if p > 0.001]
    gaps = 0
    if loud:
        run = 0
        for p in peaks[loud[0]:loud[-1] + 1]:
            if p == 0.0:
                run += 1
            else:
                gaps += run >= 2
                run = 0
    first = loud[0] / 100 if loud else -1
    print(f"seconds={frames / rate:.2f} audible={len(loud) / 100:.2f} first={first:.2f} gaps={gaps}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: sound-in.py FILE.wav")
    main(sys.argv[1])
