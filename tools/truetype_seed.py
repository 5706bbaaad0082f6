#!/usr/bin/env python3
"""Writes a small font in the TrueType format for the fuzz corpus and the tests: glyph 0 (empty), 'o' (a
simple glyph: an outer square of on- and off-curve points and a square hole), and 'b' (a composite: 'o' and
a bar, offset). Usage: truetype_seed.py OUT"""
import struct
import sys


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def simple_glyph(contours):
    """contours: lists of (x, y, on) in font units."""
    ends, flags, xs, ys = [], [], [], []
    n = 0
    for c in contours:
        n += len(c)
        ends.append(n - 1)
    px = py = 0
    for c in contours:
        for x, y, on in c:
            flags.append(1 if on else 0)
            xs.append(x - px)
            ys.append(y - py)
            px, py = x, y
    allx = [p[0] for c in contours for p in c]
    ally = [p[1] for c in contours for p in c]
    out = struct.pack(">hhhhh", len(contours), min(allx), min(ally), max(allx), max(ally))
    out += b"".join(struct.pack(">H", e) for e in ends)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes(flags)
    out += b"".join(struct.pack(">h", v) for v in xs)
    out += b"".join(struct.pack(">h", v) for v in ys)
    return out


def composite_glyph(parts, box):
    out = struct.pack(">hhhhh", -1, *box)
    for i, (glyph, dx, dy) in enumerate(parts):
        more = 0x20 if i + 1 < len(parts) else 0
        out += struct.pack(">HHhh", 0x0001 | 0x0002 | more, glyph, dx, dy)  # word args, x-y values
    return out


def main():
    upem = 2048
    o = simple_glyph([
        [(100, 0, 1), (700, 0, 1), (800, 100, 0), (800, 700, 1), (800, 800, 0), (100, 800, 1)],
        [(300, 200, 1), (300, 600, 1), (600, 600, 1), (600, 200, 1)],
    ])
    bar = simple_glyph([[(0, 0, 1), (100, 0, 1), (100, 1400, 1), (0, 1400, 1)]])
    b = composite_glyph([(1, 100, 0), (3, 0, 0)], (0, 0, 900, 1400))
    glyphs = [b"", o, b, bar]
    glyf = b""
    loca = []
    for g in glyphs:
        g += b"\0" * (-len(g) % 4)
        loca.append(len(glyf))
        glyf += g
    loca.append(len(glyf))
    loca_data = b"".join(struct.pack(">I", v) for v in loca)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, upem, 0, 0,
                       0, 0, 900, 1400, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 1600, -400, 0, 1000, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 64, 2, 64, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1)
    hmtx = b"".join(struct.pack(">Hh", 1000, lsb) for lsb in (0, 100, 0, 0))  # side bearing = x min
    # Character map: platform 3 encoding 1, format 4 with the segments 'b', 'o' and the end.
    segs = [(ord("b"), ord("b"), 2), (ord("o"), ord("o"), 1), (0xFFFF, 0xFFFF, 0)]
    segx2 = 2 * len(segs)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, segx2, 4, 1, segx2 - 4)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segs) + struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segs)
    sub += b"".join(struct.pack(">h", (g - s) if g else 1) for s, _, g in segs)
    sub += b"".join(struct.pack(">H", 0) for _ in segs)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    name = struct.pack(">HHH", 0, 0, 6)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca_data,
              b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 128, 3, len(tags) * 16 - 128)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    with open(sys.argv[1], "wb") as f:
        f.write(out + body)


main()
