#!/usr/bin/env python3
"""Draws checkmark.png, the check box of the MIDI-map table's flag columns:
two frames stacked vertically (0 empty box, 1 box with an amber tick), each
60 x 60 pixels, drawn at twice the 30-pixel cell so it stays sharp when the
window is enlarged. Plain Python: edges are smoothed by 4 x 4 subsamples."""

import math
import struct
import sys
import zlib

FRAME = 60
SUBSAMPLES = 4

BOX_COLOUR = (0xB8, 0xB8, 0xBA)
BOX_FILL = (0x14, 0x14, 0x12)
TICK_COLOUR = (0xE0, 0xA0, 0x40)

BOX_INSET = 12.0        # the box is 36 pixels across inside the 60-pixel frame
BOX_RADIUS = 6.0
BOX_LINE = 3.0
TICK_LINE = 6.5
TICK_POINTS = [(19.0, 31.0), (27.0, 39.5), (42.0, 21.0)]


def rounded_box_distance(x, y):
    """Signed distance to the outline of the rounded box (negative inside)."""
    half = FRAME / 2.0 - BOX_INSET
    qx = abs(x - FRAME / 2.0) - (half - BOX_RADIUS)
    qy = abs(y - FRAME / 2.0) - (half - BOX_RADIUS)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - BOX_RADIUS


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shade(x, y, ticked):
    """Colour and opacity of one subsample."""
    d = rounded_box_distance(x, y)

    if ticked and min(segment_distance(x, y, TICK_POINTS[i], TICK_POINTS[i + 1])
                      for i in range(len(TICK_POINTS) - 1)) <= TICK_LINE / 2.0:
        return TICK_COLOUR, 1.0

    if abs(d) <= BOX_LINE / 2.0:
        return BOX_COLOUR, 1.0

    if d < 0.0:
        return BOX_FILL, 0.85

    return (0, 0, 0), 0.0


def frame_pixels(ticked):
    rows = []
    n = SUBSAMPLES * SUBSAMPLES

    for y in range(FRAME):
        row = []
        for x in range(FRAME):
            r = g = b = a = 0.0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    colour, alpha = shade(x + (sx + 0.5) / SUBSAMPLES, y + (sy + 0.5) / SUBSAMPLES, ticked)
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            if a > 0.0:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)

    return rows


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "Source/Resources/images/layout/checkmark.png"
    with open(target, "wb") as f:
        f.write(png(frame_pixels(False) + frame_pixels(True)))


if __name__ == "__main__":
    main()
