#!/usr/bin/env python3
"""Draws the shell's own artwork (level icons, emoticons, dialog frames and
buttons) as small PNG and GIF files under resources/images. Run by hand; the
outputs are committed."""
import colorsys
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources', 'images')

# 3x5 digit glyphs, one string per row.
DIGITS = {
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'], '3': ['###', '..#', '###', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'], '7': ['###', '..#', '..#', '..#', '..#'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '###'],
}


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + r - x - 0.5, 0, x + 0.5 - (x1 - r))
                dy = max(y0 + r - y - 0.5, 0, y + 0.5 - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def text(self, s, x, y, c, scale=1):
        for ch in s:
            g = DIGITS.get(ch)
            if g:
                for gy, row in enumerate(g):
                    for gx, v in enumerate(row):
                        if v == '#':
                            self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 4 * scale

    def line(self, x0, y0, x1, y1, c, t=2):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            self.rect(int(x), int(y), int(x) + t, int(y) + t, c)

    def png(self, name):
        raw = b''.join(b'\x00' + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))
        def chunk(t, d):
            return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
        data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) + \
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
        open(os.path.join(OUT, name), 'wb').write(data)


def hue(h, s=0.75, v=0.9, a=255):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return (int(r * 255), int(g * 255), int(b * 255), a)


WHITE, BLACK, CLEAR = (255, 255, 255, 255), (0, 0, 0, 255), (0, 0, 0, 0)


