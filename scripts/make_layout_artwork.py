#!/usr/bin/python3
"""Draws the pictures that the main layout names, into Source/Resources/images/layout/.

The build never runs this: the PNG files are committed. Run it after moving a
control of the MAIN page or renaming a picture in the layout, from the
repository root, with Debian's Python and python3-pil (DejaVu fonts):

    /usr/bin/python3 scripts/make_layout_artwork.py

The pictures are plain working artwork: film strips with the frame sizes and
counts the layout gives, white line icons on transparent ground, and dark page
backgrounds. MAIN's controls draw no captions of their own, so bg.png carries
them, placed from the controls' bounds in the layout. The script stops when the
layout names a picture it does not draw.
"""

import math
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYOUT = ROOT / "Source" / "Resources" / "layouts" / "MRVII.xml"
OUTPUT = ROOT / "Source" / "Resources" / "images" / "layout"
FONT_FOLDER = pathlib.Path("/usr/share/fonts/truetype/dejavu")

SUPERSAMPLE = 4          # drawn this many times larger, then reduced: smooth edges
IMAGE_ATTRIBUTES = ("Background", "ButtonImage", "KnobImage", "SliderImage", "SliderBackground",
                    "AnimationImage", "SlideImage", "BackgroundImage", "NeedleImage")

CAPTION = (200, 196, 184, 255)
CAPTION_DIM = (140, 136, 128, 255)
AMBER = (232, 168, 72, 255)
WHITE = (255, 255, 255, 255)

# Drawbar colours by drawbar number 1..9 (pedal drawbars are brown).
DRAWBAR_COLOURS = ["brown", "brown", "white", "white", "black", "white", "black", "black", "white"]
FOOTAGES = ["16", "5\u2153", "8", "4", "2\u2154", "2", "1\u2157", "1\u2153", "1"]
PEDAL_FOOTAGES = ["16", "8"]


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(str(FONT_FOLDER / name), size)


