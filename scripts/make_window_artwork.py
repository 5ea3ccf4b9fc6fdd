#!/usr/bin/python3
"""Draws the background of the welcome window into Source/Resources/windows/.

The build never runs this: the JPEG file is committed. Run it from the
repository root, with Debian's Python and python3-pil:

    /usr/bin/python3 scripts/make_window_artwork.py

The page text is drawn over the picture at (5, 60, 1014 x 674), so the middle
stays dark and quiet; the warmth sits in the corners and in a row of drawbar
tops along the bottom edge, under the "Don't show again" box.
"""

import math
import pathlib

from PIL import Image, ImageDraw, ImageFilter

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "Source" / "Resources" / "windows" / "Welcome_bg.jpg"

WIDTH, HEIGHT = 1024, 768
SUPERSAMPLE = 2

# Drawbar colours by drawbar number 1..9, as on the instrument.
DRAWBAR_COLOURS = ["brown", "brown", "white", "white", "black", "white", "black", "black", "white"]
TOP_COLOURS = {"brown": (120, 62, 30), "white": (206, 200, 186), "black": (34, 32, 30)}


def background():
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()

    for y in range(HEIGHT):
        for x in range(WIDTH):
            # a warm glow from the lower left, a cold one from the upper right
            warm = max(0.0, 1.0 - math.hypot(x / WIDTH, (HEIGHT - y) / HEIGHT) / 1.1)
            cold = max(0.0, 1.0 - math.hypot((WIDTH - x) / WIDTH, y / HEIGHT) / 0.9)
            r = 14 + 46 * warm ** 2 + 6 * cold ** 2
            g = 12 + 26 * warm ** 2 + 10 * cold ** 2
            b = 12 + 10 * warm ** 2 + 20 * cold ** 2
            pixels[x, y] = (int(r), int(g), int(b))

    return image


def drawbar_row(image):
    layer = Image.new("RGBA", (WIDTH * SUPERSAMPLE, HEIGHT * SUPERSAMPLE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    s = SUPERSAMPLE
    bar_width, gap = 34, 12
    sets = 2
    total = sets * 9 * (bar_width + gap) + 60
    x = (WIDTH - total) // 2
    pulled = [8, 8, 6, 0, 0, 0, 0, 4, 0, 0, 0, 8, 8, 6, 0, 0, 0, 0]

    for index in range(sets * 9):
        if index == 9:
            x += 60
        colour = TOP_COLOURS[DRAWBAR_COLOURS[index % 9]]
        length = 20 + pulled[index] * 9
        top = HEIGHT - length
        draw.rounded_rectangle([x * s, top * s, (x + bar_width) * s, (HEIGHT + 10) * s],
                               radius=6 * s, fill=colour + (70,))
        draw.rectangle([(x + 4) * s, (top + 6) * s, (x + bar_width - 4) * s, (top + 9) * s],
                       fill=(255, 255, 255, 26))
        x += bar_width + gap

    layer = layer.resize((WIDTH, HEIGHT), Image.LANCZOS).filter(ImageFilter.GaussianBlur(1.2))
    image.paste(layer, (0, 0), layer)


def title_band(image):
    draw = ImageDraw.Draw(image, "RGBA")
    for y in range(0, 56):
        alpha = int(60 * (1.0 - y / 56))
        draw.line([(0, y), (WIDTH, y)], fill=(232, 168, 72, alpha // 3))
    draw.line([(20, 55), (WIDTH - 20, 55)], fill=(232, 168, 72, 90), width=1)


def main():
    image = background()
    drawbar_row(image)
    title_band(image)
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    image.save(OUTPUT, "JPEG", quality=88, optimize=True)
    print(OUTPUT, OUTPUT.stat().st_size, "bytes")


if __name__ == "__main__":
    main()
