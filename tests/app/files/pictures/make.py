#!/usr/bin/env python3
"""Makes the pictures of this folder, from one that ImageMagick re-saved:
   convert assets/soda_plimbor.png -resize 25% resaved_by_imagemagick.png
(its gAMA, cHRM, bKGD, tIME and tEXt are ImageMagick's own). Run it here."""
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def chunks(png):
    at = 8
    while at < len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        yield png[at + 4:at + 8], png[at:at + 12 + length]
        at += 12 + length


def with_extras(png, after_header, before_end):
    out = png[:8]
    for kind, whole in chunks(png):
        if kind == b"IEND":
            out += b"".join(before_end)
        out += whole
        if kind == b"IHDR":
            out += b"".join(after_header)
    return out


def s15(value):
    return struct.pack(">i", round(value * 65536))


# A display profile as an editor embeds one: the 128-byte header, a tag
# table with the white point, and the tag's XYZ data.
white = b"XYZ " + bytes(4) + s15(0.9642) + s15(1.0) + s15(0.8249)
size = 128 + 4 + 12 + len(white)
header = (struct.pack(">I", size) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntrRGB XYZ " + bytes(12) + b"acsp" +
          b"APPL" + bytes(4) + b"none" + bytes(4) + bytes(8) + bytes(4) + s15(0.9642) + s15(1.0) + s15(0.8249) +
          b"none" + bytes(16) + bytes(28))
profile = header + struct.pack(">I", 1) + b"wtpt" + struct.pack(">II", 128 + 4 + 12, len(white)) + white
assert len(profile) == size

resaved = open("resaved_by_imagemagick.png", "rb").read()
physical = chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1))
text = chunk(b"tEXt", b"Software\0a painting program")
ztext = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"re-saved " * 200, 9))
itext = chunk(b"iTXt", b"Description\0\1\0en\0Beschreibung\0" + zlib.compress("gespeichert ".encode() * 100, 9))
open("with_colour_profile_and_text.png", "wb").write(
    with_extras(resaved, [chunk(b"iCCP", b"Display\0\0" + zlib.compress(profile, 9)), physical],
                [text, ztext, itext]))
open("with_srgb_and_gamma.png", "wb").write(
    with_extras(resaved, [chunk(b"sRGB", b"\0"), physical], [text]))

# An RGBA picture at the widest side, its rows stored by zlib at level 0:
# the most IDAT bytes a common encoder writes for its rows.
width, height = 8192, 16
rows = b"".join(b"\0" + bytes((x * 7 + y * 13) & 0xFF for x in range(width * 4)) for y in range(height))
open("stored_8192x16_rgba_zlib_level0.png", "wb").write(
    b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
    chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))
