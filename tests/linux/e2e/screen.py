"""Screenshots of the X display and what their pixels say about colours.

A grab is the whole screen in 8-bit RGB; it can be saved as PNG and cropped
to a region whose pixels near a given colour are counted. Text is drawn with
anti-aliasing, so only the cores of the strokes have the pure colour and the
edges blend with the background: a pixel counts when it lies within a small
distance of the colour.
"""
import struct
import subprocess
import zlib

NAVY = (0, 0, 128)
RED = (255, 0, 0)
NEAR = 48  # Euclidean distance in RGB that still counts as the colour


class Shot:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, rows top to bottom

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.rgb[3 * self.width * y:3 * self.width * (y + 1)]
                        for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def grab(env):
    """The whole X screen, taken with ImageMagick's import."""
    out = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                         capture_output=True, check=True, timeout=30).stdout
    return parse_ppm(out)


def parse_ppm(data):
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        raise ValueError("not a binary PPM picture")
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    body = data[pos + 1:]
    if maxval == 255:
        return Shot(width, height, body[:3 * width * height])
    # 16 bits per sample: keep the high byte.
    return Shot(width, height, bytes(body[0:6 * width * height:2]))


class Region:
    """A rectangle of a shot, in screen coordinates."""

    def __init__(self, shot, x, y, width, height):
        self.shot = shot
        self.x0 = max(0, x)
        self.y0 = max(0, y)
        self.x1 = min(shot.width, x + width)
        self.y1 = min(shot.height, y + height)

    def near(self, colour, distance=NEAR):
        limit = distance * distance
        r0, g0, b0 = colour
        hits = []
        for y in range(self.y0, self.y1):
            for x in range(self.x0, self.x1):
                r, g, b = self.shot.pixel(x, y)
                if (r - r0) ** 2 + (g - g0) ** 2 + (b - b0) ** 2 <= limit:
                    hits.append((x, y))
        return hits

    def count(self, colour):
        return len(self.near(colour))

    def ink_width(self, colour):
        """Width in pixels from the leftmost to the rightmost pixel of the colour."""
        xs = [x for x, _ in self.near(colour)]
        return max(xs) - min(xs) + 1 if xs else 0
