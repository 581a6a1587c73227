#!/usr/bin/env bash
# Makes the small image files the graphics tests decode, and the reference
# pixels of the JPEG as decoded by ffmpeg (used as a black box). Run by hand;
# the outputs are committed under tests/fixtures/graphics.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/tests/fixtures/graphics"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 8x6 RGBA: colour from position, alpha falling along x; 32x16 RGB gradient.
python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
b = bytearray()
for y in range(6):
    for x in range(8):
        b += bytes([x * 32, y * 40, 200 - x * 10 - y * 5, 255 - x * 30])
open(d + '/src.rgba', 'wb').write(b)
g = bytearray()
for y in range(16):
    for x in range(32):
        g += bytes([255 - x * 8, 32 + y * 8, x * 8])
open(d + '/grad.rgb', 'wb').write(g)
PY
cp "$tmp/src.rgba" "$out/rgba.rgba"
ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 8x6 -i "$tmp/src.rgba" "$out/rgba.png"
# Larger than the decoders accept (compresses to almost nothing).
ffmpeg -v error -y -f lavfi -i color=c=red:s=9000x2 -frames:v 1 "$out/wide.png"

ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 32x16 -i "$tmp/grad.rgb" \
       -pix_fmt yuvj444p -q:v 2 "$out/photo.jpg"
ffmpeg -v error -y -i "$out/photo.jpg" -f rawvideo -pix_fmt rgba "$out/photo.rgba"

# The same JPEG with an EXIF block saying "turned right" (orientation 6), and
# GIFs written by hand: a two-frame file whose first frame has a transparent
# pixel, and an interlaced single frame.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
jpg = open(out + '/photo.jpg', 'rb').read()
tiff = b'MM\x00\x2a' + struct.pack('>I', 8) + struct.pack('>H', 1) + \
       struct.pack('>HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('>I', 0)
app1 = b'Exif\x00\x00' + tiff
open(out + '/photo_right.jpg', 'wb').write(jpg[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + jpg[2:])

def lzw(indices):
    # Code size 3 (4 colours) kept fixed by a clear code before every pair.
    codes = []
    for i in range(0, len(indices), 2):
        codes.append(4)
        codes += indices[i:i + 2]
    codes.append(5)
    bits, n, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << n
        n += 3
        while n >= 8:
            data.append(bits & 255); bits >>= 8; n -= 8
    if n: data.append(bits & 255)
    blocks = bytearray([2])
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return blocks + b'\x00'

pal = bytes([0, 255, 0,  0, 0, 255,  255, 0, 255,  255, 0, 0])
def frame(rows, interlace=False, transparent=None):
    w, h = len(rows[0]), len(rows)
    order = list(range(h))
    if interlace:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
    gce = b''
    if transparent is not None:
        gce = b'\x21\xf9\x04\x01\x00\x00' + bytes([transparent]) + b'\x00'
    desc = b'\x2c' + struct.pack('<HHHH', 0, 0, w, h) + bytes([0x40 if interlace else 0])
    return gce + desc + lzw([p for y in order for p in rows[y]])

def gif(w, h, frames):
    return b'GIF89a' + struct.pack('<HH', w, h) + b'\xf1\x00\x00' + pal + b''.join(frames) + b'\x3b'

first = [[2 if (x, y) == (0, 0) else (1 if x >= 4 else 0) for x in range(8)] for y in range(6)]
second = [[3] * 8 for _ in range(6)]
open(out + '/two_frames.gif', 'wb').write(gif(8, 6, [frame(first, transparent=2), frame(second)]))
stripes = [[y % 4] * 4 for y in range(11)]
open(out + '/interlaced.gif', 'wb').write(gif(4, 11, [frame(stripes, interlace=True)]))
PY
