#!/usr/bin/env python3
"""Writes the eight built-in gift shapes (resources/shapes/*.xml).

usage: make_shapes.py OUT_DIR

Points lie in an area 805 x 500, x to the right and y downwards; each file
is <shape><points leftWidth="N"><point x= y=/>...</points></shape> with the
x values shifted right by leftWidth.
"""
import math
import os
import sys

W, H = 805, 500

# 5 x 7 dot-matrix glyphs.
GLYPHS = {
    '0': ['01110', '10001', '10011', '10101', '11001', '10001', '01110'],
    '1': ['00100', '01100', '00100', '00100', '00100', '00100', '01110'],
    '2': ['01110', '10001', '00001', '00010', '00100', '01000', '11111'],
    '3': ['11110', '00001', '00001', '01110', '00001', '00001', '11110'],
    '4': ['00010', '00110', '01010', '10010', '11111', '00010', '00010'],
    '5': ['11111', '10000', '11110', '00001', '00001', '10001', '01110'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'V': ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
}


def text_points(text):
    cell = min(W / (len(text) * 6), H / 8)
    width = (len(text) * 6 - 1) * cell
    x0 = (W - width) / 2 + cell / 2
    y0 = (H - 7 * cell) / 2 + cell / 2
    pts = []
    for i, ch in enumerate(text):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    pts.append((x0 + (i * 6 + col) * cell, y0 + row * cell))
    return pts


def heart(n, scale=1.0, filled=False):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((W / 2 + x * 13 * scale, H / 2 - 20 - y * 13 * scale))
    if filled:
        pts += heart(n // 2, scale * 0.6) + heart(n // 4, scale * 0.25)
    return pts


def smiley():
    cx, cy, r = W / 2, H / 2, 210
    pts = [(cx + r * math.cos(2 * math.pi * i / 48), cy + r * math.sin(2 * math.pi * i / 48))
           for i in range(48)]
    for ex in (-75, 75):
        pts += [(cx + ex + 18 * math.cos(2 * math.pi * i / 8), cy - 60 + 18 * math.sin(2 * math.pi * i / 8))
                for i in range(8)]
    pts += [(cx + 120 * math.cos(a), cy + 120 * math.sin(a))
            for a in [math.pi * (0.15 + 0.7 * i / 14) for i in range(15)]]
    return pts


def write(path, pts, left_width):
    with open(path, 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<shape>\n')
        f.write('  <points leftWidth="%d">\n' % left_width)
        for x, y in pts:
            f.write('    <point x="%d" y="%d"/>\n' % (round(x) + left_width, round(y)))
        f.write('  </points>\n</shape>\n')


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    shapes = {
        'v.xml': text_points('V'),
        'xin.xml': heart(60),
        'xiaolian.xml': smiley(),
        'love.xml': text_points('LOVE'),
        'v520.xml': text_points('520'),
        'x.xml': heart(72, filled=True),
        'v1314.xml': text_points('1314'),
        'v3344.xml': text_points('3344'),
    }
    for name, pts in shapes.items():
        write(os.path.join(out, name), pts, 40)


if __name__ == '__main__':
    main()
