#!/usr/bin/env python3
"""Draws the application icon (brand gradient square, white envelope) at every size the packages need.

Writes the tray icon and the Windows icon (.ico holding PNG images) and the PNGs of the Linux .desktop entry.
Pure Python: run it again after changing the artwork and commit the results.
"""
import os
import struct
import sys
import zlib

START = (0x4F, 0x46, 0xE5)
END = (0x06, 0xB6, 0xD4)
SUPER = 4  # samples per pixel side


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return (px - qx) ** 2 + (py - qy) ** 2 <= half_width ** 2


def sample(x, y, size):
    """Colour and coverage of one sample point: (r, g, b, a) with a in 0..1."""
    radius = size * 0.22
    if not inside_rounded(x, y, size, radius):
        return None
    t = (x + y) / (2 * size)
    colour = tuple(START[i] + (END[i] - START[i]) * t for i in range(3))
    # The envelope: an outlined rectangle with its flap as a V from the top corners to the middle.
    left, right = size * 0.24, size * 0.76
    top, bottom = size * 0.31, size * 0.69
    stroke = max(size * 0.055, 0.9)
    in_box = left - stroke / 2 <= x <= right + stroke / 2 and top - stroke / 2 <= y <= bottom + stroke / 2
    inner = left + stroke / 2 < x < right - stroke / 2 and top + stroke / 2 < y < bottom - stroke / 2
    flap = on_segment(x, y, left, top, size / 2, size * 0.52, stroke / 2) or on_segment(
        x, y, right, top, size / 2, size * 0.52, stroke / 2)
    if (in_box and not inner) or (inner and flap):
        colour = (255, 255, 255)
    return colour


def render(size):
    rows = []
    n = SUPER * SUPER
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = sample(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER, size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes(int(round(acc[i] / hits)) for i in range(3)) + bytes([int(round(255 * hits / n))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9)) + chunk(
        b"IEND", b"")


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    write(os.path.join(root, "assets", "branding", "tray_icon.ico"), ico([16, 18, 24, 32, 48]))
    write(os.path.join(root, "packaging", "windows", "quillmar_mail.ico"), ico([16, 24, 32, 48, 64, 128, 256]))
    for s in (16, 32, 48, 64, 128, 256):
        write(os.path.join(root, "packaging", "linux", "icons", "hicolor", f"{s}x{s}", "apps", "quillmar-mail.png"),
              png(s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
