#!/usr/bin/env python3
"""make-assets.py - regenerates the binary files of the example site in site/.

Needs only the Python 3 standard library (struct, zlib). Run it from anywhere:

    python3 examples/make-assets.py

It draws every picture from code and builds the site's pixel font, Kelpmark,
from the bitmaps below, writing PNG, GIF, ICO, TTF and WOFF files. The HTML,
CSS, SVG and JavaScript files are written by hand and left alone. The output
is committed, so nothing in the build or in CI runs this script; for a given
zlib the bytes are the same on every run.
"""

import math
import os
import struct
import zlib

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")

# ---------------------------------------------------------------------------
# Kelpmark: a 5x7 pixel font. Each glyph is 7 rows from the cap line down to
# the baseline, plus 2 more rows for a descender where it has one.

GLYPHS = {
    "A": ".###. #...# #...# ##### #...# #...# #...#",
    "B": "####. #...# #...# ####. #...# #...# ####.",
    "C": ".###. #...# #.... #.... #.... #...# .###.",
    "D": "####. #...# #...# #...# #...# #...# ####.",
    "E": "##### #.... #.... ####. #.... #.... #####",
    "F": "##### #.... #.... ####. #.... #.... #....",
    "G": ".###. #...# #.... #.### #...# #...# .####",
    "H": "#...# #...# #...# ##### #...# #...# #...#",
    "I": ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "J": "..### ...#. ...#. ...#. ...#. #..#. .##..",
    "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
    "L": "#.... #.... #.... #.... #.... #.... #####",
    "M": "#...# ##.## #.#.# #.#.# #...# #...# #...#",
    "N": "#...# #...# ##..# #.#.# #..## #...# #...#",
    "O": ".###. #...# #...# #...# #...# #...# .###.",
    "P": "####. #...# #...# ####. #.... #.... #....",
    "Q": ".###. #...# #...# #...# #.#.# #..#. .##.#",
    "R": "####. #...# #...# ####. #.#.. #..#. #...#",
    "S": ".#### #.... #.... .###. ....# ....# ####.",
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "U": "#...# #...# #...# #...# #...# #...# .###.",
    "V": "#...# #...# #...# #...# #...# .#.#. ..#..",
    "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
    "Y": "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    "Z": "##### ....# ...#. ..#.. .#... #.... #####",
    "a": "..... ..... .###. ....# .#### #...# .####",
    "b": "#.... #.... ####. #...# #...# #...# ####.",
    "c": "..... ..... .###. #.... #.... #.... .###.",
    "d": "....# ....# .#### #...# #...# #...# .####",
    "e": "..... ..... .###. #...# ##### #.... .###.",
    "f": "..##. .#..# .#... ###.. .#... .#... .#...",
    "g": "..... ..... .#### #...# #...# #...# .#### ....# .###.",
    "h": "#.... #.... ####. #...# #...# #...# #...#",
    "i": "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
    "j": "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..",
    "k": "#.... #.... #..#. #.#.. ##... #.#.. #..#.",
    "l": ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "m": "..... ..... ##.#. #.#.# #.#.# #.#.# #...#",
    "n": "..... ..... ####. #...# #...# #...# #...#",
    "o": "..... ..... .###. #...# #...# #...# .###.",
    "p": "..... ..... ####. #...# #...# #...# ####. #.... #....",
    "q": "..... ..... .#### #...# #...# #...# .#### ....# ....#",
    "r": "..... ..... #.##. ##..# #.... #.... #....",
    "s": "..... ..... .#### #.... .###. ....# ####.",
    "t": ".#... .#... ###.. .#... .#... .#..# ..##.",
    "u": "..... ..... #...# #...# #...# #..## .##.#",
    "v": "..... ..... #...# #...# #...# .#.#. ..#..",
    "w": "..... ..... #...# #...# #.#.# #.#.# .#.#.",
    "x": "..... ..... #...# .#.#. ..#.. .#.#. #...#",
    "y": "..... ..... #...# #...# #...# #...# .#### ....# .###.",
    "z": "..... ..... ##### ...#. ..#.. .#... #####",
    "\u00e9": "...#. ..#.. .###. #...# ##### #.... .###.",
    "0": ".###. #...# #..## #.#.# ##..# #...# .###.",
    "1": "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
    "2": ".###. #...# ....# ...#. ..#.. .#... #####",
    "3": "####. ....# ....# .###. ....# ....# ####.",
    "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    "5": "##### #.... ####. ....# ....# #...# .###.",
    "6": "..##. .#... #.... ####. #...# #...# .###.",
    "7": "##### ....# ...#. ..#.. .#... .#... .#...",
    "8": ".###. #...# #...# .###. #...# #...# .###.",
    "9": ".###. #...# #...# .#### ....# ...#. .##..",
    " ": "..... ..... ..... ..... ..... ..... .....",
    ".": "..... ..... ..... ..... ..... .##.. .##..",
    ",": "..... ..... ..... ..... ..... .##.. .##.. ..#.. .#...",
    ":": "..... .##.. .##.. ..... .##.. .##.. .....",
    ";": "..... .##.. .##.. ..... ..... .##.. .##.. ..#.. .#...",
    "!": "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",
    "?": ".###. #...# ....# ...#. ..#.. ..... ..#..",
    "-": "..... ..... ..... .###. ..... ..... .....",
    "'": "..#.. ..#.. .#... ..... ..... ..... .....",
    '"': ".#.#. .#.#. ..... ..... ..... ..... .....",
    "&": ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",
    "(": "...#. ..#.. .#... .#... .#... ..#.. ...#.",
    ")": ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",
    "/": "....# ....# ...#. ..#.. .#... #.... #....",
    "#": ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",
    "+": "..... ..#.. ..#.. ##### ..#.. ..#.. .....",
    "=": "..... ..... ##### ..... ##### ..... .....",
    "%": "##... ##..# ...#. ..#.. .#... #..## ...##",
    "*": "..... #.#.# .###. ##### .###. #.#.# .....",
    "_": "..... ..... ..... ..... ..... ..... #####",
}

