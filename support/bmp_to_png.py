#!/usr/bin/env python3
"""Converts a 24-bit uncompressed BMP file (as support/win32-screenshot writes) into a PNG file.

    bmp_to_png.py IN.bmp OUT.png
"""

import struct
import sys
import zlib


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        sys.exit(f"{argv[1]}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0:
        sys.exit(f"{argv[1]}: only 24-bit uncompressed pictures")
    bottom_up = height > 0
    height = abs(height)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        source = height - 1 - y if bottom_up else y
        row = data[offset + source * stride: offset + source * stride + width * 3]
        # BMP keeps blue, green, red; PNG wants red, green, blue.
        rgb = bytearray(len(row))
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(argv[2], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv)