def level_icon(name, w, h, level, prefix_color):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 4, prefix_color)
    digits = str(level)
    scale = 2 if h >= 20 else 1
    tw = len(digits) * 4 * scale - scale
    c.text(digits, (w - tw) // 2, (h - 5 * scale) // 2, WHITE, scale)
    c.png(name)


def gif(name, frames, w, h, palette):
    """frames: lists of palette indices (4 colours); LZW kept at 3-bit codes."""
    def lzw(ix):
        codes = []
        for i in range(0, len(ix), 2):
            codes.append(4)
            codes += ix[i:i + 2]
        codes.append(5)
        bits = n = 0
        data = bytearray()
        for code in codes:
            bits |= code << n
            n += 3
            while n >= 8:
                data.append(bits & 255)
                bits >>= 8
                n -= 8
        if n:
            data.append(bits & 255)
        out = bytearray([2])
        for i in range(0, len(data), 255):
            out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        return out + b'\x00'
    body = b''
    for f in frames:
        body += b'\x21\xf9\x04\x05\x0a\x00\x00\x00'  # 0.1 s, transparent index 0
        body += b'\x2c' + struct.pack('<HHHH', 0, 0, w, h) + b'\x00' + lzw(f)
    pal = b''.join(bytes(p) for p in palette)
    loop = b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    data = b'GIF89a' + struct.pack('<HH', w, h) + b'\xf1\x00\x00' + pal + loop + body + b'\x3b'
    open(os.path.join(OUT, name), 'wb').write(data)


EMOTIONS = ['01good', '02up', '03kiss', '04fil', '05trick', '06revel', '07excited', '08laugh', '09indecent',
            '10badluck', '11drop', '12grief', '13grimace', '14laughing', '15lovely', '16rage', '17scare',
            '18sleep', '19bye', '20moving', '21dizzy', '22awesome', '23jiong', '24snicker', '25doubt', '26guise',
            '27sorry', '28nosebleed']


def emoticon(i, name):
    w = h = 24
    frames = []
    for f in range(2):
        px = []
        for y in range(h):
            for x in range(w):
                d = (x - 11.5) ** 2 + (y - 11.5) ** 2
                if d > 11.5 ** 2:
                    px.append(0)
                elif (abs(x - 8) <= 1 and abs(y - 9) <= 1) or (abs(x - 15) <= 1 and abs(y - 9) <= 1):
                    px.append(2)
                elif 15 <= y <= 16 + f and 7 <= x <= 16:
                    px.append(3)
                else:
                    px.append(1)
        frames.append(px)
    face = hue(i / 28.0, 0.6, 1.0)[:3]
    palette = [(0, 0, 0), face, (40, 40, 40), (200, 30, 30)]
    gif(name + '.gif', frames, w, h, palette)
    # The first frame alone: the chat page shows it once the face holds still.
    still = Canvas(w, h)
    for k, ix in enumerate(frames[0]):
        if ix:
            still.px[k] = list(palette[ix]) + [255]
    still.png(name + '-still.png')


def button(name, w, h, top, bottom, border):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 8, border)
    c.round_rect(2, 2, w - 2, h - 2, 6, bottom)
    c.round_rect(2, 2, w - 2, h // 2, 6, top)
    c.png(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Level icons carry numbers: make_labelled_images.cpp draws them.
    for i, n in enumerate(EMOTIONS):
        emoticon(i, n)

    title = Canvas(64, 44, (48, 52, 64, 255))
    title.rect(0, 42, 64, 44, (20, 20, 24, 255))
    title.png('Dialog_title.png')
    dlg = Canvas(40, 40, (236, 236, 240, 255))
    dlg.frame(0, 0, 40, 40, (180, 180, 190, 255), 2)
    dlg.png('Dialog.png')
    frm = Canvas(24, 24)
    frm.round_rect(0, 0, 24, 24, 6, (30, 30, 34, 200))
    frm.round_rect(4, 4, 20, 20, 3, (255, 255, 255, 255))
    frm.png('DialogFrm.png')
    close = Canvas(60, 40)
    close.round_rect(18, 8, 42, 32, 12, (200, 60, 60, 255))
    close.line(24, 14, 35, 25, WHITE)
    close.line(35, 14, 24, 25, WHITE)
    close.png('close-btn.png')
    back = Canvas(60, 40)
    back.round_rect(10, 8, 50, 32, 8, (90, 90, 100, 255))
    back.line(34, 13, 25, 20, WHITE)
    back.line(25, 20, 34, 27, WHITE)
    back.png('back-btn.png')
    top = Canvas(16, 44, (34, 36, 44, 255))
    top.rect(0, 0, 16, 1, (90, 90, 100, 255))
    top.png('top-bg.png')
    bg = Canvas(16, 16, (242, 240, 236, 255))
    for k in range(0, 16, 4):
        bg.rect(k, k, k + 2, k + 2, (228, 224, 218, 255))
    bg.png('bg1.png')
    # The cancel button carries a white title: a grey dark enough to read it on.
    button('sfcw-btn5-n.png', 40, 40, (110, 110, 122, 255), (100, 100, 112, 255), (70, 70, 82, 255))
    button('sfcw-btn5-p.png', 40, 40, (92, 92, 104, 255), (82, 82, 94, 255), (56, 56, 68, 255))
    button('sfcw-btn6-n.png', 40, 40, (188, 74, 0, 255), (178, 66, 0, 255), (136, 48, 0, 255))
    button('sfcw-btn6-p.png', 40, 40, (176, 66, 0, 255), (164, 58, 0, 255), (120, 40, 0, 255))
    for name, shape in (('menu-icon', 'menu'), ('back-icon', 'back'), ('sp-icon', 'share')):
        for state, col in (('n', (230, 230, 236, 255)), ('p', (255, 160, 60, 255))):
            c = Canvas(34, 34)
            if shape == 'menu':
                for y in (10, 16, 22):
                    c.rect(8, y, 26, y + 3, col)
            elif shape == 'back':
                c.line(20, 9, 11, 17, col, 3)
                c.line(11, 17, 20, 25, col, 3)
            else:
                c.round_rect(8, 8, 26, 26, 9, col)
                c.round_rect(13, 13, 21, 21, 4, CLEAR)
            c.png('%s-%s.png' % (name, state))


if __name__ == '__main__':
    sys.exit(main())
