#!/usr/bin/env python3
"""Draws the screens' artwork (buttons, panels, badges, icons, placeholders)
as flat PNG files under resources/images, in the app's palette. Run by hand
after adding a line to ARTWORK (with names as arguments, only those lines
are drawn); the outputs are committed, and
check_image_names.py lists names the code asks for that have none yet.
Badges and icons that carry words or numbers are drawn by
make_labelled_images.cpp (the make-labelled-images tool) instead.

Each line: name (without .png), kind, size, then the kind's options. A "-n"
name also gets its "-p" (pressed) form when the kind is a button."""
import os
import re
import subprocess
import sys

from make_app_images import CLEAR, WHITE, Canvas, OUT

# The app's palette.
SLATE = (48, 52, 64, 255)
SLATE_DARK = (30, 32, 40, 255)
ORANGE = (255, 128, 48, 255)
ORANGE_DARK = (215, 90, 20, 255)
# Faces that carry white titles: deep enough for 4.5:1.
DEEP_ORANGE = (188, 74, 0, 255)
PINK = (224, 69, 123, 255)
DEEP_PINK = (196, 52, 108, 255)
BLUE = (42, 111, 201, 255)
GREEN = (68, 145, 1, 255)
GOLD = (240, 180, 30, 255)
PAPER = (246, 244, 240, 255)
LINE = (208, 204, 198, 255)
GREY = (150, 150, 160, 255)


def darker(c, k=0.8):
    return (int(c[0] * k), int(c[1] * k), int(c[2] * k), c[3])


def button(name, w, h, fill, radius=8):
    """A flat button and its pressed form; white titles stand on both."""
    pressed = re.sub(r'-n(?=[-.])', '-p', name, count=1)
    for out, col in ((name, fill), (pressed, darker(fill))):
        if out == name and col is not fill:
            break  # a name without a "-n" part has no pressed form
        c = Canvas(w, h)
        c.round_rect(0, 0, w, h, radius, darker(col, 0.75))
        c.round_rect(1, 1, w - 1, h - 2, radius - 1, col)
        c.png(out)


