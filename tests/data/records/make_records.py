#!/usr/bin/env python3
"""Writes hostile preset and bank files: small compressed blocks whose
records would cost far more memory than their bytes, or carry text that is
not UTF-8. Run from anywhere; the files land beside this script."""
import pathlib
import struct
import zlib


def i32(v):
    return struct.pack("<i", v)


def text(s):
    return i32(len(s)) + s


def block(tag, raw):
    size = i32(len(raw))
    check = struct.pack("<I", zlib.adler32(size))
    return tag + size + check + zlib.compress(raw, 9)


def empty_presets(count):
    return b"".join(text(b"") + i32(0) for _ in range(count))


def main():
    here = pathlib.Path(__file__).resolve().parent
    # 100000 empty presets in one bank: 800 KB of record, a few KB of file.
    (here / "bank-many-presets.cbf").write_bytes(
        block(b"abnk", text(b"many") + i32(100000) + empty_presets(100000)))
    # 256 banks of 1024 empty presets each: within every per-bank count,
    # 262144 presets together.
    bank = text(b"B") + i32(1024) + empty_presets(1024)
    (here / "list-many-banks.cbf").write_bytes(block(b"alst", i32(256) + bank * 256))
    # A preset whose name holds a Latin-1 byte, not UTF-8.
    (here / "bank-latin1-name.cbf").write_bytes(
        block(b"abnk", text(b"Bank") + i32(1) + text(b"25r3:Caf\xe9") + i32(0)))


if __name__ == "__main__":
    main()
