#!/usr/bin/env python3
"""Writes the table of the program's built-in client files (StaticFileData.inc):
each file gzip-compressed (level 9, time stamp 0 and no file name, so the
bytes never change between builds), in the table order the server expects.
The two icons are drawn here; every other file is a build product or a
source file of web/client/ or of a Debian font package.

Usage: web_static_table.py OUTPUT NAME=PATH ...   (the 18 names in table order;
       the icons take PATH "icon:RRGGBB")
"""
import gzip
import struct
import sys

NAMES = [
    "About.html", "favicon.ico", "favicon_plumo.ico", "index.html", "SA.json",
    "css/styles.css", "css/styles_wix.css", "css/styles_plumo.css", "css/styles_tresk.css",
    "css/styles_vnk.css", "fonts/CursedTimerUlil-Aznm.ttf", "fonts/fa-solid-900.ttf",
    "fonts/fa-solid-900.woff2", "images/logo.svg", "images/logo_plumo.svg", "images/logo_tresk.svg",
    "js/dynamic-min.js", "js/objectsloader-min.js",
]


def icon(colour):
    """A 16x16 icon: a rounded square of the colour with three level bars."""
    r, g, b = int(colour[0:2], 16), int(colour[2:4], 16), int(colour[4:6], 16)
    pixels = bytearray()
    for y in range(15, -1, -1):            # bottom-up rows
        for x in range(16):
            corner = (x in (0, 15) and y in (0, 15))
            bar = x in (4, 5, 7, 8, 10, 11) and 3 <= y <= 12 and \
                y <= {4: 8, 5: 8, 7: 12, 8: 12, 10: 10, 11: 10}[x]
            if corner:
                pixels += bytes((0, 0, 0, 0))
            elif bar:
                pixels += bytes((255, 255, 255, 255))
            else:
                pixels += bytes((b, g, r, 255))
    mask = bytes(4 * 16)                   # 1-bit AND mask, rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image), 22) + image


def main():
    output, pairs = sys.argv[1], sys.argv[2:]
    sources = dict(p.split("=", 1) for p in pairs)
    missing = [n for n in NAMES if n not in sources]
    if missing or len(sources) != len(NAMES):
        sys.exit("web_static_table.py: expected the 18 client files, missing: %s" % ", ".join(missing))
    blobs = []
    for name in NAMES:
        path = sources[name]
        if path.startswith("icon:"):
            data = icon(path[5:])
        else:
            with open(path, "rb") as f:
                data = f.read()
        blobs.append(gzip.compress(data, compresslevel=9, mtime=0))
    lines = ["// Generated at build time by scripts/web_static_table.py; do not edit.",
             "// The built-in client files, gzip-compressed, in table order.",
             "constexpr unsigned char kStaticFileBytes[] = {"]
    for blob in blobs:
        for i in range(0, len(blob), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in blob[i:i + 16]) + ",")
    lines.append("};")
    lines.append("constexpr StaticFileEntry kStaticFileTable[] = {")
    offset = 0
    for name, blob in zip(NAMES, blobs):
        lines.append("    {\"%s.gz\", %d, %d}," % (name, offset, len(blob)))
        offset += len(blob)
    lines.append("};")
    text = "\n".join(lines) + "\n"
    try:
        with open(output) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
