#!/usr/bin/env python3
"""Writes the gift scene fixtures (the sounds come from make-gift-fixtures.sh).

usage: make_gift_fixtures.py OUT_DIR

  icon.png              16 x 16 opaque yellow square: the particle and shape icon
  seq/anim.xml          sequence package: two animations over frames.plist
  seq/frames.plist/png  four 32 x 32 frames red, green, blue, white (format 2)
  swf/gift.sam          the ".sam" of make_sam.py with images star.png, ring.png
  swf-sheet/gift.sam    the same file with the images in a sheet gift.plist/png
"""
import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(path, w, h, pixel):
    rows = b""
    for y in range(h):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                chunk(b"IEND", b""))


FRAME = """\t\t<key>{name}</key>
\t\t<dict>
\t\t\t<key>frame</key>
\t\t\t<string>{{{{{x},{y}}},{{{w},{h}}}}}</string>
\t\t\t<key>offset</key>
\t\t\t<string>{{0,0}}</string>
\t\t\t<key>rotated</key>
\t\t\t<false/>
\t\t\t<key>sourceSize</key>
\t\t\t<string>{{{w},{h}}}</string>
\t\t</dict>
"""


def plist(path, texture, frames):
    body = "".join(FRAME.format(name=n, x=x, y=y, w=w, h=h) for n, x, y, w, h in frames)
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                "\t<key>frames</key>\n\t<dict>\n" + body + "\t</dict>\n"
                "\t<key>metadata</key>\n\t<dict>\n\t\t<key>format</key>\n\t\t<integer>2</integer>\n"
                "\t\t<key>textureFileName</key>\n\t\t<string>" + texture + "</string>\n\t</dict>\n"
                "</dict>\n</plist>\n")


def star(x, y):
    return (40, 120, 255, 255) if abs(x - 15.5) + abs(y - 15.5) < 16 else (0, 0, 0, 0)


def ring(x, y):
    return (255, 255, 255, 255) if (x - 7.5) ** 2 + (y - 7.5) ** 2 > 16 else (0, 0, 0, 0)


SEQ_XML = """<?xml version="1.0" encoding="UTF-8"?>
<animations>
  <plist>frames.plist</plist>
  <animation>
    <name>untitle0</name>
    <delay>0.1</delay>
    <flipX>True</flipX>
    <spriteFrame>red.png</spriteFrame>
    <spriteFrame>green.png</spriteFrame>
    <spriteFrame>blue.png</spriteFrame>
    <spriteFrame>white.png</spriteFrame>
    <spriteFrame>missing.png</spriteFrame>
  </animation>
  <animation>
    <name>second</name>
    <delay>0.2</delay>
    <flipY>true</flipY>
    <spriteFrame>red.png</spriteFrame>
    <spriteFrame>red.png</spriteFrame>
    <spriteFrame>green.png</spriteFrame>
    <spriteFrame>green.png</spriteFrame>
    <spriteFrame>blue.png</spriteFrame>
  </animation>
</animations>
"""


def main():
    out = sys.argv[1]
    for d in ("seq", "swf", "swf-sheet"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    png(os.path.join(out, "icon.png"), 16, 16, lambda x, y: (255, 220, 0, 255))

    colours = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 255)}
    png(os.path.join(out, "seq/frames.png"), 64, 64, lambda x, y: colours[(x // 32, y // 32)] + (255,))
    plist(os.path.join(out, "seq/frames.plist"), "frames.png",
          [("red.png", 0, 0, 32, 32), ("green.png", 32, 0, 32, 32), ("blue.png", 0, 32, 32, 32),
           ("white.png", 32, 32, 32, 32)])
    with open(os.path.join(out, "seq/anim.xml"), "w") as f:
        f.write(SEQ_XML)

    for d in ("swf", "swf-sheet"):
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_sam.py"), os.path.join(out, d, "gift.sam")])
    png(os.path.join(out, "swf/star.png"), 32, 32, star)
    png(os.path.join(out, "swf/ring.png"), 16, 16, ring)
    # The sheet: star at (0, 0), ring at (32, 0) of a 64 x 32 texture.
    png(os.path.join(out, "swf-sheet/gift.png"), 64, 32,
        lambda x, y: star(x, y) if x < 32 else (ring(x - 32, y) if y < 16 else (0, 0, 0, 0)))
    plist(os.path.join(out, "swf-sheet/gift.plist"), "gift.png",
          [("star.png", 0, 0, 32, 32), ("ring.png", 32, 0, 16, 16)])


if __name__ == "__main__":
    main()