CELL = 100      # font units per pixel of the bitmap
ADVANCE = 600   # 5 pixels and one pixel of spacing
ASCENT = 800
DESCENT = 200


def glyph_rows(ch):
    rows = GLYPHS[ch].split()
    assert len(rows) in (7, 9) and all(len(r) == 5 for r in rows), ch
    return rows


def glyph_rects(ch):
    """Covers the glyph's pixels with rectangles (x0, y0, x1, y1) in font
    units, y up, merging runs in a row and equal runs in adjacent rows."""
    rows = glyph_rows(ch)
    open_runs = {}   # (start, end) -> top row index
    rects = []

    def close(run, top, bottom):
        x0, x1 = run
        # Row 6 sits on the baseline; each row is CELL high.
        rects.append((x0 * CELL, (6 - bottom) * CELL, x1 * CELL, (7 - top) * CELL))

    for r, row in enumerate(rows + ["....."]):
        runs = set()
        x = 0
        while x < 5:
            if row[x] == "#":
                start = x
                while x < 5 and row[x] == "#":
                    x += 1
                runs.add((start, x))
            else:
                x += 1
        for run in list(open_runs):
            if run not in runs:
                close(run, open_runs.pop(run), r - 1)
        for run in runs:
            open_runs.setdefault(run, r)
    return sorted(rects)


def text_cells(text):
    """Lit pixels of a line of text as (column, row) cells, row 0 at the cap line."""
    cells = set()
    for i, ch in enumerate(text):
        for r, row in enumerate(glyph_rows(ch)):
            for c, bit in enumerate(row):
                if bit == "#":
                    cells.add((i * 6 + c, r))
    return cells


def text_painter(text, left, top, scale):
    """A test that tells whether a point of an image falls on the text drawn
    at (left, top) with each font pixel scale image pixels wide."""
    cells = text_cells(text)

    def hit(x, y):
        return (math.floor((x - left) / scale), math.floor((y - top) / scale)) in cells
    return hit


# ---------------------------------------------------------------------------
# TrueType and WOFF.

def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph_data(contours):
    """A simple glyph from closed contours of on-curve points (TrueType wants
    outer contours clockwise)."""
    if not contours:
        return b""
    pts = [p for c in contours for p in c]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)            # no instructions
    out += b"\x01" * len(pts)              # on curve, two-byte coordinates
    for axis in (0, 1):
        prev = 0
        for p in pts:
            out += struct.pack(">h", p[axis] - prev)
            prev = p[axis]
    return out


