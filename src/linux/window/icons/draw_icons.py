#!/usr/bin/env python3
"""Draws the program's two 32 x 32 icons in the 16-colour VGA palette.

WindowIconPictures.h
                  the window's two icons as XPM pictures compiled into the
                  program, so that showing them reads no file and loads no
                  image plug-in at start-up:
                    kPlugPicture     the window icon: a small cable plug with
                                     coloured contacts
                    kProgramPicture  the program icon: a D-sub serial plug
                                     with its cable
hicolor/          the program icon again, for installing with the program
                  into the desktop's icon theme: scalable/apps/varnokloader.svg
                  (the 32 x 32 picture as squares, sharp at any size) and
                  NxN/apps/varnokloader.png for the common sizes, each pixel
                  the average of the picture over its area

Run it from anywhere after changing a picture; it rewrites the files beside it
(or, given a folder, writes them there instead).
"""
import os
import struct
import sys
import zlib

# The 16 VGA colours; '.' is transparent. Characters are the XPM keys.
PALETTE = {
    '.': None,
    'k': (0, 0, 0),        # black
    'n': (0, 0, 128),      # navy
    'g': (0, 128, 0),      # green
    't': (0, 128, 128),    # teal
    'm': (128, 0, 0),      # maroon
    'p': (128, 0, 128),    # purple
    'o': (128, 128, 0),    # olive
    's': (192, 192, 192),  # silver
    'd': (128, 128, 128),  # grey
    'r': (255, 0, 0),      # red
    'l': (0, 255, 0),      # lime
    'y': (255, 255, 0),    # yellow
    'b': (0, 0, 255),      # blue
    'f': (255, 0, 255),    # fuchsia
    'c': (0, 255, 255),    # aqua
    'w': (255, 255, 255),  # white
}

SIZE = 32


