#!/usr/bin/env python3
"""Draws the demo's onboarding pictures (examples/demo/onboarding_*.png).

The onboarding page fits its picture to the column's width (about 360 points
on a phone-sized window), so the files are drawn at 768 pixels a side: sharp
at scale 2. Edges are anti-aliased from each pixel's distance to the shape.

    python3 tools/demo_pictures.py [OUT_DIR]     # default: examples/demo
"""
import math
import os
import struct
import sys
import zlib

SIDE = 768
CENTRE = SIDE / 2
REACH = SIDE * 44 / 96  # the shape's radius (circle) or half diagonal (diamond)


def coverage(distance_inside):
    return max(0.0, min(1.0, distance_inside + 0.5))


def circle(x, y):
    return REACH - math.hypot(x - CENTRE, y - CENTRE)


def diamond(x, y):
    return (REACH - abs(x - CENTRE) - abs(y - CENTRE)) / math.sqrt(2)


def png(shape, rgb):
    rows = bytearray()
    for py in range(SIDE):
        rows.append(0)  # no filter
        y = py + 0.5
        for px in range(SIDE):
            alpha = round(255 * coverage(shape(px + 0.5, y)))
            rows.extend((*rgb, alpha) if alpha else (0, 0, 0, 0))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


PICTURES = {
    "onboarding_welcome.png": (circle, (46, 134, 222)),
    "onboarding_browse.png": (diamond, (39, 174, 96)),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples", "demo")
    for name, (shape, rgb) in PICTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(shape, rgb))
        print(os.path.join(out, name))


if __name__ == "__main__":
    main()
