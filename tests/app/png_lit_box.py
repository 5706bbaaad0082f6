"""png_lit_box.py PNG: prints the box of the pixels that differ from the corner pixel (the background) as
"x0 y0 x1 y1 count", or "none" when every pixel is background. Reads 8-bit RGB or RGBA PNG files as
tools/drawing_png writes them; the end-to-end scripts use it to see where a drawing lights the picture."""
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file: " + path)
    at, packed = 8, b""
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit("unsupported PNG form")
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            packed += chunk
    raw = zlib.decompress(packed)
    stride = width * step
    previous = bytearray(stride)
    out = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return out


picture = rows(sys.argv[1])
background = picture[0][0]
lit = [(x, y) for y, row in enumerate(picture) for x, pixel in enumerate(row) if pixel != background]
if not lit:
    print("none")
else:
    xs = [p[0] for p in lit]
    ys = [p[1] for p in lit]
    print(min(xs), min(ys), max(xs), max(ys), len(lit))
