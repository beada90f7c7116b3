#!/usr/bin/env python3
"""Writes the Windows icon files of VarnokLoader.exe from the same 32 x 32
pictures as the Linux window's icons (src/linux/window/icons/draw_icons.py).

    make_icons.py OUTPUT_FOLDER

program.ico  the D-sub serial plug with its cable: the program file's icon
plug.ico     the small plug with coloured contacts: the window's own icon

Each file holds 16, 24, 32, 48, 64 and 256 pixel pictures in 32-bit colour
with transparency. The pictures are pixel art: larger sizes repeat pixels,
the 16 and 24 pixel ones average the pixels they cover. The 256 pixel
picture is stored as PNG, as Windows expects; the others as bitmaps.
Only Python's standard library is used.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "linux", "window", "icons"))
import draw_icons  # noqa: E402  (the pictures' one source)

SIZES = (16, 24, 32, 48, 64, 256)


def rgba_pixels(canvas):
    """The 32 x 32 picture as rows of (r, g, b, a)."""
    rows = []
    for row in canvas.rows():
        out = []
        for ch in row:
            rgb = draw_icons.PALETTE[ch]
            out.append((0, 0, 0, 0) if rgb is None else (*rgb, 255))
        rows.append(out)
    return rows


def resample(src, size):
    """src is n x n; each target pixel averages the source area it covers
    (weighted by coverage), colour weighted by alpha."""
    n = len(src)
    out = []
    for ty in range(size):
        y0, y1 = ty * n / size, (ty + 1) * n / size
        row = []
        for tx in range(size):
            x0, x1 = tx * n / size, (tx + 1) * n / size
            acc = [0.0, 0.0, 0.0, 0.0]
            total = 0.0
            for sy in range(int(y0), min(n, int(y1 + 0.999999))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(n, int(x1 + 0.999999))):
                    w = (min(x1, sx + 1) - max(x0, sx)) * wy
                    if w <= 0:
                        continue
                    r, g, b, a = src[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    total += w
            alpha = acc[3] / total if total else 0
            if acc[3] > 0:
                pixel = tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha),)
            else:
                pixel = (0, 0, 0, 0)
            row.append(pixel)
        out.append(row)
    return out


def scaled(src, size):
    n = len(src)
    if size >= n and size % n == 0:
        k = size // n
        return [[src[y // k][x // k] for x in range(size)] for y in range(size)]
    if size > n:
        # Nearest pixel for sizes that are no multiple (48 = 1.5 x 32).
        return [[src[y * n // size][x * n // size] for x in range(size)] for y in range(size)]
    return resample(src, size)


def bitmap_entry(pixels):
    """BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def png_entry(pixels):
    size = len(pixels)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(canvas):
    src = rgba_pixels(canvas)
    images = []
    for size in SIZES:
        pixels = scaled(src, size)
        images.append((size, png_entry(pixels) if size >= 256 else bitmap_entry(pixels)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        data += blob
    return directory + data


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUTPUT_FOLDER")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, canvas in (("program.ico", draw_icons.draw_dsub()),
                         ("plug.ico", draw_icons.draw_plug())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(ico(canvas))


if __name__ == "__main__":
    main()