def rect_contour(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def name_table(family):
    strings = {
        1: family,
        2: "Regular",
        3: family + " Regular 1.000",
        4: family + " Regular",
        5: "Version 1.000",
        6: family + "-Regular",
    }
    records = b""
    storage = b""
    for name_id, text in sorted(strings.items()):
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(storage))
        storage += data
    count = len(strings)
    return struct.pack(">HHH", 0, count, 6 + 12 * count) + records + storage


def cmap_table(codes):
    """Format 4 subtable; glyph ids follow the sorted code points from 1."""
    segments = []
    for gid, code in enumerate(codes, 1):
        if segments and segments[-1][1] == code - 1:
            segments[-1][1] = code
        else:
            segments.append([code, code, (gid - code) & 0xFFFF])
    segments.append([0xFFFF, 0xFFFF, 1])
    n = len(segments)
    search = 2 ** int(math.log2(n))
    body = struct.pack(">HHH", 2 * n, 2 * search, int(math.log2(search)))
    body += struct.pack(">H", 2 * n - 2 * search)
    body += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segments)
    body += b"".join(struct.pack(">H", s[2]) for s in segments)
    body += b"\0\0" * n
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHIHHI", 0, 2, 0, 3, 20, 3, 1, 20) + sub


def build_font(family):
    codes = sorted(ord(c) for c in GLYPHS)
    # .notdef is a hollow box.
    outlines = [[rect_contour(50, 0, 450, 700),
                 list(reversed(rect_contour(150, 100, 350, 600)))]]
    outlines += [[rect_contour(*r) for r in glyph_rects(chr(c))] for c in codes]
    points = [[p for c in o for p in c] for o in outlines]
    inked = [p for p in points if p]
    x_min = min(x for p in inked for x, _ in p)
    y_min = min(y for p in inked for _, y in p)
    x_max = max(x for p in inked for x, _ in p)
    y_max = max(y for p in inked for _, y in p)
    lsbs = [min(x for x, _ in p) if p else 0 for p in points]
    min_rsb = min(ADVANCE - max(x for x, _ in p) for p in inked)
    n = len(outlines)

    glyf = b""
    loca = []
    for o in outlines:
        g = glyph_data(o)
        loca.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    loca.append(len(glyf))

    tables = {}
    tables[b"head"] = struct.pack(
        ">IIIIHHqqhhhhHHhhh",
        0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000,
        3786825600, 3786825600,          # 2024-01-01, so runs agree
        x_min, y_min, x_max, y_max, 0, 8, 2, 1, 0)
    tables[b"hhea"] = struct.pack(
        ">IhhhHhhhhhhhhhhhH",
        0x00010000, ASCENT, -DESCENT, 0, ADVANCE, min(lsbs), min_rsb,
        x_max, 1, 0, 0, 0, 0, 0, 0, 0, n)
    tables[b"maxp"] = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n,
                                  max(len(p) for p in points), max(len(o) for o in outlines),
                                  0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    tables[b"OS/2"] = struct.pack(
        ">HhHHHhhhhhhhhhhh10sIIII4sHHHhhhHHIIhhHHH",
        4, ADVANCE, 400, 5, 0,
        650, 600, 0, 75, 650, 600, 0, 350, 100, 300, 0,
        bytes([2, 0, 6, 9, 0, 0, 0, 0, 0, 0]),   # panose: text, monospaced
        0b11, 0, 0, 0, b"NONE",
        0x00C0, codes[0], codes[-1],              # regular, use typo metrics
        ASCENT, -DESCENT, 0, ASCENT, DESCENT,
        1, 0, 500, 700, 0, 32, 1)
    tables[b"hmtx"] = b"".join(struct.pack(">Hh", ADVANCE, lsb) for lsb in lsbs)
    tables[b"cmap"] = cmap_table(codes)
    tables[b"loca"] = b"".join(struct.pack(">I", o) for o in loca)
    tables[b"glyf"] = glyf
    tables[b"name"] = name_table(family)
    tables[b"post"] = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 1, 0, 0, 0, 0)
    return sfnt(tables), tables


def sfnt(tables):
    """The font file; also stores the finished head table back into tables."""
    tags = sorted(tables)
    n = len(tags)
    search = 2 ** int(math.log2(n))
    header = struct.pack(">IHHHH", 0x00010000, n, search * 16, int(math.log2(search)),
                         n * 16 - search * 16)
    offset = 12 + 16 * n
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = header + directory + body
    adjust = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
    head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4)
                           for t in tags[:tags.index(b"head")])
    tables[b"head"] = tables[b"head"][:8] + struct.pack(">I", adjust) + tables[b"head"][12:]
    return font[:head_at + 8] + struct.pack(">I", adjust) + font[head_at + 12:]


