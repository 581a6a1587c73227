#!/usr/bin/env python3
"""Writes the small ".sam" animation of the gift fixtures.

usage: make_sam.py OUT.sam

Two images ("star" 32 x 32 and "ring" 16 x 16), 24 frames at 12 fps in three
sections: "mixed" (frames 0-7), "audio1" (8-15) and "audio2" (16-23). The star
slides from left to right with a rotation; the ring fades in.
"""
import math
import struct
import sys


def s16(v):
    return struct.pack('<h', v)


def s32(v):
    return struct.pack('<i', v)


def string(s):
    b = s.encode()
    return s16(len(b)) + b


def image(name, w, h):
    one = 1310720
    return string(name) + s16(w) + s16(h) + s32(one) + s32(0) + s32(0) + s32(one) + s16(0) + s16(0)


def main():
    out = bytearray()
    out += s32(0x2E53414D) + s32(1) + bytes([12])
    out += s32(0) + s32(0) + s32(200 * 20) + s32(120 * 20)
    out += s16(2) + image('star', 32, 32) + image('ring', 16, 16)
    frames = 24
    out += s16(frames)
    for f in range(frames):
        flags = 4
        body = bytearray()
        if f == 0:
            flags |= 2
            body += bytes([2]) + bytes([1, 0, 0]) + bytes([2, 0, 1])
        moves = bytearray([2])
        # star: rotation + short translation
        angle = int(f * 0.2 * 1000)
        moves += bytes([1, 0x40]) + s16(angle) + s16((20 + f * 6) * 20) + s16(60 * 20)
        # ring: long coordinates + colour
        alpha = min(255, f * 12)
        moves += bytes([2, 0x08 | 0x20]) + s32(150 * 20) + s32(30 * 20) + bytes([255, 200, 0, alpha])
        body += moves
        label = {0: 'mixed', 8: 'audio1', 16: 'audio2'}.get(f)
        if label:
            flags |= 8
            body += string(label)
        out += bytes([flags]) + body
    with open(sys.argv[1], 'wb') as fp:
        fp.write(out)


if __name__ == '__main__':
    main()
