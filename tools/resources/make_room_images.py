#!/usr/bin/env python3
"""Draws the live room's own artwork (gift bar and panel, VIP badges, page
dots, bid and notice buttons, gift-star panel) as small PNG files under
resources/images. Run by hand; the outputs are committed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_app_images import Canvas, button, hue  # noqa: E402

WHITE = (255, 255, 255, 255)
PINK = (235, 44, 117, 255)
GOLD = (255, 190, 40, 255)


def star(c, cx, cy, r, col):
    # A five-pointed star filled by testing points against its ten edges.
    import math
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    for y in range(c.h):
        for x in range(c.w):
            inside = False
            for i in range(10):
                x0, y0 = pts[i]
                x1, y1 = pts[(i + 1) % 10]
                if (y0 > y + 0.5) != (y1 > y + 0.5):
                    xi = x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0)
                    if x + 0.5 < xi:
                        inside = not inside
            if inside:
                c.set(x, y, col)


def badge(name, col, letters):
    c = Canvas(38, 18)
    c.round_rect(0, 0, 38, 18, 5, col)
    c.round_rect(2, 2, 36, 9, 3, tuple(min(255, v + 40) for v in col[:3]) + (255,))
    # "V" marks and a bar per level letter.
    c.line(6, 4, 10, 13, WHITE, 2)
    c.line(10, 13, 14, 4, WHITE, 2)
    for k in range(letters):
        c.rect(19 + k * 6, 5, 23 + k * 6, 13, WHITE)
    c.png(name)


def main():
    badge('vip-1.png', (150, 60, 200, 255), 2)
    badge('vip-2.png', (240, 80, 60, 255), 1)
    s = Canvas(36, 36)
    star(s, 18, 19, 17, GOLD)
    s.png('STAR.png')
    lock = Canvas(45, 45)
    lock.round_rect(0, 0, 45, 45, 8, (0, 0, 0, 110))
    lock.round_rect(15, 20, 31, 34, 3, WHITE)
    lock.frame(18, 11, 28, 22, WHITE, 2)
    lock.png('QQliwu-bg.png')
    choose = Canvas(45, 45)
    choose.round_rect(0, 0, 45, 45, 8, (255, 255, 255, 200))
    choose.frame(1, 1, 44, 44, PINK, 2)
    choose.png('choose-bg.png')
    for name, col in (('room-line-1.png', WHITE), ('room-line-2.png', (255, 255, 255, 110))):
        d = Canvas(12, 4)
        d.rect(0, 0, 12, 4, col)
        d.png(name)
    tab = Canvas(20, 30)
    tab.round_rect(0, 0, 20, 30, 6, (255, 240, 244, 255))
    tab.png('room-bg-3.png')
    icon = Canvas(30, 30)
    icon.round_rect(4, 12, 26, 28, 3, PINK)
    icon.rect(2, 8, 28, 13, (255, 120, 160, 255))
    icon.rect(13, 8, 17, 28, GOLD)
    icon.png('fj-giftbar-icon1.png')
    # The gift list button carries a dark title (and the store's buy button
    # its brown one) on a light face; the send buttons white titles on deep faces.
    button('fj-giftbar-btn-1-n.png', 40, 36, (255, 240, 245, 255), (255, 228, 236, 255), (214, 120, 150, 255))
    button('fj-giftbar-btn-1-p.png', 40, 36, (250, 222, 232, 255), (245, 208, 222, 255), (190, 90, 125, 255))
    button('fj-giftbar-btn-3.png', 40, 36, (255, 236, 242, 255), (250, 214, 226, 255), (220, 150, 175, 255))
    button('fj-giftbar-btn-2-n.png', 40, 36, (188, 74, 0, 255), (178, 66, 0, 255), (136, 48, 0, 255))
    button('fj-giftbar-btn-2-p.png', 40, 36, (176, 66, 0, 255), (164, 58, 0, 255), (120, 40, 0, 255))
    button('fj-btn-1-n.png', 40, 30, (196, 48, 104, 255), (184, 38, 96, 255), (140, 20, 70, 255))
    button('fj-btn-1-p.png', 40, 30, (176, 36, 92, 255), (164, 28, 84, 255), (120, 14, 60, 255))
    # Text fields: one flat white face in a thin grey border, no band under the text.
    field = Canvas(40, 30)
    field.round_rect(0, 0, 40, 30, 6, (196, 196, 204, 255))
    field.round_rect(1, 1, 39, 29, 5, WHITE)
    field.png('zc-at-1.png')
    button('qc-bg.png', 40, 30, (255, 255, 255, 255), (246, 246, 248, 255), (200, 200, 206, 255))
    for name, col in (('qc-btn-n.png', (240, 90, 140, 255)), ('qc-btn-p.png', (200, 50, 100, 255))):
        p = Canvas(30, 30)
        p.round_rect(3, 3, 27, 27, 12, col)
        p.rect(9, 14, 21, 17, WHITE)
        p.rect(14, 9, 17, 21, WHITE)
        p.png(name)
    button('rw-btn-n.png', 40, 36, (188, 74, 0, 255), (178, 66, 0, 255), (136, 48, 0, 255))
    button('rw-btn-p.png', 40, 36, (176, 66, 0, 255), (164, 58, 0, 255), (120, 40, 0, 255))
    button('rw-xb-2-n.png', 40, 36, (250, 250, 250, 255), (226, 226, 230, 255), (160, 160, 170, 255))
    button('rw-xb-2-p.png', 40, 36, (220, 220, 224, 255), (200, 200, 206, 255), (130, 130, 140, 255))
    panel = Canvas(240, 90)
    panel.round_rect(0, 0, 240, 90, 12, (120, 40, 110, 235))
    panel.round_rect(3, 3, 237, 30, 10, hue(0.9, 0.5, 0.95))
    star(panel, 20, 16, 12, GOLD)
    panel.png('lwzx-bg.png')
    clarity = Canvas(32, 32, (0, 0, 0, 90))
    clarity.png('gift-clarity-bg.png')
    back_and_like()
    return 0


def heart(c, cx, cy, r, col):
    # Two discs over a triangle pointing down.
    for y in range(c.h):
        for x in range(c.w):
            px, py = x + 0.5 - cx, y + 0.5 - cy
            lobe = min((px + r * 0.5) ** 2, (px - r * 0.5) ** 2) + (py + r * 0.25) ** 2
            tri = py >= -r * 0.25 and abs(px) <= r * 0.98 * (1 - (py + r * 0.25) / (r * 1.2))
            if lobe <= (r * 0.55) ** 2 or tri:
                c.set(x, y, col)


def back_and_like():
    # The room's way out: a round button with an arrow pointing left, on the
    # left button column's colour.
    for name, face in (('fj-back-btn-n.png', (235, 44, 117, 255)),
                       ('fj-back-btn-p.png', (190, 25, 90, 255))):
        c = Canvas(56, 56)
        c.round_rect(2, 2, 54, 54, 26, (255, 255, 255, 230))
        c.round_rect(5, 5, 51, 51, 23, face)
        for k in range(12):
            c.rect(17 + k, 27 - k, 20 + k, 30 - k, WHITE)
            c.rect(17 + k, 26 + k, 20 + k, 29 + k, WHITE)
        c.rect(18, 26, 40, 30, WHITE)
        c.png(name)
    # Follow: a heart on a light pill; the title is the button's own.
    for name, face, col in (('fj-like-btn-n.png', (255, 240, 244, 255), PINK),
                            ('fj-like-btn-p.png', (250, 205, 220, 255), (190, 25, 90, 255))):
        c = Canvas(30, 30)
        c.round_rect(0, 0, 30, 30, 8, (255, 255, 255, 255))
        c.round_rect(1, 1, 29, 29, 7, face)
        c.png(name)
        h = Canvas(20, 20)
        heart(h, 10, 10, 8, col)
        h.png(name.replace('btn', 'icon'))


if __name__ == '__main__':
    sys.exit(main())