def close_mark(name, w, h, fill):
    """A round close button (a white cross on a disc) and its pressed form."""
    pressed = re.sub(r'-n(?=[-.])', '-p', name, count=1)
    for out, col in ((name, fill), (pressed, darker(fill))):
        c = Canvas(w, h)
        m = min(w, h)
        c.round_rect(0, 0, w, h, m // 2, WHITE)
        c.round_rect(3, 3, w - 3, h - 3, m // 2 - 3, col)
        k = m // 3
        c.line(k, k, m - k - 4, m - k - 4, WHITE, 4)
        c.line(m - k - 4, k, k, m - k - 4, WHITE, 4)
        c.png(out)


def panel(name, w, h, fill, border=LINE, radius=6):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, radius, border)
    c.round_rect(1, 1, w - 1, h - 1, max(radius - 1, 0), fill)
    c.png(name)


def flat(name, w, h, fill):
    Canvas(w, h, fill).png(name)


def mark(name, w, h, col):
    """The mark over the tile in use: a folded top-left corner with a tick,
    clear of what the tile shows in its middle."""
    c = Canvas(w, h)
    k = 24
    for y in range(k):
        for x in range(k - y):
            c.set(x, y, col)
    c.line(4, 8, 7, 11, WHITE, 2)
    c.line(7, 11, 13, 4, WHITE, 2)
    c.png(name)


def line(name, w, h, col):
    c = Canvas(w, h)
    c.rect(0, h // 2, w, h // 2 + 1, col)
    c.png(name)


def badge(name, w, h, number, fill, scale=1):
    """A round badge with a number (ranking places, gift counts)."""
    c = Canvas(w, h)
    r = min(w, h) // 2
    c.round_rect(0, 0, w, h, r, fill)
    digits = str(number)
    s = max(1, (h * scale) // 10)
    tw = len(digits) * 4 * s - s
    c.text(digits, (w - tw) // 2, (h - 5 * s) // 2, WHITE, s)
    c.png(name)


def digit(name, w, h, number):
    c = Canvas(w, h)
    s = min(w // 4, h // 6)
    c.text(str(number), (w - 3 * s) // 2, (h - 5 * s) // 2, GOLD, s)
    c.png(name)


def head(name, w, h, fill):
    """A portrait placeholder: a head and shoulders."""
    c = Canvas(w, h, (230, 228, 224, 255))
    cx = w // 2
    c.round_rect(cx - w // 5, h // 6, cx + w // 5, h // 6 + 2 * w // 5, w // 5, fill)
    c.round_rect(w // 6, h * 2 // 3, w - w // 6, h + w // 3, w // 3, fill)
    c.png(name)


def icon(name, w, h, shape, col):
    c = Canvas(w, h)
    m = min(w, h)
    if shape == 'dot':
        c.round_rect(2, 2, w - 2, h - 2, m // 2 - 2, col)
    elif shape == 'tag':
        c.round_rect(0, 0, w, h, 4, col)
        c.rect(4, h // 2 - 1, w - 4, h // 2 + 1, WHITE)
    elif shape == 'tick':
        c.line(w // 6, h // 2, w * 5 // 12, h * 3 // 4, col, 3)
        c.line(w * 5 // 12, h * 3 // 4, w * 5 // 6, h // 4, col, 3)
    elif shape == 'star':
        for y in range(h):
            for x in range(w):
                dx, dy = abs(x - w / 2 + 0.5), abs(y - h / 2 + 0.5)
                if dx + dy * 0.6 < m / 2.6 or dx * 0.6 + dy < m / 2.6:
                    c.set(x, y, col)
    elif shape == 'arrow-right':
        c.line(w // 3, h // 4, 2 * w // 3, h // 2, col, 2)
        c.line(2 * w // 3, h // 2, w // 3, 3 * h // 4, col, 2)
    elif shape == 'arrow-down':
        c.line(w // 4, h // 3, w // 2, 2 * h // 3, col, 2)
        c.line(w // 2, 2 * h // 3, 3 * w // 4, h // 3, col, 2)
    elif shape == 'live':
        c.round_rect(0, 0, w, h, 4, col)
        c.round_rect(4, h // 2 - 3, 10, h // 2 + 3, 3, WHITE)
        c.rect(14, h // 2 - 1, w - 4, h // 2 + 1, WHITE)
    elif shape == 'gift':
        c.rect(w // 6, h // 3, w - w // 6, h - 2, col)
        c.rect(w // 8, h // 4, w - w // 8, h // 3 + 2, darker(col))
        c.rect(w // 2 - 1, h // 4, w // 2 + 2, h - 2, WHITE)
    elif shape == 'menu':
        for k in range(3):
            y = h // 4 + k * h // 4
            c.rect(w // 5, y - 1, w - w // 5, y + 2, col)
    elif shape == 'male':
        c.round_rect(2, 4, w - 6, h - 2, (w - 8) // 2, col)
        c.round_rect(5, 7, w - 9, h - 5, (w - 14) // 2, CLEAR)
        c.line(w - 8, 5, w - 3, 0, col, 2)
    elif shape == 'person':
        c.round_rect(w // 2 - m // 6, m // 8, w // 2 + m // 6, m // 8 + m // 3, m // 6, col)
        c.round_rect(w // 5, h // 2, w - w // 5, h - 2, m // 5, col)
    elif shape == 'car':
        c.round_rect(w // 4, h // 4, w - w // 4, h // 2 + 2, 4, col)
        c.round_rect(2, h // 2 - 2, w - 2, 3 * h // 4, 3, col)
        for x in (w // 4, w - w // 4):
            c.round_rect(x - m // 8, 3 * h // 4 - m // 8, x + m // 8, 3 * h // 4 + m // 8,
                         m // 8, darker(col, 0.6))
    elif shape == 'note':
        c.round_rect(w // 5, 2 * h // 3 - m // 8, w // 5 + m // 4, 2 * h // 3 + m // 8, m // 8, col)
        c.rect(w // 5 + m // 4 - 2, h // 5, w // 5 + m // 4 + 1, 2 * h // 3, col)
        c.line(w // 5 + m // 4, h // 5, 3 * w // 4, h // 3, col, 3)
    elif shape == 'flag':
        c.rect(w // 4, h // 6, w // 4 + 2, h - 3, col)
        c.rect(w // 4 + 2, h // 6, 3 * w // 4, h // 2, col)
    elif shape == 'bell':
        c.round_rect(w // 4, h // 5, w - w // 4, 3 * h // 4, m // 4, col)
        c.rect(w // 6, 2 * h // 3, w - w // 6, 3 * h // 4, col)
        c.round_rect(w // 2 - 3, 3 * h // 4, w // 2 + 3, 3 * h // 4 + 5, 3, col)
    elif shape in ('phone', 'tablet'):
        c.round_rect(1, 0, w - 1, h, 3, col)
        inset = 2 if shape == 'phone' else 2
        c.rect(1 + inset, 3, w - 1 - inset, h - 4, WHITE)
    elif shape == 'plus':
        c.round_rect(0, 0, w, h, m // 2, col)
        c.rect(w // 2 - 2, h // 4, w // 2 + 2, h - h // 4, WHITE)
        c.rect(w // 4, h // 2 - 2, w - w // 4, h // 2 + 2, WHITE)
    elif shape == 'arrow-long-down':
        c.rect(w // 2 - 1, 1, w // 2 + 2, h - 4, col)
        c.line(w // 6, h // 2, w // 2, h - 2, col, 2)
        c.line(w // 2, h - 2, w - w // 6, h // 2, col, 2)
    elif shape == 'female':
        c.round_rect(3, 0, w - 3, h - 6, (w - 6) // 2, col)
        c.round_rect(6, 3, w - 6, h - 9, (w - 12) // 2, CLEAR)
        c.rect(w // 2 - 1, h - 7, w // 2 + 1, h, col)
        c.rect(w // 2 - 3, h - 4, w // 2 + 3, h - 2, col)
    c.png(name)


def ellipse(c, cx, cy, rx, ry, col):
    for y in range(int(cy - ry), int(cy + ry) + 1):
        for x in range(int(cx - rx), int(cx + rx) + 1):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1:
                c.set(x, y, col)


def partner(name, w, h, mark, fill):
    """A partner account's tile: a rounded square with a white sign on it."""
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, w // 5, fill)
    cx, cy = w / 2, h / 2
    if mark == 'penguin':
        ellipse(c, cx, cy + h * 0.05, w * 0.26, h * 0.34, WHITE)
        ellipse(c, cx, cy + h * 0.12, w * 0.16, h * 0.2, (250, 250, 250, 255))
        for ex in (cx - w * 0.09, cx + w * 0.09):
            ellipse(c, ex, cy - h * 0.1, w * 0.045, h * 0.06, SLATE_DARK)
        ellipse(c, cx, cy + h * 0.01, w * 0.08, h * 0.035, GOLD)
        c.rect(int(cx - w * 0.3), int(cy + h * 0.3), int(cx + w * 0.3), int(cy + h * 0.36), GOLD)
    elif mark == 'eye':
        ellipse(c, cx - w * 0.03, cy + h * 0.08, w * 0.32, h * 0.24, WHITE)
        ellipse(c, cx - w * 0.03, cy + h * 0.1, w * 0.13, h * 0.11, fill)
        ellipse(c, cx - w * 0.05, cy + h * 0.1, w * 0.05, h * 0.05, SLATE_DARK)
        for k in range(5):
            c.line(int(cx + w * (0.14 + 0.04 * k)), int(cy - h * (0.34 - 0.06 * k)),
                   int(cx + w * (0.18 + 0.04 * k)), int(cy - h * (0.34 - 0.06 * k)), GOLD, 2)
    elif mark == 'play':
        for y in range(h):
            for x in range(w):
                dx, dy = x + 0.5 - (cx - w * 0.16), abs(y + 0.5 - cy)
                if 0 <= dx <= w * 0.4 and dy <= (w * 0.4 - dx) * 0.62:
                    c.set(x, y, WHITE)
    elif mark == 'pad':
        c.round_rect(int(w * 0.14), int(h * 0.3), int(w * 0.86), int(h * 0.72), h // 6, WHITE)
        c.rect(int(w * 0.25), int(cy) - 1, int(w * 0.43), int(cy) + 2, fill)
        c.rect(int(w * 0.34) - 1, int(h * 0.42), int(w * 0.34) + 2, int(h * 0.6), fill)
        for bx, by in ((0.64, 0.44), (0.74, 0.56)):
            ellipse(c, w * bx, h * by, w * 0.05, h * 0.05, fill)
    c.png(name)


# name, kind, width, height, options
ARTWORK = [
    # hall
    ('bg-1', flat, 16, 16, PAPER),
    ('bg_roomlist', panel, 40, 40, WHITE),
    ('live', icon, 44, 20, 'live', (230, 40, 60, 255)),
    ('yl-bg-2', panel, 40, 40, SLATE, SLATE_DARK, 6),
    ('yl-bg-pressed', panel, 40, 40, (255, 236, 222, 255), ORANGE, 6),  # dark title on it
    # menu and heads
    ('cl-bg-p', flat, 16, 16, (70, 74, 88, 255)),
    ('man-h', head, 64, 64, BLUE),
    ('woman-h', head, 64, 64, PINK),
    ('w-h', head, 64, 64, GREY),
    ('men-1', icon, 16, 16, 'male', BLUE),
    ('women-1', icon, 16, 16, 'female', PINK),
    # rankings
    ('phb-bg-2', panel, 40, 40, DEEP_ORANGE, darker(DEEP_ORANGE), 6),
    ('phb-bg-3', panel, 40, 40, (255, 246, 226, 255), GOLD, 4),
    ('phb-bg-4', panel, 40, 40, (248, 248, 250, 255), (200, 200, 210, 255), 4),
    ('phb-bg-5', panel, 40, 40, (250, 240, 232, 255), (214, 170, 130, 255), 4),
    ('phb-bg-6', panel, 40, 40, WHITE, LINE, 4),
    ('sc-bg-2', panel, 40, 40, DEEP_ORANGE, darker(DEEP_ORANGE), 6),
    # store
    ('sc-bg-1', panel, 40, 40, WHITE, LINE, 6),
    ('sc-bg-3', panel, 40, 40, WHITE, GREY, 6),
    ('sc-bg-4', panel, 40, 40, (250, 248, 244, 255), LINE, 6),
    ('sc-btn-n', button, 64, 36, ORANGE),
    ('sc-icon-1', icon, 24, 24, 'tick', GREEN),
    ('fj-line-1', line, 16, 3, LINE),
    ('cz-bg-2', panel, 48, 48, WHITE, LINE, 8),
    ('cz-bg-3', panel, 48, 48, (250, 248, 244, 255), LINE, 6),
    ('cz-line', line, 8, 3, LINE),
    ('cz-yh-btn-n', button, 64, 40, DEEP_ORANGE),
    ('room-btn-n-3', button, 64, 36, DEEP_PINK),
    ('log on-btn-normal', button, 64, 36, (232, 232, 236, 255)),  # grey title on it
    ('line-1-1', line, 16, 2, LINE),
    # tasks: the consecutive-login panel and its day marks
    ('fj-bg-2', panel, 48, 48, (52, 38, 48, 245), GOLD, 8),  # yellow and white text on it
    ('rw-xb-1', icon, 40, 40, 'star', GOLD),
    ('card-recharge-btn-n', button, 64, 40, DEEP_ORANGE),
    # accounts
    ('cancel-btn-n', close_mark, 54, 54, SLATE),
    ('card-head-bg', flat, 16, 16, (52, 60, 80, 255)),
    ('compositor-bg1-n', panel, 40, 40, WHITE, LINE, 6),
    ('compositor-bg1-p', panel, 40, 40, (230, 230, 236, 255), LINE, 6),
    ('compositor-bg-3', panel, 56, 124, WHITE, LINE, 8),  # ranking rows built in code
    ('room-btn-n-2', button, 64, 36, BLUE),
    ('mp-btn-1-n', button, 64, 36, DEEP_ORANGE),
    ('enrol-bg-1', panel, 48, 48, WHITE, LINE, 8),
    ('gybb-btn-n', button, 64, 44, SLATE),
    ('top-btn-n', button, 64, 40, DEEP_ORANGE),
    ('zc-btn-1-n', button, 64, 40, DEEP_ORANGE),
    ('zc-btn-2-n', button, 64, 40, (236, 234, 230, 255)),  # dark title on a light button
    ('QQ', partner, 40, 40, 'penguin', (18, 150, 219, 255)),
    ('zc-wb', partner, 40, 40, 'eye', (222, 44, 52, 255)),
    ('zc-kb', partner, 40, 40, 'play', ORANGE),
    ('zc-kw', partner, 40, 40, 'pad', GREEN),
    ('huiyuan-QQ', icon, 24, 24, 'star', BLUE),
    ('lucky', icon, 20, 20, 'star', GOLD),
    ('arrowhead-1', icon, 16, 16, 'arrow-right', GREY),
    ('arrowhead-2', icon, 16, 16, 'arrow-down', GREY),
    ('arrowhead1-icon', icon, 16, 16, 'arrow-right', GREY),
    # hall
    ('rw-icon', icon, 30, 30, 'flag', ORANGE),
    ('whiteArrow', icon, 17, 25, 'arrow-long-down', GREY),
    # room: panels, tabs, boxes
    ('bg_room_r', panel, 40, 40, WHITE, (190, 186, 180, 255), 12),
    ('mp-bg-1', panel, 40, 40, (250, 248, 244, 255), LINE, 6),
    ('mp-bg-2-n', icon, 60, 60, 'plus', GREY),
    ('mp-bg-4', flat, 16, 16, (40, 40, 48, 120)),
    ('mp-icon-3', mark, 98, 62, DEEP_ORANGE),
    ('mp-icon-5', mark, 98, 62, DEEP_ORANGE),
    ('cz-bg-1', panel, 40, 40, WHITE, LINE, 6),
    ('mp-bg-3', panel, 40, 40, WHITE, LINE, 6),
    ('lianghao-bg-1', panel, 40, 20, GOLD, darker(GOLD), 9),
    ('fx-bg-1', panel, 40, 40, (250, 248, 244, 255), LINE, 8),
    ('fj-bg-1', panel, 40, 40, (255, 255, 255, 215), (255, 255, 255, 235), 6),
    ('fj-bg-6', panel, 40, 40, (255, 255, 255, 235), LINE, 8),
    ('fj-bg-7', flat, 16, 16, (44, 30, 40, 255)),
    ('fj-bg-7-1', panel, 40, 40, DEEP_PINK, darker(DEEP_PINK), 4),
    ('assignment-bg', flat, 16, 30, (224, 69, 123, 255)),
    ('enrol-btn-normal', button, 64, 30, DEEP_PINK),
    ('enrol-btn-pressed', button, 64, 30, darker(DEEP_PINK)),
    ('fj-qc', icon, 18, 18, 'car', BLUE),
    ('fj-phone', icon, 14, 18, 'phone', GREY),
    ('fj-iPhone', icon, 14, 18, 'phone', SLATE),
    ('fj-ipad', icon, 14, 18, 'tablet', BLUE),
    ('youke', head, 48, 48, GREY),
    ('fj_bh_2', icon, 32, 32, 'note', PINK),
    ('bh-icon-4', icon, 32, 32, 'flag', ORANGE),
    ('fj_bh_3', icon, 32, 32, 'star', GOLD),
    ('dy-btn-n', icon, 32, 32, 'bell', GREY),
    ('dy-btn-p', icon, 32, 32, 'bell', ORANGE),
    ('crlb1_n', icon, 43, 43, 'person', (221, 177, 191, 255)),
    ('crlb1_p', icon, 43, 43, 'person', WHITE),
    ('crlb2_n', icon, 43, 43, 'car', (221, 177, 191, 255)),
    ('crlb2_p', icon, 43, 43, 'car', WHITE),
    ('crlb3_n', icon, 43, 43, 'star', (221, 177, 191, 255)),
    ('crlb3_p', icon, 43, 43, 'star', WHITE),
    ('crlb4_n', icon, 43, 43, 'menu', (221, 177, 191, 255)),
    ('crlb4_p', icon, 43, 43, 'menu', WHITE),
    # chat page
]

MENU_ICONS = ['live', 'star', 'dot', 'gift', 'menu']  # hall, rankings, followed, store, settings


def main():
    """Draws everything, or only the ARTWORK lines named on the command line."""
    os.makedirs(OUT, exist_ok=True)
    only = set(sys.argv[1:])
    for name, kind, w, h, *opts in ARTWORK:
        if not only or name in only:
            kind(name + '.png', w, h, *opts)
    if only:
        return 0
    for i, shape in enumerate(MENU_ICONS):
        icon('cl-icon%d-n.png' % i, 30, 30, shape, (220, 220, 228, 255))
        icon('cl-icon%d-p.png' % i, 30, 30, shape, ORANGE)
    places = [GOLD, (170, 170, 180, 255), (200, 130, 70, 255)]
    for n in range(1, 11):
        fill = places[n - 1] if n <= 3 else GREY
        badge('phb-%d.png' % n, 24, 24, n, fill)
        if n == 1:
            badge('phb-1@2x.png', 48, 48, n, fill)
    for n in range(10):
        digit('%d.png' % n, 20, 26, n)
    # The picture shared with a post is a JPEG (ffmpeg converts, as a tool).
    banner = Canvas(240, 120, (250, 214, 176, 255))
    for k in range(0, 240, 24):
        banner.rect(k, 0, k + 12, 120, (252, 226, 198, 255))
    banner.round_rect(70, 30, 170, 90, 16, ORANGE)
    banner.round_rect(104, 48, 120, 72, 8, WHITE)
    banner.png('banner-1.tmp.png')
    tmp = os.path.join(OUT, 'banner-1.tmp.png')
    subprocess.run(['ffmpeg', '-y', '-loglevel', 'error', '-i', tmp, '-q:v', '3',
                    os.path.join(OUT, 'banner-1.jpg')], check=True)
    os.remove(tmp)


if __name__ == '__main__':
    sys.exit(main())