def woff(font, tables):
    tags = sorted(tables)
    n = len(tags)
    offset = 44 + 20 * n
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        packed = zlib.compress(data, 9)
        if len(packed) >= len(data):
            packed = data
        # The sfnt directory sums head with its adjustment field zeroed.
        summed = data[:8] + b"\0\0\0\0" + data[12:] if tag == b"head" else data
        directory += struct.pack(">4sIIII", tag, offset + len(body), len(packed),
                                 len(data), checksum(summed))
        body += packed + b"\0" * (-len(packed) % 4)
    total = offset + len(body)
    header = struct.pack(">4sIIHHIHHIIIII", b"wOFF", 0x00010000, total, n, 0,
                         len(font), 1, 0, 0, 0, 0, 0, 0)
    return header + directory + body


# ---------------------------------------------------------------------------
# PNG, GIF and ICO writers.

def png(width, height, pixels):
    """pixels: rows of (r, g, b, a); written as RGB when fully opaque."""
    opaque = all(p[3] == 255 for row in pixels for p in row)
    raw = b""
    for row in pixels:
        raw += b"\0" + bytes(v for p in row for v in (p[:3] if opaque else p))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2 if opaque else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def lzw(indices, min_size):
    """GIF's variable-width LZW, codes packed least significant bit first."""
    clear = 1 << min_size
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, clear + 2, min_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    word = b""
    for index in indices:
        longer = word + bytes([index])
        if longer in table:
            word = longer
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The decoder learns each code one step later, so widen once
            # the newest code no longer fits.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh()
        word = bytes([index])
    emit(table[word], size)
    emit(clear + 1, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(width, height, palette, indices):
    """One still frame; palette of up to 256 (r, g, b), indices row by row."""
    bits = max(1, (len(palette) - 1).bit_length())
    palette = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    min_size = max(2, bits)
    data = lzw(indices, min_size)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
            + bytes(v for c in palette for v in c)
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + bytes([min_size]) + blocks + b"\0" + b"\x3b")


def ico(size, png_data):
    """An icon file holding one PNG image."""
    return (struct.pack("<HHH", 0, 1, 1)
            + struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png_data), 22)
            + png_data)


# ---------------------------------------------------------------------------
# Drawing: a picture is a function from a point to a colour, sampled on a
# grid inside each pixel so that edges come out smooth.

