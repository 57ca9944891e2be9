#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
"""Draws the window icon, the hand pointer and the banner and writes them next to this script,
the window icon again as PNG pictures of the desktop's icon sizes (icon-16.png and so on), and
the icon of the Windows program file and its installer, utf8-konverter.ico, which holds the
window icon's 32 x 32 picture as it stands beside pictures of 16, 20, 24, 40, 48, 64 and 256
pixels.

The small sizes are pixel art drawn here; the larger ones are rendered from the scalable icon
icon.svg, which draws the same page with rsvg-convert (Debian's librsvg2-bin). Apart from that
only the standard library is used. The pictures are committed, so the build never runs this;
run it again after changing a drawing:  python3 resources/make_pictures.py
"""

import math
import pathlib
import struct
import subprocess
import zlib

HERE = pathlib.Path(__file__).resolve().parent

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, TEAL, SILVER, GREY, YELLOW, WHITE = 0, 4, 6, 7, 8, 11, 15
TRANSPARENT = None

# A 5 x 7 pixel font for the few letters the pictures use.
FONT = {
    "U": ["X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "F": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "X...."],
    "8": [".XXX.", "X...X", "X...X", ".XXX.", "X...X", "X...X", ".XXX."],
    "-": [".....", ".....", ".....", "XXXXX", ".....", ".....", "....."],
    "B": ["XXXX.", "X...X", "X...X", "XXXX.", "X...X", "X...X", "XXXX."],
    "y": [".....", ".....", "X...X", "X...X", ".XXXX", "....X", ".XXX."],
    "t": [".X...", ".X...", "XXXX.", ".X...", ".X...", ".X..X", "..XX."],
    "e": [".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX."],
    "l": [".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "i": ["..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."],
    "n": [".....", ".....", "XXXX.", "X...X", "X...X", "X...X", "X...X"],
    "d": ["....X", "....X", ".XXXX", "X...X", "X...X", "X...X", ".XXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "o": [".....", ".....", ".XXX.", "X...X", "X...X", "X...X", ".XXX."],
    "f": ["..XX.", ".X...", "XXXX.", ".X...", ".X...", ".X...", ".X..."],
    "w": [".....", ".....", "X...X", "X...X", "X.X.X", "X.X.X", ".X.X."],
    "a": [".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"],
    "r": [".....", ".....", "X.XX.", "XX..X", "X....", "X....", "X...."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def fill(pixels, left, top, width, height, colour):
    for y in range(top, top + height):
        for x in range(left, left + width):
            pixels[y][x] = colour


def text_width(text, scale=1):
    return (len(text) * 6 - 1) * scale


def draw_text(pixels, left, top, text, colour, scale=1):
    for index, letter in enumerate(text):
        for row, line in enumerate(FONT[letter]):
            for column, mark in enumerate(line):
                if mark == "X":
                    x = left + (index * 6 + column) * scale
                    fill(pixels, x, top + row * scale, scale, scale, colour)


def draw_icon():
    """A teal page with a folded corner that reads U8 in white."""
    pixels = canvas(32, 32, TRANSPARENT)
    fill(pixels, 3, 1, 26, 30, BLACK)
    fill(pixels, 4, 2, 24, 28, TEAL)
    for step in range(7):  # the folded corner at the top right
        for x in range(28 - 7 + step + 1, 29):
            pixels[1 + step][x] = TRANSPARENT
        pixels[1 + step][28 - 7 + step] = BLACK
        fill(pixels, 28 - 7, 1 + step, step, 1, SILVER)
    fill(pixels, 21, 8, 7, 1, BLACK)
    draw_text(pixels, 5, 9, "U8", WHITE, 2)
    fill(pixels, 6, 26, 20, 2, YELLOW)
    return pixels


# The icon at 16 x 16 pixels, drawn for that size: K black, T teal, S silver, W white, Y yellow,
# . transparent.
SMALL_ICON = """
.KKKKKKKKKK.....
.KTTTTTTTTKK....
.KTTTTTTTTKSK...
.KTTTTTTTTKSSK..
.KTTTTTTTTKKKKK.
.KTWTTWTTTWWTTK.
.KTWTTWTTWTTWTK.
.KTWTTWTTTWWTTK.
.KTWTTWTTWTTWTK.
.KTWTTWTTWTTWTK.
.KTTWWTTTTWWTTK.
.KTTTTTTTTTTTTK.
.KTYYYYYYYYYYTK.
.KTTTTTTTTTTTTK.
.KTTTTTTTTTTTTK.
.KKKKKKKKKKKKKK.
"""


def draw_small_icon():
    rows = SMALL_ICON.split()
    assert len(rows) == 16 and all(len(row) == 16 for row in rows)
    colours = {"K": BLACK, "T": TEAL, "S": SILVER, "W": WHITE, "Y": YELLOW, ".": TRANSPARENT}
    return [[colours[mark] for mark in row] for row in rows]


# A hand with the index finger raised; X outline, o fill, . transparent. The tip of the finger
# is the hot spot.
HAND = """
..........XX....................
.........XooX...................
.........XooX...................
.........XooX...................
.........XooX...................
.........XooX...................
.........XooXXX.................
.........XooXooXXX..............
.........XooXooXooXX............
.........XooXooXooXoX...........
......XX.XooXooXooXooX..........
.....XooXXooooooooXooX..........
.....XoooXoooooooooooX..........
......XooXoooooooooooX..........
.......XoXoooooooooooX..........
.......XooooooooooooX...........
........XoooooooooooX...........
........XoooooooooooX...........
.........XoooooooooX............
.........XoooooooooX............
..........XoooooooX.............
..........XXXXXXXXX.............
................................
................................
................................
................................
................................
................................
................................
................................
................................
................................
"""
HAND_HOT_SPOT = (10, 0)


def draw_hand():
    rows = HAND.split()
    assert len(rows) == 32 and all(len(row) == 32 for row in rows)
    colours = {"X": BLACK, "o": WHITE, ".": TRANSPARENT}
    return [[colours[mark] for mark in row] for row in rows]


def draw_banner():
    """88 x 31: the publisher's name on dark blue above a yellow rule and its web address."""
    pixels = canvas(88, 31, DARK_BLUE)
    fill(pixels, 0, 0, 88, 1, GREY)
    fill(pixels, 0, 30, 88, 1, BLACK)
    fill(pixels, 0, 0, 1, 31, GREY)
    fill(pixels, 87, 0, 1, 31, BLACK)
    name = "Bytelinde"
    draw_text(pixels, (88 - text_width(name)) // 2, 4, name, WHITE)
    fill(pixels, 6, 14, 76, 1, YELLOW)
    words = "Software"
    draw_text(pixels, (88 - text_width(words)) // 2, 18, words, YELLOW)
    return pixels


def ico_image(pixels):
    """The BITMAPINFOHEADER image of an .ico or .cur entry: 4 bits a pixel and an AND mask."""
    height, width = len(pixels), len(pixels[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((blue, green, red, 0)) for red, green, blue in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # bottom-up
        indices = [0 if colour is None else colour for colour in row]
        colour_rows.append(bytes(indices[x] << 4 | indices[x + 1] for x in range(0, width, 2)))
        mask = bytearray((width + 31) // 32 * 4)
        for x, colour in enumerate(row):
            if colour is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(mask))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def read_png(path):
    """The rows of (red, green, blue, alpha) of an 8-bit RGBA PNG without interlacing, as
    rsvg-convert writes them."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    position, compressed, header = 8, b"", None
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert (depth, colour_type, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA"
    raw, stride, rows, previous = zlib.decompress(compressed), width * 4, [], bytes(width * 4)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - up_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - up_left), 2, up_left))[2]
                line[x] = (line[x] + nearest) & 0xFF
        previous = bytes(line)
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
    return rows


def ico_true_colour_image(rows):
    """The BITMAPINFOHEADER image of an .ico entry with 32 bits a pixel (blue, green, red,
    alpha) and the AND mask that older readers take the transparency from."""
    height, width = len(rows), len(rows[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour_rows, mask_rows = [], []
    for row in reversed(rows):  # bottom-up
        colour_rows.append(b"".join(bytes((blue, green, red, alpha)) for red, green, blue, alpha in row))
        mask = bytearray((width + 31) // 32 * 4)
        for x, (_, _, _, alpha) in enumerate(row):
            if alpha == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(mask))
    return header + b"".join(colour_rows) + b"".join(mask_rows)


def ico_directory(entries):
    """An .ico file of several pictures: entries are (size, colour count, bits, image data)."""
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    images = b""
    for size, colours, bits, image in entries:
        # 256 pixels are written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits,
                                 len(image), offset + len(images))
        images += image
    return directory + images


# The sizes of the program file's icon that only it needs, rendered from the scalable icon:
# Windows takes 20 and 40 pixels for the small icons at 125 % and 250 % scaling, 24 and 64 for
# lists and tiles.
PROGRAM_ONLY_ICON_SIZES = (20, 24, 40, 64)


def program_icon():
    """The pixel art at 16 and 32 pixels in the window icon's 16 colours, the scalable icon at
    20, 24, 40, 48 and 64 pixels in true colour, and at 256 pixels as PNG, as Windows keeps its
    large pictures."""
    rendered = {}
    for size in PROGRAM_ONLY_ICON_SIZES:
        picture = render_icon(size, HERE / f"icon-{size}.png")
        try:
            rendered[size] = ico_true_colour_image(read_png(picture))
        finally:
            picture.unlink()
    rendered[48] = ico_true_colour_image(read_png(HERE / "icon-48.png"))
    entries = [(size, 0, 32, image) for size, image in rendered.items()]
    entries += [
        (16, 16, 4, ico_image(draw_small_icon())),
        (32, 16, 4, ico_image(draw_icon())),
        (256, 0, 32, (HERE / "icon-256.png").read_bytes()),
    ]
    return ico_directory(sorted(entries, key=lambda entry: entry[0]))


def render_icon(size, output):
    try:
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                        "--output", str(output), str(HERE / "icon.svg")], check=True)
    except FileNotFoundError:
        raise SystemExit("rsvg-convert is missing: apt-get install librsvg2-bin")
    return output


def ico_file(pixels, kind, hot_spot=(0, 0)):
    """kind 1 is an icon, kind 2 a cursor, whose entry holds the hot spot."""
    image = ico_image(pixels)
    height, width = len(pixels), len(pixels[0])
    if kind == 1:
        planes, bits = 1, 4
    else:
        planes, bits = hot_spot
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, planes, bits, len(image), 6 + 16)
    return directory + entry + image


def lzw(indices, minimum_code_size):
    """GIF's variable-length LZW, codes packed least significant bit first."""
    clear, end = 1 << minimum_code_size, (1 << minimum_code_size) + 1
    output, bit_buffer, bit_count = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            output.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(index,): index for index in range(clear)}, end + 1, minimum_code_size + 1

    table, next_code, size = reset()
    emit(clear, size)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == 1 << size and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear, size)
            table, next_code, size = reset()
        current = (index,)
    if current:
        emit(table[current], size)
    emit(end, size)
    if bit_count:
        output.append(bit_buffer & 0xFF)
    return bytes(output)


def gif_file(pixels):
    height, width = len(pixels), len(pixels[0])
    screen = struct.pack("<6sHHBBB", b"GIF89a", width, height, 0xF3, 0, 0)  # 16-colour table
    palette = b"".join(bytes(colour) for colour in PALETTE)
    descriptor = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data = lzw([colour for row in pixels for colour in row], 4)
    blocks = b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255))
    return screen + palette + descriptor + bytes((4,)) + blocks + b"\x00;"


# The sizes in pixels at which desktops look for an application's icon: the pixel art reads
# better at the two small ones, the scalable icon at the others.
PIXEL_ART_ICONS = {16: draw_small_icon, 32: draw_icon}
RENDERED_ICON_SIZES = (48, 256)


def resample(pixels, size):
    """The picture at size x size pixels as rows of (red, green, blue, alpha). Each new pixel
    averages the old pixels it covers, weighted by the covered area: whole-number enlargements
    keep hard edges, and reductions blend colour and transparency alike."""
    scale = len(pixels) / size

    def covered(index):
        """(old index, covered length) for the old rows or columns under one new one."""
        start, end = index * scale, (index + 1) * scale
        return [(old, min(end, old + 1) - max(start, old))
                for old in range(math.floor(start), math.ceil(end))]

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            weights = [0.0, 0.0, 0.0, 0.0]  # red, green, blue (alpha-weighted) and alpha
            for old_y, height in covered(y):
                for old_x, width in covered(x):
                    colour = pixels[old_y][old_x]
                    if colour is not TRANSPARENT:
                        area = width * height
                        for channel, value in enumerate(PALETTE[colour] + (1,)):
                            weights[channel] += value * area
            *colour, area = weights
            if area == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(value / area) for value in colour)
                           + (round(area / (scale * scale) * 255),))
        rows.append(row)
    return rows


def png_file(rows):
    """An 8-bit RGBA PNG; the same rows always give the same bytes."""
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + bytes(channel for pixel in row for channel in pixel) for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    (HERE / "icon.ico").write_bytes(ico_file(draw_icon(), 1))
    (HERE / "hand.cur").write_bytes(ico_file(draw_hand(), 2, HAND_HOT_SPOT))
    (HERE / "banner.gif").write_bytes(gif_file(draw_banner()))
    for size, draw in PIXEL_ART_ICONS.items():
        (HERE / f"icon-{size}.png").write_bytes(png_file(resample(draw(), size)))
    for size in RENDERED_ICON_SIZES:
        render_icon(size, HERE / f"icon-{size}.png")
    (HERE / "utf8-konverter.ico").write_bytes(program_icon())


if __name__ == "__main__":
    main()
