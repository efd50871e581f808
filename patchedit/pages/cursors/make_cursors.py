#!/usr/bin/env python3
"""Draws the Patch page's three cursor files: run it here to rewrite them.

leftright.cur: a black horizontal double arrow (the pointer over a bar's end), hot spot at
its centre. drop.cur: an arrow with a small box under it (a layer may be dropped here).
nodrop.cur: a black ring with a slash (no drop here). All 32x32, 1 bit, white outlines.
"""
import struct


def dib(w, h, shape):
    """shape(x, y) -> 'b' black, 'w' white or None (transparent)."""
    stride = ((w + 31) // 32) * 4
    xor_rows, and_rows = b"", b""
    for y in reversed(range(h)):
        xor, mask = bytearray(stride), bytearray(stride)
        for x in range(w):
            p = shape(x, y)
            if p is None:
                mask[x // 8] |= 0x80 >> (x % 8)
            elif p == "w":
                xor[x // 8] |= 0x80 >> (x % 8)
        xor_rows += bytes(xor)
        and_rows += bytes(mask)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 1, 0, len(xor_rows) + len(and_rows),
                         0, 0, 0, 0)
    return header + palette + xor_rows + and_rows


def write(path, hot, shape):
    data = dib(32, 32, shape)
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", 32, 32, 0, 0, hot[0], hot[1], len(data), 6 + 16)
    open(path, "wb").write(out + data)


def outlined(inside):
    """Black where inside, white on the one-pixel border around it, else transparent."""
    def shape(x, y):
        if inside(x, y):
            return "b"
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if inside(x + dx, y + dy):
                    return "w"
        return None
    return shape


def leftright(x, y):
    # A shaft from 6 to 25 on row 15-16, arrow heads at both ends.
    if 6 <= x <= 25 and 15 <= y <= 16:
        return True
    d = abs(y - 15.5)
    return (1 <= x <= 8 and d <= x - 1 + 0.5 - 0) or (23 <= x <= 30 and d <= 30 - x + 0.5)


def arrow(x, y):
    return 0 <= y <= 15 and 0 <= x <= y // 1 and x <= 10 - max(0, y - 10) * 2 or (
        3 <= x <= 4 and 10 <= y <= 18)


def drop(x, y):
    box = 12 <= x <= 26 and 18 <= y <= 28 and (x in (12, 26) or y in (18, 28))
    return arrow(x, y) or box


def nodrop(x, y):
    r = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
    ring = 9 <= r <= 12
    slash = r < 10 and abs((x - 15.5) - (y - 15.5)) <= 1.5
    return ring or slash


write("leftright.cur", (15, 15), outlined(leftright))
write("drop.cur", (0, 0), outlined(drop))
write("nodrop.cur", (15, 15), outlined(nodrop))
