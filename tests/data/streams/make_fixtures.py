#!/usr/bin/env python3
"""Writes compressed-block fixtures with Python's zlib, an encoder other than
the framework's own, so the tests can show the two agree.

python-block.bin: identifier "adat", the 5040 bytes of raw_bytes(), at zlib
level 9 with a 4 KiB window, so its zlib header (48 C7) differs from the
78 9C the framework writes."""
import pathlib
import struct
import zlib


def raw_bytes():
    # Kept in step with rawFixtureBytes() in tests/Core/Streams/CCompressedBlockTest.cpp.
    text = b"Quendralux fixture " * 40
    return bytes((i * 7 + 3) % 251 for i in range(5040 - len(text))) + text


def block(tag, raw, level, wbits):
    size = struct.pack("<i", len(raw))
    check = struct.pack("<I", zlib.adler32(size))
    packer = zlib.compressobj(level, zlib.DEFLATED, wbits)
    return tag + size + check + packer.compress(raw) + packer.flush()


def main():
    here = pathlib.Path(__file__).resolve().parent
    (here / "python-block.bin").write_bytes(block(b"adat", raw_bytes(), 9, 12))


if __name__ == "__main__":
    main()
