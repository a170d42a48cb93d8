#!/usr/bin/env python3
"""Writes qrn.ico, the product's icon (qrninfo.exe's icon resource, and the one the
Windows Installer package shows in Add/Remove Programs): a ring with a tail on a blue
square, at 16, 32 and 48 pixels, 32 bits per pixel. The file is committed; run this again
only to change the picture:  packaging/icon/make_icon.py packaging/icon/qrn.ico
"""
import math
import struct
import sys

BLUE = (0x1F, 0x4E, 0x8C)
WHITE = (0xFF, 0xFF, 0xFF)


def pixel(size, x, y):
    """(b, g, r, a) of one pixel, y counted from the top."""
    u = (x + 0.5) / size * 2 - 1
    v = (y + 0.5) / size * 2 - 1
    radius = math.hypot(u, v)
    ring = 0.42 <= radius <= 0.68
    tail = 0.25 <= u <= 0.78 and abs(v - u) <= 0.16 and v > 0.25
    r, g, b = WHITE if ring or tail else BLUE
    corner = max(abs(u), abs(v)) > 0.94 and min(abs(u), abs(v)) > 0.80
    return (b, g, r, 0 if corner else 0xFF)


def image(size):
    """One icon image: a BITMAPINFOHEADER of double height, the colours bottom-up, an
    all-zero AND mask (the alpha channel decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes(pixel(size, x, y)) for y in reversed(range(size))
                       for x in range(size))
    mask_row = ((size + 31) // 32) * 4
    return header + colours + b"\0" * (mask_row * size)


def main():
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