class Canvas:
    """A supersampled RGBA drawing surface; coordinates are in final pixels."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.image = Image.new("RGBA", (width * SUPERSAMPLE, height * SUPERSAMPLE), fill)
        self.draw = ImageDraw.Draw(self.image)

    def s(self, values):
        return [v * SUPERSAMPLE for v in values]

    def rect(self, x, y, w, h, fill=None, outline=None, width=1.0, radius=0.0):
        self.draw.rounded_rectangle(self.s([x, y, x + w, y + h]), radius=radius * SUPERSAMPLE, fill=fill,
                                    outline=outline, width=max(1, round(width * SUPERSAMPLE)))

    def ellipse(self, cx, cy, r, fill=None, outline=None, width=1.0):
        self.draw.ellipse(self.s([cx - r, cy - r, cx + r, cy + r]), fill=fill, outline=outline,
                          width=max(1, round(width * SUPERSAMPLE)))

    def line(self, points, fill, width=1.0):
        self.draw.line(self.s(points), fill=fill, width=max(1, round(width * SUPERSAMPLE)), joint="curve")

    def polygon(self, points, fill=None, outline=None, width=1.0):
        self.draw.polygon(self.s(points), fill=fill, outline=outline, width=max(1, round(width * SUPERSAMPLE)))

    def arc(self, cx, cy, r, start, end, fill, width=1.0):
        self.draw.arc(self.s([cx - r, cy - r, cx + r, cy + r]), start, end, fill=fill,
                      width=max(1, round(width * SUPERSAMPLE)))

    def text(self, cx, cy, text, size, fill=CAPTION, bold=False, anchor="mm"):
        self.draw.text((cx * SUPERSAMPLE, cy * SUPERSAMPLE), text, font=font(size * SUPERSAMPLE, bold),
                       fill=fill, anchor=anchor, align="center", spacing=SUPERSAMPLE)

    def vertical_gradient(self, x, y, w, h, top, bottom):
        for row in range(h * SUPERSAMPLE):
            t = row / max(1, h * SUPERSAMPLE - 1)
            colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.draw.line([(x * SUPERSAMPLE, y * SUPERSAMPLE + row), ((x + w) * SUPERSAMPLE - 1, y * SUPERSAMPLE + row)],
                           fill=colour)

    def result(self):
        return self.image.resize((self.width, self.height), Image.LANCZOS)


def film_strip(frames):
    """Stacks equally sized frames vertically, frame 0 at the top."""
    width, height = frames[0].size
    strip = Image.new("RGBA", (width, height * len(frames)))
    for index, frame in enumerate(frames):
        strip.paste(frame, (0, index * height))
    return strip


# ---------------------------------------------------------------------------
# Film strips of the MAIN page

def knob_frame(size, value):
    c = Canvas(size, size)
    centre, radius = size / 2, size / 2 - 3
    c.ellipse(centre, centre + 1.5, radius, fill=(0, 0, 0, 110))
    c.ellipse(centre, centre, radius, fill=(38, 38, 40, 255), outline=(90, 90, 94, 255), width=1.5)
    c.ellipse(centre, centre, radius * 0.72, fill=(24, 24, 26, 255), outline=(70, 70, 74, 255), width=1)
    angle = math.radians(-135 + 270 * value - 90)
    inner, outer = radius * 0.25, radius * 0.92
    c.line([centre + inner * math.cos(angle), centre + inner * math.sin(angle),
            centre + outer * math.cos(angle), centre + outer * math.sin(angle)], fill=WHITE, width=2.5)
    return c.result()


def drawbar_frame(width, height, colour, position):
    """A drawbar pulled out to position 0..8 (frame 0 is 8, fully out): the
    slot in the panel, the cream shaft with its scale, and the coloured
    handle with its shadow. Brown, white and black as the footage says."""
    c = Canvas(width, height)
    handle = round(height * 0.22)
    travel = height - handle - 4
    handle_top = 4 + travel * position / 8
    shaft_x, shaft_w = width * 0.2, width * 0.6

    # The slot the shaft comes out of.
    c.rect(shaft_x - 1.5, 0, shaft_w + 3, 3, fill=(0, 0, 0, 255), radius=1)

    # The shaft: lit from the left, a cylinder of cream.
    shaft_bottom = handle_top + 3
    steps = 12
    for k in range(steps):
        t = k / (steps - 1)
        shade = 0.72 + 0.36 * math.sin(math.pi * (0.15 + 0.7 * t))
        tone = tuple(min(255, round(v * shade)) for v in (224, 214, 190)) + (255,)
        c.rect(shaft_x + shaft_w * k / steps, 2, shaft_w / steps + 0.3, max(0.0, shaft_bottom - 2), fill=tone)
    step = travel / 8
    for mark in range(1, 9):
        y = handle_top - mark * step + step / 2
        if y > 5:
            c.line([shaft_x + 1, y + step / 2, shaft_x + shaft_w - 1, y + step / 2], (120, 110, 92, 255), 0.5)
            c.text(width / 2, y, str(mark), max(7, round(width * 0.36)), fill=(36, 30, 24, 255), bold=True)

    # The handle's shadow on the panel below it, then the handle.
    fills = {"brown": ((150, 84, 44), (72, 38, 18)), "white": ((252, 250, 242), (196, 190, 176)),
             "black": ((70, 70, 72), (14, 14, 14))}
    edge = {"brown": (40, 20, 8, 255), "white": (120, 114, 100, 255), "black": (0, 0, 0, 255)}[colour]
    top, bottom = fills[colour]
    if handle_top + handle + 4 < height:
        c.rect(2, handle_top + 3, width - 4, handle, fill=(0, 0, 0, 110), radius=width * 0.22)
    x0, x1 = 1.0, width - 1.0
    rows = 16
    for k in range(rows):
        t = k / (rows - 1)
        tone = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        y = handle_top + handle * k / rows
        c.rect(x0 + 0.6, y, x1 - x0 - 1.2, handle / rows + 0.4, fill=tone)
    c.rect(x0, handle_top, x1 - x0, handle, outline=edge, width=1.0, radius=width * 0.22)
    highlight = (255, 255, 255, 150) if colour != "white" else (255, 255, 255, 230)
    c.line([x0 + width * 0.22, handle_top + 2.2, x1 - width * 0.22, handle_top + 2.2], highlight, 1.0)
    # A finger groove across the handle.
    groove = tuple(round(v * 0.7) for v in bottom) + (255,)
    c.line([x0 + 3, handle_top + handle * 0.62, x1 - 3, handle_top + handle * 0.62], groove, 1.2)
    return c.result()


def tab_frame(width, height, colour, on):
    c = Canvas(width, height)
    body = {"white": (226, 222, 208, 255), "amber": (214, 150, 64, 255), "grey": (150, 150, 150, 255)}[colour]
    shade = tuple(round(v * 0.62) for v in body[:3]) + (255,)
    c.rect(2, 2, width - 4, height - 4, fill=(12, 12, 12, 255), radius=4)
    if on:
        c.rect(4, height * 0.36, width - 8, height * 0.6, fill=body, radius=3)
        c.rect(4, height * 0.36, width - 8, height * 0.12, fill=shade, radius=2)
    else:
        c.rect(4, 4, width - 8, height * 0.6, fill=body, radius=3)
        c.rect(4, height * 0.52, width - 8, height * 0.12, fill=shade, radius=2)
    return c.result()


def key_frame(width, height, text, on, light=False, text_size=13):
    c = Canvas(width, height)
    if light:
        body, ink = ((236, 226, 196, 255), (30, 26, 20, 255)) if not on else ((255, 196, 90, 255), (30, 20, 8, 255))
    else:
        body, ink = ((40, 40, 42, 255), (210, 206, 196, 255)) if not on else ((214, 150, 64, 255), (20, 14, 6, 255))
    c.rect(1.5, 1.5, width - 3, height - 3, fill=body, outline=(0, 0, 0, 255), width=1.2, radius=4)
    c.text(width / 2, height / 2, text, text_size, fill=ink, bold=True)
    return c.result()


def button_strip(width, height, text, text_size, light=False, frames=2):
    return film_strip([key_frame(width, height, text, on, light, text_size) for on in (False, True)][:frames])


def arrow_button_strip(width, height, direction):
    frames = []
    for on in (False, True):
        c = Canvas(width, height)
        c.rect(1.5, 1.5, width - 3, height - 3, fill=(64, 64, 66, 255) if on else (36, 36, 38, 255),
               outline=(0, 0, 0, 255), width=1.2, radius=5)
        cx, cy, r = width / 2, height / 2, height * 0.22
        points = [(cx + r, cy - r), (cx - r, cy), (cx + r, cy + r)] if direction < 0 else \
                 [(cx - r, cy - r), (cx + r, cy), (cx - r, cy + r)]
        c.polygon([v for p in points for v in p], fill=AMBER if on else (210, 206, 196, 255))
        frames.append(c.result())
    return film_strip(frames)


def led_strip(size):
    frames = []
    for on in (False, True):
        c = Canvas(size, size)
        if on:
            c.ellipse(size / 2, size / 2, size / 2 - 1, fill=(80, 255, 80, 70))
        c.ellipse(size / 2, size / 2, size * 0.3, fill=(90, 255, 90, 255) if on else (20, 56, 20, 255),
                  outline=(0, 0, 0, 255), width=1)
        frames.append(c.result())
    return film_strip(frames)


def rotor_strip(size, frames, horn):
    strip = []
    for index in range(frames):
        c = Canvas(size, size)
        centre = size / 2
        angle = 2 * math.pi * index / frames
        c.ellipse(centre, centre, size / 2 - 2, fill=(22, 22, 24, 255), outline=(70, 70, 74, 255), width=1.2)
        if horn:
            for side in (0, math.pi):
                a = angle + side
                tip = (centre + (size * 0.42) * math.cos(a), centre + (size * 0.42) * math.sin(a))
                left = (centre + (size * 0.1) * math.cos(a + 1.2), centre + (size * 0.1) * math.sin(a + 1.2))
                right = (centre + (size * 0.1) * math.cos(a - 1.2), centre + (size * 0.1) * math.sin(a - 1.2))
                mouth_l = (tip[0] + size * 0.09 * math.cos(a + math.pi / 2), tip[1] + size * 0.09 * math.sin(a + math.pi / 2))
                mouth_r = (tip[0] - size * 0.09 * math.cos(a + math.pi / 2), tip[1] - size * 0.09 * math.sin(a + math.pi / 2))
                fill = AMBER if side == 0 else (150, 146, 136, 255)
                c.polygon([*left, *mouth_l, *mouth_r, *right], fill=fill)
        else:
            for blade in range(4):
                a = angle + blade * math.pi / 2
                c.line([centre + size * 0.08 * math.cos(a), centre + size * 0.08 * math.sin(a),
                        centre + size * 0.4 * math.cos(a), centre + size * 0.4 * math.sin(a)],
                       fill=AMBER if blade == 0 else (150, 146, 136, 255), width=size * 0.09)
        c.ellipse(centre, centre, size * 0.08, fill=(60, 60, 64, 255))
        strip.append(c.result())
    return film_strip(strip)


def swell_track(width, height):
    c = Canvas(width, height)
    c.rect(width / 2 - 5, 6, 10, height - 12, fill=(10, 10, 10, 255), outline=(70, 70, 74, 255), width=1, radius=4)
    for k in range(11):
        y = 20 + (height - 40) * k / 10
        c.line([width / 2 - 16, y, width / 2 - 9, y], fill=(90, 90, 94, 255), width=1)
        c.line([width / 2 + 9, y, width / 2 + 16, y], fill=(90, 90, 94, 255), width=1)
    return c.result()


def swell_pedal(width, height):
    c = Canvas(width, height)
    c.rect(3, 3, width - 6, height - 6, fill=(44, 44, 46, 255), outline=(120, 120, 124, 255), width=1.5, radius=6)
    for k in range(4):
        y = 10 + (height - 20) * k / 3
        c.line([10, y, width - 10, y], fill=(90, 90, 94, 255), width=1.5)
    return c.result()


def slide_selector_strip(width, height, pages):
    """The pages of a slide selector side by side, page 0 at the left: a
    title and a small picture of what the page chooses."""
    strip = Image.new("RGBA", (width * len(pages), height))
    for index, (name, subtitle) in enumerate(pages):
        c = Canvas(width, height)
        c.vertical_gradient(1, 1, width - 2, height - 2, (40, 40, 44, 255), (20, 20, 22, 255))
        c.rect(1, 1, width - 2, height - 2, outline=(96, 96, 100, 255), width=1.2, radius=6)
        c.text(width / 2, height * 0.36, name, 14, fill=AMBER, bold=True)
        c.text(width / 2, height * 0.66, subtitle, 9, fill=CAPTION_DIM, bold=True)
        for dot in range(len(pages)):
            fill = AMBER if dot == index else (80, 80, 84, 255)
            c.ellipse(width / 2 + (dot - (len(pages) - 1) / 2) * 10, height - 9, 2.5, fill=fill)
        strip.paste(c.result(), (index * width, 0))
    return strip


# ---------------------------------------------------------------------------
# Line icons: white on transparent, drawn on a 128 grid and scaled to their size

def icon(size, painter):
    c = Canvas(size, size)
    unit = size / 128.0

    def p(*values):
        return [v * unit for v in values]

    painter(c, p, unit)
    return c.result()


STROKE = 9


def icon_cancel(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.line(p(42, 42, 86, 86), WHITE, STROKE * u)
    c.line(p(86, 42, 42, 86), WHITE, STROKE * u)


def icon_help(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.text(*p(64, 66), "?", round(70 * u), fill=WHITE, bold=True)


def icon_info(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.text(*p(64, 68), "i", round(64 * u), fill=WHITE, bold=True)


def icon_menu(c, p, u):
    for y in (34, 64, 94):
        c.line(p(24, y, 104, y), WHITE, 11 * u)


def icon_add(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.line(p(64, 36, 64, 92), WHITE, STROKE * u)
    c.line(p(36, 64, 92, 64), WHITE, STROKE * u)


def icon_del(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.line(p(36, 64, 92, 64), WHITE, STROKE * u)


def cloud_outline(c, p, u):
    c.arc(*p(44, 70, 22), 90, 270, WHITE, STROKE * u)
    c.arc(*p(66, 52, 28), 180, 340, WHITE, STROKE * u)
    c.arc(*p(88, 72, 20), 270, 90, WHITE, STROKE * u)
    c.line(p(44, 92, 88, 92), WHITE, STROKE * u)


def icon_upload(c, p, u):
    cloud_outline(c, p, u)
    c.line(p(64, 112, 64, 64), WHITE, STROKE * u)
    c.line(p(48, 80, 64, 64, 80, 80), WHITE, STROKE * u)


def icon_download(c, p, u):
    cloud_outline(c, p, u)
    c.line(p(64, 64, 64, 114), WHITE, STROKE * u)
    c.line(p(48, 98, 64, 114, 80, 98), WHITE, STROKE * u)


def icon_delete(c, p, u):
    """A waste bin: lid with handle, tapered body with three ribs."""
    c.line(p(22, 32, 106, 32), WHITE, STROKE * u)
    c.line(p(50, 32, 50, 18, 78, 18, 78, 32), WHITE, 7 * u)
    c.line(p(32, 44, 40, 112, 88, 112, 96, 44), WHITE, STROKE * u)
    for x1, x2 in ((52, 54), (64, 64), (76, 74)):
        c.line(p(x1, 56, x2, 98), WHITE, 6 * u)


def icon_network(c, p, u):
    nodes = [(64, 28), (28, 96), (100, 96)]
    for (x1, y1), (x2, y2) in ((nodes[0], nodes[1]), (nodes[0], nodes[2]), (nodes[1], nodes[2])):
        c.line(p(x1, y1, x2, y2), WHITE, 6 * u)
    for x, y in nodes:
        c.ellipse(*p(x, y, 15), fill=WHITE)


def icon_script(c, p, u):
    c.text(*p(64, 64), "{JS}", round(46 * u), fill=WHITE, bold=True)


def icon_home(c, p, u):
    c.line(p(18, 66, 64, 22, 110, 66), WHITE, STROKE * u)
    c.line(p(34, 54, 34, 106, 94, 106, 94, 54), WHITE, STROKE * u)
    c.rect(*p(56, 76, 16, 30), fill=WHITE)


def icon_arrow(direction):
    def painter(c, p, u):
        if direction < 0:
            c.line(p(108, 64, 24, 64), WHITE, STROKE * u)
            c.line(p(58, 30, 24, 64, 58, 98), WHITE, STROKE * u)
        else:
            c.line(p(20, 64, 104, 64), WHITE, STROKE * u)
            c.line(p(70, 30, 104, 64, 70, 98), WHITE, STROKE * u)
    return painter


def icon_search(c, p, u):
    c.ellipse(*p(54, 54, 34), outline=WHITE, width=STROKE * u)
    c.line(p(79, 79, 110, 110), WHITE, 13 * u)


def icon_text(c, p, u):
    c.rect(*p(26, 14, 76, 100), outline=WHITE, width=STROKE * u, radius=6 * u)
    for y in (38, 56, 74, 92):
        c.line(p(40, y, 88, y), WHITE, 6 * u)


def icon_dice(c, p, u):
    c.rect(*p(18, 18, 92, 92), outline=WHITE, width=STROKE * u, radius=18 * u)
    for x, y in ((42, 42), (86, 42), (64, 64), (42, 86), (86, 86)):
        c.ellipse(*p(x, y, 9), fill=WHITE)


def icon_keyboard(c, p, u):
    c.rect(*p(10, 30, 108, 68), outline=WHITE, width=7 * u, radius=6 * u)
    for x in (28, 46, 64, 82, 100):
        c.line(p(x, 34, x, 94), WHITE, 4 * u)
    for x in (28, 46, 82, 100):
        c.rect(*p(x - 6, 34, 12, 34), fill=WHITE)


def icon_audition(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.ellipse(*p(64, 64, 26), fill=WHITE)


def icon_player(c, p, u):
    c.ellipse(*p(64, 64, 54), outline=WHITE, width=STROKE * u)
    c.polygon(p(50, 38, 92, 64, 50, 90), fill=WHITE)


def icon_skip(direction):
    def painter(c, p, u):
        if direction < 0:
            c.polygon(p(100, 30, 44, 64, 100, 98), fill=WHITE)
            c.rect(*p(26, 30, 12, 68), fill=WHITE)
        else:
            c.polygon(p(28, 30, 84, 64, 28, 98), fill=WHITE)
            c.rect(*p(90, 30, 12, 68), fill=WHITE)
    return painter


# ---------------------------------------------------------------------------
# Page backgrounds

def layout_controls(panel_id):
    """(id, type, x, y, width, height) of every control of a panel with plain numeric bounds."""
    root = ElementTree.parse(LAYOUT).getroot()
    panel = next(p for p in root.iter("Panel") if p.get("ID") == panel_id)
    controls = {}
    for parameter in panel.findall("Parameter"):
        try:
            bounds = [int(parameter.get(k)) for k in ("PosX", "PosY", "Width", "Height")]
        except (TypeError, ValueError):
            continue
        controls[parameter.get("ID")] = (parameter.get("Type"), *bounds)
    return controls


MAIN_CAPTIONS = {
    "sld_Volume": "VOLUME", "sld_Drive": "DRIVE", "sld_KeyClick": "KEY CLICK",
    "sld_Bass": "BASS", "sld_Mid": "MIDDLE", "sld_Treble": "TREBLE",
    "btn_TabVibratoUpper": "VIB\nUPPER", "btn_TabVibratoLower": "VIB\nLOWER", "btn_TabPercussion": "PERC\nON",
    "btn_TabPercVolume": "PERC\nSOFT", "btn_TabPercDecay": "PERC\nFAST", "btn_TabPercHarm": "PERC\n3RD",
    "btn_TabVolume": "VOLUME\nNORMAL",
    "sld_VibratoChorus": "VIBRATO / CHORUS", "sld_RotarySwitch": "ROTARY",
    "anim_RotorUp": "HORN", "anim_RotorLo": "DRUM", "sld_Swell": "SWELL",
}
KNOB_MARKS = {
    "sld_VibratoChorus": ["V1", "C1", "V2", "C2", "V3", "C3"],
    "sld_RotarySwitch": ["SLOW", "STOP", "FAST"],
}


def main_background():
    controls = layout_controls("panel_main")
    c = Canvas(1024, 768, (0, 0, 0, 255))
    c.vertical_gradient(0, 0, 1024, 130, (30, 29, 28, 255), (14, 14, 14, 255))
    c.rect(0, 130, 1024, 379, fill=(12, 12, 12, 255))

    def frame(x, y, w, h, title=None):
        c.rect(x, y, w, h, fill=(20, 20, 20, 255), outline=(48, 46, 42, 255), width=1, radius=8)
        if title:
            c.text(x + 10, y + 10, title, 10, fill=CAPTION_DIM, bold=True, anchor="lm")

    def around(ids, margin, title=None, bottom_extra=0):
        boxes = [controls[i] for i in ids]
        x0 = min(b[1] for b in boxes) - margin
        y0 = min(b[2] for b in boxes) - margin - (14 if title else 0)
        x1 = max(b[1] + b[3] for b in boxes) + margin
        y1 = max(b[2] + b[4] for b in boxes) + margin + bottom_extra
        frame(x0, y0, x1 - x0, y1 - y0, title)

    # The logo that lbl_Logo makes clickable.
    _, lx, ly, lw, lh = controls["lbl_Logo"]
    c.text(lx + lw / 2, ly + lh / 2 - 6, "MRV-II", 40, fill=(236, 226, 200, 255), bold=True)
    c.text(lx + lw / 2, ly + lh - 8, "TONEWHEEL ORGAN", 10, fill=CAPTION_DIM, bold=True)

    around(["sld_Volume", "sld_Treble"], 14, "OUTPUT AND TONE", bottom_extra=20)
    around(["btn_TabVibratoUpper", "btn_TabVolume", "sld_VibratoChorus", "sld_RotarySwitch"], 12, "TABS AND SELECTORS",
           bottom_extra=22)
    around(["anim_RotorUp", "anim_RotorLo", "sld_Swell"], 8, "ROTARY SPEAKER", bottom_extra=20)

    # Meter and lamp captions.
    _, mx, my, mw, mh = controls["vuMasterL"]
    c.text(mx - 8, my + mh / 2, "L", 9, fill=CAPTION_DIM, bold=True)
    _, mx, my, mw, mh = controls["vuMasterR"]
    c.text(mx - 8, my + mh / 2, "R", 9, fill=CAPTION_DIM, bold=True)
    c.text(mx, my + mh + 9, "OUTPUT", 9, fill=CAPTION_DIM, bold=True, anchor="lm")
    for led, text in (("led_MidiUpper", "UP"), ("led_MidiLower", "LO")):
        _, x, y, w, h = controls[led]
        c.text(x + w / 2, y + h + 7, text, 8, fill=CAPTION_DIM, bold=True)

    for control_id, caption in MAIN_CAPTIONS.items():
        kind, x, y, w, h = controls[control_id]
        size = 9 if kind in ("SingleImgButton", "ImgButton") else 10
        c.text(x + w / 2, y + h + 6 + (size if "\n" in caption else size / 2), caption, size, fill=CAPTION, bold=True)

    for control_id, marks in KNOB_MARKS.items():
        _, x, y, w, h = controls[control_id]
        cx, cy, r = x + w / 2, y + h / 2, w / 2 + 10
        for index, mark in enumerate(marks):
            angle = math.radians(-135 + 270 * index / (len(marks) - 1) - 90)
            c.text(cx + r * math.cos(angle), cy + r * math.sin(angle), mark, 8, fill=CAPTION_DIM, bold=True)

    # Octave and preset rows.
    for first, last, title in (("btn_OctUpperLo", "btn_OctUpperHi", "UPPER OCTAVE"), ("btn_OctLowerLo", "btn_OctLowerHi", "LOWER OCTAVE")):
        _, x0, y0, _, _ = controls[first]
        _, x1, _, w1, _ = controls[last]
        c.text((x0 + x1 + w1) / 2, y0 - 9, title, 9, fill=CAPTION_DIM, bold=True)
    for first, last, title in (("btn_DbPresetUpper0", "btn_DbPresetUpperB", "UPPER MANUAL PRESETS"),
                               ("btn_DbPresetLower0", "btn_DbPresetLowerB", "LOWER MANUAL PRESETS")):
        _, x0, y0, _, _ = controls[first]
        _, x1, _, w1, _ = controls[last]
        c.text((x0 + x1 + w1) / 2, y0 - 9, title, 9, fill=CAPTION_DIM, bold=True)
    return c.result()


# Drawbar x positions per view, as the editor lays them out (n = 1..9).
VIEWS = {
    1: {"size": "small", "y": 586, "height": 130, "width": 23, "groups": [
        ("UPPER A", 38, 23, 9), ("UPPER B", 263, 23, 9), ("PEDAL", 489, 23, 2), ("LOWER A", 553, 23, 9), ("LOWER B", 778, 23, 9)]},
    2: {"size": "large", "y": 555, "height": 195, "width": 34, "groups": [
        ("UPPER B", 45, 43, 9), ("PEDAL", 473, 43, 2), ("LOWER B", 589, 43, 9)]},
    3: {"size": "large", "y": 555, "height": 195, "width": 34, "groups": [("UPPER A", 45, 50, 9), ("UPPER B", 546, 50, 9)]},
    4: {"size": "large", "y": 555, "height": 195, "width": 34, "groups": [("LOWER A", 45, 50, 9), ("LOWER B", 546, 50, 9)]},
}
DRAWBAR_AREA_Y = 509
DRAWBAR_AREA_HEIGHT = 259


def view_buttons_span():
    """x from the first view button's left edge to the last one's right edge."""
    controls = layout_controls("panel_main")
    buttons = [controls["btn_DbView%d" % n] for n in (1, 2, 3, 4)]
    return min(b[1] for b in buttons), max(b[1] + b[3] for b in buttons)


def drawbar_background_frame(view):
    spec = VIEWS[view]
    buttons_left, buttons_right = view_buttons_span()
    c = Canvas(1024, DRAWBAR_AREA_HEIGHT, (0, 0, 0, 255))
    c.vertical_gradient(0, 0, 1024, DRAWBAR_AREA_HEIGHT, (24, 22, 20, 255), (8, 8, 8, 255))
    top = spec["y"] - DRAWBAR_AREA_Y
    bottom = top + spec["height"]
    for name, x0, pitch, count in spec["groups"]:
        x1 = x0 + pitch * (count - 1) + spec["width"]
        c.rect(x0 - 6, top - 4, x1 - x0 + 12, spec["height"] + 8, fill=(4, 4, 4, 255), outline=(54, 50, 44, 255), width=1, radius=4)
        footages = PEDAL_FOOTAGES if name == "PEDAL" else FOOTAGES
        # The large views have room for their footages only below the box
        # and for their titles only above it, within the frame.
        label_y = top - 12 if view == 1 else bottom + 12
        title_y = top - 27 if view == 1 else top - 20
        for n in range(count):
            c.text(x0 + pitch * n + spec["width"] / 2, label_y, footages[n], 8 if view == 1 else 10, fill=CAPTION_DIM, bold=True)
        # A title the view buttons would cover (the compact view's pedals,
        # whose two footages name them) is left out.
        if view == 1 or not buttons_left - 30 < (x0 + x1) / 2 < buttons_right + 30:
            c.text((x0 + x1) / 2, title_y, name, 10 if view == 1 else 11, fill=CAPTION, bold=True)
    return c.result()


def settings_background():
    controls = layout_controls("panel_settings")
    c = Canvas(1024, 768, (32, 32, 32, 255))
    c.vertical_gradient(0, 0, 1024, 50, (44, 43, 42, 255), (32, 32, 32, 255))
    c.rect(4, 56, 280, 700, fill=(26, 26, 26, 255), outline=(52, 50, 46, 255), width=1, radius=8)
    c.text(14, 66, "PREFERENCES", 10, fill=CAPTION_DIM, bold=True, anchor="lm")
    _, tx, ty, tw, th = controls["table_MidiMap"]
    c.text(tx + 160, ty - 25, "MIDI MAP: double click a parameter to assign the last controller moved", 11,
           fill=CAPTION_DIM, anchor="lm")
    _, ox, oy, ow, oh = controls["btn_MidiProcessor_open"]
    c.text(tx, oy + oh / 2, "JAVASCRIPT MIDI PROCESSOR", 12, fill=CAPTION, bold=True, anchor="lm")
    return c.result()


# ---------------------------------------------------------------------------

def pictures():
    images = {}
    images["bg.png"] = main_background()
    images["settings_bkg.png"] = settings_background()
    images["db_bkg.png"] = film_strip([drawbar_background_frame(view) for view in (1, 2, 3, 4)])
    for colour in ("brown", "white", "black"):
        images["db_small_%s.png" % colour] = film_strip([drawbar_frame(23, 130, colour, 8 - k) for k in range(9)])
        images["db_large_%s.png" % colour] = film_strip([drawbar_frame(34, 195, colour, 8 - k) for k in range(9)])
    images["knob_main.png"] = film_strip([knob_frame(56, k / 60) for k in range(61)])
    for colour in ("white", "amber", "grey"):
        images["tab_%s.png" % colour] = film_strip([tab_frame(38, 70, colour, on) for on in (False, True)])
    images["btn_prev.png"] = arrow_button_strip(40, 40, -1)
    images["btn_next.png"] = arrow_button_strip(40, 40, 1)
    images["btn_write.png"] = button_strip(64, 40, "WRITE", 12)
    images["btn_programs.png"] = button_strip(58, 40, "PROGRAMS", 8)
    images["btn_edit.png"] = button_strip(58, 40, "EDIT", 11)
    images["btn_settings.png"] = button_strip(58, 40, "SETTINGS", 8)
    images["btn_help.png"] = button_strip(58, 40, "HELP", 11)
    images["btn_brake.png"] = button_strip(48, 36, "BRAKE", 10)
    images["oct_down.png"] = button_strip(36, 40, "-1", 13)
    images["oct_reset.png"] = button_strip(36, 40, "0", 13)
    images["oct_up.png"] = button_strip(36, 40, "+1", 13)
    images["preset_key_cancel.png"] = button_strip(36, 40, "C", 14, light=True)
    for key in "123456789":
        images["preset_key_%s.png" % key] = button_strip(36, 40, key, 14)
    images["preset_key_a.png"] = button_strip(36, 40, "A", 14, light=True)
    images["preset_key_b.png"] = button_strip(36, 40, "B", 14, light=True)
    for view, name in (("console", "CONSOLE"), ("compact", "COMPACT"), ("upper", "UPPER"), ("lower", "LOWER")):
        images["dbview_%s.png" % view] = button_strip(69, 40, name, 10)
    images["led_green.png"] = led_strip(20)
    images["rotor_horn.png"] = rotor_strip(72, 24, True)
    images["rotor_drum.png"] = rotor_strip(72, 24, False)
    images["swell_track.png"] = swell_track(60, 220)
    images["swell_pedal.png"] = swell_pedal(60, 40)
    images["amp_selector.png"] = slide_selector_strip(166, 80, [("ROTARY", "rotary speaker"),
                                                                ("AMP 1", "amplifier model 1"),
                                                                ("AMP 2", "amplifier model 2"),
                                                                ("AMP 3", "amplifier model 3")])
    for name, size, painter in (
            ("cancel_w128.png", 128, icon_cancel), ("help_w128.png", 128, icon_help), ("info_w128.png", 128, icon_info),
            ("menu.png", 128, icon_menu), ("add_w64.png", 64, icon_add), ("del_w64.png", 64, icon_del),
            ("upload_w128.png", 128, icon_upload), ("download_w128.png", 128, icon_download),
            ("network_w128.png", 128, icon_network), ("script_w128.png", 128, icon_script),
            ("icon_home_w128.png", 128, icon_home), ("arrow_left_w128.png", 128, icon_arrow(-1)),
            ("arrow_right_w128.png", 128, icon_arrow(1)), ("search_w256.png", 256, icon_search),
            ("text_w256.png", 256, icon_text), ("icon_dice_w128.png", 128, icon_dice),
            ("icon_keyboard_w128.png", 128, icon_keyboard), ("icon_audition_w128.png", 128, icon_audition),
            ("icon_player_w128.png", 128, icon_player), ("skip_prev_w128.png", 128, icon_skip(-1)),
            ("skip_next_w128.png", 128, icon_skip(1))):
        images[name] = icon(size, painter)
    # The cloud panel's own buttons, beside the layout's.
    for name, size, painter in (("delete_w128.png", 128, icon_delete),):
        images[name] = icon(size, painter)
    return images


def names_in_layout():
    root = ElementTree.parse(LAYOUT).getroot()
    names = set()
    for element in root.iter():
        for attribute in IMAGE_ATTRIBUTES:
            value = element.get(attribute)
            if value and not value.startswith("0x"):
                names.add(value)
    return names


def main():
    images = pictures()
    missing = sorted(names_in_layout() - set(images))
    if missing:
        sys.exit("The layout names pictures this script does not draw: " + ", ".join(missing))
    OUTPUT.mkdir(parents=True, exist_ok=True)
    for name, image in sorted(images.items()):
        if name in ("bg.png", "settings_bkg.png", "db_bkg.png"):
            image = image.convert("RGB")
        image.save(OUTPUT / name, optimize=True)
    print("wrote %d pictures to %s" % (len(images), OUTPUT.relative_to(ROOT)))


if __name__ == "__main__":
    main()