def render(width, height, paint, samples=3):
    rows = []
    n = samples * samples
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = paint(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if acc[3] > 0:
                px = tuple(int(round(c / acc[3])) for c in acc[:3])
            else:
                px = (0, 0, 0)
            row.append(px + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def rgb(hex_colour, alpha=1.0):
    v = int(hex_colour.lstrip("#"), 16)
    return (v >> 16, (v >> 8) & 0xFF, v & 0xFF, alpha)


def mix(c1, c2, t):
    t = min(1.0, max(0.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


CLEAR = (0, 0, 0, 0.0)


def paint_logo(x, y):
    # Sun over two waves inside a teal disc.
    dx, dy = x - 32, y - 32
    if dx * dx + dy * dy > 30 * 30:
        return CLEAR
    if (x - 32) ** 2 + (y - 26) ** 2 < 11 ** 2:
        return rgb("#ffd25a")
    for base, colour in ((40, "#e8f6f3"), (49, "#9fd8cf")):
        if abs(y - (base + 3 * math.sin(x / 5.0))) < 2.2:
            return rgb(colour)
    return rgb("#1f7a72") if y < 44 else rgb("#17605a")


def paint_docs_logo(x, y):
    # An open book on an orange rounded square.
    cx, cy = min(max(x, 8), 56), min(max(y, 8), 56)
    if (x - cx) ** 2 + (y - cy) ** 2 > 8 * 8:
        return CLEAR
    page = 14 <= y <= 48 and 12 <= x <= 52 and abs(x - 32) > 1.2
    if page:
        line = (y - 20) % 6 < 1.6 and 18 <= x <= 46 and abs(x - 32) > 4 and y < 44
        return rgb("#b9531c") if line else rgb("#fff4e6")
    return rgb("#e8762c")


def paint_paper(x, y):
    grain = ((int(x) * 7 + int(y) * 13) % 17) / 17.0
    c = mix(rgb("#f4efe2"), rgb("#ebe3cf"), grain * 0.6)
    if (int(x) % 16, int(y) % 16) in ((3, 5), (11, 13)):
        c = rgb("#ddd2b6")
    return c


def paint_hills(x, y):
    # Transparent sky; the badge draws its own.
    far = 48 + 10 * math.sin(x / 23.0 + 1.0) + 4 * math.sin(x / 9.0)
    near = 62 + 8 * math.sin(x / 31.0 + 2.5)
    if y > near:
        return rgb("#3f7d3a")
    if y > far:
        return rgb("#7fb069")
    return CLEAR


def paint_sea_view(x, y):
    horizon = 70
    if (x - 140) ** 2 + (y - 52) ** 2 < 14 ** 2 and y < horizon:
        return rgb("#fff1b8")
    if y < horizon:
        return mix(rgb("#7ec8e3"), rgb("#f7d9a8"), y / horizon)
    wave = math.sin(x / 7.0 + y * 0.9) * 0.5 + 0.5
    c = mix(rgb("#2a6f97"), rgb("#013a63"), (y - horizon) / 50.0)
    if abs(x - 140) < 16 - (y - horizon) * 0.25 and wave > 0.6:
        c = mix(c, rgb("#fff1b8"), 0.7)
    return c


def paint_cafe(x, y):
    # A striped awning over a doorway and a table with a cup.
    if y < 34:
        if y > 26 + 4 * math.cos((x % 25) / 25.0 * 2 * math.pi):
            return rgb("#f6ede1")
        return rgb("#c8453a") if int(x // 25) % 2 == 0 else rgb("#f6ede1")
    if 80 <= x <= 120 and y >= 46:
        return rgb("#5b3a29")
    if 20 <= x <= 70 and 52 <= y <= 84:
        return rgb("#9ad0ec") if not (abs(x - 45) < 1.5 or abs(y - 68) < 1.5) else rgb("#6b4a38")
    if 140 <= x <= 190 and 88 <= y <= 92:
        return rgb("#6b4a38")
    if 163 <= x <= 167 and 92 < y <= 112:
        return rgb("#6b4a38")
    if 156 <= x <= 170 and 76 <= y <= 88:
        return rgb("#ffffff")
    if (x - 172) ** 2 + (y - 81) ** 2 < 16 and (x - 172) ** 2 + (y - 81) ** 2 > 4:
        return rgb("#ffffff")
    return rgb("#e9dcc6") if y < 112 else rgb("#a78b6c")


def label_painter(text, width, height, scale):
    left = (width - (len(text) * 6 - 1) * scale) / 2.0
    top = (height - 7 * scale) / 2.0
    return text_painter(text, left, top, scale)


def tile_painter(width, label):
    # The same picture at two widths, labelled with the width it was drawn at.
    k = width / 200.0
    hit = label_painter(label, width, width // 2, 4 * k)

    def paint(x, y):
        u, v = x / k, y / k
        if hit(x, y):
            return rgb("#ffffff")
        band = math.sin(u / 12.0) * 6 + v
        return rgb("#3d5a80") if int(band // 14) % 2 == 0 else rgb("#4f74a3")
    return paint


def dots_painter(size, label):
    # The same picture at two densities, labelled with its density.
    k = size / 100.0
    hit = label_painter(label, size, size, 5 * k)

    def paint(x, y):
        u, v = x / k, y / k
        if hit(x, y):
            return rgb("#2b2d42")
        if 16 <= u <= 84 and 24 <= v <= 76:
            return rgb("#ffffff")
        du, dv = u % 20 - 10, v % 20 - 10
        if du * du + dv * dv < 30:
            return rgb("#ef8354")
        return rgb("#fbe3d6")
    return paint


def banner_painter(label, top_colour, bottom_colour):
    hit = label_painter(label, 200, 100, 4)

    def paint(x, y):
        if hit(x, y):
            return rgb("#ffffff")
        return mix(rgb(top_colour), rgb(bottom_colour), y / 100.0)
    return paint


def paint_pin(x, y):
    # A map pin: round head over a point.
    head = (x - 24) ** 2 + (y - 18) ** 2
    if head < 5 ** 2:
        return rgb("#ffffff")
    if head < 13 ** 2:
        return rgb("#d1495b")
    if 18 <= y <= 44 and abs(x - 24) < (44 - y) * 0.45:
        return rgb("#a8323f")
    return CLEAR


# Indexed pictures for the GIFs: a function from a pixel to a palette index.

def indexed(width, height, pick):
    return [pick(x, y) for y in range(height) for x in range(width)]


def pick_compass(x, y):
    # A compass rose: 0 sand, 1 navy, 2 red, 3 white, 4 teal.
    dx, dy = x - 59.5, y - 59.5
    r = math.hypot(dx, dy)
    if r > 58:
        return 0
    if r > 54:
        return 1
    ang = math.atan2(dy, dx)
    for k in range(8):
        a = k * math.pi / 4
        length = 50 if k % 2 == 0 else 30
        along = dx * math.cos(a) + dy * math.sin(a)
        across = -dx * math.sin(a) + dy * math.cos(a)
        if 0 <= along <= length and abs(across) < 9 * (1 - along / length):
            if k == 6:                   # north, straight up
                return 2
            return 1 if across > 0 else 4
    if r < 6:
        return 3
    return 3 if abs(r - 40) < 1 and int(math.degrees(ang)) % 15 < 8 else 0


def pick_bullet(x, y):
    return 1 if abs(x - 5.5) + abs(y - 5.5) <= 5 else 0


def pick_stripe(x, y):
    return 1 if (x + y) % 16 < 6 else 0


# ---------------------------------------------------------------------------

def write(rel, data):
    path = os.path.join(SITE, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("%7d  %s" % (len(data), rel))


def write_png(rel, width, height, paint):
    write(rel, png(width, height, render(width, height, paint)))


def main():
    font, tables = build_font("Kelpmark")
    write("fonts/kelpmark.ttf", font)
    write("fonts/kelpmark.woff", woff(font, tables))

    write_png("img/logo.png", 64, 64, paint_logo)
    write_png("docs/img/logo.png", 64, 64, paint_docs_logo)
    write("favicon.ico", ico(32, png(32, 32, render(32, 32, lambda x, y: paint_logo(x * 2, y * 2)))))
    write_png("img/paper.png", 32, 32, paint_paper)
    write_png("img/hills.png", 200, 80, paint_hills)
    write_png("img/sea view.png", 200, 120, paint_sea_view)
    write_png("img/caf\u00e9.png", 200, 120, paint_cafe)
    write_png("img/tile-200.png", 200, 100, tile_painter(200, "200W"))
    write_png("img/tile-400.png", 400, 200, tile_painter(400, "400W"))
    write_png("img/dots.png", 100, 100, dots_painter(100, "1X"))
    write_png("img/dots-2x.png", 200, 200, dots_painter(200, "2X"))
    write_png("img/wide.png", 200, 100, banner_painter("WIDE", "#6a4c93", "#1982c4"))
    write_png("img/narrow.png", 200, 100, banner_painter("NARROW", "#8ac926", "#1982c4"))
    write_png("frames/pin.png", 48, 48, paint_pin)

    write("img/compass.gif", gif(120, 120,
                                 [(0xf2, 0xe6, 0xc9), (0x1d, 0x35, 0x57), (0xd6, 0x28, 0x28),
                                  (0xff, 0xff, 0xff), (0x2a, 0x9d, 0x8f)],
                                 indexed(120, 120, pick_compass)))
    write("img/bullet.gif", gif(12, 12, [(0xf4, 0xef, 0xe2), (0x1f, 0x7a, 0x72)],
                                indexed(12, 12, pick_bullet)))
    write("img/stripe.gif", gif(16, 16, [(0x1f, 0x7a, 0x72), (0x26, 0x8c, 0x83)],
                                indexed(16, 16, pick_stripe)))

    # Plain swatches, one for each reference of readers/browsers.html.
    swatches = {
        "preload-1x": (200, 60, 60), "preload-2x": (120, 30, 30), "srcdoc": (60, 160, 60),
        "set-1x": (60, 60, 200), "set-2x": (30, 30, 120), "backslash": (200, 160, 40),
        "cell": (150, 90, 200), "row": (160, 200, 100), "foreign": (40, 170, 170),
        "entity": (220, 120, 40), "xhtml": (90, 90, 90), "xhtml-svg": (180, 40, 140),
        "xhtml-style": (100, 180, 220), "shtml": (230, 200, 120),
    }
    for name, colour in swatches.items():
        write("readers/img/%s.png" % name, png(40, 40, [[colour + (255,)] * 40] * 40))


if __name__ == "__main__":
    main()
