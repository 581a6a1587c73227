#!/usr/bin/env python3
"""Frames out of aac-decode for a long ADIF stream whose frames are hit by
flipped bits: the LC fixture's 45 frames 40 times after an ADIF header, 16
bits flipped in every Nth frame, one run per seed.

usage: bench/aac/adif-damage.py [BUILD_DIR] [EVERY ...]   (default: build 10 3)
"""
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def adts_payloads(d):
    out, i = [], 0
    while i + 7 <= len(d):
        n = ((d[i + 3] & 3) << 11) | (d[i + 4] << 3) | (d[i + 5] >> 5)
        h = 7 if d[i + 1] & 1 else 9
        if n < h or i + n > len(d):
            break
        out.append(bytearray(d[i + h:i + n]))
        i += n
    return out


def adif(frames):
    # The same header as the decoder tests' (LC, 44100 Hz, 128 kbit/s).
    bits = []

    def put(v, n):
        bits.extend((v >> i) & 1 for i in range(n - 1, -1, -1))

    for c in b"ADIF":
        put(c, 8)
    put(0, 4); put(128000, 23); put(0, 28); put(1, 2); put(4, 4); put(1, 4)
    put(0, 20); put(1, 5)
    while len(bits) % 8:
        put(0, 1)
    put(0, 8)
    head = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
    return head + b"".join(bytes(f) for f in frames)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    everies = [int(a) for a in sys.argv[2:]] or [10, 3]
    tool = os.path.join(build, "tools", "aac-decode", "aac-decode")
    one = open(os.path.join(ROOT, "tests", "fixtures", "aac", "lc44_stereo.aac"), "rb").read()
    with tempfile.TemporaryDirectory() as tmp:
        src, wav = os.path.join(tmp, "in.aac"), os.path.join(tmp, "out.wav")
        for every in everies:
            outs = []
            for seed in range(1, 21):
                frames = [bytearray(f) for f in adts_payloads(one) * 40]
                rng = random.Random(seed)
                for k in range(every - 1, len(frames), every):
                    f = frames[k]
                    for _ in range(16):
                        f[rng.randrange(len(f))] ^= 1 << rng.randrange(8)
                open(src, "wb").write(adif(frames))
                subprocess.run([tool, src, wav], stderr=subprocess.DEVNULL)
                outs.append((os.path.getsize(wav) - 44) // 4096)
            print(f"one frame in {every} of {len(frames)} hit: frames out {outs}")


if __name__ == "__main__":
    main()
