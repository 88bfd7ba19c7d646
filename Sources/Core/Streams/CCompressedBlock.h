#pragma once
// Compressed block: a 12-byte header (identifier, raw size, Adler-32 of the
// size field) followed by one zlib stream of the raw bytes; all integers
// little-endian. Written by COutputStream::writeCompressedData and read by
// CInputStream::readCompressedData.

namespace ziq {

// Bytes in front of the zlib stream.
constexpr int CompressedBlockHeaderSize = 12;

// Largest raw size a reader accepts. The size field is only guarded by a
// check anyone can compute, so it is bounded, and a reader takes memory only
// as inflated bytes arrive.
constexpr int MaxCompressedBlockSize = 256 * 1024 * 1024;

// The identifier of a block as a number: its first character is the lowest byte.
constexpr int compressedBlockId(char const (&tag)[5])
{
    return static_cast<int>(static_cast<unsigned>(static_cast<unsigned char>(tag[0])) |
                            static_cast<unsigned>(static_cast<unsigned char>(tag[1])) << 8 |
                            static_cast<unsigned>(static_cast<unsigned char>(tag[2])) << 16 |
                            static_cast<unsigned>(static_cast<unsigned char>(tag[3])) << 24);
}

// Identifiers of the blocks the system stores.
constexpr int BlockIdPreset = compressedBlockId("aprs");
constexpr int BlockIdBank = compressedBlockId("abnk");
constexpr int BlockIdList = compressedBlockId("alst");
constexpr int BlockIdString = compressedBlockId("dstr");
constexpr int BlockIdData = compressedBlockId("adat");
constexpr int BlockIdSpectrum = compressedBlockId("aspc");

static_assert(BlockIdPreset == 0x73727061 && BlockIdBank == 0x6B6E6261);

} // namespace ziq
