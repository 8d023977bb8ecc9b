#!/usr/bin/python3
"""Decodes the first image of an ICO file (PNG-coded) into 8-bit RGBA and writes a C++ source
that defines it as tavrel::icons::kDefaultIconRgba.

usage: embed_first_ico_image.py ICON.ico OUTPUT.cpp
"""

import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def fail(message):
    sys.exit(f"embed_first_ico_image: {message}")


def first_ico_image(data):
    if len(data) < 6:
        fail("file too short for an ICO header")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0:
        fail("not an ICO file with at least one image")
    if len(data) < 6 + 16:
        fail("ICO directory is truncated")
    size, offset = struct.unpack_from("<II", data, 6 + 8)
    if offset + size > len(data):
        fail("first image lies beyond the end of the file")
    return data[offset:offset + size]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(png):
    if not png.startswith(PNG_SIGNATURE):
        fail("first image is not PNG data")
    pos = len(PNG_SIGNATURE)
    header = None
    idat = bytearray()
    while pos + 8 <= len(png):
        length, kind = struct.unpack_from(">I4s", png, pos)
        body = png[pos + 8:pos + 8 + length]
        crc = struct.unpack_from(">I", png, pos + 8 + length)[0]
        if zlib.crc32(kind + body) != crc:
            fail(f"bad CRC in PNG chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        fail("PNG has no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    channels = {6: 4, 2: 3}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        fail(f"unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})")

    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        fail("PNG image data has the wrong length")
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up = previous[x]
            up_left = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, up_left)) & 0xFF
            elif kind != 0:
                fail(f"unknown PNG filter {kind} in row {y}")
        rows.append(row)
        previous = row

    rgba = bytearray()
    for row in rows:
        if channels == 4:
            rgba += row
        else:
            for x in range(0, stride, 3):
                rgba += row[x:x + 3] + b"\xff"
    return width, height, bytes(rgba)


def main():
    if len(sys.argv) != 3:
        fail("usage: embed_first_ico_image.py ICON.ico OUTPUT.cpp")
    with open(sys.argv[1], "rb") as f:
        width, height, rgba = decode_png(first_ico_image(f.read()))
    lines = []
    for i in range(0, len(rgba), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in rgba[i:i + 16]) + ",")
    source = f"""// Generated from icons/icon.ico at build time; do not edit.
#include "icons/default_icon.h"

namespace tavrel::icons {{

static_assert(kDefaultIconWidth == {width} && kDefaultIconHeight == {height},
              "icons/default_icon.h does not match the first image of icons/icon.ico");

const unsigned char kDefaultIconRgba[{len(rgba)}] = {{
{chr(10).join(lines)}
}};

}}  // namespace tavrel::icons
"""
    with open(sys.argv[2], "w") as f:
        f.write(source)


if __name__ == "__main__":
    main()
