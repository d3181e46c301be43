#!/usr/bin/env python3
"""Draws the built-in wordmark, assets/QuiraFullLogo.png (620x230 RGBA).

A seal (gold ring, plum disc, white check mark, gold hour ticks) beside the word
"quira" in a geometric lower-case drawn from circles and bars. Every shape is a signed
distance field, so edges are anti-aliased without any font or image library.

The certificate stretches the image into a box of 120 by 36 points, wider than the
image's own proportions, so the drawing is squeezed horizontally by the same factor
and looks true on the certificate:
    python3 assets/make-logo.py assets/QuiraFullLogo.png
"""
import math
import struct
import sys
import zlib

W, H = 620, 230
SQUEEZE = (W / H) / (120 / 36)  # image proportions over the certificate box's
DW = W / SQUEEZE  # width of the drawing before the squeeze
PLUM = (83, 27, 89)
GOLD = (196, 168, 90)
WHITE = (255, 255, 255)


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w, a0=None, a1=None):
    """A ring of centre radius r and width w; with a0..a1 (degrees, y down) an arc with round ends."""
    def d(x, y):
        dx, dy = x - cx, y - cy
        if a0 is not None:
            a = math.degrees(math.atan2(dy, dx))
            if not _within(a, a0, a1):
                ends = [(cx + r * math.cos(math.radians(t)), cy + r * math.sin(math.radians(t))) for t in (a0, a1)]
                return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w / 2
        return abs(math.hypot(dx, dy) - r) - w / 2
    return d


def _within(a, a0, a1):
    span = (a1 - a0) % 360
    return (a - a0) % 360 <= span


def box(x0, y0, x1, y1):
    def d(x, y):
        qx = max(x0 - x, 0, x - x1)
        qy = max(y0 - y, 0, y - y1)
        if qx > 0 or qy > 0:
            return math.hypot(qx, qy)
        return max(x0 - x, x - x1, y0 - y, y - y1)
    return d


def capsule(ax, ay, bx, by, w):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - w / 2
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def bounded(shape, x0, y0, x1, y1):
    """Skips the field far from a shape's box: the image has many pixels and Python is slow."""
    def d(x, y):
        if x < x0 - 2 or x > x1 + 2 or y < y0 - 2 or y > y1 + 2:
            return 3.0
        return shape(x, y)
    return d


# The seal.
SX, SY = 112, 115
seal_ring = ring(SX, SY, 98, 8)
seal_disc = circle(SX, SY, 86)
ticks = union(*[capsule(SX + 72 * math.cos(math.radians(t)), SY + 72 * math.sin(math.radians(t)),
                        SX + 62 * math.cos(math.radians(t)), SY + 62 * math.sin(math.radians(t)), 6)
                for t in (-90, 0, 90, 180)])
check = union(capsule(SX - 38, SY + 2, SX - 10, SY + 30, 17), capsule(SX - 10, SY + 30, SX + 40, SY - 30, 17))

# The word: x-height 80 between TOP and BASE, strokes ST wide, bowls of centre radius R.
ST = 18
TOP, BASE = 78, 158
MID = (TOP + BASE) / 2
R = (BASE - TOP - ST) / 2
BW = 2 * R + 2 * ST  # width of a bowl letter
GAP = 16


def letter_q(x):
    return union(ring(x + ST / 2 + R, MID, R, ST), box(x + BW - ST, TOP, x + BW, BASE + 46))


def letter_u(x):
    return union(box(x, TOP, x + ST, MID), box(x + BW - ST, TOP, x + BW, BASE),
                 ring(x + ST / 2 + R, MID, R, ST, 0, 180))


def letter_i(x):
    return union(box(x, TOP, x + ST, BASE), circle(x + ST / 2, TOP - 24, 11))


def letter_r(x):
    return union(box(x, TOP, x + ST, BASE), ring(x + ST / 2 + R, MID, R, ST, 180, 305))


def letter_a(x):
    return union(ring(x + ST / 2 + R, MID, R, ST), box(x + BW - ST, TOP, x + BW, BASE))


R_WIDTH = ST / 2 + R + R * math.cos(math.radians(305)) + ST / 2
word_width = 3 * BW + ST + R_WIDTH + 4 * GAP
x = 236 + (DW - 236 - 14 - word_width) / 2
word = []
for make, width in ((letter_q, BW), (letter_u, BW), (letter_i, ST), (letter_r, R_WIDTH), (letter_a, BW)):
    word.append(bounded(make(x), x - 12, TOP - 40, x + width + 12, BASE + 50))
    x += width + GAP
wordmark = union(*word)

# Back to front.
LAYERS = [
    (bounded(seal_ring, SX - 104, SY - 104, SX + 104, SY + 104), GOLD),
    (bounded(seal_disc, SX - 88, SY - 88, SX + 88, SY + 88), PLUM),
    (bounded(ticks, SX - 76, SY - 76, SX + 76, SY + 76), GOLD),
    (bounded(check, SX - 50, SY - 42, SX + 52, SY + 42), WHITE),
    (wordmark, PLUM),
]


def coverage(d):
    return max(0.0, min(1.0, 0.5 - d))


def pixel(px, py):
    x, y = (px + 0.5) / SQUEEZE, py + 0.5
    r = g = b = a = 0.0  # premultiplied while compositing
    for shape, colour in LAYERS:
        c = coverage(shape(x, y))
        if c > 0:
            r = colour[0] * c + r * (1 - c)
            g = colour[1] * c + g * (1 - c)
            b = colour[2] * c + b * (1 - c)
            a = c + a * (1 - c)
    if a <= 0:
        return b"\0\0\0\0"
    return bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "QuiraFullLogo.png"
    rows = [b"".join(pixel(px, py) for px in range(W)) for py in range(H)]
    with open(out, "wb") as f:
        f.write(png(rows))


if __name__ == "__main__":
    main()
