#!/usr/bin/env python3
"""Checks the committed icon renditions: pixel sizes, the ICO's sizes and the
artwork. (The window icons decoded from them are checked by config's tests.)"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

icon_dir = sys.argv[1]

PNG_SIZES = [
    ("32x32.png", 32),
    ("128x128.png", 128),
    ("128x128@2x.png", 256),
    ("icon.png", 512),
]
ICO_SIZES = {16, 32, 48, 256}
failures = []


def path(name):
    return os.path.join(icon_dir, name)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


for name, size in PNG_SIZES:
    with open(path(name), "rb") as f:
        got = png_size(f.read(24))
    if got != (size, size):
        failures.append(f"{name}: {got}, expected {size}x{size}")

with open(path("icon.ico"), "rb") as f:
    ico = f.read()
reserved, kind, count = struct.unpack("<HHH", ico[:6])
if (reserved, kind) != (0, 1):
    failures.append("icon.ico: not an icon file")
else:
    sizes = set()
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack(
            "<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        w, h = w or 256, h or 256
        if w != h:
            failures.append(f"icon.ico: entry {i} is {w}x{h}")
        # The directory and the image it points at must agree.
        image = ico[offset:offset + length]
        inner = png_size(image) or struct.unpack("<ii", image[4:12])
        if inner[0] != w:
            failures.append(f"icon.ico: entry {i} says {w}, image is {inner[0]}")
        sizes.add(w)
    if sizes != ICO_SIZES:
        failures.append(f"icon.ico: sizes {sorted(sizes)}, expected {sorted(ICO_SIZES)}")

svg = ET.parse(path("icon.svg")).getroot()
if svg.get("viewBox") != "0 0 256 256":
    failures.append(f"icon.svg: viewBox {svg.get('viewBox')!r}")
if svg.find(".//{http://www.w3.org/2000/svg}text") is not None:
    failures.append("icon.svg: contains text")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
