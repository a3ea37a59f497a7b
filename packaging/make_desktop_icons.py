#!/usr/bin/env python3
"""Renders the program's icons as PNG files in the desktop's standard sizes.

The drawings are those of res/make_icons.py: below 32 pixels the 16x16 image where there
is one, otherwise the 32x32 image, enlarged pixel for pixel by a whole factor and centred
(or sampled down). Writes OUTPUT/SIZExSIZE/apps/pelmora.png and .../mimetypes/pelmora-pict.png:

    python3 packaging/make_desktop_icons.py OUTPUT
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res'))
import make_icons  # noqa: E402

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def png_bytes(size, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    raw = b''.join(b'\x00' + bytes(row) for row in rgba_rows)   # filter type 0 on every row
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def render(canvas, size):
    """Enlarges the drawing pixel for pixel, centred; a smaller size samples it."""
    if size >= canvas.size:
        scale = size // canvas.size
        offset = (size - canvas.size * scale) // 2
        pick = lambda v: (v - offset) // scale if v >= offset else -1
    else:
        pick = lambda v: v * canvas.size // size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            sx, sy = pick(x), pick(y)
            colour = None
            if 0 <= sx < canvas.size and 0 <= sy < canvas.size:
                colour = canvas.pixels[sy][sx]
            row += [0, 0, 0, 0] if colour is None else list(make_icons.PALETTE[colour]) + [255]
        rows.append(row)
    return png_bytes(size, rows)


def main():
    output = sys.argv[1]
    drawings = {
        'apps/pelmora.png': (make_icons.framed_picture_16(), make_icons.framed_picture_32()),
        'mimetypes/pelmora-pict.png': (None, make_icons.picture_sheet_32()),
    }
    for size in SIZES:
        for name, (small, large) in drawings.items():
            canvas = small if small is not None and size < 32 else large
            path = os.path.join(output, '%dx%d' % (size, size), name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(render(canvas, size))


if __name__ == '__main__':
    main()