class Canvas:
    def __init__(self):
        self.px = [['.'] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def box(self, x0, y0, x1, y1, fill, edge='k'):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def trapezoid(self, top, bottom, y0, y1, fill, edge='k'):
        """Rows y0..y1 narrowing from span top=(x0,x1) to bottom=(x0,x1)."""
        rows = y1 - y0
        for i, y in enumerate(range(y0, y1 + 1)):
            xa = round(top[0] + (bottom[0] - top[0]) * i / rows)
            xb = round(top[1] + (bottom[1] - top[1]) * i / rows)
            for x in range(xa, xb + 1):
                edge_px = y in (y0, y1) or x in (xa, xb)
                self.put(x, y, edge if edge_px else fill)

    def stroke(self, points, radius, c):
        """Stamps discs of the given radius along a polyline."""
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            steps = max(1, int(4 * max(abs(xb - xa), abs(yb - ya))))
            for i in range(steps + 1):
                cx = xa + (xb - xa) * i / steps
                cy = ya + (yb - ya) * i / steps
                r = int(radius) + 1
                for y in range(int(cy) - r, int(cy) + r + 2):
                    for x in range(int(cx) - r, int(cx) + r + 2):
                        if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                            self.put(x, y, c)

    def cable(self, points, radius=2.6):
        """A round cable: black outline, grey body, a light line along it."""
        self.stroke(points, radius, 'k')
        self.stroke(points, radius - 1.0, 'd')
        self.stroke(points, 0.5, 's')

    def rows(self):
        return [''.join(r) for r in self.px]


def arc(cx, cy, r, start, end, steps=12):
    """Points of a circular arc, angles in degrees, y pointing down."""
    import math
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def draw_plug():
    """A small plug seen from the side: four coloured contacts on top,
    a grey body, and the cable running off to the lower left."""
    c = Canvas()
    # cable: leaves the strain relief downwards and bends off to the left
    c.cable(arc(11.5, 25.0, 4.0, 0, 90) + [(-3.0, 29.0)], 2.4)
    # strain relief under the body
    c.box(12, 22, 19, 27, 'd')
    c.rect(13, 24, 18, 24, 'k')
    # body with a light edge on its left
    c.box(7, 10, 24, 23, 's')
    c.rect(8, 11, 8, 22, 'w')
    c.rect(9, 11, 23, 11, 'w')
    c.rect(23, 12, 23, 22, 'd')
    # contacts, each its own colour, standing out of the body
    for x, colour in ((9, 'r'), (13, 'y'), (17, 'l'), (21, 'b')):
        c.box(x - 1, 2, x + 2, 10, colour)
    # a label stripe on the body
    c.rect(10, 16, 21, 17, 'n')
    return c


def draw_dsub():
    """A D-sub serial plug from the front: flange with two screw holes,
    trapezoid shell with five and four pins, and the cable leaving below."""
    c = Canvas()
    # flange across the whole width with its screw holes
    c.box(0, 5, 31, 18, 's')
    for x in (2, 28):
        c.rect(x, 10, x + 1, 13, 'k')
    c.rect(1, 6, 30, 6, 'w')
    # shell: the trapezoid, metal edge and dark insulator inside
    c.trapezoid((4, 27), (7, 24), 6, 17, 'd')
    c.trapezoid((6, 25), (9, 22), 8, 15, 'n')
    # pins: five over four
    for x in (8, 12, 15, 18, 22):
        c.rect(x, 10, x + 1, 10, 'y')
    for x in (10, 13, 17, 20):
        c.rect(x, 13, x + 1, 13, 'y')
    # cable: leaves the back shell downwards and bends off to the right
    c.cable(arc(21.0, 22.5, 5.5, 180, 90) + [(34.0, 28.0)], 2.8)
    # back shell narrowing into the cable
    c.trapezoid((8, 23), (12, 19), 19, 23, 'd')
    c.rect(9, 20, 22, 20, 's')
    return c


def xpm_lines(canvas):
    """The picture as the strings of an XPM image: size, palette, rows."""
    lines = [f'{SIZE} {SIZE} {len(PALETTE)} 1']
    for ch, colour in PALETTE.items():
        lines.append(f'{ch} c ' + ('None' if colour is None else '#%02X%02X%02X' % colour))
    return lines + canvas.rows()


def write_xpm_header(path, pictures):
    """A C++ header with each (name, comment, canvas) as an XPM array."""
    out = ['// Written by draw_icons.py from its drawings; run it again after changing',
           '// a picture rather than editing this file.',
           '#pragma once', '']
    for name, comment, canvas in pictures:
        out.append(f'// {comment}')
        out.append(f'inline const char* const {name}[] = {{')
        out.extend(f'    "{line}",' for line in xpm_lines(canvas))
        out.append('};')
        out.append('')
    with open(path, 'w', encoding='ascii') as f:
        f.write('\n'.join(out))


# The sizes desktops look for in the hicolor theme.
PNG_SIZES = (16, 24, 32, 48, 64, 128, 256)


def rgba_rows(canvas):
    return [[PALETTE[ch] + (255,) if PALETTE[ch] else (0, 0, 0, 0) for ch in row]
            for row in canvas.rows()]


def resample(canvas, size):
    """The picture at SIZE x SIZE: each new pixel averages the picture over
    the area it covers (premultiplied by opacity, so transparent pixels add
    no colour). Whole multiples of 32 give exact copies of each pixel."""
    src = rgba_rows(canvas)
    scale = SIZE / size
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            x0, x1, y0, y1 = x * scale, (x + 1) * scale, y * scale, (y + 1) * scale
            for sy in range(int(y0), min(SIZE, int(-(-y1 // 1)))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(SIZE, int(-(-x1 // 1)))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = src[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
            area = scale * scale
            alpha = acc[3] / area
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
        out.append(row)
    return out


def png_chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def write_rgba_png(path, rows):
    """An RGBA PNG (colour type 6)."""
    size = len(rows)
    raw = b''.join(b'\x00' + b''.join(bytes(px) for px in row) for row in rows)
    png = (b'\x89PNG\r\n\x1a\n'
           + png_chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
           + png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(png)


def write_svg(path, title, canvas):
    """The picture as one square per pixel (runs of a colour along a row
    joined), drawn with sharp edges at every size."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
             f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">',
             f'<title>{title}</title>']
    for y, row in enumerate(canvas.rows()):
        x = 0
        while x < SIZE:
            ch = row[x]
            run = 1
            while x + run < SIZE and row[x + run] == ch:
                run += 1
            if PALETTE[ch] is not None:
                parts.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" '
                             f'fill="#%02x%02x%02x"/>' % PALETTE[ch])
            x += run
    parts.append('</svg>')
    with open(path, 'w', encoding='ascii') as f:
        f.write('\n'.join(parts) + '\n')


def write_theme_icons(theme_dir, name, canvas):
    scalable = os.path.join(theme_dir, 'scalable', 'apps')
    os.makedirs(scalable, exist_ok=True)
    write_svg(os.path.join(scalable, name + '.svg'), 'VarnokLoader', canvas)
    for size in PNG_SIZES:
        folder = os.path.join(theme_dir, f'{size}x{size}', 'apps')
        os.makedirs(folder, exist_ok=True)
        write_rgba_png(os.path.join(folder, name + '.png'), resample(canvas, size))


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    dsub = draw_dsub()
    write_xpm_header(os.path.join(here, 'WindowIconPictures.h'), [
        ('kPlugPicture', 'The window icon: a small cable plug with coloured contacts.', draw_plug()),
        ('kProgramPicture', 'The program icon: a D-sub serial plug with its cable.', dsub)])
    write_theme_icons(os.path.join(here, 'hicolor'), 'varnokloader', dsub)


if __name__ == '__main__':
    main()
