#!/usr/bin/env python3
"""Writes a PE32 image with a version resource (1.2.3.4) and tables of a
chosen size: SECTIONS sections (empty ones, then the resource section last)
and TYPES other resource types listed before the version type.
Usage: make_pe.py OUT SECTIONS TYPES"""
import struct
import sys

out, sections, types = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
assert 1 <= sections <= 65535 and 0 <= types <= 4095
optional = 0x44 + 20
table = optional + 224
raw = (table + 40 * sections + 0x1FF) & ~0x1FF
names = 0x18 + 8 * types
languages, entry = names + 0x18, names + 0x30
version = entry + 0x10
size = version + 92
image = bytearray(raw + ((size + 0x1FF) & ~0x1FF))


def put(fmt, at, *values):
    struct.pack_into("<" + fmt, image, at, *values)


put("H", 0, 0x5A4D)
put("I", 0x3C, 0x40)
put("I", 0x40, 0x4550)
put("HHIIIHH", 0x44, 0x14C, sections, 0, 0, 0, 224, 0x2102)
put("H", optional, 0x10B)
put("I", optional + 92, 16)
put("II", optional + 96 + 16, 0x1000, size)
for i in range(sections - 1):  # empty sections far above the resources
    put("8sIIII", table + 40 * i, b".fill", 0x1000, 0x10000000 + 0x1000 * i, 0, 0)
put("8sIIII", table + 40 * (sections - 1), b".rsrc", size, 0x1000, len(image) - raw, raw)
put("HH", raw + 12, 0, types + 1)
for i in range(types):
    put("II", raw + 16 + 8 * i, 1000 + i, 0x80000000 | names)
put("II", raw + names - 8, 16, 0x80000000 | names)
put("HHII", raw + names + 12, 0, 1, 1, 0x80000000 | languages)
put("HHII", raw + languages + 12, 0, 1, 0x409, entry)
put("II", raw + entry, 0x1000 + version, 92)
put("HHH", raw + version, 92, 52, 0)
image[raw + version + 6:raw + version + 38] = "VS_VERSION_INFO\0".encode("utf-16-le")
put("IIIII", raw + version + 40, 0xFEEF04BD, 0x10000, 0x10002, 0x30004, 0)
with open(out, "wb") as f:
    f.write(image)
