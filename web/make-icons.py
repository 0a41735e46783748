#!/usr/bin/env python3
"""Writes the fill page's icons, icon-192.png and icon-512.png, beside this
script: the same drawing as icon.svg (a white cylinder with its valve on
the page's blue, a band of blue across its shoulder), in three colours, so
that the PNGs stay a few kilobytes.  Run it after changing the drawing."""
import os
import struct
import zlib

BLUE, WHITE, BAND = 0, 1, 2
PALETTE = bytes([0x0B, 0x5C, 0xAD, 0xFF, 0xFF, 0xFF, 0x6C, 0xB0, 0xF5])


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour(x, y):
    """The drawing on a 100-unit square, as icon.svg draws it."""
    if inside_rounded(x, y, 44, 8, 56, 22, 2):  # the valve
        return WHITE
    if inside_rounded(x, y, 30, 20, 70, 92, 14):  # the cylinder
        return BAND if 34 <= y < 44 else WHITE
    return BLUE


def png(size):
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            row.append(colour((i + 0.5) * 100 / size, (j + 0.5) * 100 / size))
        rows.append(bytes(row))
    raw = zlib.compress(b''.join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 3, 0, 0, 0)) +
            chunk(b'PLTE', PALETTE) + chunk(b'IDAT', raw) + chunk(b'IEND', b''))


here = os.path.dirname(os.path.abspath(__file__))
for size in (192, 512):
    with open(os.path.join(here, 'icon-%d.png' % size), 'wb') as f:
        f.write(png(size))
