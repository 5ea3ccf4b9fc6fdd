#!/usr/bin/python3
"""Draws star.png, the favourite switch of the program table, into Source/Resources/images/.

A film strip of two 32 x 32 frames: the star off (a grey outline) above the
star on (filled gold). The build never runs this: the PNG is committed. Plain
Python (no imaging library): the star is filled with 4 x 4 samples a pixel.

    /usr/bin/python3 scripts/make_favourite_star.py
"""

import math
import pathlib
import struct
import zlib

SIZE = 32
SS = 4  # supersampling per axis

def star_points(cx, cy, outer, inner):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts

def inside(pts, x, y):
    c = False
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]; x2, y2 = pts[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            xi = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < xi:
                c = not c
    return c

def coverage(pts, px, py):
    hits = 0
    for sy in range(SS):
        for sx in range(SS):
            if inside(pts, px + (sx + 0.5) / SS, py + (sy + 0.5) / SS):
                hits += 1
    return hits / (SS * SS)

outer = star_points(16, 17, 15, 6.2)
inner = star_points(16, 17, 12.2, 4.6)   # the outline's inside edge

def blend(dst, src, a):
    # dst, src: (r, g, b, a) in 0..1, straight alpha; src over dst with coverage a
    sa = src[3] * a
    oa = sa + dst[3] * (1 - sa)
    if oa <= 0:
        return (0, 0, 0, 0)
    return tuple((src[i] * sa + dst[i] * dst[3] * (1 - sa)) / oa for i in range(3)) + (oa,)

grey = (0x90 / 255, 0x90 / 255, 0x90 / 255, 1.0)
goldEdge = (0xC8 / 255, 0x8C / 255, 0x10 / 255, 1.0)
gold = (0xFF / 255, 0xD0 / 255, 0x40 / 255, 1.0)

rows = []
for frame in range(2):
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            co = coverage(outer, x, y)
            ci = coverage(inner, x, y)
            px = (0, 0, 0, 0)
            if frame == 0:
                ring = max(0.0, co - ci)
                px = blend(px, grey, ring)
            else:
                px = blend(px, goldEdge, co)
                px = blend(px, gold, ci)
            row += bytes(int(round(v * 255)) for v in px)
        rows.append(bytes(row))

raw = b"".join(rows)

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE * 2, 8, 6, 0, 0, 0)) \
      + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
(pathlib.Path(__file__).resolve().parent.parent / "Source" / "Resources" / "images" / "star.png").write_bytes(png)
