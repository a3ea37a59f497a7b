#!/usr/bin/env python3
"""Draws the program's icons and writes them as .ico files.

Icon 128 (the main window): a framed picture with a mountain and the sun, 32x32 and 16x16.
Icon 129 (picture windows): a sheet with a turned-down corner holding the same scene, 32x32.
Every image is 4 bits per pixel in the standard 16-colour palette, with an AND mask for the
transparent pixels. Run it from anywhere; it writes beside itself:

    python3 res/make_icons.py
"""

import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
CLEAR = None


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]   # rows top to bottom

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        """Fills the pixels from (left, top) to (right, bottom), both included."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.put(x, y, colour)

    def outline(self, left, top, right, bottom, colour):
        for x in range(left, right + 1):
            self.put(x, top, colour)
            self.put(x, bottom, colour)
        for y in range(top, bottom + 1):
            self.put(left, y, colour)
            self.put(right, y, colour)

    def disc(self, cx, cy, radius, colour, clip):
        """A disc centred on (cx, cy) in pixel units, drawn only inside the clip box."""
        left, top, right, bottom = clip
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    self.put(x, y, colour)

    def mountain(self, peak_x, peak_y, slope, base_y, colour, clip, cap=None, cap_rows=0):
        """A peak at (peak_x, peak_y) widening by `slope` pixels each row down to base_y;
        the first cap_rows rows take the cap colour (snow)."""
        left, top, right, bottom = clip
        for y in range(max(peak_y, top), min(base_y, bottom) + 1):
            half = (y - peak_y) * slope
            fill = cap if cap is not None and y - peak_y < cap_rows else colour
            for x in range(left, right + 1):
                if abs(x + 0.5 - peak_x) <= half + 0.5:
                    self.put(x, y, fill)


def scene_32(canvas, left, top, right, bottom):
    """The landscape inside the box: sky, sun, two mountains, a meadow."""
    clip = (left, top, right, bottom)
    canvas.rect(left, top, right, bottom, AQUA)
    width = right - left + 1
    canvas.disc(right - 3.5, top + 4.0, 2.9, YELLOW, clip)
    canvas.mountain(left + width * 0.38, top + 3, 1.0, bottom, GRAY, clip, WHITE, 3)
    canvas.mountain(left + width * 0.8, top + 8, 1.5, bottom, GREEN, clip)
    canvas.rect(left, bottom - 3, right, bottom, LIME)
    canvas.rect(left, bottom - 3, right, bottom - 3, GREEN)


def framed_picture_32():
    canvas = Canvas(32)
    canvas.rect(1, 4, 30, 27, OLIVE)                 # the wooden frame
    canvas.outline(1, 4, 30, 27, BLACK)
    for x in range(2, 30):                           # light falls from the top left
        canvas.put(x, 5, YELLOW)
    for y in range(5, 27):
        canvas.put(2, y, YELLOW)
    canvas.outline(4, 7, 27, 24, BLACK)              # the picture's edge
    scene_32(canvas, 5, 8, 26, 23)
    canvas.rect(3, 28, 31, 28, GRAY)                 # shadow on the wall
    canvas.rect(31, 6, 31, 28, GRAY)
    return canvas


def framed_picture_16():
    canvas = Canvas(16)
    canvas.rect(0, 2, 14, 13, OLIVE)
    canvas.outline(0, 2, 14, 13, BLACK)
    canvas.outline(2, 4, 12, 11, BLACK)
    clip = (3, 5, 11, 10)
    canvas.rect(3, 5, 11, 10, AQUA)
    canvas.disc(10.0, 6.5, 1.5, YELLOW, clip)
    canvas.mountain(5.5, 5, 1.0, 10, GRAY, clip, WHITE, 1)
    canvas.rect(3, 10, 11, 10, LIME)
    canvas.rect(1, 14, 15, 14, GRAY)
    canvas.rect(15, 3, 15, 14, GRAY)
    return canvas


def picture_sheet_32():
    canvas = Canvas(32)
    corner = 7
    left, top, right, bottom = 4, 1, 27, 30
    canvas.rect(left, top, right, bottom, WHITE)
    canvas.outline(left, top, right, bottom, BLACK)
    for i in range(corner + 1):                      # cut the top right corner away
        for x in range(right - corner + i + 1, right + 1):
            canvas.put(x, top + i, CLEAR)
        canvas.put(right - corner + i, top + i, BLACK)
    for i in range(corner):                          # the turned-down flap
        for x in range(right - corner, right - corner + i + 1):
            canvas.put(x, top + i + 1, SILVER)
    canvas.rect(right - corner, top + corner, right, top + corner, BLACK)
    canvas.rect(right - corner, top, right - corner, top + corner, BLACK)
    canvas.outline(7, 10, 24, 25, BLACK)
    scene_32(canvas, 8, 11, 23, 24)
    canvas.rect(left + 1, bottom + 1, right + 1, bottom + 1, GRAY)
    canvas.rect(right + 1, top + corner + 1, right + 1, bottom + 1, GRAY)
    return canvas


def image_bytes(canvas):
    """One icon image: BITMAPINFOHEADER, colour table, XOR bits and AND mask, rows bottom up."""
    size = canvas.size
    xor_stride = (size * 4 + 31) // 32 * 4        # rows are padded to 4 bytes
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(canvas.pixels):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, colour in enumerate(row):
            if colour is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                colour = BLACK                     # transparent pixels draw nothing
            line[x // 2] |= colour << (4 if x % 2 == 0 else 0)
        xor += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    return header + table + bytes(xor) + bytes(mask)


def ico_bytes(canvases):
    images = [image_bytes(c) for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, data in zip(canvases, images):
        out += struct.pack('<BBBBHHII', canvas.size, canvas.size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    icons = {
        'mainframe.ico': [framed_picture_32(), framed_picture_16()],
        'picttype.ico': [picture_sheet_32()],
    }
    for name, canvases in icons.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(ico_bytes(canvases))


if __name__ == '__main__':
    main()
