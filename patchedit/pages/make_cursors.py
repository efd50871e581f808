#!/usr/bin/env python3
"""Draws the Bank page's two drag cursors: run it here to rewrite them.

dropcopy.cur: an arrow with a small plus sign beside it (a drop copies), hot spot at the
arrow's tip. nodrop.cur: a circle crossed by a diagonal bar (no drop here), hot spot at its
centre. Both are 32x32 monochrome cursors: black outlines on white, the rest transparent.
"""
import struct

SIZE = 32


def dib(colour, opaque):
    """colour(x, y): 1 white, 0 black; opaque(x, y): drawn at all."""
    stride = 4
    xor_rows = b""
    and_rows = b""
    for y in reversed(range(SIZE)):
        xor_row = bytearray(stride)
        and_row = bytearray(stride)
        for x in range(SIZE):
            if opaque(x, y):
                if colour(x, y):
                    xor_row[x // 8] |= 0x80 >> (x % 8)
            else:
                and_row[x // 8] |= 0x80 >> (x % 8)
        xor_rows += bytes(xor_row)
        and_rows += bytes(and_row)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0,
                         len(xor_rows) + len(and_rows), 0, 0, 2, 0)
    return header + palette + xor_rows + and_rows


def write(path, hot, data):
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot[0], hot[1], len(data), 22)
    open(path, "wb").write(out + data)


def arrow(x, y):
    """0 outside, 1 outline, 2 fill: a left-aligned arrow 17 rows high."""
    if y > 16 or x > y:
        return 0
    width = min(y, 11 - (y - 11) * 2 if y > 11 else y)
    if x > width:
        return 0
    return 1 if x == 0 or x == width or y == 16 or (y > 11 and x == width) else 2


def plus(x, y):
    """The box with the plus sign, at 18..28."""
    if not (18 <= x <= 28 and 18 <= y <= 28):
        return 0
    if x in (18, 28) or y in (18, 28):
        return 1
    if (x == 23 and 20 <= y <= 26) or (y == 23 and 20 <= x <= 26):
        return 1
    return 2


def copy_shape(x, y):
    return arrow(x, y) or plus(x, y)


write("dropcopy.cur", (0, 0),
      dib(lambda x, y: copy_shape(x, y) == 2, lambda x, y: copy_shape(x, y) != 0))


def nodrop(x, y):
    dx, dy = x - 15.5, y - 15.5
    r2 = dx * dx + dy * dy
    if r2 > 13 * 13:
        return 0
    if r2 >= 9.5 * 9.5 or abs(dx - dy) <= 2.5:
        return 1
    return 2


write("nodrop.cur", (15, 15),
      dib(lambda x, y: nodrop(x, y) == 2, lambda x, y: nodrop(x, y) != 0))
